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
  // The significand's digits, at most 17, from the right two at a time: the
  // eight lowest of a long one in 32 bits, then the rest.
  static constexpr char kPairs[] =
      "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
      "8081828384858687888990919293949596979899";
  char digits[20];
  char* end = digits + sizeof digits;
  char* first = end;
  std::uint64_t significand = decimal.significand;
  if (significand >= 100000000) {
    std::uint32_t low = static_cast<std::uint32_t>(significand % 100000000);
    significand /= 100000000;
    for (int k = 0; k < 4; ++k) {
      first -= 2;
      std::memcpy(first, kPairs + 2 * (low % 100), 2);
      low /= 100;
    }
  }
  auto s = static_cast<std::uint32_t>(significand);  // below 10^9
  while (s >= 100) {
    first -= 2;
    std::memcpy(first, kPairs + 2 * (s % 100), 2);
    s /= 100;
  }
  if (s >= 10) {
    first -= 2;
    std::memcpy(first, kPairs + 2 * s, 2);
  } else {
    *--first = static_cast<char>('0' + s);
  }
  const int n = static_cast<int>(end - first);
  const int e = decimal.exponent;
  const int shown = e + n - 1;  // the exponent of the first digit
  if (shown < -4 || shown >= 16) {
    *p++ = *first;
    if (n > 1) {
      *p++ = '.';
      std::memcpy(p, first + 1, static_cast<std::size_t>(n - 1));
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
    std::memcpy(p, kPairs + 2 * x, 2);
    p += 2;
  } else if (e >= 0) {  // 1234e5: 123400000
    std::memcpy(p, first, static_cast<std::size_t>(n));
    p += n;
    std::memset(p, '0', static_cast<std::size_t>(e));
    p += e;
  } else if (n + e > 0) {  // 1234e-2: 12.34
    const int whole = n + e;
    std::memcpy(p, first, static_cast<std::size_t>(whole));
    p += whole;
    *p++ = '.';
    std::memcpy(p, first + whole, static_cast<std::size_t>(n - whole));
    p += n - whole;
  } else {  // 1234e-6: 0.001234
    *p++ = '0';
    *p++ = '.';
    std::memset(p, '0', static_cast<std::size_t>(-(n + e)));
    p += -(n + e);
    std::memcpy(p, first, static_cast<std::size_t>(n));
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
