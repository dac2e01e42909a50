#ifndef SARVIN_DXF_DIRECT_CHUNK_H_
#define SARVIN_DXF_DIRECT_CHUNK_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dxf/diagnosis.h"
#include "dxf/direct_groups.h"
#include "dxf/line_rule_check.h"
#include "projection/point_map.h"
#include "textio/text_file.h"

// The direct path of the transformer after ENTITIES, over bytes held in
// memory: a worker's chunk, or the read-ahead of the transformer on one
// thread. The lines and groups it takes are written into memory with the
// diagnosis of the chunk kept beside them, and handed over to the output
// file by CommitChunk.
namespace sarvin::dxf_direct {

inline constexpr std::size_t kNowhere = std::numeric_limits<std::size_t>::max();

// Output bytes that grow without being cleared first.
class Bytes {
 public:
  char* Room(std::size_t count) {
    if (capacity_ - size_ < count) Grow(count);
    return data_.get() + size_;
  }
  void Commit(std::size_t count) { size_ += count; }
  void Clear() { size_ = 0; }
  const char* data() const { return data_.get(); }
  std::size_t size() const { return size_; }

 private:
  void Grow(std::size_t count);

  std::unique_ptr<char[]> data_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

// A mismatched group as the diagnosis tells it, and where in the chunk's
// output it was found: a run-time error while the output before it is
// written must leave it untold.
struct ToldGroup {
  std::uint64_t line;
  std::size_t outputAt;
  std::string code;
  std::string second;
  std::string third;
};

// What transforming a chunk gave. Line numbers count from the chunk's first
// line, as 1.
struct ChunkResult {
  // Where it stopped, as an index of the bytes: the target, or the first line
  // that the direct path leaves to the text operations.
  std::size_t end = 0;
  bool complete = false;  // it reached its target
  std::uint64_t lines = 0;
  std::uint64_t groups = 0;
  std::uint64_t otherCodeLines = 0;
  std::uint64_t firstOtherCodeLine = 0;
  std::uint64_t mismatches = 0;
  std::vector<ToldGroup> told;
  Bytes output;

  // Forgets an earlier chunk, keeping the room of its output.
  void Clear();
};

// Where the transformation can be taken over after a chunk boundary, as an
// index of window, which starts with the byte before the boundary: the first
// line start, from the first line end on, at which every state the boundary
// may be in has left its coordinate group. kNowhere if there is none near.
std::size_t JoinPoint(std::string_view window);

// The direct path over bytes[from, ...), from a line outside any coordinate
// group: to target, where the next chunk takes over, or, for kNowhere, to the
// first line outside any group from limit on (the result is then not
// complete). It stops sooner at a line or group that the direct path leaves
// to the text operations. kReadAheadRoom bytes after bytes must be readable.
// checks, where given, are fed every line and group taken, in order.
void TransformChunk(const PointMap& projection, std::string_view bytes, std::size_t from,
                    std::size_t target, std::size_t limit, ChunkResult& result,
                    dxf_check::StretchChecks* checks = nullptr);

// Hands a chunk's output over to out, and its diagnosis to the run's, as the
// lines would have been written and told one by one: a mismatched group is
// told once the lines before it are handed over. linesBefore is the number
// of lines before the chunk's first. False when writing the output failed:
// nothing after the failing line is handed over or told, and the caller ends
// the run with the pending error.
bool CommitChunk(const ChunkResult& chunk, std::uint64_t linesBefore, TextFile& out,
                 DxfDiagnosis& diagnosis);

}  // namespace sarvin::dxf_direct

#endif  // SARVIN_DXF_DIRECT_CHUNK_H_
