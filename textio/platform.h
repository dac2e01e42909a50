#ifndef SARVIN_TEXTIO_PLATFORM_H_
#define SARVIN_TEXTIO_PLATFORM_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The operating-system side of the text layer: opening, reading, writing and
// closing by file descriptor, with the program's own error numbers. Every
// function returns 0 on success or the error number of the failure.
namespace sarvin::platform {

// Identifies a file whatever name, symbolic link or hard link reaches it.
struct FileId {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;

  bool operator==(const FileId&) const = default;
};

// The program's error number for errno after a failed open or create of the
// named file: a missing file or folder, access denied, otherwise errno.
int OpenError(int error, const std::string& name, bool reading);

// Opens an existing file for reading and tells which file it is. A folder,
// a file that cannot be read and a missing file or folder are refused with
// the program's error numbers; a FIFO without a writer reads as empty.
int OpenForReading(const std::string& name, int& fd, FileId& id);

// Creates the named file, or empties it if it exists. A file that is one of
// busyInputs is left untouched and refused with the sharing-violation error,
// so that a file being read can never be destroyed by writing it.
int CreateForWriting(const std::string& name, const std::vector<FileId>& busyInputs, int& fd);

// Reads what is there, up to capacity bytes; got is 0 at the end of input.
int Read(int fd, char* buffer, std::size_t capacity, std::size_t& got);

// Writes all the bytes, whatever the descriptor accepts at a time.
int Write(int fd, const char* bytes, std::size_t count);

// Reads count bytes at offset, fewer only at the end of the file; for a
// regular file, without moving its position, so that threads may share it.
int ReadAt(int fd, std::uint64_t offset, char* buffer, std::size_t count, std::size_t& got);

// Writes all the bytes at offset, without moving the position.
int WriteAt(int fd, std::uint64_t offset, const char* bytes, std::size_t count);

// The size of a regular file and the position reached in it; false for any
// other kind of file, whose position means nothing.
bool RegularFilePosition(int fd, std::uint64_t& size, std::uint64_t& position);

// Moves the position of a regular file.
int SeekTo(int fd, std::uint64_t position);

int Close(int fd);

// Opens a new file with no name, for reading and writing, in the folder of
// temporary files ($TMPDIR, else /tmp); it goes away when closed.
int CreateScratchFile(int& fd);

bool IsTerminal(int fd);

// The processors this process may run on (its affinity), at least 1.
unsigned UsableProcessors();

// The identity of an open descriptor that refers to a regular file.
bool RegularFileId(int fd, FileId& id);

[[noreturn]] void Exit(int code);

}  // namespace sarvin::platform

#endif  // SARVIN_TEXTIO_PLATFORM_H_
