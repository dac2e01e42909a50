#include "dxf/entities/survey.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "dxf/binary_dxf.h"
#include "dxf/entities/entity_error.h"
#include "dxf/entities/pair_reader.h"
#include "dxf/entities/record.h"

namespace sarvin::entities {

namespace {

constexpr std::uint64_t kSaturated = ~std::uint64_t{0};
// Columns and rows of a MINSERT (more are refused by the transformation).
constexpr long long kMaxCells = 32767;
constexpr int kBlockExternal = 4;
constexpr std::uint64_t kMegabyte = 1'000'000;
// A record of more than this many chunks' work, itself or what it expands
// into, is a heavy chunk.
constexpr std::uint64_t kHeavyChunks = 8;

std::uint64_t Add(std::uint64_t a, std::uint64_t b) {
  std::uint64_t s = 0;
  return __builtin_add_overflow(a, b, &s) ? kSaturated : s;
}

std::uint64_t Mul(std::uint64_t a, std::uint64_t b) {
  std::uint64_t p = 0;
  return __builtin_mul_overflow(a, b, &p) ? kSaturated : p;
}

// The pairs of the file as the pair reader splits them (its line end, a CR
// before LF dropped, blanks around a code, a byte order mark skipped), with
// as little work per line as can be: most records matter to the survey only
// by their type and handle, so it can ask for the next pair of code 0, 5 or
// 105 and pass over the rest with no more than a look at each code line.
class PairScanner {
 public:
  explicit PairScanner(int fd) : fd_(fd), buffer_(kPairBufferBytes + kSlack) {}

  // False for a file the pair reader refuses from its first bytes (binary).
  bool Start() {
    if (lseek(fd_, 0, SEEK_SET) < 0) ThrowSystem(errno, "impossibile rileggere il file DXF");
    while (!eof_ && end_ < 4096) Read();
    const std::string_view head(buffer_.data(), end_);
    if (head.starts_with(kBinaryDxfSentinel)) return false;
    if (head.starts_with(kDxfByteOrderMark)) begin_ = kDxfByteOrderMark.size();
    const std::size_t first = head.find_first_of("\r\n");
    if (first != std::string_view::npos && head[first] == '\r' &&
        !(first + 1 < head.size() && head[first + 1] == '\n')) {
      separator_ = '\r';
    }
    Restart();
    return true;
  }

  // The next pair's code (of every pair, or only of those whose code is 0,
  // 5 or 105 when marked); its value, line and offset are asked for apart.
  // False at the end of the file and where the pair reader stops or throws
  // (a code that is no integer, a line too long).
  template <bool kMarked>
  bool Next(int& code) {
    for (;;) {
      // The reader's state in locals, which stay in registers over the pairs
      // passed by, and are put back where a pair is taken or more is read.
      const char* const data = buffer_.data();
      const std::size_t end = end_;
      const char separator = separator_;
      LineEnds ends = ends_;
      std::size_t begin = begin_;
      std::uint64_t line = line_;
      for (;;) {
        const std::size_t codeEnd = ends.Next(data, end, separator);
        std::size_t valueEnd = codeEnd < end ? ends.Next(data, end, separator) : end;
        if (valueEnd >= end) {
          begin_ = begin;
          line_ = line;
          if (!eof_) break;
          if (codeEnd >= end) return false;
          valueEnd = end;  // the last line has no line end
        }
        const char* b = data + begin;
        if constexpr (kMarked) {
          // A code that is not 0, 5 or 105 begins, after its blanks, with
          // another character (or is a longer code that begins with 1).
          const char* q = b;
          while (*q == ' ') ++q;
          const char* after = q[0] == '1' && q[1] == '0' && q[2] == '5' ? q + 3 : q + 1;
          const bool marked = (*q == '0' || *q == '5' || after == q + 3) &&
                              (*after == separator || *after == '\r' || *after == ' ' ||
                               *after == '\t' || after == data + end);
          if (!marked && (static_cast<unsigned>(*q - '0') < 10 || *q == '-')) {
            line += 2;
            begin = valueEnd < end ? valueEnd + 1 : end;
            continue;
          }
        }
        if (!Code(b, data + codeEnd, code)) {
          begin_ = begin;
          line_ = line;
          ends_ = ends;
          return false;
        }
        if constexpr (kMarked) {
          if (code != 0 && code != 5 && code != 105) {
            line += 2;
            begin = valueEnd < end ? valueEnd + 1 : end;
            continue;
          }
        }
        pairBegin_ = begin;
        valueBegin_ = codeEnd + 1;
        valueEnd_ = valueEnd;
        pairLine_ = line + 1;
        line_ = line + 2;
        begin_ = valueEnd < end ? valueEnd + 1 : end;
        ends_ = ends;
        return true;
      }
      if (!Refill()) return false;
    }
  }

  // Of the pair Next read: its value, the line of its code and its offset.
  std::string_view Value() const {
    std::string_view value(buffer_.data() + valueBegin_, valueEnd_ - valueBegin_);
    if (!value.empty() && value.back() == '\r' && separator_ == '\n') value.remove_suffix(1);
    return value;
  }
  std::uint64_t Line() const { return pairLine_; }
  std::uint64_t PairOffset() const { return base_ + pairBegin_; }
  // The file offset of the next pair.
  std::uint64_t Offset() const { return base_ + begin_; }

 private:
  // Bytes read past the data, so that a whole block can always be compared
  // (and a code line's blanks passed over up to a byte that is none).
  static constexpr std::size_t kSlack = 64;

  std::size_t NextEnd() { return ends_.Next(buffer_.data(), end_, separator_); }

  bool Code(const char* b, const char* e, int& code) const {
    if (e > b && e[-1] == '\r' && separator_ == '\n') --e;
    const std::string_view text(b, static_cast<std::size_t>(e - b));
    return ShortCode(text, code) || ParseCode(text, code);
  }

  void Read() {
    for (;;) {
      const std::size_t room = buffer_.size() - kSlack - end_;
      const ssize_t got = read(fd_, buffer_.data() + end_, room);
      if (got > 0) {
        end_ += static_cast<std::size_t>(got);
        buffer_[end_] = '\0';  // where a code line's blanks stop at the latest
        return;
      }
      if (got == 0) {
        eof_ = true;
        buffer_[end_] = '\0';
        return;
      }
      if (errno != EINTR) ThrowSystem(errno, "errore di lettura del file DXF");
    }
  }

  // The pair begun at the end of the buffer goes to its front, and its
  // line ends are found again.
  bool Refill() {
    const std::size_t kept = end_ - begin_;
    std::memmove(buffer_.data(), buffer_.data() + begin_, kept);
    base_ += begin_;
    begin_ = 0;
    end_ = kept;
    if (end_ == buffer_.size() - kSlack) {
      if (buffer_.size() - kSlack >= kMaxDxfLineBytes) return false;
      buffer_.resize((buffer_.size() - kSlack) * 2 + kSlack);
    }
    Read();
    Restart();
    return true;
  }

  void Restart() {
    ends_.From(buffer_.data(), begin_, end_, separator_);
  }

  int fd_;
  std::vector<char> buffer_;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  std::uint64_t base_ = 0;
  std::uint64_t line_ = 0;
  std::size_t pairBegin_ = 0, valueBegin_ = 0, valueEnd_ = 0;
  std::uint64_t pairLine_ = 0;
  LineEnds ends_;
  bool eof_ = false;
  char separator_ = '\n';
};

// A block as the survey sees it: the entities it draws itself, the
// references it holds, and (once resolved) all it expands into.
struct SurveyBlock {
  std::string name;
  int flags = 0;
  std::uint64_t ownCount = 0;
  std::uint64_t ownBytes = 0;
  std::vector<std::pair<std::string, std::uint64_t>> references;  // upper-case name, cells
  std::uint64_t count = 0;
  std::uint64_t bytes = 0;
  std::uint8_t state = 0;  // 0 not resolved, 1 being resolved, 2 resolved
};

enum class Section { kNone, kHeader, kTables, kBlocks, kEntities, kOther };

enum class Kind {
  kPlain,      // one entity
  kPart,       // VERTEX, SEQEND: part of the entity before it
  kAttribute,  // ATTRIB: part of the INSERT before it, one entity for each cell
  kInsert,     // INSERT (MINSERT): its block for each cell
  kReference,  // DIMENSION and the like, ACAD_TABLE: its block once
  kBlock,
  kBlockEnd,
  kBlockRecord,
  kOther,      // SECTION, ENDSEC, table records, objects: no entity
};

// The record being read: what it is and the groups the survey needs of it.
struct Current {
  Kind kind = Kind::kOther;
  std::string type;
  std::uint64_t line = 0;
  std::uint64_t offset = 0;
  std::string name;           // 2
  long long columns = 1, rows = 1;
  bool columnSpacing = false, rowSpacing = false;
  int flags = 0;              // 70 of a BLOCK
  std::string handle;         // 5 of a BLOCK_RECORD
  bool paper = false;         // in paper space
  bool spaceSeen = false, inBody = false, groupsEnd = false;

  // As new, keeping the strings' room.
  void Reset() {
    kind = Kind::kOther;
    type.clear();
    name.clear();
    handle.clear();
    columns = rows = 1;
    columnSpacing = rowSpacing = false;
    flags = 0;
    paper = spaceSeen = inBody = groupsEnd = false;
  }
};

// A reference waiting for its ATTRIBs and SEQEND, which belong to it.
struct Pending {
  bool open = false;
  std::string type;
  std::string name;
  std::uint64_t line = 0;
  std::uint64_t cells = 1;
  std::uint64_t bytes = 0;      // its own record's
  std::uint64_t attributes = 0;
  std::uint64_t attributeBytes = 0;
  bool paper = false;
};

class Surveyor {
 public:
  Surveyor(int fd, const SurveyLimits& limits)
      : scanner_(fd), limits_(limits),
        allowance_(OutputAllowance(limits.inputBytes, limits.maxEntities)) {
    result_.outputBytes = limits.inputBytes;
  }

  Survey Run();

 private:
  void Group(int code, std::string_view value);
  void BeginRecord(std::string_view type, std::uint64_t line, std::uint64_t offset);
  void EndRecord(std::uint64_t offset);
  void Close(Pending& p);
  void Cut(std::uint64_t offset, std::uint64_t line, bool sectionEnd);
  void Count(std::uint64_t count, std::uint64_t bytes, const Current* at);
  void Resolve();
  void Expansion(std::string_view name, std::uint64_t& count, std::uint64_t& bytes);
  [[noreturn]] void Refuse(const Pending& p, std::uint64_t count, std::uint64_t bytes,
                           bool bySize);

  PairScanner scanner_;
  SurveyLimits limits_;
  std::uint64_t allowance_;
  Survey result_;
  Section section_ = Section::kNone;
  bool sectionName_ = false;
  std::string variable_;
  std::string paperRecord_;
  std::vector<SurveyBlock> blocks_;
  std::unordered_map<std::string, std::size_t> blockIndex_;
  std::size_t openBlock_ = static_cast<std::size_t>(-1);
  bool resolved_ = false;
  Current current_;
  Pending pending_;
  // The groups of the record (or section) being read matter.
  bool watch_ = false;
  // Cutting the first entity section into chunks: the estimated output when
  // the last chunk began, and the record before the one beginning.
  bool cutting_ = false, entitiesSeen_ = false;
  std::uint64_t cutOutput_ = 0;
  bool hasPrevious_ = false;
  ChunkCut previous_;
  std::uint64_t previousOutput_ = 0;
};

Survey Surveyor::Run() {
  if (!scanner_.Start()) return result_;
  int code = 0;
  for (;;) {
    if (!(watch_ ? scanner_.Next<false>(code) : scanner_.Next<true>(code))) break;
    if (code == 0) {
      const std::uint64_t offset = scanner_.PairOffset();
      EndRecord(offset);
      const std::string_view type = scanner_.Value();
      if (type == "EOF") {
        result_.complete = true;
        break;
      }
      BeginRecord(type, scanner_.Line(), offset);
    } else if ((code == 5 || code == 105) && section_ != Section::kHeader) {
      const std::string_view value = scanner_.Value();
      std::uint64_t h = 0;
      if (ParseHandle(value, h) && h > result_.maxHandle) result_.maxHandle = h;
      if (current_.kind == Kind::kBlockRecord && code == 5) current_.handle.assign(Stripped(value));
    } else if (watch_) {
      Group(code, scanner_.Value());
    }
  }
  // The last record, at a file's end without EOF (which is refused later).
  if (!result_.complete) EndRecord(scanner_.Offset());
  EntityChunks& chunks = result_.chunks;
  chunks.usable = chunks.usable && result_.complete;
  if (!chunks.usable) chunks.cuts.clear();
  return result_;
}

void Surveyor::BeginRecord(std::string_view type, std::uint64_t line, std::uint64_t offset) {
  // A reference ends where a record that is none of its parts begins (and
  // before an ENDSEC takes its section away).
  if (pending_.open && type != "ATTRIB" && type != "SEQEND") Close(pending_);
  if (cutting_) {
    if (type == "REPEAT") {
      // Its group spans records: the section is not cut.
      cutting_ = false;
      result_.chunks.usable = false;
    } else if (type == "ENDSEC") {
      Cut(offset, line, true);
    } else if (type != "ATTRIB" && type != "SEQEND" && type != "VERTEX") {
      Cut(offset, line, false);
    }
  }
  current_.Reset();
  current_.line = line;
  current_.offset = offset;
  watch_ = section_ == Section::kHeader;
  if (type == "SECTION") {
    sectionName_ = true;
    watch_ = true;
    return;
  }
  if (type == "ENDSEC") {
    section_ = Section::kNone;
    return;
  }
  if (section_ == Section::kTables) {
    if (type == "BLOCK_RECORD") current_.kind = Kind::kBlockRecord;
    watch_ = current_.kind == Kind::kBlockRecord;
    return;
  }
  if (section_ != Section::kBlocks && section_ != Section::kEntities) return;
  if (section_ == Section::kEntities && !resolved_) Resolve();
  current_.type.assign(type);
  if (type == "INSERT") {
    current_.kind = Kind::kInsert;
  } else if (type == "DIMENSION" || type == "ARC_DIMENSION" || type == "LARGE_RADIAL_DIMENSION" ||
             type == "ACAD_TABLE") {
    current_.kind = Kind::kReference;
  } else if (type == "ATTRIB") {
    current_.kind = pending_.open ? Kind::kAttribute : Kind::kPlain;
  } else if (type == "VERTEX" || type == "SEQEND") {
    current_.kind = Kind::kPart;
  } else if (type == "BLOCK" && section_ == Section::kBlocks) {
    current_.kind = Kind::kBlock;
  } else if (type == "ENDBLK" && section_ == Section::kBlocks) {
    current_.kind = Kind::kBlockEnd;
  } else {
    current_.kind = Kind::kPlain;
  }
  watch_ = current_.kind == Kind::kInsert || current_.kind == Kind::kReference ||
           current_.kind == Kind::kBlock;
}

void Surveyor::Group(int code, std::string_view value) {
  if (sectionName_) {
    if (code != 2) return;
    sectionName_ = false;
    const std::string_view name = Stripped(value);
    section_ = name == "HEADER"     ? Section::kHeader
               : name == "TABLES"   ? Section::kTables
               : name == "BLOCKS"   ? Section::kBlocks
               : name == "ENTITIES" ? Section::kEntities
                                    : Section::kOther;
    if (section_ == Section::kEntities && !entitiesSeen_ && limits_.chunkBytes != 0) {
      entitiesSeen_ = cutting_ = true;
      // The first chunk begins with the section's first pair.
      result_.chunks.cuts.push_back({scanner_.Offset(), scanner_.Line() + 2, false});
      cutOutput_ = result_.outputBytes;
    }
    return;
  }
  if (section_ == Section::kHeader) {
    // Its 5 is the seed, not a handle.
    if (code == 9) {
      variable_.assign(Stripped(value));
    } else if (code == 1 && variable_ == "$ACADVER") {
      result_.version = VersionOf(value);
    } else if (code == 5 && variable_ == "$HANDSEED") {
      result_.hasHandSeed = ParseHandle(value, result_.handSeed);
    }
    return;
  }
  switch (current_.kind) {
    case Kind::kOther: case Kind::kPart: case Kind::kBlockEnd:
      return;
    case Kind::kBlockRecord:
      if (code == 2) current_.name.assign(Stripped(value));
      return;
    case Kind::kBlock:
      if (code == 2 && current_.name.empty()) current_.name.assign(Stripped(value));
      if (code == 70) {
        long long flags = 0;
        if (ParseInt(value, flags)) current_.flags = static_cast<int>(flags);
      }
      return;
    default: break;
  }
  // Paper space, as the transformation tells it: the first 67, the owner
  // in the common part.
  if (section_ == Section::kEntities && !current_.groupsEnd) {
    if (code == 1001 || code == 101) {
      current_.groupsEnd = true;
    } else if (code == 67 && !current_.spaceSeen) {
      current_.spaceSeen = true;
      long long space = 0;
      if (ParseInt(value, space) && space == 1) current_.paper = true;
    } else if (code == 330 && !current_.inBody && !paperRecord_.empty() &&
               SameName(Stripped(value), paperRecord_)) {
      current_.paper = true;
    } else if (code == 100 && !IsEntityMarker(value)) {
      current_.inBody = true;
    }
  }
  if (current_.kind != Kind::kInsert && current_.kind != Kind::kReference) return;
  if (code == 2 && current_.name.empty()) {
    current_.name.assign(Stripped(value));
  } else if (current_.kind == Kind::kInsert) {
    long double real = 0;
    long long n = 0;
    switch (code) {
      case 44: current_.columnSpacing = ParseReal(value, real) && real != 0; break;
      case 45: current_.rowSpacing = ParseReal(value, real) && real != 0; break;
      case 70: if (ParseInt(value, n)) current_.columns = n; break;
      case 71: if (ParseInt(value, n)) current_.rows = n; break;
      default: break;
    }
  }
}

// At the start of a record that belongs to none before it (or of the
// section's ENDSEC): the record before it gets a chunk of its own when it
// is far more than a chunk's work, itself (a polyline of millions of
// vertices) or what it expands into, and a chunk that has done its work
// ends.
void Surveyor::Cut(std::uint64_t offset, std::uint64_t line, bool sectionEnd) {
  EntityChunks& chunks = result_.chunks;
  const std::uint64_t heavyBytes = kHeavyChunks * limits_.chunkBytes;
  if (hasPrevious_ &&
      (offset - previous_.offset) + (result_.outputBytes - previousOutput_) > heavyBytes) {
    if (chunks.cuts.back().offset == previous_.offset) {
      chunks.cuts.back().heavy = true;
    } else {
      chunks.cuts.push_back({previous_.offset, previous_.line, true});
    }
    if (!sectionEnd) chunks.cuts.push_back({offset, line, false});
    cutOutput_ = result_.outputBytes;
  } else if (!sectionEnd && (offset - chunks.cuts.back().offset) +
                                    (result_.outputBytes - cutOutput_) >= limits_.chunkBytes) {
    chunks.cuts.push_back({offset, line, false});
    cutOutput_ = result_.outputBytes;
  }
  if (sectionEnd) {
    chunks.end = {offset, line, false};
    chunks.usable = true;
    cutting_ = false;
  }
  hasPrevious_ = true;
  previous_ = {offset, line, false};
  previousOutput_ = result_.outputBytes;
}

std::uint64_t Cells(bool spaced, long long n) {
  // More than the format allows is refused by the transformation itself.
  return !spaced || n < 1 || n > kMaxCells ? 1 : static_cast<std::uint64_t>(n);
}

void Surveyor::EndRecord(std::uint64_t offset) {
  const std::uint64_t bytes = offset - current_.offset;
  Current& c = current_;
  if (c.kind == Kind::kAttribute || (c.kind == Kind::kPart && pending_.open)) {
    if (c.kind == Kind::kAttribute) pending_.attributes = Add(pending_.attributes, 1);
    pending_.attributeBytes = Add(pending_.attributeBytes, bytes);
    if (c.type == "SEQEND") Close(pending_);
    return;
  }
  if (pending_.open) Close(pending_);
  switch (c.kind) {
    case Kind::kBlockRecord:
      if (SameName(c.name, "*Paper_Space")) paperRecord_ = c.handle;
      return;
    case Kind::kBlock: {
      const std::string key = UpperName(c.name);
      const auto [it, added] = blockIndex_.try_emplace(key, blocks_.size());
      if (added) blocks_.emplace_back();
      openBlock_ = it->second;
      blocks_[openBlock_] = SurveyBlock{};
      blocks_[openBlock_].name = c.name;
      blocks_[openBlock_].flags = c.flags;
      return;
    }
    case Kind::kBlockEnd:
      openBlock_ = static_cast<std::size_t>(-1);
      return;
    case Kind::kInsert: case Kind::kReference:
      pending_.open = true;
      pending_.type = c.type;
      pending_.name = c.name;
      pending_.line = c.line;
      pending_.cells = c.kind == Kind::kInsert
                           ? Mul(Cells(c.columnSpacing, c.columns), Cells(c.rowSpacing, c.rows))
                           : 1;
      pending_.bytes = bytes;
      pending_.attributes = 0;
      pending_.attributeBytes = 0;
      pending_.paper = c.paper;
      // Only an INSERT has attributes after it.
      if (c.kind == Kind::kReference) Close(pending_);
      return;
    case Kind::kPlain: case Kind::kPart:
      Count(c.kind == Kind::kPlain ? 1 : 0, bytes, &c);
      return;
    default:
      return;
  }
}

// An entity, or the pieces of one, in the block being read or the model space.
void Surveyor::Count(std::uint64_t count, std::uint64_t bytes, const Current* at) {
  if (section_ == Section::kBlocks) {
    if (openBlock_ < blocks_.size()) {
      SurveyBlock& b = blocks_[openBlock_];
      b.ownCount = Add(b.ownCount, count);
      b.ownBytes = Add(b.ownBytes, bytes);
    }
    return;
  }
  if (section_ != Section::kEntities) return;
  result_.entities = Add(result_.entities, count);
  if (result_.entities > limits_.maxEntities && at != nullptr) {
    throw EntityError{kTooBigError, at->line,
                      "il disegno ha piu' di " + std::to_string(limits_.maxEntities) +
                          " entita', quante ne sono ammesse; --max-entities N cambia il limite"};
  }
}

void Surveyor::Close(Pending& p) {
  p.open = false;
  if (section_ == Section::kBlocks) {
    if (openBlock_ >= blocks_.size()) return;
    SurveyBlock& b = blocks_[openBlock_];
    // The attributes are drawn for each cell; the block is resolved later.
    b.ownCount = Add(b.ownCount, Mul(p.cells, p.attributes));
    b.ownBytes = Add(b.ownBytes, Mul(p.cells, p.attributeBytes));
    if (!p.name.empty()) b.references.emplace_back(UpperName(p.name), p.cells);
    return;
  }
  if (section_ != Section::kEntities) return;
  if (p.paper) {  // copied as it stands
    result_.entities = Add(result_.entities, 1);
    return;
  }
  std::uint64_t count = 0, bytes = 0;
  Expansion(p.name, count, bytes);
  count = Mul(p.cells, Add(count, p.attributes));
  bytes = Mul(p.cells, Add(bytes, p.attributeBytes));
  result_.entities = Add(result_.entities, count);
  result_.exploded = Add(result_.exploded, count);
  result_.outputBytes = Add(result_.outputBytes, bytes);
  if (result_.entities > limits_.maxEntities) Refuse(p, count, bytes, false);
  if (result_.outputBytes > allowance_) Refuse(p, count, bytes, true);
}

void Surveyor::Expansion(std::string_view name, std::uint64_t& count, std::uint64_t& bytes) {
  count = bytes = 0;
  if (name.empty()) return;
  const auto it = blockIndex_.find(UpperName(name));
  if (it == blockIndex_.end()) return;
  const SurveyBlock& b = blocks_[it->second];
  if ((b.flags & kBlockExternal) != 0 || b.state != 2) return;
  count = b.count;
  bytes = b.bytes;
}

// Every block's expansion, its references first; a reference that leads back
// into a block being resolved (a cycle, which the transformation refuses)
// adds nothing.
void Surveyor::Resolve() {
  resolved_ = true;
  struct Frame {
    std::size_t block;
    std::size_t next = 0;
  };
  std::vector<Frame> stack;
  for (std::size_t root = 0; root < blocks_.size(); ++root) {
    if (blocks_[root].state != 0) continue;
    blocks_[root].state = 1;
    blocks_[root].count = blocks_[root].ownCount;
    blocks_[root].bytes = blocks_[root].ownBytes;
    stack.push_back({root});
    while (!stack.empty()) {
      Frame& f = stack.back();
      SurveyBlock& b = blocks_[f.block];
      if (f.next == b.references.size()) {
        b.state = 2;
        stack.pop_back();
        continue;
      }
      const auto& [name, cells] = b.references[f.next];
      const auto it = blockIndex_.find(name);
      if (it == blockIndex_.end()) {
        ++f.next;
        continue;
      }
      SurveyBlock& child = blocks_[it->second];
      if (child.state == 0) {
        child.state = 1;
        child.count = child.ownCount;
        child.bytes = child.ownBytes;
        stack.push_back({it->second});  // f is not used after this
        continue;
      }
      if (child.state == 2 && (child.flags & kBlockExternal) == 0) {
        b.count = Add(b.count, Mul(cells, child.count));
        b.bytes = Add(b.bytes, Mul(cells, child.bytes));
      }
      ++f.next;
    }
  }
}

std::string Megabytes(std::uint64_t bytes) {
  return std::to_string(bytes / kMegabyte + (bytes % kMegabyte != 0 ? 1 : 0)) + " MB";
}

void Surveyor::Refuse(const Pending& p, std::uint64_t count, std::uint64_t bytes, bool bySize) {
  std::string message = p.type + " del blocco \"" + p.name + "\"";
  if (p.cells > 1) message += " (" + std::to_string(p.cells) + " celle)";
  message += " si espande in " + std::to_string(count) + " entita'";
  if (bySize) {
    message += ", circa " + Megabytes(bytes) + " da scrivere: il disegno supererebbe i " +
               Megabytes(allowance_) + " ammessi (" + std::to_string(kOutputPerInput) +
               " volte il file piu' " + Megabytes(allowance_ - Mul(kOutputPerInput,
                                                                   limits_.inputBytes)) +
               "); --max-entities N cambia il limite";
  } else {
    message += ": il disegno ne avrebbe almeno " + std::to_string(result_.entities) +
               ", oltre le " + std::to_string(limits_.maxEntities) +
               " ammesse; --max-entities N cambia il limite";
  }
  throw EntityError{kTooBigError, p.line, std::move(message)};
}

}  // namespace

int VersionOf(std::string_view acadver) {
  acadver = Stripped(acadver);
  int v = 0;
  if (acadver.size() >= 6 && (acadver[0] == 'A' || acadver[0] == 'a') &&
      (acadver[1] == 'C' || acadver[1] == 'c')) {
    for (std::size_t i = 2; i < acadver.size() && i < 6; ++i) {
      if (acadver[i] < '0' || acadver[i] > '9') return 1009;
      v = v * 10 + (acadver[i] - '0');
    }
    return v;
  }
  return 1009;
}

std::uint64_t OutputAllowance(std::uint64_t inputBytes, std::uint64_t maxEntities) {
  // 1 GB at the default limit, and as much more as the limit is raised.
  std::uint64_t extra = kAllowanceBytes;
  if (maxEntities > kDefaultMaxEntities) {
    extra = Mul(kAllowanceBytes / kDefaultMaxEntities, maxEntities);
  }
  return Add(Mul(kOutputPerInput, inputBytes), extra);
}

Survey SurveyDrawing(int fd, const SurveyLimits& limits) {
  Surveyor surveyor(fd, limits);
  return surveyor.Run();
}

}  // namespace sarvin::entities
