#include "dxf/line_rule_check.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstring>

#include "dxf/entities/pair_reader.h"
#include "dxf/line_rule.h"
#include "dxf/line_rule_choice.h"
#include "projection/fast_point_map.h"

namespace sarvin::dxf_check {

namespace {

using entities::ParseCode;
using entities::ShortCode;

// The choice reads a number of at most this many characters without its
// blanks; a longer value line is left to it.
constexpr std::size_t kLongestNumber = 64;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// A value line the kernel took as a short decimal, which the choice reads as
// the same number: the token the kernel read (the bytes above 32 from the
// first on) is the whole line but blanks and tabs. Its form (sign, digits,
// at most one point, a digit) is then one the choice reads too, and no
// coordinate code (" 1n"), which starts with a blank.
bool PlainValueLine(std::string_view line) {
  if (line.size() <= 16) {
    // Nearly always the token alone: no byte of the line is 32 or below.
    // The sixteen bytes lie within the stretch or the room after it.
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line.data()));
    const __m128i token = _mm_cmpeq_epi8(_mm_max_epu8(v, _mm_set1_epi8(' ' + 1)), v);
    const unsigned inLine = (1u << line.size()) - 1;
    if ((~static_cast<unsigned>(_mm_movemask_epi8(token)) & inLine) == 0) return true;
  }
  if (line.size() > kLongestNumber || IsCoordinateCode(line)) return false;
  std::size_t i = 0;
  while (i < line.size() && IsBlank(line[i])) ++i;
  while (i < line.size() && static_cast<unsigned char>(line[i]) > ' ') ++i;
  while (i < line.size() && IsBlank(line[i])) ++i;
  return i == line.size();
}

// The line that starts at p and ends at end, without its line end.
std::string_view LineBefore(const char* p, const char* end) {
  std::size_t n = static_cast<std::size_t>(end - p);
  if (n > 0 && p[n - 1] == '\n') --n;
  if (n > 0 && p[n - 1] == '\r') --n;
  return {p, n};
}

// Where the line after the one that ends with text begins.
const char* AfterLine(std::string_view text) {
  const char* p = text.data() + text.size();
  return p + (*p == '\r' ? 2 : 1);
}

double MagnitudeOf(const ShortDecimal& decimal) {
  double value = 0;
  if (!FastValueOf(decimal, value)) value = static_cast<double>(ValueOf(decimal));
  return value;
}

double SquaredDistance(const dxf_direct::DirectGroup& group, const double* point) {
  if (point != nullptr) return point[0] * point[0] + point[1] * point[1] + point[2] * point[2];
  const double x = MagnitudeOf(group.x);
  const double y = MagnitudeOf(group.y);
  const double z = MagnitudeOf(group.z);
  return x * x + y * y + z * z;
}

// The choice keeps a point when the sum of the squares of the values it
// reads is at most kFarthestExactPoint squared. The values read here and
// there are within a few units of the last place of each other, so the sums
// differ by far less than this share of the limit: a point this side of it
// is kept there as well, and one beyond it is left to the choice.
constexpr double kLimitShare = 1 - 1e-9;

}  // namespace

void StretchChecks::Known(const PairState& state) {
  known_ = true;
  fed_ = false;
  readings_[0] = Reading{};
  readings_[0].alive = true;
  readings_[0].state = state;
  readings_[1].alive = false;
}

void StretchChecks::Unknown() {
  known_ = false;
  fed_ = false;
  for (int h = 0; h < 2; ++h) {
    Reading& reading = readings_[h];
    reading = Reading{};
    reading.alive = true;
    reading.before = true;
    // Reading 1 takes the first line for the value of a pair begun before.
    reading.startsWithValue = h == 1;
    reading.state.codePending = h == 1;
  }
}

void StretchChecks::Pair(Reading& reading, int code, std::string_view value) {
  PairState& state = reading.state;
  if (IsCoordinateCode(value)) {
    reading.alive = false;
    return;
  }
  const bool firstPair = !reading.firstPairSeen;
  reading.firstPairSeen = true;
  if (state.afterSection) {
    if (code == 0 && ChoiceTrimmed(value) == "EOF") {
      state.ended = true;
    } else {
      reading.alive = false;
    }
    return;
  }
  if (code == 0) {
    const std::string_view type = ChoiceTrimmed(value);
    const bool vertex = type == "VERTEX";
    const bool seqend = type == "SEQEND";
    if (firstPair && type == "EOF") reading.firstPairIsEof = true;
    if (reading.before) {
      // The entity of the pairs before is settled with the stretches before.
      reading.before = false;
      reading.first = vertex ? First::kVertex : seqend ? First::kSeqend : First::kOther;
      state.inPolyline = vertex;
      state.polylineHead = false;
      state.polylineFlags = 0;
      if (vertex || seqend) return;
    } else {
      if (state.polylineHead) {
        state.polylineHead = false;
        if ((state.polylineFlags & kPolyline3dFlags) == 0) {
          reading.alive = false;
          return;
        }
      }
      if (vertex || seqend) {
        if (!state.inPolyline) reading.alive = false;
        if (seqend) state.inPolyline = false;
        return;
      }
      if (state.inPolyline) {
        reading.alive = false;
        return;
      }
    }
    if (IsPlainDrawnEntity(type)) return;
    if (type == "POLYLINE") {
      state.inPolyline = true;
      state.polylineHead = true;
      state.polylineFlags = 0;
      return;
    }
    if (type == "EOF") {
      state.ended = true;
    } else if (type == "ENDSEC") {
      state.afterSection = true;
    } else {
      reading.alive = false;
    }
    return;
  }
  if (code == 39) {
    double thickness = 0;
    if (!ChoiceNumber(value, thickness) || thickness != 0) reading.alive = false;
    return;
  }
  if (code == 67) {
    int space = 0;
    if (!ParseCode(value, space) || space != 0) reading.alive = false;
    return;
  }
  if (code == 70) {
    int flags = 0;
    if (!ParseCode(value, flags)) flags = 0;
    if (reading.before) {
      // The last one counts, as in a head read from its start.
      reading.leadingFlags = true;
      reading.flags = flags;
    } else if (state.polylineHead) {
      state.polylineFlags = flags;
    }
  }
}

void StretchChecks::Line(std::string_view line, std::uint64_t index) {
  fed_ = true;
  for (Reading& reading : readings_) {
    if (!reading.alive || reading.state.ended) continue;
    PairState& state = reading.state;
    if (!state.codePending) {
      int code = 0;
      // A code 10 to 17 here is not in the rule's form: the kernel takes
      // every " 1n" line as a group. Codes 2n and 3n stand outside a group.
      if (!(ShortCode(line, code) || ParseCode(line, code)) || IsPointCode(code) ||
          IsInnerPointCode(code)) {
        reading.alive = false;
        continue;
      }
      state.code = code;
      state.codePending = true;
      continue;
    }
    state.codePending = false;
    if (index == 0 && reading.startsWithValue) {
      // Its code is in the stretch before: the pair is judged by Settle.
      if (line.size() > sizeof reading.firstValue) {
        // No entity type, thickness, space or flags is so long: only a
        // value that needs nothing of its code may be.
        reading.firstValueLength = sizeof reading.firstValue + 1;
      } else {
        reading.firstValueLength = line.size();
        std::memcpy(reading.firstValue, line.data(), line.size());
      }
      continue;
    }
    Pair(reading, state.code, line);
  }
}

namespace {

// Where the bytes of 32 and below stand in p[0, n), n at most 64, other
// than CR and LF, as bits; up to fifteen bytes past n are loaded (the room
// after a stretch).
std::uint64_t BlanksIn(const char* p, std::size_t n) {
  std::uint64_t blanks = 0;
  for (std::size_t i = 0; i < n; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    const __m128i low = _mm_cmpeq_epi8(_mm_min_epu8(v, _mm_set1_epi8(' ')), v);
    const __m128i ends =
        _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\n')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\r')));
    std::uint64_t mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_andnot_si128(ends, low)));
    if (n - i < 16) mask &= (std::uint64_t{1} << (n - i)) - 1;
    blanks |= mask << i;
  }
  return blanks;
}

// The group as the choice wants it: the codes exactly " 2n" and " 3n", values
// that both read alike, the point near enough to the origin.
bool GroupFits(std::string_view code, const dxf_direct::DirectGroup& group,
               std::string_view bytes, const double* point) {
  const char n = code[2];
  const std::string_view second = group.second;
  const std::string_view third = group.third;
  if (second.size() != 3 || second[0] != ' ' || second[1] != '2' || second[2] != n ||
      third.size() != 3 || third[0] != ' ' || third[1] != '3' || third[2] != n) {
    return false;
  }
  // Nearly always no byte of a value line is 32 or below: only the blanks
  // of the two code lines are.
  const char* const start = bytes.data();
  const std::size_t secondAt = static_cast<std::size_t>(second.data() - start);
  const std::size_t thirdAt = static_cast<std::size_t>(third.data() - start);
  if (group.length > 64 || BlanksIn(start, group.length) != ((std::uint64_t{1} << secondAt) |
                                                              (std::uint64_t{1} << thirdAt))) {
    if (!PlainValueLine(LineBefore(start, second.data())) ||
        !PlainValueLine(LineBefore(AfterLine(second), third.data())) ||
        !PlainValueLine(LineBefore(AfterLine(third), start + group.length))) {
      return false;
    }
  }
  return SquaredDistance(group, point) <= kLimitShare * (kFarthestExactPoint * kFarthestExactPoint);
}

}  // namespace

void StretchChecks::Group(std::string_view code, const dxf_direct::DirectGroup& group,
                          std::string_view bytes, const double* point) {
  fed_ = true;
  Reading* taking[2];
  int count = 0;
  for (Reading& reading : readings_) {
    if (!reading.alive || reading.state.ended) continue;
    // A coordinate code in a value line, or a group after the section.
    if (reading.state.codePending || reading.state.afterSection) {
      reading.alive = false;
      continue;
    }
    taking[count++] = &reading;
  }
  if (count == 0) return;
  const bool fits = GroupFits(code, group, bytes, point);
  for (int k = 0; k < count; ++k) {
    taking[k]->firstPairSeen = true;
    if (!fits) taking[k]->alive = false;
  }
}

bool StretchChecks::Settle(PairState& state) const {
  if (state.ended || !fed_) return true;
  const Reading& reading = readings_[state.codePending ? 1 : 0];
  if (!reading.alive) return false;
  if (known_) {
    state = reading.state;
    return true;
  }
  if (state.codePending) {
    // The pair across the boundary, judged from the state reached.
    if (reading.firstValueLength > sizeof reading.firstValue) {
      const int code = state.code;
      if (code == 0 || code == 39 || code == 67 || code == 70) return false;
    }
    Reading across;
    across.alive = true;
    across.state = state;
    across.state.codePending = false;
    const std::size_t length = std::min(reading.firstValueLength, sizeof reading.firstValue);
    Pair(across, state.code, std::string_view(reading.firstValue, length));
    if (!across.alive) return false;
    state = across.state;
    if (state.ended) return true;
  }
  if (state.afterSection) {
    if (!reading.firstPairSeen) {
      // No pair began in the stretch (it holds one line at most).
      state.codePending = reading.state.codePending;
      state.code = reading.state.code;
      return true;
    }
    if (!reading.firstPairIsEof) return false;
    state.ended = true;
    return true;
  }
  if (reading.first != First::kNone) {
    if (state.polylineHead) {
      const int flags = reading.leadingFlags ? reading.flags : state.polylineFlags;
      if ((flags & kPolyline3dFlags) == 0) return false;
    }
    const bool inPolyline = reading.first != First::kOther;
    if (inPolyline != state.inPolyline) return false;
    state = reading.state;
    return true;
  }
  if (state.polylineHead && reading.leadingFlags) state.polylineFlags = reading.flags;
  state.codePending = reading.state.codePending;
  state.code = reading.state.code;
  return true;
}

}  // namespace sarvin::dxf_check
