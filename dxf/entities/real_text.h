#ifndef SARVIN_DXF_ENTITIES_REAL_TEXT_H_
#define SARVIN_DXF_ENTITIES_REAL_TEXT_H_

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#ifdef SARVIN_REAL_TEXT_TO_CHARS
#include <charconv>
#else
// Dragonbox's whole table of the powers of ten (10 KB), not one power in 27
// and the rest recovered by a multiplication for every real. The recovered
// powers differ from the table's in their last bit at most, and Dragonbox's
// proof holds for either, so the digits are the same (as a comparison of the
// two over 2 * 10^8 doubles finds). Every translation unit must see the same
// choice, the table being one inline object: the library's build sets it for
// everything that uses it, and {fmt} is included nowhere but here.
#ifndef FMT_USE_FULL_CACHE_DRAGONBOX
#ifdef FMT_VERSION
#error "real_text.h comes before {fmt}'s headers"
#endif
#define FMT_USE_FULL_CACHE_DRAGONBOX 1
#endif
#include <fmt/compile.h>
#include <fmt/format.h>
#endif
#include <fast_float/fast_float.h>

#include "textio/short_fixed_text.h"

namespace sarvin::entities {

// Text of doubles and doubles of text: most of what the transformer reads and
// writes is reals, so both go to libraries made for speed, {fmt}'s shortest
// output (Dragonbox) and fast_float's reader (Eisel-Lemire), which agree bit
// for bit with the standard library's reading.

// The most characters the text of a real takes.
inline constexpr std::size_t kMaxRealChars = 24;  // "-2.2250738585072014e-308"
// The room FormatShortest needs at out: it moves its pieces in blocks of
// fixed size, which may write past the text's end (never past this room).
inline constexpr std::size_t kShortestRoom = 48;

namespace real_text_detail {

// The sixteen decimal digits of v below 10^16 at out, as two halves of eight
// made at once in the lanes of one register.
inline void SixteenDigits(std::uint64_t v, char* out) {
  const short_fixed_detail::DigitTexts halves =
      short_fixed_detail::EightDigitsOfTwo(v / 100000000, v % 100000000);
  std::memcpy(out, &halves.first, sizeof halves.first);
  std::memcpy(out + sizeof halves.first, &halves.second, sizeof halves.second);
}

}  // namespace real_text_detail

// The shortest text that reads back as d: fixed where the decimal exponent
// is from -4 to 15 ("100000", "0.0001"), scientific elsewhere ("1e+16",
// "1e-05"), as {fmt} writes "{}". d is finite; out has kShortestRoom bytes.
// Returns the characters written.
//
// The digits are Dragonbox's, as {fmt} finds them; they are laid out here
// rather than by {fmt}'s general writer (widths, locales, grouping), which
// took half the time of the whole. The tests hold the two to the same text
// over a million doubles and every edge of the layout.
inline std::size_t FormatShortest(double d, char* out) {
#ifdef SARVIN_REAL_TEXT_TO_CHARS
  return static_cast<std::size_t>(std::to_chars(out, out + kShortestRoom, d).ptr - out);
#else
  char* p = out;
  if (std::signbit(d)) {
    *p++ = '-';
    d = -d;
  }
  if (d == 0) {
    *p++ = '0';
    return static_cast<std::size_t>(p - out);
  }
  const auto decimal = fmt::detail::dragonbox::to_decimal(d);
  // The significand (at most 17 digits) as 17 digits with leading zeros, the
  // first alone and sixteen at once; its own digits are the last n.
  // Past them the room holds anything: every copy below is of a fixed size,
  // and those that reach beyond the digits are overwritten or left past the
  // end of the text.
  const std::uint64_t significand = decimal.significand;
  char digits[48];
  std::memset(digits + 16, 0, 32);  // what the copies take past the digits
  digits[0] = static_cast<char>('0' + significand / 10000000000000000u);
  real_text_detail::SixteenDigits(significand % 10000000000000000u, digits + 1);
  const int n = short_fixed_detail::DigitCount64(significand);
  const char* const first = digits + 17 - n;
  const int e = decimal.exponent;
  const int shown = e + n - 1;  // the exponent of the first digit
  if (shown < -4 || shown >= 16) {
    *p++ = *first;
    if (n > 1) {
      *p++ = '.';
      std::memcpy(p, first + 1, 16);
      p += n - 1;
    }
    *p++ = 'e';
    int x = shown;
    *p++ = x < 0 ? '-' : '+';
    if (x < 0) x = -x;
    if (x >= 100) {
      if (x >= 1000) *p++ = static_cast<char>('0' + x / 1000);
      *p++ = static_cast<char>('0' + x / 100 % 10);
      x %= 100;
    }
    *p++ = static_cast<char>('0' + x / 10);
    *p++ = static_cast<char>('0' + x % 10);
  } else if (e >= 0) {  // 1234e5: 123400000, n + e at most 16
    std::memcpy(p, first, 16);
    std::memset(p + n, '0', 16);
    p += n + e;
  } else if (n + e > 0) {  // 1234e-2: 12.34, at most 16 digits each side
    const int whole = n + e;
    std::memcpy(p, first, 16);
    p += whole;
    *p++ = '.';
    std::memcpy(p, first + whole, 16);
    p += n - whole;
  } else {  // 1234e-6: 0.001234, at most three zeros after the point
    std::memcpy(p, "0.000", 5);
    p += 2 - (n + e);
    std::memcpy(p, first, 17);
    p += n;
  }
  return static_cast<std::size_t>(p - out);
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
