#include "dxf/parallel_transform.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "textio/direct_buffer.h"
#include "textio/fixed_format.h"
#include "textio/platform.h"

namespace sarvin {

namespace {

using dxf_direct::DirectGroup;
using dxf_direct::kLinesInGroup;
using dxf_direct::Projection;

constexpr unsigned kMaxWorkers = 16;
constexpr std::size_t kMinChunk = 64;
constexpr std::size_t kMaxChunk = std::size_t{16} << 20;
// Read past the end of a chunk: the coordinate group that crosses it, and the
// lines where the next chunk takes over.
constexpr std::size_t kMargin = 4096;
// How far after a chunk boundary the next chunk may take over.
constexpr int kJoinLines = 64;
constexpr std::size_t kNowhere = std::numeric_limits<std::size_t>::max();
// The diagnosis tells this many mismatched groups one by one and counts the
// rest: a chunk needs the text of no more.
constexpr std::size_t kToldPerChunk = 5;
constexpr int kBatch = 4;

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
  void Grow(std::size_t count) {
    const std::size_t capacity = std::max({capacity_ * 2, size_ + count, std::size_t{1} << 16});
    std::unique_ptr<char[]> grown(new char[capacity]);
    if (size_ > 0) std::memcpy(grown.get(), data_.get(), size_);
    data_ = std::move(grown);
    capacity_ = capacity;
  }

  std::unique_ptr<char[]> data_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

// The direct writer's line rule, for lines that go into a chunk's output.
bool FitsOutputRoom(std::string_view line) {
  return line.size() + 2 <= kDirectRoom;
}

void PutLine(Bytes& out, std::string_view line) {
  char* p = out.Room(line.size() + 2);
  std::memcpy(p, line.data(), line.size());
  p[line.size()] = '\r';
  p[line.size() + 1] = '\n';
  out.Commit(line.size() + 2);
}

void PutValue(Bytes& out, long double value) {
  char* p = out.Room(kShortFixedRoom);
  std::size_t length =
      FormatShortFixed(p, BitsOf(value), dxf_direct::kValueWidth, dxf_direct::kValueDecimals);
  if (length == 0) {
    std::string text;
    AppendFixed(text, value, dxf_direct::kValueWidth, dxf_direct::kValueDecimals);
    p = out.Room(text.size() + 2);
    std::memcpy(p, text.data(), text.size());
    length = text.size();
  }
  p[length] = '\r';
  p[length + 1] = '\n';
  out.Commit(length + 2);
}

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

// One chunk: its input, and what transforming it gave.
struct Chunk {
  std::unique_ptr<char[]> input;
  // The file offsets of the first line transformed and of the line after the
  // last; joined is false when no first line was found.
  bool joined = false;
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  // The chunk ended where the next one takes over (or at the end of the
  // file); otherwise end is a line left to the text operations.
  bool complete = false;
  std::uint64_t lines = 0;
  std::uint64_t groups = 0;
  std::uint64_t otherCodeLines = 0;
  std::uint64_t firstOtherCodeLine = 0;  // counted from the chunk's first line, as 1
  std::uint64_t mismatches = 0;
  std::vector<ToldGroup> told;
  Bytes output;
  // The number of the chunk held, plus one, once it is ready.
  std::atomic<std::uint64_t> ready{0};
};

// Where the transformation can be taken over after a boundary: the first
// line start of window at which every state the boundary may be in has left
// its coordinate group. The states are outside any group, and 1 to 5 lines of
// a group still to come. A state that meets a line the direct path would not
// take is dropped: if it were the true one, the chunk before would stop at
// that line, before reaching this one. kNowhere if the states do not meet
// within kJoinLines lines of the window.
//
// Which line is found decides only whether chunks join: a chunk is handed
// over only if the one before ended exactly on its first line, outside any
// group, which makes that line one the single-threaded path also passes
// outside any group.
std::size_t JoinAfter(std::string_view window) {
  int left[kLinesInGroup + 1];
  bool alive[kLinesInGroup + 1];
  for (std::size_t state = 0; state <= kLinesInGroup; ++state) {
    left[state] = static_cast<int>(state);
    alive[state] = true;
  }
  std::size_t at = 0;
  for (int n = 0; n < kJoinLines; ++n) {
    bool any = false;
    bool allOutside = true;
    for (std::size_t state = 0; state <= kLinesInGroup; ++state) {
      if (!alive[state]) continue;
      any = true;
      if (left[state] != 0) allOutside = false;
    }
    if (!any) return kNowhere;
    if (allOutside) return at;
    const std::string_view rest = window.substr(at);
    const void* lineEnd = std::memchr(rest.data(), '\n', rest.size());
    if (lineEnd == nullptr) return kNowhere;
    const std::size_t physical =
        static_cast<std::size_t>(static_cast<const char*>(lineEnd) - rest.data()) + 1;
    for (std::size_t state = 0; state <= kLinesInGroup; ++state) {
      if (!alive[state]) continue;
      std::size_t length = 0;
      bool taken = false;
      std::string_view line;
      if (left[state] % 2 == 1) {  // the x, y or z of a group
        long double value = 0;
        taken = TakeValueLine(rest, value, length);
      } else {
        taken = TakeLine(rest, line, length) && FitsOutputRoom(line);
      }
      if (!taken || length != physical) {
        alive[state] = false;
        continue;
      }
      if (left[state] == 0) {
        if (dxf_direct::IsCoordinateCode(line)) left[state] = static_cast<int>(kLinesInGroup);
      } else {
        --left[state];
      }
    }
    at += physical;
  }
  return kNowhere;
}

// The line start after the first line end at the start of window, and the
// join after it.
std::size_t JoinPoint(std::string_view window) {
  const void* lineEnd = std::memchr(window.data(), '\n', window.size());
  if (lineEnd == nullptr) return kNowhere;
  const std::size_t lineStart =
      static_cast<std::size_t>(static_cast<const char*>(lineEnd) - window.data()) + 1;
  const std::size_t join = JoinAfter(window.substr(lineStart));
  return join == kNowhere ? kNowhere : lineStart + join;
}

struct PendingGroup {
  std::string_view code;
  std::uint64_t line;
  DirectGroup group;
  long double values[3];
};

void NoteMismatch(Chunk& chunk, const PendingGroup& pending) {
  ++chunk.mismatches;
  if (chunk.told.size() < kToldPerChunk) {
    chunk.told.push_back(ToldGroup{pending.line, chunk.output.size(), std::string(pending.code),
                                   std::string(pending.group.second),
                                   std::string(pending.group.third)});
  }
}

// The direct path over bytes[from, ...), outside any group at from: to
// target, where the next chunk takes over, or, without one, to the first line
// outside any group from limit on. It stops sooner at a line or group that
// the direct path leaves to the text operations.
void TransformChunk(const Projection& projection, std::string_view bytes, std::size_t from,
                    std::size_t target, std::size_t limit, Chunk& chunk) {
  const std::size_t stop = target != kNowhere ? target : limit;
  std::size_t at = from;
  std::uint64_t lines = 0;
  Bytes& out = chunk.output;
  while (at < stop) {
    std::string_view line;
    std::size_t length = 0;
    if (!TakeLine(bytes.substr(at), line, length) || !FitsOutputRoom(line)) break;
    if (!dxf_direct::IsCoordinateCode(line)) {
      PutLine(out, line);
      ++lines;
      if (dxf_direct::MayBeOtherFormOfCode(line)) {
        if (chunk.otherCodeLines == 0) chunk.firstOtherCodeLine = lines;
        ++chunk.otherCodeLines;
      }
      at += length;
      continue;
    }
    // Groups that follow one another are projected together, so that the
    // arithmetic of one overlaps that of the next.
    PendingGroup batch[kBatch];
    int count = 0;
    std::size_t next = at;
    std::uint64_t nextLine = lines;
    while (count < kBatch) {
      PendingGroup& pending = batch[count];
      std::size_t codeLength = length;
      pending.code = line;
      if (count > 0 && (next >= stop || !TakeLine(bytes.substr(next), pending.code, codeLength) ||
                        !dxf_direct::IsCoordinateCode(pending.code))) {
        break;
      }
      DirectGroup& group = pending.group;
      if (!dxf_direct::TakeGroup(bytes.substr(next + codeLength), group) ||
          !FitsOutputRoom(group.second) || !FitsOutputRoom(group.third)) {
        break;
      }
      // Only a chunk whose first line was misjudged could cross it.
      if (target != kNowhere && next + codeLength + group.length > target) break;
      pending.line = nextLine + 1;
      next += codeLength + group.length;
      nextLine += 1 + kLinesInGroup;
      ++count;
    }
    if (count == 0) break;
    for (int i = 0; i < count; ++i) {
      PendingGroup& pending = batch[i];
      const DirectGroup& group = pending.group;
      dxf_direct::ProjectPoint(projection, Vec3{group.x, group.y, group.z}, pending.values[0],
                               pending.values[1], pending.values[2]);
    }
    for (int i = 0; i < count; ++i) {
      const PendingGroup& pending = batch[i];
      PutLine(out, pending.code);
      if (!dxf_direct::CodesMatch(pending.code, pending.group.second, pending.group.third)) {
        NoteMismatch(chunk, pending);
      }
      PutValue(out, pending.values[0]);
      PutLine(out, pending.group.second);
      PutValue(out, pending.values[1]);
      PutLine(out, pending.group.third);
      PutValue(out, pending.values[2]);
    }
    chunk.groups += static_cast<std::uint64_t>(count);
    at = next;
    lines = nextLine;
  }
  chunk.lines = lines;
  chunk.end = at;
  chunk.complete = target != kNowhere && at == target;
}

class Engine {
 public:
  Engine(int fd, std::uint64_t start, std::uint64_t size, std::size_t chunkBytes, std::size_t slots,
         const Projection& projection)
      : fd_(fd),
        start_(start),
        size_(size),
        chunkBytes_(chunkBytes),
        chunks_((size - start + chunkBytes - 1) / chunkBytes),
        projection_(projection),
        slots_(slots) {
    for (auto& slot : slots_) {
      slot = std::make_unique<Chunk>();
      slot->input.reset(new char[InputCapacity()]);
    }
  }

  std::uint64_t Chunks() const { return chunks_; }

  void Work() {
    for (;;) {
      if (stopped_.load(std::memory_order_acquire)) return;
      const std::uint64_t k = next_.fetch_add(1, std::memory_order_relaxed);
      if (k >= chunks_) return;
      // Chunk k takes the slot of chunk k - slots, once that is handed over.
      std::uint64_t handed = handedOver_.load(std::memory_order_acquire);
      while (k >= handed + slots_.size()) {
        handedOver_.wait(handed, std::memory_order_acquire);
        handed = handedOver_.load(std::memory_order_acquire);
      }
      if (stopped_.load(std::memory_order_acquire)) return;
      Chunk& chunk = Slot(k);
      Transform(k, chunk);
      chunk.ready.store(k + 1, std::memory_order_release);
      chunk.ready.notify_all();
    }
  }

  Chunk& WaitFor(std::uint64_t k) {
    Chunk& chunk = Slot(k);
    std::uint64_t ready = chunk.ready.load(std::memory_order_acquire);
    while (ready != k + 1) {
      chunk.ready.wait(ready, std::memory_order_acquire);
      ready = chunk.ready.load(std::memory_order_acquire);
    }
    return chunk;
  }

  void HandOver(std::uint64_t k) {
    handedOver_.store(k + 1, std::memory_order_release);
    handedOver_.notify_all();
  }

  void Stop() {
    stopped_.store(true, std::memory_order_release);
    handedOver_.store(std::numeric_limits<std::uint64_t>::max() / 2, std::memory_order_release);
    handedOver_.notify_all();
  }

 private:
  std::size_t InputCapacity() const { return chunkBytes_ + kMargin + 1 + kReadAheadRoom; }
  Chunk& Slot(std::uint64_t k) { return *slots_[k % slots_.size()]; }
  std::uint64_t Boundary(std::uint64_t k) const { return start_ + k * chunkBytes_; }

  void Transform(std::uint64_t k, Chunk& chunk) {
    chunk.joined = false;
    chunk.complete = false;
    chunk.lines = 0;
    chunk.groups = 0;
    chunk.otherCodeLines = 0;
    chunk.firstOtherCodeLine = 0;
    chunk.mismatches = 0;
    chunk.told.clear();
    chunk.output.Clear();

    // The byte before the boundary too: a boundary just after a line end
    // starts a line.
    const std::uint64_t first = k == 0 ? start_ : Boundary(k) - 1;
    const std::uint64_t readEnd = std::min(size_, Boundary(k + 1) + kMargin);
    const std::size_t wanted = static_cast<std::size_t>(readEnd - first);
    std::size_t got = 0;
    // A failed or short read (a file cut meanwhile) is left to the text
    // operations, which report it as they do.
    if (platform::ReadAt(fd_, first, chunk.input.get(), wanted, got) != 0 || got != wanted) return;
    const std::string_view bytes(chunk.input.get(), wanted);

    const auto window = [&](std::uint64_t boundary) {
      const std::uint64_t end = std::min(size_, boundary + kMargin);
      return bytes.substr(static_cast<std::size_t>(boundary - 1 - first),
                          static_cast<std::size_t>(end - (boundary - 1)));
    };
    std::size_t from = 0;
    if (k > 0) {
      from = JoinPoint(window(Boundary(k)));
      if (from == kNowhere) return;
    }
    std::size_t target = wanted;
    if (k + 1 < chunks_) {
      const std::size_t join = JoinPoint(window(Boundary(k + 1)));
      target = join == kNowhere ? kNowhere
                                : join + static_cast<std::size_t>(Boundary(k + 1) - 1 - first);
    }
    chunk.joined = true;
    chunk.start = first + from;
    const std::size_t limit = static_cast<std::size_t>(Boundary(k + 1) - first);
    if (target != kNowhere && from > target) {
      // The joins of both boundaries fell past the chunk: nothing joins here.
      chunk.end = chunk.start;
      return;
    }
    TransformChunk(projection_, bytes, from, target, limit, chunk);
    chunk.end += first;
  }

  const int fd_;
  const std::uint64_t start_;
  const std::uint64_t size_;
  const std::size_t chunkBytes_;
  const std::uint64_t chunks_;
  const Projection projection_;
  std::vector<std::unique_ptr<Chunk>> slots_;
  std::atomic<std::uint64_t> next_{0};
  std::atomic<std::uint64_t> handedOver_{0};
  std::atomic<bool> stopped_{false};
};

// Hands a chunk's output over to the file, and its diagnosis to the run's,
// in the order the single-threaded path gives them.
void HandOverChunk(const Chunk& chunk, std::uint64_t linesBefore, TextFile& out,
                   DxfDiagnosis& diagnosis) {
  std::size_t written = 0;
  for (const ToldGroup& told : chunk.told) {
    CommitLines(out, chunk.output.data() + written, told.outputAt - written);
    written = told.outputAt;
    NoteMismatchedGroup(diagnosis, linesBefore + told.line, told.code, told.second, told.third);
  }
  CommitLines(out, chunk.output.data() + written, chunk.output.size() - written);
  // Beyond the groups told in this chunk, the diagnosis only counts.
  diagnosis.mismatchedGroups += chunk.mismatches - chunk.told.size();
  if (chunk.otherCodeLines > 0) {
    if (diagnosis.otherCodeLines == 0) {
      diagnosis.firstOtherCodeLine = linesBefore + chunk.firstOtherCodeLine;
    }
    diagnosis.otherCodeLines += chunk.otherCodeLines;
  }
  diagnosis.groupsRewritten += chunk.groups;
}

bool ReadCount(const char* text, std::size_t& value) {
  if (text == nullptr) return false;
  const char* end = text + std::strlen(text);
  std::size_t parsed = 0;
  const auto [stop, error] = std::from_chars(text, end, parsed);
  if (error != std::errc() || stop != end || stop == text) return false;
  value = parsed;
  return true;
}

}  // namespace

ParallelOptions ParallelOptionsFromEnvironment() {
  ParallelOptions options;
  options.workers = std::clamp(std::thread::hardware_concurrency(), 1u, kMaxWorkers);
  std::size_t value = 0;
  if (ReadCount(std::getenv("SARVIN_THREADS"), value)) {
    options.workers = static_cast<unsigned>(std::min<std::size_t>(value, kMaxWorkers));
  }
  if (ReadCount(std::getenv("SARVIN_CHUNK"), value)) {
    options.chunkBytes = std::clamp(value, kMinChunk, kMaxChunk);
  }
  return options;
}

bool TransformInParallel(TextFile& in, TextFile& out, const Projection& projection,
                         DxfDiagnosis& diagnosis, const ParallelOptions& options) {
  if (options.workers < 2 || options.chunkBytes < kMinChunk) return false;
  std::uint64_t size = 0;
  std::uint64_t start = 0;
  if (!InputPosition(in, size, start) || start > size) return false;
  if (size - start < 2 * static_cast<std::uint64_t>(options.chunkBytes)) return false;

  const std::uint64_t chunks = (size - start + options.chunkBytes - 1) / options.chunkBytes;
  const unsigned workers = static_cast<unsigned>(std::min<std::uint64_t>(options.workers, chunks));
  Engine engine(in.fd, start, size, options.chunkBytes, 2 * std::size_t{workers}, projection);
  std::vector<std::thread> threads;
  try {
    for (unsigned i = 0; i < workers; ++i)
      threads.emplace_back([&engine] { engine.Work(); });
  } catch (const std::system_error&) {
    // Fewer threads than asked for still do the work; none leaves it to the
    // single thread.
    if (threads.empty()) return false;
  }

  std::uint64_t position = start;
  std::uint64_t lines = in.linesPassed;
  for (std::uint64_t k = 0; k < engine.Chunks(); ++k) {
    const Chunk& chunk = engine.WaitFor(k);
    if (!chunk.joined || chunk.start != position) break;
    HandOverChunk(chunk, lines, out, diagnosis);
    position = chunk.end;
    lines += chunk.lines;
    if (!chunk.complete) break;
    engine.HandOver(k);
  }
  engine.Stop();
  for (std::thread& thread : threads)
    thread.join();
  RestartInputAt(in, position, lines);
  CheckIo();
  return true;
}

}  // namespace sarvin
