/*
 * Carries text between the program and disk files or the console through buffers kept in each
 * file's State. InputOf and OutputOf first check the mode and replace a file opened under an empty
 * name by the shared console object, whose buffer and descriptor then do the work. Output collects
 * in outBuffer and leaves in blocks, at once only where a line end or flush meets a terminal.
 * Input is read ahead by Fill, and the reading functions move inPos and the line counters.
 * Failures become pending errors, which the whole-line writers and WritePrompt follow with
 * CheckIo. Named files stay in a list while open.
 */
#include "textio/text_file.h"

#include <algorithm>
#include <cstring>

#include "textio/fixed_format.h"
#include "textio/number_reader.h"
#include "textio/direct_buffer.h"
#include "textio/platform.h"
#include "textio/text_file_access.h"

namespace sarvin {

namespace {

TextFileAccess::State& S(TextFile& file) {
  return TextFileAccess::Of(file);
}

const TextFileAccess::State& S(const TextFile& file) {
  return TextFileAccess::Of(file);
}

// Output leaves a file in blocks of this many bytes.
constexpr std::size_t kBlock = 128;
// The bytes asked of one read. inBuffer is longer by kReadAheadRoom, which Fill does not read
// into.
constexpr std::size_t kReadAhead = 64 * 1024;
// ReadAnswerChar returns this both when no byte is left and when it meets the end byte itself, so
// its caller cannot tell the two apart.
constexpr char kNoInput = static_cast<char>(kEndOfInput);
constexpr int kStandardInput = 0;
constexpr int kStandardOutput = 1;

// The disk files open now. Never destroyed: files with static storage may be
// closed after everything else has gone.
std::vector<TextFile*>& OpenDiskFiles() {
  static auto* files = new std::vector<TextFile*>;
  return *files;
}

// The list keeps the object's address, so an open disk file must stay where it is until Unregister
// or the destructor takes it out.
void Register(TextFile& file) {
  OpenDiskFiles().push_back(&file);
  S(file).registered = true;
}

void Unregister(TextFile& file) {
  std::vector<TextFile*>& files = OpenDiskFiles();
  files.erase(std::remove(files.begin(), files.end(), &file), files.end());
  S(file).registered = false;
}

// Forgets the read-ahead without touching the descriptor. The device and inode are cleared too, so
// OpenForReading sets them after this call.
void ResetReading(TextFile& file) {
  S(file).inPos = 0;
  S(file).inEnd = 0;
  S(file).inExhausted = false;
  S(file).linesPassed = 0;
  S(file).loneCrs = 0;
  S(file).firstLoneCrLine = 0;
  S(file).firstCutLine = 0;
  S(file).crLast = false;
  S(file).inDevice = 0;
  S(file).inInode = 0;
}

// Drops what is held without writing it. A block is due when outFill reaches outLimit, not the
// size of the buffer, which has kDirectRoom more bytes behind the limit.
void ResetWriting(TextFile& file, std::size_t capacity) {
  S(file).outBuffer.assign(capacity + kDirectRoom, 0);
  S(file).outLimit = capacity;
  S(file).outFill = 0;
  S(file).outTotal = 0;
  S(file).outWritten = 0;
}

// Swapping with an empty vector gives the memory back; clear() would keep the capacity for as long
// as the closed object lives.
void ReleaseBuffers(TextFile& file) {
  std::vector<char>().swap(S(file).inBuffer);
  std::vector<char>().swap(S(file).outBuffer);
}

void BindConsoleIn(TextFile& file) {
  S(file).mode = TextFile::Mode::kReading;
  S(file).fd = kStandardInput;
  S(file).console = true;
  S(file).terminal = false;
  ResetReading(file);
}

// Whether output goes to a terminal is asked once, here; WriteLineEnd and FlushOutput rely on the
// answer.
void BindConsoleOut(TextFile& file) {
  S(file).mode = TextFile::Mode::kWriting;
  S(file).fd = kStandardOutput;
  S(file).console = true;
  S(file).terminal = platform::IsTerminal(kStandardOutput);
  ResetWriting(file, kBlock);
}

// ----- Reading

// The file whose buffer a read uses, or null (with the error set) when the
// file is not open for reading.
TextFile* InputOf(TextFile& file) {
  if (S(file).mode != TextFile::Mode::kReading) {
    SetPendingError(
        S(file).mode == TextFile::Mode::kClosed ? kErrorFileNotOpen : kErrorNotOpenForInput,
        IoOperation::kRead, S(file).name);
    return nullptr;
  }
  // A file opened under an empty name has fd -1 and no input of its own. The console object
  // carries the flag as well and maps to itself.
  if (S(file).console) return &ConsoleIn();
  return &file;
}

// True when a byte is ready at inPos.
bool Fill(TextFile& in) {
  // Bytes not yet consumed are never overwritten: a read happens only when inPos has reached
  // inEnd. It replaces the whole buffer, so pointers into it must not be kept across a call.
  if (S(in).inPos < S(in).inEnd) return true;
  if (S(in).inExhausted) return false;
  if (S(in).inBuffer.size() < kReadAhead + kReadAheadRoom) {
    S(in).inBuffer.resize(kReadAhead + kReadAheadRoom);
  }
  std::size_t got = 0;
  const int error = platform::Read(S(in).fd, S(in).inBuffer.data(), kReadAhead, got);
  S(in).inPos = 0;
  S(in).inEnd = got;
  if (error != 0) SetPendingError(error, IoOperation::kRead, S(in).name);
  // A read that brings nothing, at the end or after a failure, is final: no later call asks the
  // descriptor again until ResetReading. A terminal might otherwise be made to wait for more.
  if (got == 0) S(in).inExhausted = true;
  return got != 0;
}

// linesPassed counts the LFs already passed, so the current line, counted from 1, is one more.
void CountLoneCr(TextFile& in) {
  if (S(in).loneCrs++ == 0) S(in).firstLoneCrLine = S(in).linesPassed + 1;
}

// Counts the CRs among bytes of a line that no LF follows; crLast carries a
// CR that ends the bytes over to the next ones, whose first byte decides.
void NoteCrs(TextFile& in, const char* bytes, std::size_t count, bool& crLast) {
  // An empty run leaves crLast as it is. When the LF after a CR starts the next piece,
  // ReadLinePart passes no bytes here and clears the flag itself.
  if (count == 0) return;
  if (crLast) {
    crLast = false;
    if (bytes[0] != '\n') CountLoneCr(in);
  }
  const char* const end = bytes + count;
  while (const void* found = std::memchr(bytes, '\r', static_cast<std::size_t>(end - bytes))) {
    const char* cr = static_cast<const char*>(found);
    if (cr + 1 == end) {
      crLast = true;
      return;
    }
    // For the bytes a CR CR before an LF, the first CR counts as lone, since a CR follows it; the
    // second ends the run and is left to crLast.
    if (cr[1] != '\n') CountLoneCr(in);
    bytes = cr + 1;
  }
}

// Unsigned, so that bytes from 128 up compare above ' ' and belong to a token; a signed char would
// make them negative.
unsigned char Byte(const TextFile& in, std::size_t at) {
  return static_cast<unsigned char>(S(in).inBuffer[at]);
}

// Appends the runs between CRs, so each CR is dropped, lone or not. NoteCrs does the counting on
// the same bytes.
void AppendWithoutCr(std::string& line, const char* bytes, std::size_t count) {
  while (count > 0) {
    const void* cr = std::memchr(bytes, '\r', count);
    const std::size_t run =
        cr ? static_cast<std::size_t>(static_cast<const char*>(cr) - bytes) : count;
    line.append(bytes, run);
    if (!cr) return;
    bytes += run + 1;
    count -= run + 1;
  }
}

// ----- Writing

TextFile* OutputOf(TextFile& file) {
  if (S(file).mode != TextFile::Mode::kWriting) {
    SetPendingError(
        S(file).mode == TextFile::Mode::kClosed ? kErrorFileNotOpen : kErrorNotOpenForOutput,
        IoOperation::kWrite, S(file).name);
    return nullptr;
  }
  if (S(file).console) return &ConsoleOut();
  return &file;
}

void WriteBytes(TextFile& out, const char* bytes, std::size_t count, IoOperation operation) {
  const int error = platform::Write(S(out).fd, bytes, count);
  if (error != 0) SetPendingError(error, operation, S(out).name);
  // A failed block is lost like a written one: the error ends the run.
  S(out).outWritten += count;
}

// Writes out the first count bytes held.
void WriteOut(TextFile& out, std::size_t count, IoOperation operation) {
  if (count == 0) return;
  WriteBytes(out, S(out).outBuffer.data(), count, operation);
  // The bytes not written move to the front. count must not exceed outFill, or the unsigned
  // difference wraps.
  std::memmove(S(out).outBuffer.data(), S(out).outBuffer.data() + count, S(out).outFill - count);
  S(out).outFill -= count;
}

// Cuts the output at multiples of outLimit however the text arrives. With a limit of 128, 100
// bytes held and 300 coming, 28 complete a block, 256 go straight from the text and 16 stay held.
// outFill must not be above outLimit on entry, and is below it after any text has been put.
void Put(TextFile& out, const char* bytes, std::size_t count) {
  const std::size_t capacity = S(out).outLimit;
  S(out).outTotal += count;
  while (count > 0) {
    if (S(out).outFill == 0 && count >= capacity) {
      // Whole buffers straight from the text: the same blocks, fewer copies.
      const std::size_t direct = count / capacity * capacity;
      WriteBytes(out, bytes, direct, IoOperation::kWrite);
      bytes += direct;
      count -= direct;
      continue;
    }
    const std::size_t take = std::min(capacity - S(out).outFill, count);
    std::memcpy(S(out).outBuffer.data() + S(out).outFill, bytes, take);
    S(out).outFill += take;
    bytes += take;
    count -= take;
    if (S(out).outFill == capacity) WriteOut(out, capacity, IoOperation::kWrite);
  }
}

// Writes what is held where failures no longer matter.
void WriteOutRegardless(TextFile& out, std::size_t count) {
  if (count == 0) return;
  // The result is dropped and no pending error is set, unlike in WriteOut.
  platform::Write(S(out).fd, S(out).outBuffer.data(), count);
  S(out).outWritten += count;
  std::memmove(S(out).outBuffer.data(), S(out).outBuffer.data() + count, S(out).outFill - count);
  S(out).outFill -= count;
}

}  // namespace

// Closes the descriptor of a disk file that is still open. Writing out held bytes and reporting a
// failed close are the work of CloseTextFile; neither happens here.
TextFile::~TextFile() {
  if (!state_.registered) return;
  // A copy carries the flag but not the descriptor's ownership.
  std::vector<TextFile*>& files = OpenDiskFiles();
  const auto self = std::find(files.begin(), files.end(), this);
  if (self == files.end()) return;
  files.erase(self);
  platform::Close(state_.fd);
}

// Made at first use and never deleted, so it can still serve while static objects are destroyed.
// The binding takes *f, because a call of ConsoleIn() from inside the initialiser would enter it
// again.
TextFile& ConsoleIn() {
  static TextFile* const file = [] {
    auto* f = new TextFile;
    BindConsoleIn(*f);
    return f;
  }();
  return *file;
}

TextFile& ConsoleOut() {
  static TextFile* const file = [] {
    auto* f = new TextFile;
    BindConsoleOut(*f);
    return f;
  }();
  return *file;
}

// Starts both console objects afresh: read-ahead and held output are dropped, not written, and the
// terminal question is asked again.
void RebindConsole() {
  BindConsoleIn(ConsoleIn());
  BindConsoleOut(ConsoleOut());
}

// Identifies files by device and inode, so that two names of one file give the same entry. Files
// under an empty name are not in the list; the console's input is added separately below.
std::vector<platform::FileId> FilesBeingRead() {
  std::vector<platform::FileId> busy;
  for (const TextFile* open : OpenDiskFiles()) {
    const TextFileAccess::State& other = S(*open);
    if (other.mode == TextFile::Mode::kReading) busy.push_back({other.inDevice, other.inInode});
  }
  // The console's own input, when it is a file, is being read just as well.
  platform::FileId consoleInput;
  if (platform::RegularFileId(kStandardInput, consoleInput)) busy.push_back(consoleInput);
  return busy;
}

void CreateForWriting(TextFile& file, const std::string& name) {
  // Closing comes first, so a file this same object was reading is off the list when
  // FilesBeingRead is asked below.
  if (S(file).mode != TextFile::Mode::kClosed) CloseTextFile(file);
  S(file).name = name;
  ResetReading(file);
  S(file).terminal = false;
  if (name.empty()) {
    S(file).mode = TextFile::Mode::kWriting;
    S(file).console = true;
    S(file).fd = -1;
    return;
  }
  S(file).console = false;

  int fd = -1;
  const int error = platform::CreateForWriting(name, FilesBeingRead(), fd);
  if (error != 0) {
    SetPendingError(error, IoOperation::kCreateForWriting, name);
    S(file).mode = TextFile::Mode::kClosed;
    S(file).fd = -1;
    return;
  }
  // Rounded down to whole blocks, with one block as the least: 1000 gives 896, 100 gives 128.
  // WriteOutAfterRunTimeMessage needs the limit to be a multiple of kBlock.
  const std::size_t capacity =
      S(file).outCapacity < kBlock ? kBlock : S(file).outCapacity / kBlock * kBlock;
  S(file).fd = fd;
  S(file).mode = TextFile::Mode::kWriting;
  ResetWriting(file, capacity);
  Register(file);
}

void OpenForReading(TextFile& file, const std::string& name) {
  if (S(file).mode != TextFile::Mode::kClosed) CloseTextFile(file);
  S(file).name = name;
  S(file).terminal = false;
  ResetReading(file);
  if (name.empty()) {
    S(file).mode = TextFile::Mode::kReading;
    S(file).console = true;
    S(file).fd = -1;
    return;
  }
  S(file).console = false;
  int fd = -1;
  platform::FileId id;
  const int error = platform::OpenForReading(name, fd, id);
  if (error != 0) {
    SetPendingError(error, IoOperation::kOpenForReading, name);
    S(file).mode = TextFile::Mode::kClosed;
    S(file).fd = -1;
    return;
  }
  S(file).fd = fd;
  S(file).mode = TextFile::Mode::kReading;
  // Set after ResetReading, which clears them; FilesBeingRead takes the file's identity from here.
  S(file).inDevice = id.device;
  S(file).inInode = id.inode;
  Register(file);
}

void CloseTextFile(TextFile& file) {
  if (S(file).mode == TextFile::Mode::kClosed) {
    SetPendingError(kErrorFileNotOpen, IoOperation::kClose, S(file).name);
    return;
  }
  // The console objects stay open: closing the input does nothing, and closing the output only
  // writes out what is held.
  if (&file == &ConsoleIn()) return;
  if (&file == &ConsoleOut()) {
    WriteOut(file, S(file).outFill, IoOperation::kClose);
    return;
  }
  // A file under an empty name owns no descriptor and is not listed. What it wrote is held by
  // ConsoleOut and stays there.
  if (S(file).console) {
    S(file).mode = TextFile::Mode::kClosed;
    S(file).console = false;
    return;
  }
  if (S(file).mode == TextFile::Mode::kWriting) {
    // Held bytes must go out while the descriptor is still open.
    WriteOut(file, S(file).outFill, IoOperation::kClose);
  }
  // Taken off the list before the descriptor is closed, so that the destructor finds the flag
  // cleared and does not close the same number a second time.
  Unregister(file);
  const int error = platform::Close(S(file).fd);
  if (error != 0) SetPendingError(error, IoOperation::kClose, S(file).name);
  S(file).fd = -1;
  S(file).mode = TextFile::Mode::kClosed;
  ResetReading(file);
  ReleaseBuffers(file);
  S(file).outFill = 0;
}

void WriteStr(TextFile& file, std::string_view text) {
  TextFile* out = OutputOf(file);
  if (out) Put(*out, text.data(), text.size());
}

void WriteFixed(TextFile& file, long double value, int width, int decimals) {
  TextFile* out = OutputOf(file);
  if (!out) return;
  char shortText[kShortFixedRoom];
  std::string longText;
  char* text = nullptr;
  // FormatFixed asks for its room through the callback, which sets text to the array on the stack,
  // or to the string when more than kShortFixedRoom bytes are wanted. Only the returned length
  // counts; the room may be larger than the text.
  const std::size_t length = FormatFixed(value, width, decimals, [&](std::size_t room) {
    if (room <= sizeof shortText) return text = shortText;
    longText.resize(room);
    return text = longText.data();
  });
  Put(*out, text, length);
}

void WriteInt(TextFile& file, std::int32_t value, int width) {
  TextFile* out = OutputOf(file);
  if (!out) return;
  std::string text;
  AppendInt(text, value, width);
  Put(*out, text.data(), text.size());
}

void WriteLineEnd(TextFile& file) {
  TextFile* out = OutputOf(file);
  if (!out) return;
  Put(*out, "\r\n", 2);
  // A terminal shows each line as it ends; other output waits for a full block.
  if (S(*out).terminal) WriteOut(*out, S(*out).outFill, IoOperation::kWrite);
}

void WriteTextLine(TextFile& file, std::string_view text) {
  WriteStr(file, text);
  WriteLineEnd(file);
  CheckIo();
}

void WriteFixedLine(TextFile& file, long double value, int width, int decimals) {
  WriteFixed(file, value, width, decimals);
  WriteLineEnd(file);
  CheckIo();
}

void WriteIntLine(TextFile& file, std::int32_t value, int width) {
  WriteInt(file, value, width);
  WriteLineEnd(file);
  CheckIo();
}

// A prompt has no line end to push it out, so it is flushed explicitly. Where the console is not a
// terminal it stays held.
void WritePrompt(std::string_view text) {
  TextFile& out = ConsoleOut();
  WriteStr(out, text);
  FlushOutput(out);
  CheckIo();
}

// Does nothing for disk files or a redirected console, whose blocks therefore keep their
// boundaries.
void FlushOutput(TextFile& file) {
  TextFile* out = OutputOf(file);
  if (out && S(*out).terminal) WriteOut(*out, S(*out).outFill, IoOperation::kFlush);
}

// Skips blanks and line ends, then takes the bytes up to the next one not above ' ', which stays
// unread. A result of 0 has several meanings: numberMetEnd is true when the input ended before a
// token, and a token that is no number leaves a pending error with numberMetEnd false.
long double ReadReal(TextFile& file) {
  TextFile* source = InputOf(file);
  if (!source) return 0;
  TextFile& in = *source;
  S(in).numberMetEnd = true;
  for (;;) {
    if (!Fill(in)) return 0;
    const unsigned char c = Byte(in, S(in).inPos);
    // Tested before the comparison with ' ': the byte 26 lies below it and would be skipped like a
    // blank.
    if (c == kEndOfInput) return 0;
    if (c > ' ') break;
    if (c == '\n') ++S(in).linesPassed;
    ++S(in).inPos;
  }
  S(in).numberMetEnd = false;
  RealScanner scanner;
  // The start of the token, kept for the message that tells which text was
  // not a number; the buffer may be refilled before the token is judged.
  char head[kUnreadTextKept];
  std::size_t headLength = 0;
  // A token may cross the end of the read-ahead, so it reaches the scanner in pieces: 3.1 from one
  // buffer and 4 from the next make 3.14.
  while (Fill(in)) {
    std::size_t end = S(in).inPos;
    while (end < S(in).inEnd && Byte(in, end) > ' ')
      ++end;
    const std::string_view piece(S(in).inBuffer.data() + S(in).inPos, end - S(in).inPos);
    scanner.Add(piece);
    // Becomes 0 once head is full; the scanner still gets the whole token.
    const std::size_t kept = std::min(piece.size(), kUnreadTextKept - headLength);
    std::memcpy(head + headLength, piece.data(), kept);
    headLength += kept;
    const bool ended = end < S(in).inEnd;
    S(in).inPos = end;
    if (ended) break;
  }
  long double value = 0;
  if (!scanner.Finish(value)) {
    SetPendingNotANumber(S(in).name, std::string_view(head, headLength), S(in).linesPassed + 1);
    return 0;
  }
  return value;
}

// Takes one byte of the line. An empty line ended by CR LF gives the CR, which is passed, while
// the LF stays.
char ReadAnswerChar(TextFile& file) {
  TextFile* source = InputOf(file);
  if (!source || !Fill(*source)) return kNoInput;
  TextFile& in = *source;
  const unsigned char c = Byte(in, S(in).inPos);
  if (c == kEndOfInput) return kNoInput;
  // The line end of an empty line is left for the SkipLine that follows.
  if (c != '\n') ++S(in).inPos;
  return static_cast<char>(c);
}

// Appends up to most bytes of the current line and returns true once the line or the input has
// ended. The LF is left for SkipLine. CRs use up most although they are not appended. For abcdef
// with most 4 the calls give abcd and false, then ef and true; with most 6 the first returns
// false, and the second adds nothing and returns true.
bool ReadLinePart(TextFile& file, std::string& line, std::size_t most) {
  TextFile* source = InputOf(file);
  if (!source) return true;
  TextFile& in = *source;
  bool& crLast = S(in).crLast;
  while (most > 0 && Fill(in)) {
    const char* start = S(in).inBuffer.data() + S(in).inPos;
    const std::size_t available = std::min(S(in).inEnd - S(in).inPos, most);
    const void* lf = std::memchr(start, '\n', available);
    std::size_t span =
        lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - start) : available;
    // Searched only up to the LF, so a byte 26 on a later line does not matter yet.
    const void* eot = std::memchr(start, kEndOfInput, span);
    if (eot) span = static_cast<std::size_t>(static_cast<const char*>(eot) - start);
    AppendWithoutCr(line, start, span);
    NoteCrs(in, start, span, crLast);
    S(in).inPos += span;
    most -= span;
    if (eot) {
      if (crLast) CountLoneCr(in);
      crLast = false;
      // The byte 26 is passed, since SkipLine would stop at it and never reach the next line.
      ++S(in).inPos;
      // The rest of the line is passed over; a byte 26 that ends the input
      // cuts nothing.
      if (S(in).firstCutLine == 0 && Fill(in) && Byte(in, S(in).inPos) != '\n' &&
          Byte(in, S(in).inPos) != '\r') {
        S(in).firstCutLine = S(in).linesPassed + 1;
      }
      return true;
    }
    if (lf) {
      crLast = false;  // the CR before the LF
      return true;
    }
  }
  // Bytes still allowed mean that the loop stopped because Fill found nothing, not because the
  // part was full.
  if (most > 0) {
    // The end of the input.
    if (crLast) CountLoneCr(in);
    crLast = false;
    return true;
  }
  return false;
}

void ReadRestOfLine(TextFile& file, std::string& line) {
  line.clear();
  // With the largest size_t as the limit the part does not fill up, so the result needs no look.
  ReadLinePart(file, line, static_cast<std::size_t>(-1));
}

// Passes the rest of the line and its LF, the step that counts the line. A byte 26 stops it and is
// left unread, so AtEndOfFile is true afterwards.
void SkipLine(TextFile& file) {
  TextFile* source = InputOf(file);
  if (!source) return;
  TextFile& in = *source;
  S(in).crLast = false;  // a line read in part ends here
  while (Fill(in)) {
    const char* start = S(in).inBuffer.data() + S(in).inPos;
    const std::size_t available = S(in).inEnd - S(in).inPos;
    const void* lf = std::memchr(start, '\n', available);
    const std::size_t span =
        lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - start) : available;
    const void* eot = std::memchr(start, kEndOfInput, span);
    if (eot) {
      S(in).inPos += static_cast<std::size_t>(static_cast<const char*>(eot) - start);
      return;
    }
    S(in).inPos += span;
    if (lf) {
      ++S(in).inPos;
      ++S(in).linesPassed;
      return;
    }
  }
}

// A file not open for reading also gives true, with the error pending, so a loop that reads until
// the end stops.
bool AtEndOfFile(TextFile& file) {
  TextFile* source = InputOf(file);
  if (!source || !Fill(*source)) return true;
  return Byte(*source, S(*source).inPos) == kEndOfInput;
}

// True where the input stands at a byte 26 and more bytes follow it. Nothing is consumed.
bool EndedBeforeItsLastByte(TextFile& file) {
  TextFile* source = InputOf(file);
  if (!source || !Fill(*source)) return false;
  TextFile& in = *source;
  if (Byte(in, S(in).inPos) != kEndOfInput) return false;
  if (S(in).inPos + 1 < S(in).inEnd) return true;
  // The byte 26 ends the read-ahead. A regular file tells whether more
  // follows; a pipe or a terminal is not read further for that.
  std::uint64_t size = 0;
  std::uint64_t position = 0;
  return !S(in).console && platform::RegularFilePosition(S(in).fd, size, position) &&
         size > position;
}

// Needs outFill to be at least outLimit. Bytes that lie past the limit move to the front and stay
// held.
void WriteOutFullBuffer(TextFile& file) {
  WriteOut(file, S(file).outLimit, IoOperation::kWrite);
}

// On a terminal the held text comes out here; elsewhere it waits for WriteOutAfterRunTimeMessage.
void WriteOutBeforeRunTimeMessage() {
  TextFile& console = ConsoleOut();
  if (S(console).terminal) WriteOutRegardless(console, S(console).outFill);
}

void WriteOutAfterRunTimeMessage() {
  TextFile& console = ConsoleOut();
  WriteOutRegardless(console, S(console).outFill);
  for (TextFile* file : OpenDiskFiles()) {
    if (S(*file).mode != TextFile::Mode::kWriting) continue;
    // Exactly what 128-byte buffers would have written out by now.
    const std::uint64_t blocks = S(*file).outTotal / kBlock * kBlock;
    if (blocks > S(*file).outWritten) {
      WriteOutRegardless(*file, static_cast<std::size_t>(blocks - S(*file).outWritten));
    }
  }
}

// Writes out the last partial block. The console object stays bound, and a failure is left
// pending, with no CheckIo here.
void CloseConsole() {
  TextFile& console = ConsoleOut();
  WriteOut(console, S(console).outFill, IoOperation::kClose);
}

}  // namespace sarvin
