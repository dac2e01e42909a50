#include "dxf/line_rule_choice.h"

#include <emmintrin.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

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
constexpr std::string_view kBinarySentinel = "AutoCAD Binary DXF";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr int kCommentCode = 999;

// Where the bytes come from: a file read with pread, or memory.
class Source {
 public:
  virtual ~Source() = default;
  // Up to count bytes at offset; 0 at the end (or on a failure, which
  // ends the reading as the end would).
  virtual std::size_t ReadAt(std::uint64_t offset, char* into, std::size_t count) = 0;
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
  bool failed() const { return failed_; }

 private:
  int fd_;
  bool failed_ = false;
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

 private:
  std::string_view bytes_;
};

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trimmed(std::string_view text) {
  std::size_t b = 0, e = text.size();
  while (b < e && IsBlank(text[b])) ++b;
  while (e > b && IsBlank(text[e - 1])) --e;
  return text.substr(b, e - b);
}

// A group code: an integer with blanks around it, as every DXF reader takes it.
bool ParseCode(std::string_view text, int& code) {
  text = Trimmed(text);
  bool negative = false;
  if (!text.empty() && text[0] == '-') {
    negative = true;
    text.remove_prefix(1);
  }
  if (text.empty() || text.size() > 9) return false;
  int value = 0;
  for (char c : text) {
    const unsigned digit = static_cast<unsigned char>(c) - '0';
    if (digit > 9) return false;
    value = value * 10 + static_cast<int>(digit);
  }
  code = negative ? -value : value;
  return true;
}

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
  explicit LineScanner(Source& source) : source_(source), buffer_(kBlockBytes + kPad) {}

  // The first bytes of the file, at least the first block when it has one.
  std::string_view Head() {
    if (end_ == 0 && !eof_) Fill();
    return {buffer_.data(), end_};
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
  if (head.substr(0, kBinarySentinel.size()) == kBinarySentinel) return Kind::kBinary;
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

// The pairs of an ASCII DXF file, checked against the conditions above.
class PairCheck {
 public:
  explicit PairCheck(LineScanner& lines) : lines_(lines) {}

  LineRuleChoice Run() {
    bool sectionBefore = false;  // the pair before was 0/SECTION
    for (;;) {
      if (!NextPair()) {
        if (!failure_.empty()) return Refused(failure_);
        // No ENTITIES line: the rule copies the file as it is.
        return {};
      }
      // Nothing after EOF is read by anyone; the rule copies it.
      if (code_ == 0 && Trimmed(value_) == "EOF") return {};
      if (value_ == kEntitiesLine) {
        if (code_ != 2 || !sectionBefore) {
          return Refused("la prima riga ENTITIES (" + AtLine(lines_.lines()) +
                         ") non e' il nome della sezione ENTITIES, e la regola delle righe "
                         "comincerebbe da li'");
        }
        break;
      }
      sectionBefore = code_ == 0 && Trimmed(value_) == "SECTION";
    }
    return Body();
  }

 private:
  // The next pair into code_, codeLine_ and value_ (valid until the next
  // call); false at the end of the input, with failure_ set when the end or
  // a line breaks the pairs.
  bool NextPair() {
    std::string_view line;
    bool odd = false;
    bool tooLong = false;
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
    std::memcpy(codeCopy_, line.data(), std::min<std::size_t>(line.size(), sizeof codeCopy_));
    codeCopyLength_ = std::min<std::size_t>(line.size(), sizeof codeCopy_);
    if (!lines_.Next(line, odd, tooLong)) {
      failure_ = "il file finisce a meta' di una coppia di codice e valore (" +
                 AtLine(codeLineNumber_) + ")";
      return false;
    }
    if (!LineFits(odd, tooLong)) return false;
    value_ = line;
    return true;
  }

  std::string_view CodeText() const { return {codeCopy_, codeCopyLength_}; }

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

  bool Pair() {
    if (NextPair()) {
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

  LineRuleChoice Body() {
    bool inPolyline = false;
    bool polylineHead = false;
    int polylineFlags = 0;
    std::uint64_t polylineLine = 0;
    for (;;) {
      if (!Pair()) return Refused(failure_);
      const int code = code_;
      if (code == 0) {
        const std::string_view type = Trimmed(value_);
        if (polylineHead) {
          polylineHead = false;
          if ((polylineFlags & (8 | 16 | 64)) == 0) {
            return Refused("il file contiene polilinee 2-D (POLYLINE alla " +
                           AtLine(polylineLine) +
                           " senza i bit 8, 16 o 64 nel codice 70), che la regola delle righe "
                           "non disegna");
          }
        }
        if (type == "VERTEX" || type == "SEQEND") {
          if (!inPolyline) {
            return Refused("il file ha un " + std::string(type) + " fuori da una POLYLINE (" +
                           AtLine(codeLineNumber_) + ")");
          }
          if (type == "SEQEND") inPolyline = false;
          continue;
        }
        if (inPolyline) {
          return Refused("il file ha una POLYLINE senza SEQEND (" + AtLine(codeLineNumber_) +
                         ")");
        }
        if (type == "LINE" || type == "POINT" || type == "3DFACE") continue;
        if (type == "POLYLINE") {
          inPolyline = true;
          polylineHead = true;
          polylineFlags = 0;
          polylineLine = codeLineNumber_;
          continue;
        }
        if (type == "ENDSEC") return AfterBody();
        // Old writers end the file without closing the section.
        if (type == "EOF") return {};
        return Refused("il file contiene entita' " + Shown(type) +
                       ", che la regola delle righe non disegna");
      }
      if (code >= 10 && code <= 17) {
        if (!Group(code)) return Refused(failure_);
        continue;
      }
      if ((code >= 20 && code <= 27) || (code >= 30 && code <= 37)) {
        return Refused("il file ha un codice " + std::to_string(code) +
                       " fuori da un gruppo di coordinate (" + AtLine(codeLineNumber_) +
                       "), che la regola delle righe non riscrive");
      }
      if (code == 39) {
        double thickness = 0;
        if (!ParseNumber(value_, thickness) || thickness != 0) {
          return Refused("il file contiene entita' con uno spessore (codice 39, " +
                         AtLine(codeLineNumber_) + "), che la regola delle righe non disegna");
        }
        continue;
      }
      if (code == 67) {
        int space = 0;
        if (!ParseCode(value_, space) || space != 0) {
          return Refused("il file contiene entita' dello spazio carta (codice 67, " +
                         AtLine(codeLineNumber_) +
                         "), che la regola delle righe trasformerebbe come il modello");
        }
        continue;
      }
      if (code == 70 && polylineHead) {
        if (!ParseCode(value_, polylineFlags)) polylineFlags = 0;
        continue;
      }
    }
  }

  // A group started by a code 10 to 17: " 1n", x, " 2n", y, " 3n", z.
  bool Group(int code) {
    const std::uint64_t start = codeLineNumber_;
    double v[3] = {0, 0, 0};
    for (int k = 0; k < 3; ++k) {
      if (k > 0) {
        if (!Pair()) return false;
        if (code_ != code + 10 * k) {
          failure_ = "il file contiene punti 2-D o gruppi di coordinate incompleti (codice " +
                     std::to_string(code) + " alla " + AtLine(start) + " senza il suo " +
                     std::to_string(code + 20) +
                     " subito dopo), che la regola delle righe legge male";
          return false;
        }
      }
      const std::string_view written = CodeText();
      const bool exact = written.size() == 3 && written[0] == ' ' &&
                         written[1] == static_cast<char>('1' + k) &&
                         written[2] == static_cast<char>('0' + code % 10);
      if (!exact) {
        failure_ = "il file scrive i codici di coordinata in un'altra forma (\"" + Shown(written) +
                   "\" alla " + AtLine(codeLineNumber_) +
                   "), che la regola delle righe non riconosce";
        return false;
      }
      if (!ParseNumber(value_, v[k])) {
        failure_ = "il valore di coordinata alla " + AtLine(lines_.lines()) +
                   " non e' un numero che la regola delle righe sappia leggere";
        return false;
      }
    }
    const double farthest = kFarthestExactPoint;
    if (!(v[0] * v[0] + v[1] * v[1] + v[2] * v[2] <= farthest * farthest)) {
      failure_ = "il file ha punti lontani dall'origine piu' di 10^4 (" + AtLine(start) +
                 "), dove la proiezione dal centro lontano della regola delle righe si scosta "
                 "da quella parallela";
      return false;
    }
    return true;
  }

  // After the ENTITIES section only the 0/EOF pair may come; nothing after
  // it is read.
  LineRuleChoice AfterBody() {
    if (!Pair()) return Refused(failure_);
    if (code_ == 0 && Trimmed(value_) == "EOF") return {};
    if (code_ == 0 && Trimmed(value_) == "SECTION") {
      std::string name = "senza nome";
      if (Pair() && code_ == 2) name = Shown(Trimmed(value_));
      return Refused("il file ha la sezione " + name +
                     " dopo ENTITIES, i cui gruppi la regola delle righe riscriverebbe");
    }
    return Refused("dopo la sezione ENTITIES il file ha altro che la coppia 0/EOF (" +
                   AtLine(codeLineNumber_) + ")");
  }

  LineScanner& lines_;
  int code_ = 0;
  std::string_view value_;
  std::uint64_t codeLineNumber_ = 0;
  char codeCopy_[48];
  std::size_t codeCopyLength_ = 0;
  std::string failure_;
};

LineRuleChoice Choose(Source& source) {
  LineScanner lines(source);
  switch (KindOf(lines.Head())) {
    case Kind::kNotDxf:
      return {};
    case Kind::kBinary:
      return Refused("il file e' un DXF binario, che la regola delle righe non legge");
    case Kind::kAscii:
      break;
  }
  PairCheck check(lines);
  return check.Run();
}

}  // namespace

LineRuleChoice ChooseTransformer(int fd) {
  FileSource source(fd);
  LineRuleChoice choice = Choose(source);
  if (source.failed()) return {};
  return choice;
}

LineRuleChoice ChooseTransformerForBytes(std::string_view bytes) {
  MemorySource source(bytes);
  return Choose(source);
}

std::string EntityChoiceLine(const LineRuleChoice& choice) {
  return choice.reason + ": trasformato entita' per entita'";
}

}  // namespace sarvin
