#include "dxf/direct_chunk.h"

#include <algorithm>

#include "textio/direct_buffer.h"
#include "textio/fixed_format.h"
#include "textio/short_fixed.h"
#include "textio/short_fixed_text.h"
#include "textio/text_file.h"

namespace sarvin::dxf_direct {

void Bytes::Grow(std::size_t count) {
  const std::size_t capacity = std::max({capacity_ * 2, size_ + count, std::size_t{1} << 16});
  std::unique_ptr<char[]> grown(new char[capacity]);
  if (size_ > 0) std::memcpy(grown.get(), data_.get(), size_);
  data_ = std::move(grown);
  capacity_ = capacity;
}

void ChunkResult::Clear() {
  end = 0;
  complete = false;
  lines = 0;
  groups = 0;
  otherCodeLines = 0;
  firstOtherCodeLine = 0;
  mismatches = 0;
  told.clear();
  output.Clear();
}

namespace {

// How far after a chunk boundary the next chunk may take over.
constexpr int kJoinLines = 64;
constexpr int kBatch = 4;

// The direct writer's line rule, for lines that go into a chunk's output.
bool FitsOutputRoom(std::string_view line) {
  return line.size() + 2 <= kDirectRoom;
}

// The lines of drawings are short: one 16-byte copy takes such a line. The
// bytes it loads past a line lie within its input (the line ends in LF) or
// the room after it (kReadAheadRoom), and those it stores past the line end
// are overwritten or lie beyond the output.
constexpr std::size_t kShortLine = 16;
static_assert(kReadAheadRoom >= kShortLine);

// The room a line takes in the output: PutLineAt's stores.
std::size_t LineRoom(std::string_view line) {
  return std::max(line.size(), kShortLine) + 2;
}

// The line and its CR LF at p, within room of LineRoom(line): the end of the
// line written.
char* PutLineAt(char* p, std::string_view line) {
  if (line.size() <= kShortLine) {
    std::memcpy(p, line.data(), kShortLine);
  } else {
    std::memcpy(p, line.data(), line.size());
  }
  p[line.size()] = '\r';
  p[line.size() + 1] = '\n';
  return p + line.size() + 2;
}

[[gnu::always_inline]] inline void PutLine(Bytes& out, std::string_view line) {
  char* const p = out.Room(LineRoom(line));
  out.Commit(static_cast<std::size_t>(PutLineAt(p, line) - p));
}

void PutValue(Bytes& out, long double value) {
  // Room for the line end after the text too.
  char* p = nullptr;
  const auto room = [&out, &p](std::size_t count) { return p = out.Room(count + 2); };
  const std::size_t length = FormatFixed(value, kValueWidth, kValueDecimals, room);
  p[length] = '\r';
  p[length + 1] = '\n';
  out.Commit(length + 2);
}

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
      if (left[state] > 0 &&
          IsValueLineOfGroup(kLinesInGroup + 1 - static_cast<std::size_t>(left[state]))) {
        ShortDecimal value;
        taken = TakeValueLine(rest, value, length);
      } else {
        taken = TakeLine(rest, line, length) && FitsOutputRoom(line);
      }
      if (!taken || length != physical) {
        alive[state] = false;
        continue;
      }
      if (left[state] == 0) {
        if (IsCoordinateCode(line)) left[state] = static_cast<int>(kLinesInGroup);
      } else {
        --left[state];
      }
    }
    at += physical;
  }
  return kNowhere;
}

}  // namespace

std::size_t JoinPoint(std::string_view window) {
  const void* lineEnd = std::memchr(window.data(), '\n', window.size());
  if (lineEnd == nullptr) return kNowhere;
  const std::size_t lineStart =
      static_cast<std::size_t>(static_cast<const char*>(lineEnd) - window.data()) + 1;
  const std::size_t join = JoinAfter(window.substr(lineStart));
  return join == kNowhere ? kNowhere : lineStart + join;
}

namespace {

struct PendingGroup {
  std::string_view code;
  std::uint64_t line;
  DirectGroup group;
  const char* groupBytes;  // its lines after the code line
  // The values as doubles, where read is true.
  bool read;
  double point[3];
  // The double path's values and their bounds; fast is false where it did
  // not take the point.
  bool fast;
  double values[3];
  double bounds[3];
};

// The code line of a group as CAD programs write it, " 1n" with n from 0 to
// 7 and then LF or CR LF, at p, wholly before end: its length with the line
// end, or 0. For every line at p, 0 exactly when TakeLine declines it or it is
// no coordinate code (a line of exactly those three bytes, ended by LF or by
// CR LF).
std::size_t CodeLineLength(const char* p, const char* end) {
  const std::size_t size = static_cast<std::size_t>(end - p);
  if (size < 4 || p[0] != ' ' || p[1] != '1' || p[2] < '0' || p[2] > '7') return 0;
  if (p[3] == '\n') return 4;
  return size >= 5 && p[3] == '\r' && p[4] == '\n' ? 5 : 0;
}

constexpr std::size_t kValueRoom = kShortFixedRoom + 2;

// The value's text at p, within kValueRoom, if the double path decides it:
// the end of the line written, or nullptr, which leaves it to the chain.
char* PutFastValueAt(char* p, double value, double bound) {
  const std::size_t length = FormatFixedWithin<kValueDecimals>(p, value, bound, kValueWidth);
  if (length == 0) return nullptr;
  p[length] = '\r';
  p[length + 1] = '\n';
  return p + length + 2;
}

// The group's values from the 80-bit chain, made only when one of them needs
// it. The text is the chain's either way.
class ChainedValues {
 public:
  ChainedValues(const PointMap& map, const DirectGroup& group) : map_(map), group_(group) {}

  [[gnu::noinline]] void Put(Bytes& out, int i) {
    if (!chained_) {
      ProjectPoint(map_, Vec3{ValueOf(group_.x), ValueOf(group_.y), ValueOf(group_.z)}, chain_[0],
                   chain_[1], chain_[2]);
      chained_ = true;
    }
    PutValue(out, chain_[i]);
  }

 private:
  const PointMap& map_;
  const DirectGroup& group_;
  bool chained_ = false;
  long double chain_[3];
};

void NoteMismatch(ChunkResult& chunk, const PendingGroup& pending, std::size_t outputAt) {
  ++chunk.mismatches;
  // The diagnosis tells no more than these one by one: a chunk needs the text
  // of no more.
  if (chunk.told.size() < kMismatchedGroupsTold) {
    chunk.told.push_back(ToldGroup{pending.line, outputAt, std::string(pending.code),
                                   std::string(pending.group.second),
                                   std::string(pending.group.third)});
  }
}

}  // namespace

void TransformChunk(const PointMap& projection, std::string_view bytes, std::size_t from,
                    std::size_t target, std::size_t limit, ChunkResult& chunk,
                    dxf_check::StretchChecks* checks) {
  const std::size_t stop = target != kNowhere ? target : limit;
  const char* const end = bytes.data() + bytes.size();
  std::size_t at = from;
  std::uint64_t lines = 0;
  Bytes& out = chunk.output;
  while (at < stop) {
    std::string_view line;
    std::size_t length = 0;
    if (!TakeLine(bytes.data() + at, end, line, length) || !FitsOutputRoom(line)) break;
    if (!IsCoordinateCode(line)) {
      PutLine(out, line);
      if (checks != nullptr) checks->Line(line, lines);
      ++lines;
      if (MayBeOtherFormOfCode(line)) {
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
    // The output of the batch, with the stores beyond its texts.
    std::size_t room = 0;
    while (count < kBatch) {
      PendingGroup& pending = batch[count];
      std::size_t codeLength = length;
      pending.code = line;
      if (count > 0) {
        if (next >= stop) break;
        codeLength = CodeLineLength(bytes.data() + next, end);
        if (codeLength == 0) break;
        pending.code = std::string_view(bytes.data() + next, 3);
      }
      DirectGroup& group = pending.group;
      const char* const groupBytes = bytes.data() + next + codeLength;
      if (!TakeGroup(groupBytes, end, group) || !FitsOutputRoom(group.second) ||
          !FitsOutputRoom(group.third)) {
        break;
      }
      // Only a chunk whose first line was misjudged could cross it.
      if (target != kNowhere && next + codeLength + group.length > target) break;
      pending.line = nextLine + 1;
      pending.groupBytes = groupBytes;
      room +=
          LineRoom(pending.code) + LineRoom(group.second) + LineRoom(group.third) + 3 * kValueRoom;
      next += codeLength + group.length;
      nextLine += 1 + kLinesInGroup;
      ++count;
    }
    if (count == 0) break;
    for (int i = 0; i < count; ++i) {
      PendingGroup& pending = batch[i];
      const DirectGroup& group = pending.group;
      double* const point = pending.point;
      pending.read = FastValueOf(group.x, point[0]) && FastValueOf(group.y, point[1]) &&
                     FastValueOf(group.z, point[2]);
      // A lane of a point not read is computed all the same, and not taken.
      if (!pending.read) point[0] = point[1] = point[2] = 0;
    }
    // Two groups at a time in the lanes of SSE2, the last of an odd count
    // alone.
    int projected = 0;
    for (; projected + 1 < count; projected += 2) {
      PendingGroup& first = batch[projected];
      PendingGroup& second = batch[projected + 1];
      bool taken[2];
      FastProjectTwo(projection.fast, first.point, second.point, first.values, first.bounds,
                     second.values, second.bounds, taken);
      first.fast = first.read && taken[0];
      second.fast = second.read && taken[1];
    }
    if (projected < count) {
      PendingGroup& last = batch[projected];
      last.fast = last.read && FastProject(projection.fast, last.point, last.values, last.bounds);
    }
    // The texts go straight into the room of the batch; a value of the chain
    // is written through out, after the texts before it are counted, and the
    // room is then taken again.
    char* base = out.Room(room);
    char* p = base;
    for (int i = 0; i < count; ++i) {
      const PendingGroup& pending = batch[i];
      const DirectGroup& group = pending.group;
      ChainedValues chained(projection, group);
      p = PutLineAt(p, pending.code);
      if (checks != nullptr) {
        checks->Group(pending.code, group, std::string_view(pending.groupBytes, group.length),
                      pending.read ? pending.point : nullptr);
      }
      if (!CodesMatch(pending.code, group.second, group.third)) {
        NoteMismatch(chunk, pending, out.size() + static_cast<std::size_t>(p - base));
      }
      const auto put = [&](int k) {
        if (pending.fast) {
          char* const after = PutFastValueAt(p, pending.values[k], pending.bounds[k]);
          if (after != nullptr) {
            p = after;
            return;
          }
        }
        out.Commit(static_cast<std::size_t>(p - base));
        chained.Put(out, k);
        base = p = out.Room(room);
      };
      put(0);
      p = PutLineAt(p, group.second);
      put(1);
      p = PutLineAt(p, group.third);
      put(2);
    }
    out.Commit(static_cast<std::size_t>(p - base));
    chunk.groups += static_cast<std::uint64_t>(count);
    at = next;
    lines = nextLine;
  }
  chunk.lines = lines;
  chunk.end = at;
  chunk.complete = target != kNowhere && at == target;
}

bool CommitChunk(const ChunkResult& chunk, std::uint64_t linesBefore, TextFile& out,
                 DxfDiagnosis& diagnosis) {
  std::size_t written = 0;
  for (const ToldGroup& told : chunk.told) {
    if (!CommitLines(out, chunk.output.data() + written, told.outputAt - written)) return false;
    written = told.outputAt;
    NoteMismatchedGroup(diagnosis, linesBefore + told.line, told.code, told.second, told.third);
  }
  if (!CommitLines(out, chunk.output.data() + written, chunk.output.size() - written)) {
    return false;
  }
  // Beyond the groups told in this chunk, the diagnosis only counts.
  diagnosis.mismatchedGroups += chunk.mismatches - chunk.told.size();
  if (chunk.otherCodeLines > 0) {
    if (diagnosis.otherCodeLines == 0) {
      diagnosis.firstOtherCodeLine = linesBefore + chunk.firstOtherCodeLine;
    }
    diagnosis.otherCodeLines += chunk.otherCodeLines;
  }
  diagnosis.groupsRewritten += chunk.groups;
  return true;
}

}  // namespace sarvin::dxf_direct
