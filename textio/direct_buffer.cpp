/*
 * Copies whole lines into the output buffer, and finds or resets the place of buffered input in
 * its file. CommitLines cuts the bytes at the line that reaches the limit, lets CommitOutput write
 * blocks out, and looks for a pending error only after such a write.
 */
#include "textio/direct_buffer.h"

#include <cstring>

#include "textio/platform.h"

namespace sarvin {

bool CommitLines(TextFile& file, const char* bytes, std::size_t count) {
  TextFileAccess::State& out = TextFileAccess::Of(file);
  while (count > 0) {
    // outFill must be below outLimit here, or room - 1 would wrap; CommitOutput restores that.
    // With room 10 and an LF at index 12, take is 13 and 3 bytes stay buffered.
    const std::size_t room = out.outLimit - out.outFill;
    std::size_t take = count;
    if (count >= room) {
      // Up to the end of the line that reaches the limit (bytes that are not
      // whole lines fill the buffer to the limit and no further).
      const void* end = std::memchr(bytes + room - 1, '\n', count - (room - 1));
      take = end != nullptr ? static_cast<std::size_t>(static_cast<const char*>(end) - bytes) + 1
                            : room;
      if (take - room > kDirectRoom) take = room;
    }
    std::memcpy(out.outBuffer.data() + out.outFill, bytes, take);
    bytes += take;
    count -= take;
    if (CommitOutput(file, take) && PendingError() != 0) return false;
  }
  return true;
}

bool InputPosition(const TextFile& file, std::uint64_t& size, std::uint64_t& offset) {
  const TextFileAccess::State& in = TextFileAccess::Of(file);
  if (in.mode != TextFile::Mode::kReading || in.console) return false;
  std::uint64_t position = 0;
  if (!platform::RegularFilePosition(in.fd, size, position)) return false;
  // The descriptor stands past the read-ahead: position 4096 with 3096 bytes ahead gives offset
  // 1000.
  const std::size_t ahead = in.inEnd - in.inPos;
  if (position < ahead) return false;
  offset = position - ahead;
  return true;
}

void RestartInputAt(TextFile& file, std::uint64_t offset, std::uint64_t lines) {
  TextFileAccess::State& in = TextFileAccess::Of(file);
  const int error = platform::SeekTo(in.fd, offset);
  if (error != 0) SetPendingError(error, IoOperation::kRead, in.name);
  in.inPos = 0;
  in.inEnd = 0;
  in.inExhausted = false;
  in.linesPassed = lines;
}

}  // namespace sarvin
