/*
 * Runs a call into the program with descriptors 0 to 2 bound to files, and gives the fuzzer its
 * own console back afterwards. Copies of the original descriptors, taken once, serve both the
 * normal way back in ~ConsoleRedirect and the failing way through Fail. The replacement _exit at
 * the end works with RunUntilExit through one shared flag: set, it turns the exit into an
 * exception; clear, the process really ends. File helpers report their own errors through Fail, so
 * a target never goes on with half-written data.
 */
#include "fuzz_support.h"

#include <fcntl.h>
#include <sanitizer/common_interface_defs.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "textio/text_file.h"

namespace sarvin::fuzz {

namespace detail {
bool catchingExit = false;
}  // namespace detail

namespace {

// The descriptors the fuzzer started with, kept while a call has the console.
struct SavedConsole {
  // -1 stands for a descriptor that could not be copied; RestoreConsole leaves that one alone.
  int fds[3] = {-1, -1, -1};
};

// The first call has to come before any Bind, or the copies would be of the redirected files;
// hence the calls in WorkFolder and in both ConsoleRedirect constructors.
SavedConsole& Saved() {
  static SavedConsole saved = [] {
    SavedConsole s;
    // Copies are numbered from 10 up, clear of the 0 to 2 that Bind overwrites.
    for (int i = 0; i < 3; ++i)
      s.fds[i] = fcntl(i, F_DUPFD_CLOEXEC, 10);
    // Sanitizer reports must reach the fuzzer's log even while standard error
    // is bound to a file.
    if (s.fds[2] >= 0) __sanitizer_set_report_fd(reinterpret_cast<void*>(s.fds[2]));
    return s;
  }();
  return saved;
}

void RestoreConsole() {
  const SavedConsole& saved = Saved();
  for (int i = 0; i < 3; ++i) {
    if (saved.fds[i] >= 0) dup2(saved.fds[i], i);
  }
}

int OpenOrFail(const std::string& path, int flags) {
  const int fd = open(path.c_str(), flags | O_CLOEXEC, 0644);
  if (fd < 0) Fail("cannot open %s: %s", path.c_str(), std::strerror(errno));
  return fd;
}

// Takes over fd: once target refers to the same open file, the first number is closed.
void Bind(int fd, int target) {
  if (dup2(fd, target) < 0) Fail("dup2: %s", std::strerror(errno));
  close(fd);
}

void BindOutputs(const std::string& outPath, const std::string& errPath) {
  Bind(OpenOrFail(outPath, O_WRONLY | O_CREAT | O_TRUNC), 1);
  Bind(OpenOrFail(errPath, O_WRONLY | O_CREAT | O_TRUNC), 2);
}

void StartCall() {
  RebindConsole();
  ClearPendingError();
}

}  // namespace

const std::string& WorkFolder() {
  // Never destroyed, so that the removal at exit still has the name.
  static const std::string* const folder = [] {
    Saved();
    const char* base = std::getenv("TMPDIR");
    auto* pattern =
        new std::string(std::string(base && *base ? base : "/tmp") + "/sarvin-fuzz-XXXXXX");
    // mkdtemp writes the final name over the X's in place, so pattern holds the real folder from
    // here on.
    if (!mkdtemp(pattern->data())) Fail("mkdtemp: %s", std::strerror(errno));
    // A run that ends normally leaves nothing behind; one that fails keeps
    // the folder as it was.
    std::atexit([] {
      // With an error code remove_all reports a failed removal here instead of throwing out of the
      // exit handler, which would end in std::terminate.
      std::error_code ignored;
      std::filesystem::remove_all(WorkFolder(), ignored);
    });
    return pattern;
  }();
  return *folder;
}

// The old folder is held as a descriptor, so the way back needs no path.
InFolder::InFolder(const std::string& folder) : previous_(open(".", O_RDONLY | O_CLOEXEC)) {
  if (previous_ < 0 || chdir(folder.c_str()) != 0) {
    Fail("cannot enter %s: %s", folder.c_str(), std::strerror(errno));
  }
}

InFolder::~InFolder() {
  if (fchdir(previous_) != 0) Fail("cannot go back: %s", std::strerror(errno));
  close(previous_);
}

void WriteFile(const std::string& path, std::string_view bytes) {
  const int fd = OpenOrFail(path, O_WRONLY | O_CREAT | O_TRUNC);
  // write may take fewer bytes than it was given; the rest goes round again.
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n <= 0) Fail("write %s: %s", path.c_str(), std::strerror(errno));
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  close(fd);
}

std::string ReadFile(const std::string& path) {
  const int fd = OpenOrFail(path, O_RDONLY);
  std::string bytes;
  char buffer[65536];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0) Fail("read %s: %s", path.c_str(), std::strerror(errno));
    if (n == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  close(fd);
  return bytes;
}

bool Exists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}

ConsoleRedirect::ConsoleRedirect(const std::string& inPath, const std::string& outPath,
                                 const std::string& errPath) {
  Saved();
  Bind(OpenOrFail(inPath, O_RDONLY), 0);
  BindOutputs(outPath, errPath);
  StartCall();
}

ConsoleRedirect::ConsoleRedirect(int inFd, const std::string& outPath, const std::string& errPath) {
  Saved();
  Bind(inFd, 0);
  BindOutputs(outPath, errPath);
  StartCall();
}

ConsoleRedirect::~ConsoleRedirect() {
  RestoreConsole();
  StartCall();
}

void Fail(const char* format, ...) {
  // Comes first because standard error may still be bound to a file, where the message would be
  // lost to the fuzzer's log.
  RestoreConsole();
  std::va_list args;
  va_start(args, format);
  std::fputs("\nPROPERTY FAILED: ", stderr);
  std::vfprintf(stderr, format, args);
  std::fputs("\n", stderr);
  va_end(args);
  std::fflush(stderr);
  std::abort();
}

// The limit counts input bytes, not characters shown: a line feed counts once but appears as the
// four characters \x0A. The backslash is escaped too, so a literal one cannot pass for an escape.
std::string Shown(std::string_view bytes, std::size_t limit) {
  std::string shown;
  for (std::size_t i = 0; i < bytes.size() && i < limit; ++i) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c >= 32 && c < 127 && c != '\\') {
      shown += static_cast<char>(c);
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
      shown += escaped;
    }
  }
  if (bytes.size() > limit) shown += "...";
  return shown;
}

}  // namespace sarvin::fuzz

// The program's own end, _exit, thrown back to RunUntilExit while a call is in
// progress; anywhere else the process ends as it asked.
extern "C" void _exit(int status) {
  if (sarvin::fuzz::detail::catchingExit) {
    // Cleared before the throw, so a further _exit during unwinding ends the process instead of
    // throwing again.
    sarvin::fuzz::detail::catchingExit = false;
    throw sarvin::fuzz::detail::ProgramExit{status};
  }
  // The system call is made directly, since calling _exit here would only re-enter this function.
  syscall(SYS_exit_group, status);
  __builtin_unreachable();
}
