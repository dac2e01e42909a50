#include "textio/replace_file.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>

#include "textio/platform.h"
#include "textio/text_file.h"

namespace sarvin {

namespace {

// The longest name a text file accepts (textio/platform.cpp), and the hops
// through symbolic links the system itself follows before ELOOP.
constexpr std::size_t kMaxNameLength = 259;
constexpr int kMaxLinkHops = 40;
constexpr int kNameAttempts = 100;
constexpr std::size_t kRandomLetters = 12;

// The temporary files now open, for AbandonAllReplacements: names in fixed
// slots, so that a signal handler can walk them without locking or
// allocating. A slot is free (0), being filled or emptied (1), or holds a
// name (2).
constexpr std::size_t kSlots = 64;
// The signals on which a run removes what it was writing.
constexpr int kAbandoningSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr std::size_t kSlotName = 4096 + 64;

struct Slot {
  std::atomic<int> state{0};
  char name[kSlotName];
};

Slot gPending[kSlots];

void Remember(const std::string& name) {
  // A name that does not fit, or more at once than any run has, is only not
  // swept up.
  if (name.size() >= kSlotName) return;
  for (Slot& slot : gPending) {
    int free = 0;
    if (!slot.state.compare_exchange_strong(free, 1)) continue;
    std::memcpy(slot.name, name.c_str(), name.size() + 1);
    slot.state.store(2);
    return;
  }
}

void Forget(const std::string& name) {
  for (Slot& slot : gPending) {
    int holds = 2;
    if (slot.state.load() != 2 || name != slot.name) continue;
    if (slot.state.compare_exchange_strong(holds, 1)) {
      slot.state.store(0);
      return;
    }
  }
}

// Creates the temporary file and remembers it as one: a signal that came
// in between would end the run with the file left behind, so the signals
// that abandon the run wait until it is remembered (only this thread runs
// while outputs are begun). A name is remembered only once the file is ours:
// with O_EXCL, an existing file of that name is another's.
int CreateRemembered(const std::string& temporary) {
  sigset_t abandoning;
  sigset_t before;
  sigemptyset(&abandoning);
  for (const int signal : kAbandoningSignals)
    sigaddset(&abandoning, signal);
  pthread_sigmask(SIG_BLOCK, &abandoning, &before);
  const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  const int error = errno;
  if (fd >= 0) Remember(temporary);
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  errno = error;
  return fd;
}

// What creating or replacing the destination fails with: like any output,
// a missing file here is a missing folder on the way.
int OpenFailure(int error) { return platform::OpenError(error, std::string(), false); }

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Follows symbolic links by hand so that the new file is renamed over the
// file the name leads to, not over the link. A dangling link leads to the
// file it would create.
int Resolve(const std::string& name, std::string& resolved) {
  resolved = name;
  while (resolved.size() > 1 && resolved.back() == '/')
    resolved.pop_back();
  for (int hop = 0; hop <= kMaxLinkHops; ++hop) {
    struct stat info;
    if (lstat(resolved.c_str(), &info) != 0) {
      return errno == ENOENT ? 0 : OpenFailure(errno);
    }
    if (!S_ISLNK(info.st_mode)) return 0;
    std::string target(static_cast<std::size_t>(info.st_size) + 1, '\0');
    const ssize_t length = readlink(resolved.c_str(), target.data(), target.size());
    if (length < 0) return OpenFailure(errno);
    target.resize(static_cast<std::size_t>(length));
    resolved = target.front() == '/' ? target : FolderOf(resolved) + "/" + target;
  }
  return ELOOP;
}

std::uint64_t RandomBits() {
  std::uint64_t bits = 0;
  if (getrandom(&bits, sizeof bits, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof bits)) {
    return bits;
  }
  static std::atomic<std::uint64_t> counter{0};
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return (static_cast<std::uint64_t>(now.tv_nsec) << 20) ^ static_cast<std::uint64_t>(now.tv_sec) ^
         (static_cast<std::uint64_t>(getpid()) << 40) ^ (++counter * 0x9E3779B97F4A7C15ULL);
}

// A short name of its own whatever the destination's length, hidden, so that
// a listing taken while it is written does not show it as an output.
std::string TemporaryName(const std::string& folder) {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::uint64_t bits = RandomBits();
  std::string name = folder + "/.sarvin-";
  for (std::size_t k = 0; k < kRandomLetters; ++k) {
    name += kLetters[bits % (sizeof kLetters - 1)];
    bits /= sizeof kLetters - 1;
    if (bits == 0) bits = RandomBits();
  }
  return name + ".tmp";
}

int WriteInPlace(const std::string& destination, Replacement& replacement) {
  // As the dialogue opens its outputs: a FIFO without a reader fails at once.
  const int fd = open(destination.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return OpenFailure(errno);
  const int flags = fcntl(fd, F_GETFL);
  struct stat info;
  if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) < 0 || fstat(fd, &info) != 0 ||
      (S_ISREG(info.st_mode) && info.st_size > 0 && ftruncate(fd, 0) != 0)) {
    const int error = errno;
    close(fd);
    return error;
  }
  replacement.fd = fd;
  return 0;
}

// The names given for the files written under other names, for messages.
std::vector<std::pair<std::string, std::string>>& GivenNames() {
  static auto* names = new std::vector<std::pair<std::string, std::string>>;
  return *names;
}

void RememberGivenName(const std::string& written, const std::string& given) {
  if (written != given) GivenNames().emplace_back(written, given);
}

void ForgetGivenName(const std::string& written) {
  auto& names = GivenNames();
  for (auto it = names.begin(); it != names.end(); ++it) {
    if (it->first == written) {
      names.erase(it);
      return;
    }
  }
}

// An interrupted run removes what it was writing, then ends as the signal
// would have ended it.
void AbandonAndRaise(int signal) {
  AbandonAllReplacements();
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

}  // namespace

int BeginReplacement(const std::string& name, const std::vector<platform::FileId>& inputs,
                     Replacement& replacement) {
  replacement = Replacement{};
  if (name.size() > kMaxNameLength) return ENAMETOOLONG;
  if (name.find('\0') != std::string::npos) return EINVAL;
  if (name.empty()) return kErrorFileNotFound;

  std::string destination;
  if (const int error = Resolve(name, destination)) return error;
  struct stat info;
  const bool exists = stat(destination.c_str(), &info) == 0;
  if (!exists && errno != ENOENT) return OpenFailure(errno);
  if (exists) {
    const platform::FileId id{static_cast<std::uint64_t>(info.st_dev),
                              static_cast<std::uint64_t>(info.st_ino)};
    for (const platform::FileId& input : inputs) {
      if (input == id) return kErrorSharingViolation;
    }
    if (S_ISDIR(info.st_mode)) return kErrorAccessDenied;
    replacement.destination = destination;
    // A device or a FIFO cannot be renamed over, and holds nothing to cut
    // short. A file of several hard links would stop being the others.
    if (!S_ISREG(info.st_mode) || info.st_nlink > 1) {
      const int error = WriteInPlace(destination, replacement);
      if (error == 0) RememberGivenName(destination, name);
      return error;
    }
    // Renaming needs only the folder's permission; the file's own is kept
    // as writing it in place would keep it.
    if (access(destination.c_str(), W_OK) != 0) return OpenFailure(errno);
  }

  const std::string folder = FolderOf(destination);
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    const std::string temporary = TemporaryName(folder);
    const int fd = CreateRemembered(temporary);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      // A folder that takes no new file still lets a writable file in it be
      // written, in place, as it always could be.
      if (exists && (errno == EACCES || errno == EPERM || errno == EROFS)) {
        const int error = WriteInPlace(destination, replacement);
        if (error == 0) RememberGivenName(destination, name);
        return error;
      }
      return OpenFailure(errno);
    }
    RememberGivenName(temporary, name);
    replacement.destination = destination;
    replacement.temporary = temporary;
    replacement.fd = fd;
    if (exists && fchmod(fd, info.st_mode & 07777) != 0) {
      const int error = errno;
      AbandonReplacement(replacement);
      return error;
    }
    return 0;
  }
  return EEXIST;
}

int CommitReplacement(Replacement& replacement) {
  int error = 0;
  if (replacement.fd >= 0) {
    error = platform::Close(replacement.fd);
    replacement.fd = -1;
  }
  if (replacement.temporary.empty()) {
    ForgetGivenName(replacement.destination);
    return error;
  }
  ForgetGivenName(replacement.temporary);
  if (error == 0 && rename(replacement.temporary.c_str(), replacement.destination.c_str()) != 0) {
    error = OpenFailure(errno);
  }
  if (error != 0) {
    unlink(replacement.temporary.c_str());
  }
  Forget(replacement.temporary);
  replacement.temporary.clear();
  return error;
}

void AbandonReplacement(Replacement& replacement) {
  if (replacement.fd >= 0) {
    platform::Close(replacement.fd);
    replacement.fd = -1;
  }
  if (replacement.temporary.empty()) {
    ForgetGivenName(replacement.destination);
    return;
  }
  ForgetGivenName(replacement.temporary);
  unlink(replacement.temporary.c_str());
  Forget(replacement.temporary);
  replacement.temporary.clear();
}

std::string GivenNameOf(const std::string& written) {
  for (const auto& [file, given] : GivenNames()) {
    if (file == written) return given;
  }
  return written;
}

void CreateReplacing(TextFile& file, Replacement& replacement, const std::string& name,
                     const std::vector<platform::FileId>& alsoRead) {
  replacement = Replacement{};
  if (name.empty()) {
    CreateForWriting(file, name);
    return;
  }
  std::vector<platform::FileId> inputs = FilesBeingRead();
  inputs.insert(inputs.end(), alsoRead.begin(), alsoRead.end());
  if (const int error = BeginReplacement(name, inputs, replacement)) {
    SetPendingError(error, IoOperation::kCreateForWriting, name);
    return;
  }
  CreateForWriting(file, WrittenName(replacement));
}

void CloseReplacing(TextFile& file, Replacement& replacement, const std::string& name) {
  CloseTextFile(file);
  if (PendingError() != 0) return;
  if (const int error = CommitReplacement(replacement)) {
    SetPendingError(error, IoOperation::kClose, name);
  }
}

void AbandonOnSignals() {
  for (const int signal : kAbandoningSignals)
    std::signal(signal, AbandonAndRaise);
}

void ForgetReplacement(const Replacement& replacement) {
  if (!replacement.temporary.empty()) Forget(replacement.temporary);
}

bool SameDestination(const std::string& one, const std::string& other) {
  std::string first;
  std::string second;
  if (Resolve(one, first) != 0 || Resolve(other, second) != 0) return false;
  const auto idOf = [](const std::string& name, platform::FileId& id) {
    struct stat info;
    if (stat(name.c_str(), &info) != 0) return false;
    id = {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
    return true;
  };
  platform::FileId a;
  platform::FileId b;
  if (idOf(first, a) && idOf(second, b)) return a == b;
  // Not both there yet: the same name in the same folder.
  const auto nameOf = [](const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
  };
  return nameOf(first) == nameOf(second) && idOf(FolderOf(first), a) &&
         idOf(FolderOf(second), b) && a == b;
}

void AbandonAllReplacements() {
  for (Slot& slot : gPending) {
    int holds = 2;
    if (slot.state.compare_exchange_strong(holds, 1)) {
      unlink(slot.name);
      slot.state.store(0);
    }
  }
}

}  // namespace sarvin
