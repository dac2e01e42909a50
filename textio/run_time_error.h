#ifndef SARVIN_TEXTIO_RUN_TIME_ERROR_H_
#define SARVIN_TEXTIO_RUN_TIME_ERROR_H_

#include <cstdint>
#include <string>
#include <string_view>

// The run-time errors of the text layer: their numbers, the operation that
// failed, and the one pending error that ends the program at the next check.
namespace sarvin {

// Run-time error numbers; any other is the system's own.
inline constexpr int kErrorFileNotFound = 2;
inline constexpr int kErrorPathNotFound = 3;
inline constexpr int kErrorAccessDenied = 5;
inline constexpr int kErrorSharingViolation = 32;
inline constexpr int kErrorInvalidNumber = 106;
// Errors of a file used in a mode it is not open for.
inline constexpr int kErrorFileNotOpen = 103;
inline constexpr int kErrorNotOpenForInput = 104;
inline constexpr int kErrorNotOpenForOutput = 105;

// The operation that failed, shown in the address field of the message.
enum class IoOperation : std::uint32_t {
  kNone = 0,
  kOpenForReading = 0x00401010,
  kCreateForWriting = 0x00401020,
  kClose = 0x00401030,
  kRead = 0x00401040,
  kReadNumber = 0x00401050,
  kWrite = 0x00401060,
  kFlush = 0x00401070,
};

// How much of a token that is not a number is kept for messages.
inline constexpr std::size_t kUnreadTextKept = 200;

// A failure, with what an explanation of it needs.
struct RunTimeError {
  int code = 0;  // 0: none
  IoOperation operation = IoOperation::kNone;
  // The name of the file whose operation failed; empty for the console or
  // where no file is known.
  std::string fileName;
  // Error 106: the start of the text that is not a number, and the number of
  // the line it stands on (0 when not known).
  std::string unreadText;
  std::uint64_t lineNumber = 0;
};

// The pending error: code 0 when there is none. The first failure is kept
// until CheckIo reports it; later ones are dropped.
const RunTimeError& PendingRunTimeError();
int PendingError();
IoOperation PendingOperation();
void SetPendingError(int code, IoOperation operation, std::string_view fileName = {});
// Error 106 for the text of a token, on a line of the named file.
void SetPendingNotANumber(std::string_view fileName, std::string_view text,
                          std::uint64_t lineNumber);
// Forgets the pending error (a caller that has dealt with it, or a test).
void ClearPendingError();
// Ends the program with the pending error, if there is one.
void CheckIo();

// Writes "Runtime error ccc at llllllll" and ends the program with exit code
// c, after the files have kept what they had written out.
[[noreturn]] void EndWithRunTimeError(int code, IoOperation operation);

// Called once when a run-time error ends the program, after its message and
// the files' last blocks have been written and before the process exits; null
// for none (the default).
using RunTimeErrorObserver = void (*)(const RunTimeError& error);
void SetRunTimeErrorObserver(RunTimeErrorObserver observer);

// Whether the "Runtime error" message goes to the standard output (the
// default, the dialogue's). A command-line run tells its failures in words on
// the standard error instead, through the observer, and keeps the standard
// output for the report and the files sent there.
void SetRunTimeMessageShown(bool shown);

}  // namespace sarvin

#endif  // SARVIN_TEXTIO_RUN_TIME_ERROR_H_
