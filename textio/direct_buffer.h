#ifndef SARVIN_TEXTIO_DIRECT_BUFFER_H_
#define SARVIN_TEXTIO_DIRECT_BUFFER_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "textio/text_file.h"
#include "textio/text_file_access.h"

// Direct access to the buffers of a text file, for a reader that takes whole
// lines straight from the read-ahead and a writer that puts whole lines
// straight into the output buffer. It changes nothing of what the operations
// of text_file.h would do with the same lines:
// - the reader only takes bytes already read ahead and never reads more, so
//   the operating system is asked for input at the same points;
// - the writer writes the buffer out when it holds outLimit bytes or more,
//   exactly outLimit of them, so the blocks leave at the same offsets, and
//   each commit counts its bytes as handed over, so a run-time error keeps the
//   same whole 128-byte blocks.
namespace sarvin {

// The bytes read ahead and not yet consumed; empty when the next read would
// have to ask the operating system. Only for a disk file open for reading.
// kReadAheadRoom bytes after them may be loaded, though they mean nothing.
inline std::string_view ReadAhead(const TextFile& file) {
  const TextFileAccess::State& in = TextFileAccess::Of(file);
  return std::string_view(in.inBuffer.data() + in.inPos, in.inEnd - in.inPos);
}

// Consumes the first bytes of the read-ahead, which hold the given number of
// line ends.
inline void PassOver(TextFile& file, std::size_t bytes, std::uint64_t lines) {
  TextFileAccess::State& in = TextFileAccess::Of(file);
  in.inPos += bytes;
  in.linesPassed += lines;
}

// True for a file whose buffers the direct reader and writer may use: open
// on disk (not the console), for reading or for writing.
inline bool HasDirectBuffer(const TextFile& file) {
  return !file.console() && file.mode() != TextFile::Mode::kClosed;
}

// Where the next bytes go; there is room for kDirectRoom of them.
inline char* OutputSpace(TextFile& file) {
  TextFileAccess::State& out = TextFileAccess::Of(file);
  return out.outBuffer.data() + out.outFill;
}

// Writes out the first outLimit bytes held and keeps the rest, as the text
// operations write out a full buffer.
void WriteOutFullBuffer(TextFile& file);

// Hands over the count bytes put at OutputSpace (at most kDirectRoom). True
// when the buffer was written out: only then can an error have come up, to be
// reported by CheckIo as after any write.
inline bool CommitOutput(TextFile& file, std::size_t count) {
  TextFileAccess::State& out = TextFileAccess::Of(file);
  out.outFill += count;
  out.outTotal += count;
  if (out.outFill < out.outLimit) return false;
  do {
    WriteOutFullBuffer(file);
  } while (out.outFill >= out.outLimit);
  return true;
}

// Hands over whole output lines, each ending in LF and none longer than
// kDirectRoom, as committing them one at a time would: a block is written out
// once the line that fills it is held. False, with the lines after that one
// not handed over, when writing the block out failed: the caller then ends the
// run with the pending error (CheckIo), as it would have after that line.
bool CommitLines(TextFile& file, const char* bytes, std::size_t count);

// The size of a regular file open for reading and the offset in it of the
// first byte not yet consumed; false for any other input.
bool InputPosition(const TextFile& file, std::uint64_t& size, std::uint64_t& offset);

// The descriptor of a regular file open for reading, for reads at an offset
// that leave its position alone (platform::ReadAt).
inline int InputDescriptor(const TextFile& file) {
  return TextFileAccess::Of(file).fd;
}

// Drops the read-ahead: reading goes on at offset of the regular file, with
// lines line ends passed so far.
void RestartInputAt(TextFile& file, std::uint64_t offset, std::uint64_t lines);

}  // namespace sarvin

#endif  // SARVIN_TEXTIO_DIRECT_BUFFER_H_
