#ifndef SARVIN_TEXTIO_TEXT_FILE_H_
#define SARVIN_TEXTIO_TEXT_FILE_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "textio/platform.h"
#include "textio/run_time_error.h"

namespace sarvin {

// A sequential text file, bound to a named file on disk or to the console.
// Bytes pass unchanged; lines end in CR LF on output and in LF (with an
// optional CR before it) on input. The input ends where no byte is left or at
// a byte 26, whichever comes first.
//
// Output reaches the operating system in blocks of 128 bytes, or sooner on a
// terminal (every line end and every flush). At a run-time error a file keeps
// exactly what had been written out under that rule.
class TextFile {
 public:
  enum class Mode { kClosed, kReading, kWriting };

  TextFile() = default;
  // An open disk file that goes out of scope gives its descriptor back
  // without writing anything: only CloseTextFile writes out the rest.
  ~TextFile();

  Mode mode() const { return state_.mode; }
  // Bound to the console rather than to a file on disk.
  bool console() const { return state_.console; }
  const std::string& name() const { return state_.name; }
  // Line ends consumed so far: the number of the current line, less one, for
  // messages that point into the input.
  std::uint64_t linesPassed() const { return state_.linesPassed; }
  // The last ReadReal met the end of the input before a token: its 0 stands
  // for no number at all.
  bool numberMetEnd() const { return state_.numberMetEnd; }
  // CRs that no LF follows (no line end of this file) in the lines read by
  // ReadRestOfLine, which leaves them out, and the number of the line of the
  // first of them; 0 when there is none. The bytes a ReadReal or a SkipLine
  // passes over are not looked at.
  std::uint64_t loneCarriageReturns() const { return state_.loneCrs; }
  std::uint64_t firstLoneCarriageReturnLine() const { return state_.firstLoneCrLine; }
  // The number of the first line that a byte 26 cut short in ReadRestOfLine,
  // with more of the line after it (which SkipLine then passes over); 0 when
  // there is none.
  std::uint64_t firstCutLine() const { return state_.firstCutLine; }
  // A larger output buffer (a multiple of 128) is allowed where nothing else
  // is written while it fills; it gives the same bytes on disk at a run-time
  // error. Read at the creation.
  void SetOutputCapacity(std::size_t bytes) { state_.outCapacity = bytes; }

 private:
  // The text operations of this header and the direct buffers of
  // textio/direct_buffer.h reach the fields, through TextFileAccess.
  friend struct TextFileAccess;

  struct State {
    Mode mode = Mode::kClosed;
    int fd = -1;
    // Bound to the console: reading from standard input, or writing through the
    // console's own output buffer; closing it closes nothing.
    bool console = false;
    bool terminal = false;  // output written out at every line end
    std::string name;

    // Reading: bytes inBuffer[inPos, inEnd) are read ahead; inExhausted once the
    // operating system has no more.
    std::vector<char> inBuffer;
    std::size_t inPos = 0;
    std::size_t inEnd = 0;
    bool inExhausted = false;
    // Line ends consumed so far: the number of the current line, less one, for
    // messages that point into the input.
    std::uint64_t linesPassed = 0;
    // The last ReadReal met the end of the input before a token: its 0 stands
    // for no number at all.
    bool numberMetEnd = false;
    // CRs with no LF after them in the lines read whole, the line of the
    // first, and the first line that a byte 26 cut short.
    std::uint64_t loneCrs = 0;
    std::uint64_t firstLoneCrLine = 0;
    std::uint64_t firstCutLine = 0;
    // A line read in parts: a CR was the last byte of the part before.
    bool crLast = false;
    // Which file is being read, so that it is never created for writing while
    // it is open.
    std::uint64_t inDevice = 0;
    std::uint64_t inInode = 0;

    // Writing: bytes not yet written out. They are written out when outLimit
    // are held; the buffer has kDirectRoom bytes more, for the direct writers of
    // textio/direct_buffer.h.
    std::vector<char> outBuffer;
    std::size_t outFill = 0;
    std::size_t outLimit = 0;
    // Bytes handed over so far (written out or buffered), counted from the
    // creation; a run-time error keeps the whole 128-byte blocks of them.
    std::uint64_t outTotal = 0;
    // Bytes that have left the buffer (written out, or lost to a failed write).
    std::uint64_t outWritten = 0;
    // A larger buffer (a multiple of 128) is allowed where nothing else is
    // written while it fills; it gives the same bytes on disk at a run-time
    // error. Read at the creation.
    std::size_t outCapacity = 128;

    // Set while the file is open on disk and known to the run-time error, which
    // writes out its whole blocks.
    bool registered = false;
  };

  State state_;
};

// The byte at which the input ends, wherever it stands; the answer of a read
// that finds no input.
inline constexpr unsigned char kEndOfInput = 26;

// Bytes that may be loaded (not used) beyond the end of the read-ahead, so
// that a reader can take a word at a time.
inline constexpr std::size_t kReadAheadRoom = 32;

// The room beyond outLimit in every output buffer.
inline constexpr std::size_t kDirectRoom = 4096;

// The console files, open from the start.
TextFile& ConsoleIn();
TextFile& ConsoleOut();

// Binds the file to the name and opens it; an empty name binds it to the
// console. Failures set the pending error.
void CreateForWriting(TextFile& file, const std::string& name);
// The files that may not be created for writing now: those open for reading,
// and the console's input when it is a file.
std::vector<platform::FileId> FilesBeingRead();
void OpenForReading(TextFile& file, const std::string& name);
void CloseTextFile(TextFile& file);

void WriteStr(TextFile& file, std::string_view text);
void WriteFixed(TextFile& file, long double value, int width, int decimals);
void WriteInt(TextFile& file, std::int32_t value, int width);
void WriteLineEnd(TextFile& file);
void FlushOutput(TextFile& file);

// One whole output line: its text, the line end, and the test of the pending
// error that follows every output line.
void WriteTextLine(TextFile& file, std::string_view text);
void WriteFixedLine(TextFile& file, long double value, int width, int decimals);
void WriteIntLine(TextFile& file, std::int32_t value, int width);
// A question on the console: the text, no line end, written out at once so
// that it shows before the answer is typed on the same line.
void WritePrompt(std::string_view text);

// Reads a number token; 0 without error where the input has ended; error 106
// for a token that is not a number.
long double ReadReal(TextFile& file);
// The next byte (a line end on an empty line, kEndOfInput at the end of the input).
char ReadAnswerChar(TextFile& file);
// The rest of the current line without its line end.
void ReadRestOfLine(TextFile& file, std::string& line);
// The same in parts: appends to line what ReadRestOfLine would give of the
// next at most `most` bytes of the rest of the line, and says whether the
// line is then done (its line end, a byte 26 or the end of the input is
// reached). The parts put together are ReadRestOfLine's line.
bool ReadLinePart(TextFile& file, std::string& line, std::size_t most);
void SkipLine(TextFile& file);
bool AtEndOfFile(TextFile& file);
// At the end of the input: true when it ended at a byte 26 that more bytes
// follow (as far as the read-ahead or a regular file's size shows), which are
// not read. Reads nothing.
bool EndedBeforeItsLastByte(TextFile& file);

// For the run-time error alone: what the console holds, written out before
// its message where the console is a terminal; then the rest of it, and the
// whole 128-byte blocks of every disk file being written.
void WriteOutBeforeRunTimeMessage();
void WriteOutAfterRunTimeMessage();

// Writes out what the console holds, at a normal end of the program. The
// console stays usable.
void CloseConsole();

// Binds the console files afresh to the standard input and output as they are
// now (after a redirection, in a child process), dropping what they held.
void RebindConsole();

}  // namespace sarvin

#endif  // SARVIN_TEXTIO_TEXT_FILE_H_
