#ifndef SARVIN_TESTS_FUZZ_FUZZ_SUPPORT_H_
#define SARVIN_TESTS_FUZZ_FUZZ_SUPPORT_H_

#include <string>
#include <string_view>

// What the fuzz targets share: a private folder, the console bound to files,
// and calls into the program that survive the program's own end.
namespace sarvin::fuzz {

namespace detail {
struct ProgramExit {
  int code;
};
extern bool catchingExit;
}  // namespace detail

// How a call into the program ended.
struct Ending {
  bool exited = false;  // through the process exit that ends a run-time error
  int code = 0;         // the exit code it asked for
};

// Runs body in this process. The program ends a run-time error with _exit,
// which would take the fuzzer down with it; inside body, the _exit of this
// executable throws instead, so the frames between unwind, the program's files
// are closed by their destructors, and the next input starts clean. Coverage
// stays in this process, where libFuzzer can see it, which a forked child's
// would not.
template <typename Body>
Ending RunUntilExit(Body&& body) {
  Ending ending;
  detail::catchingExit = true;
  try {
    body();
  } catch (const detail::ProgramExit& exit) {
    ending.exited = true;
    ending.code = exit.code;
  }
  detail::catchingExit = false;
  return ending;
}

// The fuzzer's own folder, made fresh on the first call.
const std::string& WorkFolder();

// The current folder for one call into the program, whose relative names then
// land there; the folder before is restored on leaving.
class InFolder {
 public:
  explicit InFolder(const std::string& folder);
  ~InFolder();
  InFolder(const InFolder&) = delete;
  InFolder& operator=(const InFolder&) = delete;

 private:
  int previous_;
};

void WriteFile(const std::string& path, std::string_view bytes);
std::string ReadFile(const std::string& path);
bool Exists(const std::string& path);

// The console of one call into the program: standard input read from a file
// (or a given descriptor, which it takes over), standard output and error
// written to files. The console files of the text layer are bound afresh and
// the pending error is cleared, both on entry and on leaving.
class ConsoleRedirect {
 public:
  ConsoleRedirect(const std::string& inPath, const std::string& outPath,
                  const std::string& errPath);
  ConsoleRedirect(int inFd, const std::string& outPath, const std::string& errPath);
  ~ConsoleRedirect();
  ConsoleRedirect(const ConsoleRedirect&) = delete;
  ConsoleRedirect& operator=(const ConsoleRedirect&) = delete;
};

// Reports a property that does not hold, on the fuzzer's own error output,
// and aborts, so that libFuzzer keeps the input.
[[noreturn]] void Fail(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The bytes shown in a failure message, control bytes escaped, cut at limit.
std::string Shown(std::string_view bytes, std::size_t limit = 400);

}  // namespace sarvin::fuzz

#endif  // SARVIN_TESTS_FUZZ_FUZZ_SUPPORT_H_
