#include "textio/direct_buffer.h"

#include <cstring>

#include "textio/platform.h"

namespace sarvin {

void WriteOutFullBuffer(TextFile& file) {
  const std::size_t count = file.outLimit;
  const int error = platform::Write(file.fd, file.outBuffer.data(), count);
  if (error != 0) SetPendingError(error, IoOperation::kWrite, file.name);
  // A failed block is lost like a written one: the error ends the run.
  file.outWritten += count;
  std::memmove(file.outBuffer.data(), file.outBuffer.data() + count, file.outFill - count);
  file.outFill -= count;
}

bool CommitLines(TextFile& file, const char* bytes, std::size_t count) {
  while (count > 0) {
    const std::size_t room = file.outLimit - file.outFill;
    std::size_t take = count;
    if (count >= room) {
      // Up to the end of the line that reaches the limit (bytes that are not
      // whole lines fill the buffer to the limit and no further).
      const void* end = std::memchr(bytes + room - 1, '\n', count - (room - 1));
      take = end != nullptr ? static_cast<std::size_t>(static_cast<const char*>(end) - bytes) + 1
                            : room;
      if (take - room > kDirectRoom) take = room;
    }
    std::memcpy(file.outBuffer.data() + file.outFill, bytes, take);
    bytes += take;
    count -= take;
    if (CommitOutput(file, take) && PendingError() != 0) return false;
  }
  return true;
}

bool InputPosition(const TextFile& file, std::uint64_t& size, std::uint64_t& offset) {
  if (file.mode != TextFile::Mode::kReading || file.console) return false;
  std::uint64_t position = 0;
  if (!platform::RegularFilePosition(file.fd, size, position)) return false;
  const std::size_t ahead = file.inEnd - file.inPos;
  if (position < ahead) return false;
  offset = position - ahead;
  return true;
}

void RestartInputAt(TextFile& file, std::uint64_t offset, std::uint64_t lines) {
  const int error = platform::SeekTo(file.fd, offset);
  if (error != 0) SetPendingError(error, IoOperation::kRead, file.name);
  file.inPos = 0;
  file.inEnd = 0;
  file.inExhausted = false;
  file.linesPassed = lines;
}

}  // namespace sarvin
