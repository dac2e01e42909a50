#ifndef SARVIN_DXF_ENTITIES_REAL_TEXT_H_
#define SARVIN_DXF_ENTITIES_REAL_TEXT_H_

#include <cmath>
#include <cstddef>
#include <string_view>

#ifdef SARVIN_REAL_TEXT_TO_CHARS
#include <charconv>
#else
#include <fmt/compile.h>
#include <fmt/format.h>
#endif
#include <fast_float/fast_float.h>

namespace sarvin::entities {

// Text of doubles and doubles of text: most of what the transformer reads and
// writes is reals, so both go to libraries made for speed, {fmt}'s shortest
// output (Dragonbox) and fast_float's reader (Eisel-Lemire), which agree bit
// for bit with the standard library's reading.

// The most characters the text of a real takes.
inline constexpr std::size_t kMaxRealChars = 24;  // "-2.2250738585072014e-308"
// The room FormatShortest needs at out.
inline constexpr std::size_t kShortestRoom = kMaxRealChars;

// The shortest text that reads back as d: fixed where the decimal exponent
// is from -5 to 15 ("100000", "0.0001"), scientific elsewhere ("1e+16",
// "1e-05"). d is finite; out has kShortestRoom bytes. Returns the characters
// written.
inline std::size_t FormatShortest(double d, char* out) {
#ifdef SARVIN_REAL_TEXT_TO_CHARS
  return static_cast<std::size_t>(std::to_chars(out, out + kShortestRoom, d).ptr - out);
#else
  return static_cast<std::size_t>(fmt::format_to(out, FMT_COMPILE("{}"), d) - out);
#endif
}

// A decimal number "[-]digits[.digits][(e|E)[+|-]digits]", the whole of
// text, whose value is a finite double and not a nonzero value below the
// smallest one: true, with the double std::from_chars reads. False for
// anything else, "inf" and "nan" too, and then value is as it was.
inline bool ParseDecimal(std::string_view text, double& value) {
  const char* const begin = text.data();
  const char* const end = begin + text.size();
  const char* p = begin;
  if (p != end && *p == '-') ++p;
  if (p == end || !(*p == '.' || (*p >= '0' && *p <= '9'))) return false;
  double d;
  const auto r = fast_float::from_chars(begin, end, d);
  if (r.ec != std::errc() || r.ptr != end) return false;
  if (d == 0) {
    // A nonzero mantissa read as zero has gone below the range.
    for (; p != end && *p != 'e' && *p != 'E'; ++p) {
      if (*p >= '1' && *p <= '9') return false;
    }
  } else if (!std::isfinite(d)) {  // beyond the range
    return false;
  }
  value = d;
  return true;
}

}  // namespace sarvin::entities

#endif  // SARVIN_DXF_ENTITIES_REAL_TEXT_H_
