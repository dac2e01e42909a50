#include "dxf/parallel_transform.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string_view>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "dxf/direct_chunk.h"
#include "dxf/transformer.h"
#include "textio/direct_buffer.h"
#include "textio/platform.h"

namespace sarvin {

namespace {

using dxf_direct::ChunkResult;
using dxf_direct::kNowhere;


constexpr unsigned kMaxWorkers = 16;
constexpr std::size_t kMinChunk = 64;
constexpr std::size_t kMaxChunk = std::size_t{1} << 20;
// Read past the end of a chunk: the coordinate group that crosses it, and the
// lines where the next chunk takes over.
constexpr std::size_t kMargin = 4096;
// The chunks held beyond one for each worker, at most.
constexpr std::size_t kSlotsAhead = 4;
// From this many workers on, the writer only writes; below, it is one of them.
constexpr unsigned kWorkersBesideWriter = 3;
// The workers the writer keeps busy: from about this many on it is the
// limit, and more workers only wait for their slots, each woken again for
// every chunk handed over.
constexpr unsigned kWorkersTheWriterKeepsUpWith = 8;

// One chunk: its input, and what transforming it gave.
struct Chunk {
  std::unique_ptr<char[]> input;
  // The file offsets of the first line transformed and of the line after the
  // last; joined is false when no first line was found.
  bool joined = false;
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  dxf_direct::ChunkResult result;
  // The checks of the choice on the way, when it is being made.
  bool checked = false;
  dxf_check::StretchChecks checks;
  // The number of the chunk held, plus one, once it is ready.
  std::atomic<std::uint64_t> ready{0};
  // The number of the next chunk that may take the slot: one worker waits
  // for it, so handing a chunk over wakes that worker alone.
  std::atomic<std::uint64_t> next{0};
};

class Engine {
 public:
  Engine(int fd, std::uint64_t start, std::uint64_t size, std::size_t chunkBytes, std::size_t slots,
         const PointMap& projection, bool checking)
      : checking_(checking),
        fd_(fd),
        start_(start),
        size_(size),
        chunkBytes_(chunkBytes),
        chunks_((size - start + chunkBytes - 1) / chunkBytes),
        projection_(projection),
        slots_(slots) {
    for (std::size_t k = 0; k < slots_.size(); ++k) {
      slots_[k] = std::make_unique<Chunk>();
      slots_[k]->input.reset(new char[InputCapacity()]);
      slots_[k]->next.store(k, std::memory_order_relaxed);
    }
  }

  std::uint64_t Chunks() const { return chunks_; }

  void Work() {
    for (;;) {
      if (stopped_.load(std::memory_order_acquire)) return;
      const std::uint64_t k = next_.fetch_add(1, std::memory_order_relaxed);
      if (k >= chunks_) return;
      // Chunk k takes the slot of chunk k - slots, once that is handed over.
      Chunk& chunk = Slot(k);
      std::uint64_t next = chunk.next.load(std::memory_order_acquire);
      while (next < k) {
        chunk.next.wait(next, std::memory_order_acquire);
        next = chunk.next.load(std::memory_order_acquire);
      }
      if (stopped_.load(std::memory_order_acquire)) return;
      Transform(k, chunk);
      chunk.ready.store(k + 1, std::memory_order_release);
      chunk.ready.notify_all();
    }
  }

  // Chunk k on the calling thread, with no worker.
  void TransformHere(std::uint64_t k) {
    Chunk& chunk = Slot(k);
    Transform(k, chunk);
    chunk.ready.store(k + 1, std::memory_order_release);
  }

  bool Ready(std::uint64_t k) { return Slot(k).ready.load(std::memory_order_acquire) == k + 1; }

  // For the writer, which has handed over every chunk before k: takes the
  // next chunk no worker has taken, if its slot is free, and transforms it.
  // False when there is none.
  bool TransformNextHere(std::uint64_t k) {
    std::uint64_t j = next_.load(std::memory_order_relaxed);
    do {
      if (j >= chunks_ || j >= k + slots_.size()) return false;
    } while (!next_.compare_exchange_weak(j, j + 1, std::memory_order_relaxed));
    TransformHere(j);
    return true;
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
    Chunk& chunk = Slot(k);
    chunk.next.store(k + slots_.size(), std::memory_order_release);
    chunk.next.notify_all();
  }

  // The choice has been made: chunks need no checks any more.
  void StopChecks() { checking_.store(false, std::memory_order_relaxed); }

  void Stop() {
    stopped_.store(true, std::memory_order_release);
    for (auto& slot : slots_) {
      slot->next.store(std::numeric_limits<std::uint64_t>::max(), std::memory_order_release);
      slot->next.notify_all();
    }
  }

 private:
  std::size_t InputCapacity() const { return chunkBytes_ + kMargin + 1 + kReadAheadRoom; }
  Chunk& Slot(std::uint64_t k) { return *slots_[k % slots_.size()]; }
  std::uint64_t Boundary(std::uint64_t k) const { return start_ + k * chunkBytes_; }

  void Transform(std::uint64_t k, Chunk& chunk) {
    chunk.joined = false;
    chunk.result.Clear();
    chunk.checked = checking_.load(std::memory_order_relaxed);
    if (chunk.checked) chunk.checks.Unknown();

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
      from = dxf_direct::JoinPoint(window(Boundary(k)));
      if (from == kNowhere) return;
    }
    std::size_t target = wanted;
    if (k + 1 < chunks_) {
      const std::size_t join = dxf_direct::JoinPoint(window(Boundary(k + 1)));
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
    dxf_direct::TransformChunk(projection_, bytes, from, target, limit, chunk.result,
                               chunk.checked ? &chunk.checks : nullptr);
    chunk.end = first + chunk.result.end;
  }

  std::atomic<bool> checking_;
  const int fd_;
  const std::uint64_t start_;
  const std::uint64_t size_;
  const std::size_t chunkBytes_;
  const std::uint64_t chunks_;
  const PointMap projection_;
  std::vector<std::unique_ptr<Chunk>> slots_;
  std::atomic<std::uint64_t> next_{0};
  std::atomic<bool> stopped_{false};
};

}  // namespace

ParallelOptions ParallelOptionsFor(std::optional<std::size_t> workers,
                                   std::optional<std::size_t> chunkBytes) {
  ParallelOptions options;
  // With four processors or more, one is left to the thread that writes the
  // output (and to the system's writing back of it); with fewer, the writer
  // waits for the workers most of the time.
  const unsigned processors = platform::UsableProcessors();
  options.workers = std::clamp(processors >= 4 ? processors - 1 : processors, 1u, kMaxWorkers);
  if (workers) {
    options.workers = static_cast<unsigned>(std::min<std::size_t>(*workers, kMaxWorkers));
  }
  if (chunkBytes) options.chunkBytes = options.askedChunkBytes = std::clamp(*chunkBytes, kMinChunk, kMaxChunk);
  return options;
}

bool TransformInParallel(TextFile& in, TextFile& out, const PointMap& projection,
                         DxfDiagnosis& diagnosis, const ParallelOptions& options,
                         FoldedChoice* fold) {
  // The choice on the way takes the chunks on one thread too: they are read
  // whole, where the read-ahead of the text operations ends mid-line.
  const bool checking = fold != nullptr && fold->Checking();
  if ((options.workers < 2 && !checking) || options.chunkBytes < kMinChunk) return false;
  std::uint64_t size = 0;
  std::uint64_t start = 0;
  if (!InputPosition(in, size, start) || start > size) return false;
  // The choice on the way takes even a short rest in chunks, which hold
  // whole lines where the read-ahead need not.
  if (!checking && size - start < 2 * static_cast<std::uint64_t>(options.chunkBytes)) return false;

  const std::uint64_t chunks = (size - start + options.chunkBytes - 1) / options.chunkBytes;
  const unsigned workers = std::max(
      1u, static_cast<unsigned>(std::min<std::uint64_t>(
              {options.workers, chunks, kWorkersTheWriterKeepsUpWith})));
  const bool here = workers < 2;
  // Few workers leave the writer waiting most of the time: it is one of them
  // then, and takes chunks itself while the next to write is not ready.
  const bool writerWorks = workers < kWorkersBesideWriter;
  const unsigned started = writerWorks ? workers - 1 : workers;
  // Each worker has a chunk ahead, the writer a few, and memory stays
  // bounded however many workers there are.
  const std::size_t slots = std::min(2 * std::size_t{workers}, std::size_t{workers} + kSlotsAhead);
  Engine engine(InputDescriptor(in), start, size, options.chunkBytes, slots, projection, checking);
  // No worker outlives the transformation, however it ends: a failed write
  // ends the program only once they are joined.
  std::vector<std::thread> threads;
  struct Joiner {
    Engine& engine;
    std::vector<std::thread>& threads;
    void Join() {
      engine.Stop();
      for (std::thread& thread : threads)
        thread.join();
      threads.clear();
    }
    ~Joiner() { Join(); }
  } joiner{engine, threads};
  try {
    for (unsigned i = 0; i < started && !here; ++i)
      threads.emplace_back([&engine] { engine.Work(); });
  } catch (const std::system_error&) {
    // Fewer threads than asked for still do the work; none leaves it to the
    // single thread, but where the writer is one of the workers.
    if (threads.empty() && !writerWorks) return false;
  }

  std::uint64_t position = start;
  std::uint64_t lines = in.linesPassed();
  bool written = true;
  for (std::uint64_t k = 0; k < engine.Chunks(); ++k) {
    if (here) {
      engine.TransformHere(k);
    } else if (writerWorks) {
      while (!engine.Ready(k) && engine.TransformNextHere(k)) {
      }
    }
    const Chunk& chunk = engine.WaitFor(k);
    if (!chunk.joined || chunk.start != position) break;
    if (fold != nullptr && fold->Checking()) {
      if (chunk.checked) {
        fold->Settle(chunk.checks);
      } else {
        fold->Decide();
      }
      if (!fold->Checking()) engine.StopChecks();
    }
    written = dxf_direct::CommitChunk(chunk.result, lines, out, diagnosis);
    if (!written) break;
    position = chunk.end;
    lines += chunk.result.lines;
    if (!chunk.result.complete) break;
    engine.HandOver(k);
  }
  joiner.Join();
  if (!written) {
    if (fold != nullptr) fold->BeforeFailure();
    CheckIo();
  }
  RestartInputAt(in, position, lines);
  CheckIo();
  return true;
}

}  // namespace sarvin
