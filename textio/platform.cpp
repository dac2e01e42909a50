#include "textio/platform.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "textio/text_file.h"

namespace sarvin::platform {

namespace {

// A text file keeps at most this many bytes of its name.
constexpr std::size_t kMaxNameLength = 259;

// Refuses, without asking the file system, a name that no file can have here.
int CheckName(const std::string& name) {
  if (name.size() > kMaxNameLength) return ENAMETOOLONG;
  if (name.find('\0') != std::string::npos) return EINVAL;
  return 0;
}

bool ParentFolderExists(const std::string& name) {
  std::string path = name;
  while (path.size() > 1 && path.back() == '/')
    path.pop_back();
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return true;
  const std::string parent = slash == 0 ? std::string("/") : path.substr(0, slash);
  struct stat info;
  return stat(parent.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Descriptors inherited from the caller may be non-blocking; the program
// still waits for its console like any other.
void WaitFor(int fd, short events) {
  pollfd entry{fd, events, 0};
  while (poll(&entry, 1, -1) < 0 && errno == EINTR) {
  }
}

int ClearNonBlocking(int fd) {
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) < 0) return errno;
  return 0;
}

FileId IdOf(const struct stat& info) {
  return FileId{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

// Gives up the descriptor of a failed open and passes the failure on.
int Abandon(int fd, int error) {
  close(fd);
  return error;
}

}  // namespace

int OpenError(int error, const std::string& name, bool reading) {
  switch (error) {
    case ENOENT:
      // O_CREAT only fails so when a folder on the way (perhaps that of a
      // symbolic link's target) is missing.
      if (!reading || !ParentFolderExists(name)) return kErrorPathNotFound;
      return kErrorFileNotFound;
    case ENOTDIR:
      return kErrorPathNotFound;
    case EACCES:
    case EPERM:
    case EISDIR:
      return kErrorAccessDenied;
    default:
      return error;
  }
}

int OpenForReading(const std::string& name, int& fd, FileId& id) {
  fd = -1;
  if (const int error = CheckName(name)) return error;
  // Without O_NONBLOCK a FIFO nobody writes would hold the program for ever.
  const int opened = open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (opened < 0) return OpenError(errno, name, true);
  if (const int error = ClearNonBlocking(opened)) return Abandon(opened, error);
  struct stat info;
  if (fstat(opened, &info) != 0) return Abandon(opened, errno);
  if (S_ISDIR(info.st_mode)) return Abandon(opened, kErrorAccessDenied);
  id = IdOf(info);
  fd = opened;
  return 0;
}

int CreateForWriting(const std::string& name, const std::vector<FileId>& busyInputs, int& fd) {
  fd = -1;
  if (const int error = CheckName(name)) return error;
  // No O_TRUNC: the file may be one the program is reading, which must be
  // recognised before anything of it is lost. O_NONBLOCK makes a FIFO without
  // a reader fail at once instead of waiting for one.
  const int opened = open(name.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
  if (opened < 0) return OpenError(errno, name, false);
  if (const int error = ClearNonBlocking(opened)) return Abandon(opened, error);
  struct stat info;
  if (fstat(opened, &info) != 0) return Abandon(opened, errno);
  const FileId id = IdOf(info);
  for (const FileId& busy : busyInputs) {
    if (busy == id) return Abandon(opened, kErrorSharingViolation);
  }
  // An empty file is not truncated: on ext4 a truncation to zero makes the
  // closing of the file wait until everything written has been allocated on
  // disk, which for a big output costs more than writing it.
  if (S_ISREG(info.st_mode) && info.st_size > 0 && ftruncate(opened, 0) != 0) {
    return Abandon(opened, errno);
  }
  fd = opened;
  return 0;
}

int Read(int fd, char* buffer, std::size_t capacity, std::size_t& got) {
  got = 0;
  for (;;) {
    const ssize_t count = read(fd, buffer, capacity);
    if (count >= 0) {
      got = static_cast<std::size_t>(count);
      return 0;
    }
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      WaitFor(fd, POLLIN);
      continue;
    }
    return errno;
  }
}

int ReadAt(int fd, std::uint64_t offset, char* buffer, std::size_t count, std::size_t& got) {
  got = 0;
  while (got < count) {
    const ssize_t n = pread(fd, buffer + got, count - got, static_cast<off_t>(offset + got));
    if (n > 0) {
      got += static_cast<std::size_t>(n);
      continue;
    }
    if (n == 0) return 0;
    if (errno == EINTR) continue;
    return errno;
  }
  return 0;
}

bool RegularFilePosition(int fd, std::uint64_t& size, std::uint64_t& position) {
  struct stat info;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return false;
  const off_t at = lseek(fd, 0, SEEK_CUR);
  if (at < 0) return false;
  size = static_cast<std::uint64_t>(info.st_size);
  position = static_cast<std::uint64_t>(at);
  return true;
}

int SeekTo(int fd, std::uint64_t position) {
  return lseek(fd, static_cast<off_t>(position), SEEK_SET) < 0 ? errno : 0;
}

int Write(int fd, const char* bytes, std::size_t count) {
  while (count > 0) {
    const ssize_t written = write(fd, bytes, count);
    if (written > 0) {
      bytes += written;
      count -= static_cast<std::size_t>(written);
      continue;
    }
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      WaitFor(fd, POLLOUT);
      continue;
    }
    // A descriptor that takes nothing and reports nothing is as full as a disk.
    return written < 0 ? errno : ENOSPC;
  }
  return 0;
}

int Close(int fd) {
  // Linux releases the descriptor even when close reports EINTR: never retry.
  if (close(fd) != 0 && errno != EINTR) return errno;
  return 0;
}

bool IsTerminal(int fd) {
  return isatty(fd) == 1;
}

bool RegularFileId(int fd, FileId& id) {
  struct stat info;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return false;
  id = IdOf(info);
  return true;
}

unsigned UsableProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  const int count = CPU_COUNT(&set);
  return count > 0 ? static_cast<unsigned>(count) : 1;
}

void Exit(int code) {
  _exit(code);
}

int WriteAt(int fd, std::uint64_t offset, const char* bytes, std::size_t count) {
  std::size_t done = 0;
  while (done < count) {
    const ssize_t n = pwrite(fd, bytes + done, count - done, static_cast<off_t>(offset + done));
    if (n >= 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (errno != EINTR) return errno;
  }
  return 0;
}

int CreateScratchFile(int& fd) {
  const char* folder = std::getenv("TMPDIR");
  std::string name = folder && *folder ? folder : "/tmp";
  name += "/.sarvin-XXXXXX";
  fd = mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return errno;
  unlink(name.c_str());
  return 0;
}

}  // namespace sarvin::platform
