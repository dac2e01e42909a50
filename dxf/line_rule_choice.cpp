#include "dxf/line_rule_choice.h"

#include <emmintrin.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "dxf/binary_dxf.h"
#include "dxf/entities/pair_reader.h"
#include "dxf/line_rule.h"

namespace sarvin {

namespace {

constexpr std::size_t kBlockBytes = std::size_t{1} << 20;
// A line longer than this is no DXF line (the entity-aware reader refuses it
// too); the buffer grows up to it for one line and no further.
constexpr std::size_t kLongestLine = std::size_t{16} << 20;
// Loads of sixteen bytes may run this far past the bytes held.
constexpr std::size_t kPad = 16;
// The line rule reads at most this many characters of a number.
constexpr std::size_t kLongestNumber = 64;
constexpr char kSub = 26;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr int kCommentCode = 999;
// The entities are checked in stretches (kStretchBytes), one thread each,
// read in blocks of this many bytes.
constexpr std::size_t kStretchBlock = std::size_t{64} << 10;

// Where the bytes come from: a file read with pread, or memory.
class Source {
 public:
  virtual ~Source() = default;
  // Up to count bytes at offset; 0 at the end (or on a failure, which
  // ends the reading as the end would).
  virtual std::size_t ReadAt(std::uint64_t offset, char* into, std::size_t count) = 0;
  virtual std::uint64_t Size() const = 0;
};

class FileSource final : public Source {
 public:
  explicit FileSource(int fd) : fd_(fd) {}
  std::size_t ReadAt(std::uint64_t offset, char* into, std::size_t count) override {
    for (;;) {
      const ssize_t got = pread(fd_, into, count, static_cast<off_t>(offset));
      if (got >= 0) return static_cast<std::size_t>(got);
      if (errno != EINTR) {
        failed_ = true;
        return 0;
      }
    }
  }
  std::uint64_t Size() const override {
    struct stat info;
    return fstat(fd_, &info) == 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
  }
  bool failed() const { return failed_; }

 private:
  int fd_;
  std::atomic<bool> failed_{false};
};

class MemorySource final : public Source {
 public:
  explicit MemorySource(std::string_view bytes) : bytes_(bytes) {}
  std::size_t ReadAt(std::uint64_t offset, char* into, std::size_t count) override {
    if (offset >= bytes_.size()) return 0;
    const std::size_t n = std::min<std::size_t>(count, bytes_.size() - offset);
    std::memcpy(into, bytes_.data() + offset, n);
    return n;
  }
  std::uint64_t Size() const override { return bytes_.size(); }

 private:
  std::string_view bytes_;
};

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trimmed(std::string_view text) { return ChoiceTrimmed(text); }

// A group code as the entity-aware reader takes it.
using entities::ParseCode;

// A value line that both transformers read as the same number: blanks, one
// token of the line rule's form (sign, digits with at most one point, an
// exponent) with a digit in its mantissa, blanks. Its magnitude is all that
// is needed, so a plain decimal is read without the library.
bool ParseNumber(std::string_view line, double& value) {
  const char* p = line.data();
  const char* e = p + line.size();
  while (p < e && IsBlank(*p)) ++p;
  while (e > p && IsBlank(e[-1])) --e;
  if (p == e || static_cast<std::size_t>(e - p) > kLongestNumber) return false;
  const char* const token = p;
  const bool negative = *p == '-';
  if (*p == '+' || *p == '-') ++p;
  auto digit = [](char c) { return static_cast<unsigned>(c - '0') <= 9; };
  std::uint64_t mantissa = 0;
  const char* const integer = p;
  while (p < e && digit(*p)) mantissa = mantissa * 10 + static_cast<unsigned>(*p++ - '0');
  std::ptrdiff_t digits = p - integer;
  std::ptrdiff_t fraction = 0;
  if (p < e && *p == '.') {
    const char* const first = ++p;
    while (p < e && digit(*p)) mantissa = mantissa * 10 + static_cast<unsigned>(*p++ - '0');
    fraction = p - first;
    digits += fraction;
  }
  if (digits == 0) return false;
  // Up to 18 digits the mantissa is exact; the quotient is near enough for
  // a bound of distance.
  static constexpr double kTenths[] = {1e0,   1e-1,  1e-2,  1e-3,  1e-4,  1e-5,  1e-6,
                                       1e-7,  1e-8,  1e-9,  1e-10, 1e-11, 1e-12, 1e-13,
                                       1e-14, 1e-15, 1e-16, 1e-17, 1e-18};
  if (p == e && digits <= 18) {
    value = static_cast<double>(mantissa) * kTenths[fraction];
    if (negative) value = -value;
    return true;
  }
  if (p < e) {
    if (*p != 'e' && *p != 'E') return false;
    ++p;
    if (p < e && (*p == '+' || *p == '-')) ++p;
    if (p == e) return false;
    for (; p < e; ++p) {
      if (!digit(*p)) return false;
    }
  }
  char text[kLongestNumber + 1];
  const std::size_t length = static_cast<std::size_t>(e - token);
  std::memcpy(text, token, length);
  text[length] = '\0';
  value = std::strtod(text, nullptr);
  return std::isfinite(value);
}

// For a value line of at most sixteen bytes written as a plain decimal (a
// sign, digits and at most one point, a digit among them), which ParseNumber
// takes: a bound of its magnitude from its integer digits, found with one
// comparison of the sixteen bytes. False for any other line. The line's
// bytes may be read up to sixteen on.
bool QuickBound(std::string_view line, double& bound) {
  const std::size_t n = line.size();
  if (n == 0 || n > 16) return false;
  const char* p = line.data();
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const unsigned whole = n == 16 ? 0xFFFFu : (1u << n) - 1;
  const __m128i isDigit =
      _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8('0' - 1)), _mm_cmplt_epi8(v, _mm_set1_epi8('9' + 1)));
  const unsigned digits = static_cast<unsigned>(_mm_movemask_epi8(isDigit)) & whole;
  const unsigned points =
      static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8('.')))) & whole;
  const unsigned sign = p[0] == '-' || p[0] == '+' ? 1u : 0u;
  if ((digits | points | sign) != whole || digits == 0 || (points & (points - 1)) != 0) return false;
  const std::size_t integerEnd = points != 0 ? static_cast<std::size_t>(__builtin_ctz(points)) : n;
  if (integerEnd - sign > 9) return false;
  unsigned integer = 0;
  for (std::size_t i = sign; i < integerEnd; ++i)
    integer = integer * 10 + static_cast<unsigned>(p[i] - '0');
  bound = static_cast<double>(integer) + 1;
  return true;
}

// Text from the file, fit for a message.
std::string Shown(std::string_view text) {
  constexpr std::size_t kShown = 40;
  std::string out;
  for (char c : text.substr(0, kShown)) {
    const auto byte = static_cast<unsigned char>(c);
    out += (byte < 32 || byte == 127) ? '?' : c;
  }
  if (text.size() > kShown) out += "...";
  return out;
}

std::string AtLine(std::uint64_t line) { return "riga " + std::to_string(line); }

// The lines of the file as the line rule reads them: up to each LF, a CR just
// before it dropped. A line is odd when it holds another CR or a byte 26.
class LineScanner {
 public:
  // Reads from offset on, in blocks of blockBytes; lineNumber is that of the
  // line before the first.
  LineScanner(Source& source, std::uint64_t offset = 0, std::uint64_t lineNumber = 0,
              std::size_t blockBytes = kBlockBytes)
      : source_(source), buffer_(blockBytes + kPad), offset_(offset), lines_(lineNumber) {}

  // The first bytes of the file, at least the first block when it has one.
  std::string_view Head() {
    if (end_ == 0 && !eof_) Fill();
    return {buffer_.data(), end_};
  }

  // Nearly every pair of a drawing is a code line of three characters and a
  // short value line, both wholly in the buffer, ending in LF or CR LF with
  // no other CR and no byte 26: one load of sixteen bytes takes the two
  // lines, and the code. False, having taken nothing, for any other pair.
  bool QuickPair(int& code, const char*& codeText, std::string_view& value) {
    if (end_ - begin_ < 16) return false;
    const char* p = buffer_.data() + begin_;
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    unsigned lfs = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, _mm_set1_epi8('\n'))));
    const unsigned crs =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, _mm_set1_epi8('\r'))));
    const unsigned subs =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, _mm_set1_epi8(kSub))));
    if (lfs == 0) return false;
    const unsigned codeEnd = static_cast<unsigned>(__builtin_ctz(lfs));
    lfs &= lfs - 1;
    if (lfs == 0) return false;
    const unsigned valueEnd = static_cast<unsigned>(__builtin_ctz(lfs));
    unsigned allowed = 0;  // the CRs of the line ends
    unsigned codeLength = codeEnd;
    if (codeEnd > 0 && p[codeEnd - 1] == '\r') {
      allowed |= 1u << (codeEnd - 1);
      --codeLength;
    }
    unsigned valueLength = valueEnd - codeEnd - 1;
    if (valueLength > 0 && p[valueEnd - 1] == '\r') {
      allowed |= 1u << (valueEnd - 1);
      --valueLength;
    }
    const unsigned before = (1u << valueEnd) - 1;
    if (codeLength != 3 || ((crs & ~allowed) & before) != 0 || (subs & before) != 0 ||
        !ParseCode(std::string_view(p, 3), code)) {
      return false;
    }
    codeText = p;
    value = std::string_view(p + codeEnd + 1, valueLength);
    begin_ += valueEnd + 1;
    lines_ += 2;
    return true;
  }

  // False at the end of the input. tooLong: a line longer than any DXF line.
  bool Next(std::string_view& line, bool& odd, bool& tooLong) {
    tooLong = false;
    std::size_t searched = begin_;
    Oddity oddity;
    for (;;) {
      const std::size_t lf = Scan(searched, oddity);
      if (lf != kNone) {
        std::size_t stop = lf;
        if (stop > begin_ && buffer_[stop - 1] == '\r') --stop;
        line = std::string_view(buffer_.data() + begin_, stop - begin_);
        odd = oddity.found;
        begin_ = lf + 1;
        ++lines_;
        return true;
      }
      searched = end_;
      if (eof_ || !Fill(searched)) {
        if (begin_ == end_) return false;
        // The last line, without its LF: a CR at its end is a lone CR.
        line = std::string_view(buffer_.data() + begin_, end_ - begin_);
        odd = oddity.found || oddity.crAtEnd;
        begin_ = end_;
        ++lines_;
        return true;
      }
      if (end_ - begin_ >= kLongestLine) {
        tooLong = true;
        ++lines_;
        return true;
      }
    }
  }

  std::uint64_t lines() const { return lines_; }
  void SetLines(std::uint64_t lines) { lines_ = lines; }
  // Where in the file the next line begins.
  std::uint64_t NextLineStart() const { return offset_ - (end_ - begin_); }

 private:
  static constexpr std::size_t kNone = ~std::size_t{0};

  // What a line holds that the line rule reads otherwise than a DXF reader:
  // a CR that no LF follows, a byte 26. A CR ending one block of sixteen is
  // judged by the first byte of the next.
  struct Oddity {
    bool found = false;
    bool crAtEnd = false;
  };

  // The first LF in [from, end_), noting the oddities before it.
  std::size_t Scan(std::size_t from, Oddity& oddity) const {
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i z = _mm_set1_epi8(kSub);
    for (std::size_t p = from; p < end_; p += 16) {
      const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(buffer_.data() + p));
      const std::size_t valid = end_ - p < 16 ? end_ - p : 16;
      const unsigned mask = valid == 16 ? 0xFFFFu : (1u << valid) - 1;
      const unsigned lfs =
          static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, lf))) & mask;
      const unsigned crs =
          static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, cr))) & mask;
      const unsigned subs =
          static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, z))) & mask;
      if (lfs != 0) {
        const unsigned at = static_cast<unsigned>(__builtin_ctz(lfs));
        const unsigned before = (1u << at) - 1;
        // The CR just before the LF belongs to the line end.
        const unsigned allowed = at == 0 ? 0 : 1u << (at - 1);
        if ((oddity.crAtEnd && at != 0) || (crs & before & ~allowed) != 0 ||
            (subs & before) != 0) {
          oddity.found = true;
        }
        return p + at;
      }
      const unsigned last = 1u << (valid - 1);
      if (oddity.crAtEnd || (crs & ~last) != 0 || subs != 0) oddity.found = true;
      oddity.crAtEnd = (crs & last) != 0;
    }
    return kNone;
  }

  // Reads more; the line being read is moved to the front first. searched is
  // kept pointing at the same byte.
  bool Fill(std::size_t& searched) {
    if (begin_ > 0) {
      std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
      end_ -= begin_;
      searched -= begin_;
      begin_ = 0;
    }
    if (end_ + kPad >= buffer_.size()) buffer_.resize(buffer_.size() * 2);
    return Fill();
  }

  bool Fill() {
    if (eof_) return false;
    const std::size_t room = buffer_.size() - kPad - end_;
    const std::size_t got = source_.ReadAt(offset_, buffer_.data() + end_, room);
    if (got == 0) {
      eof_ = true;
      return false;
    }
    offset_ += got;
    end_ += got;
    return true;
  }

  Source& source_;
  std::vector<char> buffer_;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  std::uint64_t offset_ = 0;
  bool eof_ = false;
  std::uint64_t lines_ = 0;
};

// Whatever its line ends, a DXF file starts, after its 999 comments, with
// the pair 0/SECTION; a binary one with its sentinel.
enum class Kind { kNotDxf, kAscii, kBinary };

Kind KindOf(std::string_view head) {
  if (head.substr(0, kBinaryDxfSentinel.size()) == kBinaryDxfSentinel) return Kind::kBinary;
  if (head.substr(0, kByteOrderMark.size()) == kByteOrderMark) head.remove_prefix(3);
  std::size_t at = 0;
  // The next line, ended by CR, LF or CR LF; false where the head ends first.
  auto next = [&](std::string_view& line) {
    if (at >= head.size()) return false;
    std::size_t stop = at;
    while (stop < head.size() && head[stop] != '\r' && head[stop] != '\n') ++stop;
    line = head.substr(at, stop - at);
    if (stop < head.size() && head[stop] == '\r') {
      ++stop;
      if (stop < head.size() && head[stop] == '\n') ++stop;
    } else if (stop < head.size()) {
      ++stop;
    }
    at = stop;
    return true;
  };
  for (;;) {
    std::string_view code;
    std::string_view value;
    int number = 0;
    if (!next(code) || !ParseCode(code, number) || !next(value)) return Kind::kNotDxf;
    if (number == kCommentCode) continue;
    return number == 0 && Trimmed(value) == "SECTION" ? Kind::kAscii : Kind::kNotDxf;
  }
}

LineRuleChoice Refused(std::string reason) {
  LineRuleChoice choice;
  choice.lineRule = false;
  choice.reason = std::move(reason);
  return choice;
}

// The pairs of an ASCII DXF file as code and value lines, with the failures
// of their form in the words of the choice.
class Pairs {
 public:
  explicit Pairs(LineScanner& lines) : lines_(lines) {}

  // The next pair into code(), value() (valid until the next call) and the
  // code line's number and start; false at the end of the input, with
  // failure() set when the end or a line breaks the pairs.
  bool Next() {
    std::string_view line;
    bool odd = false;
    bool tooLong = false;
    codeStart_ = lines_.NextLineStart();
    const char* quickCode = nullptr;
    if (lines_.QuickPair(code_, quickCode, value_)) {
      codeLineNumber_ = lines_.lines() - 1;
      codeLength_ = 3;
      std::memcpy(codeText_, quickCode, sizeof codeText_);
      return true;
    }
    if (!lines_.Next(line, odd, tooLong)) return false;
    if (!LineFits(odd, tooLong)) return false;
    if (!ParseCode(line, code_)) {
      failure_ = "il file non si legge come coppie di codice e valore (" +
                 AtLine(lines_.lines()) + ": \"" + Shown(line) + "\" non e' un codice)";
      return false;
    }
    codeLineNumber_ = lines_.lines();
    // The code line's text lives in the buffer until the next line is read,
    // which may move it: what messages and the form of a coordinate code need
    // of it is kept now.
    // The buffer holds kPad bytes past its end: a copy of fixed size is one
    // move, where most code lines are shorter.
    codeLength_ = std::min<std::size_t>(line.size(), sizeof codeText_);
    std::memcpy(codeText_, line.data(), sizeof codeText_);
    if (!lines_.Next(line, odd, tooLong)) {
      failure_ = "il file finisce a meta' di una coppia di codice e valore (" +
                 AtLine(codeLineNumber_) + ")";
      return false;
    }
    if (!LineFits(odd, tooLong)) return false;
    value_ = line;
    return true;
  }

  // A pair after the ENTITIES line, where a value line that reads as a
  // coordinate code would start a group of the rule; false also at the end.
  bool NextAfterEntities() {
    if (Next()) {
      if (IsCoordinateCode(value_)) {
        failure_ = "la riga di valore " + std::to_string(lines_.lines()) + " e' \"" +
                   std::string(value_) +
                   "\", che la regola delle righe prenderebbe per un codice di coordinata";
        return false;
      }
      return true;
    }
    if (failure_.empty()) failure_ = "il file finisce senza la coppia 0/EOF";
    return false;
  }

  int code() const { return code_; }
  std::string_view value() const { return value_; }
  std::string_view codeText() const { return {codeText_, codeLength_}; }
  std::uint64_t codeLineNumber() const { return codeLineNumber_; }
  std::uint64_t valueLineNumber() const { return lines_.lines(); }
  std::uint64_t codeStart() const { return codeStart_; }
  std::uint64_t nextStart() const { return lines_.NextLineStart(); }
  const std::string& failure() const { return failure_; }
  void Fail(std::string why) { failure_ = std::move(why); }

 private:
  bool LineFits(bool odd, bool tooLong) {
    if (tooLong) {
      failure_ = "il file ha una riga troppo lunga per un file DXF (" + AtLine(lines_.lines()) + ")";
      return false;
    }
    if (odd) {
      failure_ = "il file ha una riga con un CR non seguito da LF o con un byte 26 (" +
                 AtLine(lines_.lines()) +
                 "), che la regola delle righe legge diversamente da un lettore DXF";
      return false;
    }
    return true;
  }

  LineScanner& lines_;
  int code_ = 0;
  std::string_view value_;
  std::uint64_t codeLineNumber_ = 0;
  std::uint64_t codeStart_ = 0;
  char codeText_[kPad];
  std::size_t codeLength_ = 0;
  std::string failure_;
};

// Where the entities begin: the byte and the number of the line after the
// ENTITIES line. Or the choice itself, when the header decides it.
struct BodyStart {
  bool found = false;
  LineRuleChoice decided;
  std::uint64_t offset = 0;
  std::uint64_t lineNumber = 0;  // of the ENTITIES line
};

BodyStart FindBody(LineScanner& lines) {
  Pairs pairs(lines);
  BodyStart start;
  bool sectionBefore = false;  // the pair before was 0/SECTION
  for (;;) {
    if (!pairs.Next()) {
      // No ENTITIES line: the rule copies the file as it is.
      if (!pairs.failure().empty()) start.decided = Refused(pairs.failure());
      return start;
    }
    // Nothing after EOF is read by anyone; the rule copies it.
    if (pairs.code() == 0 && Trimmed(pairs.value()) == "EOF") return start;
    if (pairs.value() == kEntitiesLine) {
      if (pairs.code() != 2 || !sectionBefore) {
        start.decided = Refused("la prima riga ENTITIES (" + AtLine(pairs.valueLineNumber()) +
                                ") non e' il nome della sezione ENTITIES, e la regola delle "
                                "righe comincerebbe da li'");
        return start;
      }
      start.found = true;
      start.offset = pairs.nextStart();
      start.lineNumber = pairs.valueLineNumber();
      return start;
    }
    sectionBefore = pairs.code() == 0 && Trimmed(pairs.value()) == "SECTION";
  }
}

// What the entities' checks carry from one pair to the next.
struct EntityState {
  bool inPolyline = false;
  bool polylineHead = false;  // a POLYLINE whose vertices have not begun
  int polylineFlags = 0;
  std::uint64_t polylineLine = 0;
};

// The verdict on the pairs whose code lines begin in one stretch of the
// entities. A stretch that does not begin the entities does not know the
// entity its first pairs belong to: what depends on it is kept for the
// stretches before to settle (Settle).
struct StretchVerdict {
  // The first failure that needs nothing from before, and its line.
  std::string failure;
  std::uint64_t failureLine = 0;
  // Codes 2n or 3n among the first two pairs: failures unless a group of a
  // stretch before reached over them.
  struct Stray {
    std::uint64_t offset;  // of the code line
    std::uint64_t line;
    std::string failure;
  };
  std::vector<Stray> strays;
  // A code 70 before the first entity starts, for a POLYLINE begun before.
  bool leadingFlags = false;
  int flags = 0;
  // The first entity that starts here: its type, line, and what it needs.
  bool hasEntity = false;
  bool firstInPolyline = false;  // a VERTEX or SEQEND
  bool firstSeqend = false;
  std::uint64_t firstLine = 0;
  EntityState end;  // after the last pair, when hasEntity
  // Where the pairs read end: past the stretch when its last group reaches
  // into the stretches after.
  std::uint64_t reach = 0;
  bool ended = false;  // the 0/EOF pair was reached
};

std::string TwoDimensionalPolyline(std::uint64_t line) {
  return "il file contiene polilinee 2-D (POLYLINE alla " + AtLine(line) +
         " senza i bit 8, 16 o 64 nel codice 70), che la regola delle righe non disegna";
}

std::string PolylineWithoutEnd(std::uint64_t line) {
  return "il file ha una POLYLINE senza SEQEND (" + AtLine(line) + ")";
}

std::string OutsidePolyline(bool seqend, std::uint64_t line) {
  return std::string("il file ha un ") + (seqend ? "SEQEND" : "VERTEX") +
         " fuori da una POLYLINE (" + AtLine(line) + ")";
}

class StretchCheck {
 public:
  // The pairs whose code lines begin before end; known: the stretch begins
  // the entities, in no entity.
  StretchCheck(LineScanner& lines, std::uint64_t end, bool known)
      : pairs_(lines), end_(end), known_(known) {
    // A stretch that begins the entities begins in no entity.
    verdict_.hasEntity = known;
  }

  StretchVerdict Run() {
    EntityState& state = verdict_.end;
    int pairIndex = -1;
    bool before = !known_;  // no entity of this stretch begun yet
    for (;;) {
      verdict_.reach = pairs_.nextStart();
      if (verdict_.reach >= end_) return verdict_;
      ++pairIndex;
      if (!pairs_.NextAfterEntities()) return Failed(pairs_.failure(), FailureLine());
      const int code = pairs_.code();
      if (code == 0) {
        const std::string_view type = Trimmed(pairs_.value());
        const std::uint64_t line = pairs_.codeLineNumber();
        const bool vertex = type == "VERTEX" || type == "SEQEND";
        if (before) {
          // The entity of the pairs before is settled with the stretches
          // before; this one is taken to fit it.
          before = false;
          verdict_.hasEntity = true;
          verdict_.firstInPolyline = vertex;
          verdict_.firstSeqend = type == "SEQEND";
          verdict_.firstLine = line;
          state = EntityState{};
          state.inPolyline = type == "VERTEX";
          if (vertex) continue;
        } else {
          if (state.polylineHead) {
            state.polylineHead = false;
            if ((state.polylineFlags & kPolyline3dFlags) == 0) {
              return Failed(TwoDimensionalPolyline(state.polylineLine), line);
            }
          }
          if (vertex) {
            if (!state.inPolyline) return Failed(OutsidePolyline(type == "SEQEND", line), line);
            if (type == "SEQEND") state.inPolyline = false;
            continue;
          }
          if (state.inPolyline) return Failed(PolylineWithoutEnd(line), line);
        }
        if (IsPlainDrawnEntity(type)) continue;
        if (type == "POLYLINE") {
          state.inPolyline = true;
          state.polylineHead = true;
          state.polylineFlags = 0;
          state.polylineLine = line;
          continue;
        }
        // Old writers end the file without closing the section.
        if (type == "EOF") return Ended();
        if (type == "ENDSEC") return AfterBody();
        return Failed("il file contiene entita' " + Shown(type) +
                          ", che la regola delle righe non disegna",
                      line);
      }
      if (IsPointCode(code)) {
        if (!Group(code)) return Failed(pairs_.failure(), FailureLine());
        continue;
      }
      if (IsInnerPointCode(code)) {
        std::string stray = "il file ha un codice " + std::to_string(code) +
                            " fuori da un gruppo di coordinate (" +
                            AtLine(pairs_.codeLineNumber()) +
                            "), che la regola delle righe non riscrive";
        // The group of the stretch before may have ended here.
        if (!known_ && pairIndex < 2 && before) {
          verdict_.strays.push_back({pairs_.codeStart(), pairs_.codeLineNumber(), std::move(stray)});
          continue;
        }
        return Failed(std::move(stray), pairs_.codeLineNumber());
      }
      if (code == 39) {
        double thickness = 0;
        if (!ParseNumber(pairs_.value(), thickness) || thickness != 0) {
          return Failed("il file contiene entita' con uno spessore (codice 39, " +
                            AtLine(pairs_.codeLineNumber()) +
                            "), che la regola delle righe non disegna",
                        pairs_.codeLineNumber());
        }
        continue;
      }
      if (code == 67) {
        int space = 0;
        if (!ParseCode(pairs_.value(), space) || space != 0) {
          return Failed("il file contiene entita' dello spazio carta (codice 67, " +
                            AtLine(pairs_.codeLineNumber()) +
                            "), che la regola delle righe trasformerebbe come il modello",
                        pairs_.codeLineNumber());
        }
        continue;
      }
      if (code == 70) {
        int flags = 0;
        if (!ParseCode(pairs_.value(), flags)) flags = 0;
        if (before) {
          // The last one counts, as in a head read from its start.
          verdict_.leadingFlags = true;
          verdict_.flags = flags;
        } else if (state.polylineHead) {
          state.polylineFlags = flags;
        }
        continue;
      }
    }
  }

 private:
  std::uint64_t FailureLine() const { return pairs_.valueLineNumber(); }

  StretchVerdict Failed(std::string failure, std::uint64_t line) {
    verdict_.failure = std::move(failure);
    verdict_.failureLine = line;
    return verdict_;
  }

  StretchVerdict Ended() {
    verdict_.ended = true;
    return verdict_;
  }

  // A group started by a code 10 to 17: " 1n", x, " 2n", y, " 3n", z.
  bool Group(int code) {
    const std::uint64_t start = pairs_.codeLineNumber();
    // Each value's magnitude, or a bound of it with a copy of its text for
    // the exact value, needed only for a point near the limit.
    double v[3] = {0, 0, 0};
    bool bounded[3] = {false, false, false};
    char copies[3][kPad];
    std::size_t lengths[3] = {0, 0, 0};
    for (int k = 0; k < 3; ++k) {
      if (k > 0) {
        if (!pairs_.NextAfterEntities()) return false;
        if (pairs_.code() != code + 10 * k) {
          pairs_.Fail("il file contiene punti 2-D o gruppi di coordinate incompleti (codice " +
                      std::to_string(code) + " alla " + AtLine(start) + " senza il suo " +
                      std::to_string(code + 20) +
                      " subito dopo), che la regola delle righe legge male");
          return false;
        }
      }
      const std::string_view written = pairs_.codeText();
      const bool exact = written.size() == 3 && written[0] == ' ' &&
                         written[1] == static_cast<char>('1' + k) &&
                         written[2] == static_cast<char>('0' + code % 10);
      if (!exact) {
        pairs_.Fail("il file scrive i codici di coordinata in un'altra forma (\"" +
                    Shown(written) + "\" alla " + AtLine(pairs_.codeLineNumber()) +
                    "), che la regola delle righe non riconosce");
        return false;
      }
      const std::string_view value = pairs_.value();
      if (QuickBound(value, v[k])) {
        bounded[k] = true;
        lengths[k] = value.size();
        std::memcpy(copies[k], value.data(), kPad);
      } else if (!ParseNumber(value, v[k])) {
        pairs_.Fail("il valore di coordinata alla " + AtLine(pairs_.valueLineNumber()) +
                    " non e' un numero che la regola delle righe sappia leggere");
        return false;
      }
    }
    const double limit = kFarthestExactPoint * kFarthestExactPoint;
    if (v[0] * v[0] + v[1] * v[1] + v[2] * v[2] <= limit) return true;
    for (int k = 0; k < 3; ++k) {
      if (bounded[k]) ParseNumber(std::string_view(copies[k], lengths[k]), v[k]);
    }
    if (v[0] * v[0] + v[1] * v[1] + v[2] * v[2] <= limit) return true;
    pairs_.Fail("il file ha punti lontani dall'origine piu' di 10^4 (" + AtLine(start) +
                "), dove la proiezione dal centro lontano della regola delle righe si "
                "scosta da quella parallela");
    return false;
  }

  // After the ENTITIES section only the 0/EOF pair may come; nothing after
  // it is read.
  StretchVerdict AfterBody() {
    if (!pairs_.NextAfterEntities()) return Failed(pairs_.failure(), FailureLine());
    if (pairs_.code() == 0 && Trimmed(pairs_.value()) == "EOF") return Ended();
    const std::uint64_t line = pairs_.codeLineNumber();
    if (pairs_.code() == 0 && Trimmed(pairs_.value()) == "SECTION") {
      std::string name = "senza nome";
      if (pairs_.NextAfterEntities() && pairs_.code() == 2) name = Shown(Trimmed(pairs_.value()));
      return Failed("il file ha la sezione " + name +
                        " dopo ENTITIES, i cui gruppi la regola delle righe riscriverebbe",
                    line);
    }
    return Failed("dopo la sezione ENTITIES il file ha altro che la coppia 0/EOF (" +
                      AtLine(line) + ")",
                  line);
  }

  Pairs pairs_;
  std::uint64_t end_;
  bool known_;
  StretchVerdict verdict_;
};

// The stretches in order, each settled with what the ones before leave: the
// first failure in the file, or the end of the drawing.
LineRuleChoice Settle(const std::vector<StretchVerdict>& stretches) {
  EntityState state;
  std::uint64_t reach = 0;
  for (std::size_t k = 0; k < stretches.size(); ++k) {
    const StretchVerdict& v = stretches[k];
    // The failures of this stretch, the first in the file wins.
    std::string failure = v.failure;
    std::uint64_t line = v.failure.empty() ? ~std::uint64_t{0} : v.failureLine;
    auto consider = [&](std::string why, std::uint64_t at) {
      if (at < line) {
        failure = std::move(why);
        line = at;
      }
    };
    for (const StretchVerdict::Stray& stray : v.strays) {
      if (stray.offset >= reach) consider(stray.failure, stray.line);
    }
    // What the first entity needs of the stretches before is checked at its
    // 0 pair before the pair itself, as one pass over the file checks it.
    if (k > 0 && v.hasEntity) {
      std::string context;
      if (state.polylineHead) {
        const int flags = v.leadingFlags ? v.flags : state.polylineFlags;
        if ((flags & kPolyline3dFlags) == 0) context = TwoDimensionalPolyline(state.polylineLine);
      }
      if (context.empty() && v.firstInPolyline && !state.inPolyline) {
        context = OutsidePolyline(v.firstSeqend, v.firstLine);
      } else if (context.empty() && !v.firstInPolyline && state.inPolyline) {
        context = PolylineWithoutEnd(v.firstLine);
      }
      if (!context.empty() && v.firstLine <= line) {
        failure = std::move(context);
        line = v.firstLine;
      }
    }
    if (!failure.empty()) return Refused(failure);
    if (v.ended) return {};
    if (v.hasEntity) {
      state = v.end;
    } else if (state.polylineHead && v.leadingFlags) {
      state.polylineFlags = v.flags;
    }
    reach = std::max(reach, v.reach);
  }
  return Refused("il file finisce senza la coppia 0/EOF");
}

// The LFs in [from, to) of the file, sixteen bytes at a time.
std::uint64_t CountLineEnds(Source& source, std::uint64_t from, std::uint64_t to,
                            bool& lastIsLf) {
  std::vector<char> buffer(kStretchBlock);
  std::uint64_t count = 0;
  lastIsLf = false;
  const __m128i lf = _mm_set1_epi8('\n');
  while (from < to) {
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::uint64_t>(kStretchBlock, to - from));
    const std::size_t got = source.ReadAt(from, buffer.data(), want);
    if (got == 0) break;
    std::size_t p = 0;
    while (p + 16 <= got) {
      // Byte counters, summed before any of them can pass 255.
      __m128i sums = _mm_setzero_si128();
      const std::size_t stop = std::min(got - 15, p + 16 * 255);
      for (; p < stop; p += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(buffer.data() + p));
        sums = _mm_sub_epi8(sums, _mm_cmpeq_epi8(block, lf));
      }
      const __m128i total = _mm_sad_epu8(sums, _mm_setzero_si128());
      count += static_cast<std::uint64_t>(_mm_cvtsi128_si32(total)) +
               static_cast<std::uint64_t>(_mm_extract_epi16(total, 4));
    }
    for (; p < got; ++p)
      count += buffer[p] == '\n';
    lastIsLf = buffer[got - 1] == '\n';
    from += got;
  }
  return count;
}

// Runs work(k) for every k in [0, count) on up to workers threads.
template <typename Work>
void InParallel(unsigned workers, std::size_t count, Work work) {
  std::atomic<std::size_t> next{0};
  auto run = [&] {
    for (std::size_t k; (k = next.fetch_add(1)) < count;)
      work(k);
  };
  std::vector<std::thread> threads;
  const std::size_t helpers = std::min<std::size_t>(workers, count) - 1;
  for (std::size_t t = 0; t < helpers; ++t)
    threads.emplace_back(run);
  run();
  for (std::thread& thread : threads)
    thread.join();
}

// The file's kind and its header up to the ENTITIES line; found is false
// when they decide.
BodyStart ChooseByHeader(LineScanner& lines) {
  switch (KindOf(lines.Head())) {
    case Kind::kNotDxf:
      return {};
    case Kind::kBinary: {
      BodyStart start;
      start.decided = Refused("il file e' un DXF binario, che la regola delle righe non legge");
      return start;
    }
    case Kind::kAscii:
      break;
  }
  return FindBody(lines);
}

LineRuleChoice Choose(Source& source, unsigned workers, std::uint64_t stretchBytes) {
  LineScanner lines(source);
  const BodyStart body = ChooseByHeader(lines);
  if (!body.found) return body.decided;
  const std::uint64_t size = source.Size();
  const std::uint64_t length = size > body.offset ? size - body.offset : 0;
  const std::uint64_t count = stretchBytes == 0 ? 1 : (length + stretchBytes - 1) / stretchBytes;
  if (workers < 2 || count < 2) {
    StretchCheck check(lines, ~std::uint64_t{0}, true);
    return Settle({check.Run()});
  }

  // Where the lines of each stretch begin, and whether with a code line.
  std::vector<std::uint64_t> lineEnds(count);
  std::vector<char> endsWithLf(count);
  auto from = [&](std::size_t k) { return body.offset + k * stretchBytes; };
  auto to = [&](std::size_t k) { return std::min(size, from(k) + stretchBytes); };
  InParallel(workers, count, [&](std::size_t k) {
    bool lastIsLf = false;
    lineEnds[k] = CountLineEnds(source, from(k), to(k), lastIsLf);
    endsWithLf[k] = lastIsLf;
  });
  std::vector<std::uint64_t> before(count, 0);  // the LFs before each stretch
  for (std::size_t k = 1; k < count; ++k)
    before[k] = before[k - 1] + lineEnds[k - 1];

  std::vector<StretchVerdict> verdicts(count);
  InParallel(workers, count, [&](std::size_t k) {
    if (k == 0) {
      LineScanner scanner(source, body.offset, body.lineNumber, kStretchBlock);
      StretchCheck check(scanner, to(0), true);
      verdicts[0] = check.Run();
      return;
    }
    // The stretch's first line is the first to begin in it, after the first
    // LF from its byte before on. Its index among the lines after the
    // ENTITIES line (counted from 0, a code line) tells what it is.
    const std::uint64_t index = before[k] - (endsWithLf[k - 1] ? 1 : 0) + 1;
    LineScanner scanner(source, from(k) - 1, 0, kStretchBlock);
    std::string_view line;
    bool odd = false;
    bool tooLong = false;
    scanner.Next(line, odd, tooLong);
    scanner.SetLines(body.lineNumber + index);
    // The value of a pair whose code line the stretch before holds.
    if (index % 2 == 1) scanner.Next(line, odd, tooLong);
    StretchCheck check(scanner, to(k), false);
    verdicts[k] = check.Run();
  });
  return Settle(verdicts);
}

}  // namespace

LineRuleChoice ChooseTransformer(int fd, unsigned workers) {
  FileSource source(fd);
  LineRuleChoice choice = Choose(source, workers, kStretchBytes);
  if (source.failed()) return {};
  return choice;
}

ChoiceBeforeEntities ChooseBeforeEntities(int fd) {
  FileSource source(fd);
  LineScanner lines(source);
  const BodyStart body = ChooseByHeader(lines);
  if (source.failed()) return {};
  return {body.found, body.lineNumber, body.decided};
}

LineRuleChoice ChooseTransformerForBytes(std::string_view bytes, unsigned workers,
                                         std::size_t stretchBytes) {
  MemorySource source(bytes);
  return Choose(source, workers, stretchBytes);
}

bool ChoiceNumber(std::string_view line, double& value) { return ParseNumber(line, value); }

std::string EntityChoiceLine(const LineRuleChoice& choice) {
  return choice.reason + ": trasformato entita' per entita'";
}

}  // namespace sarvin
