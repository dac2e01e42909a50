#include "textio/run_time_error.h"

#include "textio/platform.h"
#include "textio/replace_file.h"
#include "textio/text_file.h"

namespace sarvin {

namespace {

constexpr int kStandardOutput = 1;

RunTimeError& ThePending() {
  static auto* pending = new RunTimeError;
  return *pending;
}

RunTimeErrorObserver& TheObserver() {
  static RunTimeErrorObserver observer = nullptr;
  return observer;
}

bool& MessageShown() {
  static bool shown = true;
  return shown;
}

}  // namespace

const RunTimeError& PendingRunTimeError() {
  return ThePending();
}

int PendingError() {
  return ThePending().code;
}

IoOperation PendingOperation() {
  return ThePending().operation;
}

void SetPendingError(int code, IoOperation operation, std::string_view fileName) {
  RunTimeError& pending = ThePending();
  if (pending.code != 0 || code == 0) return;
  pending.code = code;
  pending.operation = operation;
  pending.fileName.assign(fileName);
}

void SetPendingNotANumber(std::string_view fileName, std::string_view text,
                          std::uint64_t lineNumber) {
  RunTimeError& pending = ThePending();
  if (pending.code != 0) return;
  SetPendingError(kErrorInvalidNumber, IoOperation::kReadNumber, fileName);
  pending.unreadText.assign(text.substr(0, kUnreadTextKept));
  pending.lineNumber = lineNumber;
}

void ClearPendingError() {
  ThePending() = RunTimeError{};
}

void CheckIo() {
  const RunTimeError& pending = ThePending();
  if (pending.code != 0) EndWithRunTimeError(pending.code, pending.operation);
}

void SetRunTimeErrorObserver(RunTimeErrorObserver observer) {
  TheObserver() = observer;
}

void SetRunTimeMessageShown(bool shown) {
  MessageShown() = shown;
}

void EndWithRunTimeError(int code, IoOperation operation) {
  WriteOutBeforeRunTimeMessage();

  char message[] = "Runtime error     at 00000000\r\n";
  constexpr std::size_t kCodeEnd = 17;      // the code ends just before " at"
  constexpr std::size_t kLocationEnd = 29;  // after the eight location digits
  int shown = code % 256;
  if (shown < 0) shown += 256;
  std::size_t at = kCodeEnd;
  do {
    message[--at] = static_cast<char>('0' + shown % 10);
    shown /= 10;
  } while (shown != 0);
  std::uint32_t location = static_cast<std::uint32_t>(operation);
  for (std::size_t i = kLocationEnd; i-- > kLocationEnd - 8;) {
    message[i] = "0123456789ABCDEF"[location & 0xF];
    location >>= 4;
  }
  if (MessageShown()) platform::Write(kStandardOutput, message, sizeof message - 1);

  WriteOutAfterRunTimeMessage();
  // An output written beside its destination is not left cut short.
  AbandonAllReplacements();
  // Once only, also if the observer's own output fails.
  const RunTimeErrorObserver observer = TheObserver();
  TheObserver() = nullptr;
  if (observer != nullptr) {
    // The error that ends the run, also when it was not the pending one. Not
    // copied: a file name may be as long as a line of the input.
    const RunTimeError& pending = ThePending();
    if (pending.code == code && pending.operation == operation) {
      observer(pending);
    } else {
      RunTimeError ending;
      ending.code = code;
      ending.operation = operation;
      observer(ending);
    }
  }
  platform::Exit(code);
}

}  // namespace sarvin
