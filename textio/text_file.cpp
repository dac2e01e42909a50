#include "textio/text_file.h"

#include <algorithm>
#include <cstring>

#include "textio/fixed_format.h"
#include "textio/number_reader.h"
#include "textio/platform.h"

namespace sarvin {

namespace {

// Output leaves a file in blocks of this many bytes.
constexpr std::size_t kBlock = 128;
constexpr std::size_t kReadAhead = 64 * 1024;
constexpr char kNoInput = static_cast<char>(kEndOfInput);
constexpr int kStandardInput = 0;
constexpr int kStandardOutput = 1;

// The disk files open now. Never destroyed: files with static storage may be
// closed after everything else has gone.
std::vector<TextFile*>& OpenDiskFiles() {
  static auto* files = new std::vector<TextFile*>;
  return *files;
}

void Register(TextFile& file) {
  OpenDiskFiles().push_back(&file);
  file.registered = true;
}

void Unregister(TextFile& file) {
  std::vector<TextFile*>& files = OpenDiskFiles();
  files.erase(std::remove(files.begin(), files.end(), &file), files.end());
  file.registered = false;
}

void ResetReading(TextFile& file) {
  file.inPos = 0;
  file.inEnd = 0;
  file.inExhausted = false;
  file.linesPassed = 0;
  file.inDevice = 0;
  file.inInode = 0;
}

void ResetWriting(TextFile& file, std::size_t capacity) {
  file.outBuffer.assign(capacity + kDirectRoom, 0);
  file.outLimit = capacity;
  file.outFill = 0;
  file.outTotal = 0;
  file.outWritten = 0;
}

void ReleaseBuffers(TextFile& file) {
  std::vector<char>().swap(file.inBuffer);
  std::vector<char>().swap(file.outBuffer);
}

void BindConsoleIn(TextFile& file) {
  file.mode = TextFile::Mode::kReading;
  file.fd = kStandardInput;
  file.console = true;
  file.terminal = false;
  ResetReading(file);
}

void BindConsoleOut(TextFile& file) {
  file.mode = TextFile::Mode::kWriting;
  file.fd = kStandardOutput;
  file.console = true;
  file.terminal = platform::IsTerminal(kStandardOutput);
  ResetWriting(file, kBlock);
}

// ----- Reading

// The file whose buffer a read uses, or null (with the error set) when the
// file is not open for reading.
TextFile* InputOf(TextFile& file) {
  if (file.mode != TextFile::Mode::kReading) {
    SetPendingError(
        file.mode == TextFile::Mode::kClosed ? kErrorFileNotOpen : kErrorNotOpenForInput,
        IoOperation::kRead, file.name);
    return nullptr;
  }
  if (file.console) return &ConsoleIn();
  return &file;
}

// True when a byte is ready at inPos.
bool Fill(TextFile& in) {
  if (in.inPos < in.inEnd) return true;
  if (in.inExhausted) return false;
  if (in.inBuffer.size() < kReadAhead + kReadAheadRoom) {
    in.inBuffer.resize(kReadAhead + kReadAheadRoom);
  }
  std::size_t got = 0;
  const int error = platform::Read(in.fd, in.inBuffer.data(), kReadAhead, got);
  in.inPos = 0;
  in.inEnd = got;
  if (error != 0) SetPendingError(error, IoOperation::kRead, in.name);
  if (got == 0) in.inExhausted = true;
  return got != 0;
}

unsigned char Byte(const TextFile& in, std::size_t at) {
  return static_cast<unsigned char>(in.inBuffer[at]);
}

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
  if (file.mode != TextFile::Mode::kWriting) {
    SetPendingError(
        file.mode == TextFile::Mode::kClosed ? kErrorFileNotOpen : kErrorNotOpenForOutput,
        IoOperation::kWrite, file.name);
    return nullptr;
  }
  if (file.console) return &ConsoleOut();
  return &file;
}

void WriteBytes(TextFile& out, const char* bytes, std::size_t count, IoOperation operation) {
  const int error = platform::Write(out.fd, bytes, count);
  if (error != 0) SetPendingError(error, operation, out.name);
  // A failed block is lost like a written one: the error ends the run.
  out.outWritten += count;
}

// Writes out the first count bytes held.
void WriteOut(TextFile& out, std::size_t count, IoOperation operation) {
  if (count == 0) return;
  WriteBytes(out, out.outBuffer.data(), count, operation);
  std::memmove(out.outBuffer.data(), out.outBuffer.data() + count, out.outFill - count);
  out.outFill -= count;
}

void Put(TextFile& out, const char* bytes, std::size_t count) {
  const std::size_t capacity = out.outLimit;
  out.outTotal += count;
  while (count > 0) {
    if (out.outFill == 0 && count >= capacity) {
      // Whole buffers straight from the text: the same blocks, fewer copies.
      const std::size_t direct = count / capacity * capacity;
      WriteBytes(out, bytes, direct, IoOperation::kWrite);
      bytes += direct;
      count -= direct;
      continue;
    }
    const std::size_t take = std::min(capacity - out.outFill, count);
    std::memcpy(out.outBuffer.data() + out.outFill, bytes, take);
    out.outFill += take;
    bytes += take;
    count -= take;
    if (out.outFill == capacity) WriteOut(out, capacity, IoOperation::kWrite);
  }
}

// Writes what is held where failures no longer matter.
void WriteOutRegardless(TextFile& out, std::size_t count) {
  if (count == 0) return;
  platform::Write(out.fd, out.outBuffer.data(), count);
  out.outWritten += count;
  std::memmove(out.outBuffer.data(), out.outBuffer.data() + count, out.outFill - count);
  out.outFill -= count;
}

}  // namespace

TextFile::~TextFile() {
  if (!registered) return;
  // A copy carries the flag but not the descriptor's ownership.
  std::vector<TextFile*>& files = OpenDiskFiles();
  const auto self = std::find(files.begin(), files.end(), this);
  if (self == files.end()) return;
  files.erase(self);
  platform::Close(fd);
}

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

void RebindConsole() {
  BindConsoleIn(ConsoleIn());
  BindConsoleOut(ConsoleOut());
}

void CreateForWriting(TextFile& file, const std::string& name) {
  if (file.mode != TextFile::Mode::kClosed) CloseTextFile(file);
  file.name = name;
  ResetReading(file);
  file.terminal = false;
  if (name.empty()) {
    file.mode = TextFile::Mode::kWriting;
    file.console = true;
    file.fd = -1;
    return;
  }
  file.console = false;

  std::vector<platform::FileId> busy;
  for (const TextFile* open : OpenDiskFiles()) {
    if (open->mode == TextFile::Mode::kReading) busy.push_back({open->inDevice, open->inInode});
  }
  // The console's own input, when it is a file, is being read just as well.
  platform::FileId consoleInput;
  if (platform::RegularFileId(kStandardInput, consoleInput)) busy.push_back(consoleInput);

  int fd = -1;
  const int error = platform::CreateForWriting(name, busy, fd);
  if (error != 0) {
    SetPendingError(error, IoOperation::kCreateForWriting, name);
    file.mode = TextFile::Mode::kClosed;
    file.fd = -1;
    return;
  }
  const std::size_t capacity =
      file.outCapacity < kBlock ? kBlock : file.outCapacity / kBlock * kBlock;
  file.fd = fd;
  file.mode = TextFile::Mode::kWriting;
  ResetWriting(file, capacity);
  Register(file);
}

void OpenForReading(TextFile& file, const std::string& name) {
  if (file.mode != TextFile::Mode::kClosed) CloseTextFile(file);
  file.name = name;
  file.terminal = false;
  ResetReading(file);
  if (name.empty()) {
    file.mode = TextFile::Mode::kReading;
    file.console = true;
    file.fd = -1;
    return;
  }
  file.console = false;
  int fd = -1;
  platform::FileId id;
  const int error = platform::OpenForReading(name, fd, id);
  if (error != 0) {
    SetPendingError(error, IoOperation::kOpenForReading, name);
    file.mode = TextFile::Mode::kClosed;
    file.fd = -1;
    return;
  }
  file.fd = fd;
  file.mode = TextFile::Mode::kReading;
  file.inDevice = id.device;
  file.inInode = id.inode;
  Register(file);
}

void CloseTextFile(TextFile& file) {
  if (file.mode == TextFile::Mode::kClosed) {
    SetPendingError(kErrorFileNotOpen, IoOperation::kClose, file.name);
    return;
  }
  if (&file == &ConsoleIn()) return;
  if (&file == &ConsoleOut()) {
    WriteOut(file, file.outFill, IoOperation::kClose);
    return;
  }
  if (file.console) {
    file.mode = TextFile::Mode::kClosed;
    file.console = false;
    return;
  }
  if (file.mode == TextFile::Mode::kWriting) WriteOut(file, file.outFill, IoOperation::kClose);
  Unregister(file);
  const int error = platform::Close(file.fd);
  if (error != 0) SetPendingError(error, IoOperation::kClose, file.name);
  file.fd = -1;
  file.mode = TextFile::Mode::kClosed;
  ResetReading(file);
  ReleaseBuffers(file);
  file.outFill = 0;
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
  const std::string_view text =
      FormatFixed(value, width, decimals, [&](std::size_t room) -> char* {
        if (room <= sizeof shortText) return shortText;
        longText.resize(room);
        return longText.data();
      });
  Put(*out, text.data(), text.size());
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
  if (out->terminal) WriteOut(*out, out->outFill, IoOperation::kWrite);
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

void WritePrompt(std::string_view text) {
  TextFile& out = ConsoleOut();
  WriteStr(out, text);
  FlushOutput(out);
  CheckIo();
}

void FlushOutput(TextFile& file) {
  TextFile* out = OutputOf(file);
  if (out && out->terminal) WriteOut(*out, out->outFill, IoOperation::kFlush);
}

long double ReadReal(TextFile& file) {
  TextFile* source = InputOf(file);
  if (!source) return 0;
  TextFile& in = *source;
  in.numberMetEnd = true;
  for (;;) {
    if (!Fill(in)) return 0;
    const unsigned char c = Byte(in, in.inPos);
    if (c == kEndOfInput) return 0;
    if (c > ' ') break;
    if (c == '\n') ++in.linesPassed;
    ++in.inPos;
  }
  in.numberMetEnd = false;
  RealScanner scanner;
  // The start of the token, kept for the message that tells which text was
  // not a number; the buffer may be refilled before the token is judged.
  char head[kUnreadTextKept];
  std::size_t headLength = 0;
  while (Fill(in)) {
    std::size_t end = in.inPos;
    while (end < in.inEnd && Byte(in, end) > ' ')
      ++end;
    const std::string_view piece(in.inBuffer.data() + in.inPos, end - in.inPos);
    scanner.Add(piece);
    const std::size_t kept = std::min(piece.size(), kUnreadTextKept - headLength);
    std::memcpy(head + headLength, piece.data(), kept);
    headLength += kept;
    const bool ended = end < in.inEnd;
    in.inPos = end;
    if (ended) break;
  }
  long double value = 0;
  if (!scanner.Finish(value)) {
    SetPendingNotANumber(in.name, std::string_view(head, headLength), in.linesPassed + 1);
    return 0;
  }
  return value;
}

char ReadAnswerChar(TextFile& file) {
  TextFile* source = InputOf(file);
  if (!source || !Fill(*source)) return kNoInput;
  TextFile& in = *source;
  const unsigned char c = Byte(in, in.inPos);
  if (c == kEndOfInput) return kNoInput;
  // The line end of an empty line is left for the SkipLine that follows.
  if (c != '\n') ++in.inPos;
  return static_cast<char>(c);
}

void ReadRestOfLine(TextFile& file, std::string& line) {
  line.clear();
  TextFile* source = InputOf(file);
  if (!source) return;
  TextFile& in = *source;
  while (Fill(in)) {
    const char* start = in.inBuffer.data() + in.inPos;
    const std::size_t available = in.inEnd - in.inPos;
    const void* lf = std::memchr(start, '\n', available);
    std::size_t span =
        lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - start) : available;
    const void* eot = std::memchr(start, kEndOfInput, span);
    if (eot) span = static_cast<std::size_t>(static_cast<const char*>(eot) - start);
    AppendWithoutCr(line, start, span);
    in.inPos += span;
    if (eot) {
      ++in.inPos;
      return;
    }
    if (lf) return;
  }
}

void SkipLine(TextFile& file) {
  TextFile* source = InputOf(file);
  if (!source) return;
  TextFile& in = *source;
  while (Fill(in)) {
    const char* start = in.inBuffer.data() + in.inPos;
    const std::size_t available = in.inEnd - in.inPos;
    const void* lf = std::memchr(start, '\n', available);
    const std::size_t span =
        lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - start) : available;
    const void* eot = std::memchr(start, kEndOfInput, span);
    if (eot) {
      in.inPos += static_cast<std::size_t>(static_cast<const char*>(eot) - start);
      return;
    }
    in.inPos += span;
    if (lf) {
      ++in.inPos;
      ++in.linesPassed;
      return;
    }
  }
}

bool AtEndOfFile(TextFile& file) {
  TextFile* source = InputOf(file);
  if (!source || !Fill(*source)) return true;
  return Byte(*source, source->inPos) == kEndOfInput;
}

void WriteOutBeforeRunTimeMessage() {
  TextFile& console = ConsoleOut();
  if (console.terminal) WriteOutRegardless(console, console.outFill);
}

void WriteOutAfterRunTimeMessage() {
  TextFile& console = ConsoleOut();
  WriteOutRegardless(console, console.outFill);
  for (TextFile* file : OpenDiskFiles()) {
    if (file->mode != TextFile::Mode::kWriting) continue;
    // Exactly what 128-byte buffers would have written out by now.
    const std::uint64_t blocks = file->outTotal / kBlock * kBlock;
    if (blocks > file->outWritten) {
      WriteOutRegardless(*file, static_cast<std::size_t>(blocks - file->outWritten));
    }
  }
}

void CloseConsole() {
  TextFile& console = ConsoleOut();
  WriteOut(console, console.outFill, IoOperation::kClose);
}

}  // namespace sarvin
