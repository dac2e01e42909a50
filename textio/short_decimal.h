#ifndef SARVIN_TEXTIO_SHORT_DECIMAL_H_
#define SARVIN_TEXTIO_SHORT_DECIMAL_H_

#include <emmintrin.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "textio/powers_of_ten.h"

namespace sarvin {

namespace detail {

// Nineteen decimal digits stay below 10^19 < 2^64.
inline constexpr int kMaxShortDigits = 19;

inline constexpr long double kSignFactor[2] = {1.0L, -1.0L};

}  // namespace detail

// A short decimal read and not yet divided: the integer m of its digits, the
// number k of digits after the point and the sign. Its value is m / 10^k
// (one division of two exact operands, so the nearest extended real to the
// token), the sign applied to the rounded magnitude.
struct ShortDecimal {
  std::uint64_t mantissa = 0;
  int fraction = 0;
  bool negative = false;
};

inline long double ValueOf(const ShortDecimal& decimal) {
  const long double exact = static_cast<long double>(decimal.mantissa);
  const long double magnitude =
      decimal.fraction > 0 ? exact / kExactPowerOfTen[static_cast<std::size_t>(decimal.fraction)]
                           : exact;
  // Multiplying by -1 is exact and gives -0 for 0, as the negation does.
  return magnitude * detail::kSignFactor[decimal.negative ? 1 : 0];
}

// Reads the token as written in coordinate files: an optional sign, at most
// 19 digits and at most one point, with at least one digit and no exponent.
// False for any other token, which the caller hands to ParseReal: false does
// not mean the token is unreadable.
//
// Why the result is ParseReal's to the bit: the digits form an integer m below
// 10^19 < 2^64, exact as an extended real, and the point stands for 10^-k with
// k <= 19, also exact. One division of two exact operands gives the extended
// real nearest to m / 10^k, which is the nearest to the token: there is only
// one such value, however the digits are grouped (ParseReal drops trailing
// zeros first, which changes neither the quotient nor its rounding). The sign
// is applied to the rounded magnitude, as ParseReal does, so "-0.0" is -0.
inline bool ParseShortDecimal(std::string_view token, ShortDecimal& decimal) {
  const char* p = token.data();
  const char* const end = p + token.size();
  bool negative = false;
  if (p != end && (*p == '-' || *p == '+')) {
    negative = *p == '-';
    ++p;
  }
  std::uint64_t mantissa = 0;
  int digits = 0;
  int fraction = -1;  // digits after the point, -1 while no point is seen
  for (; p != end; ++p) {
    const unsigned digit = static_cast<unsigned char>(*p) - static_cast<unsigned>('0');
    if (digit <= 9) {
      mantissa = mantissa * 10 + digit;
      ++digits;
      if (fraction >= 0) ++fraction;
    } else if (*p == '.' && fraction < 0) {
      fraction = 0;
    } else {
      return false;
    }
  }
  if (digits == 0 || digits > detail::kMaxShortDigits) return false;
  decimal = ShortDecimal{mantissa, fraction > 0 ? fraction : 0, negative};
  return true;
}

inline bool ParseShortDecimal(std::string_view token, long double& value) {
  ShortDecimal decimal;
  if (!ParseShortDecimal(token, decimal)) return false;
  value = ValueOf(decimal);
  return true;
}

namespace detail {

inline std::uint64_t Load8(const char* p) {
  std::uint64_t word = 0;
  std::memcpy(&word, p, sizeof word);
  return word;
}

// Bit i of each mask is set for byte i of the 16 at p: a byte at most 32, a
// digit, a point. SSE2, which every x86-64 processor has.
struct ByteClasses {
  unsigned ends;
  unsigned digits;
  unsigned points;
};
inline ByteClasses Classify(const char* p) {
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  // Unsigned comparisons as min(b, limit) == b.
  const __m128i low = _mm_min_epu8(bytes, _mm_set1_epi8(' '));
  const __m128i digit = _mm_sub_epi8(bytes, _mm_set1_epi8('0'));
  const __m128i nine = _mm_min_epu8(digit, _mm_set1_epi8(9));
  return ByteClasses{
      static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(low, bytes))),
      static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(nine, digit))),
      static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('.'))))};
}

// The value of the count (0 to 8) digits at p, p[0] first, from eight loaded
// bytes. The digits are moved to the top of the word, where the eight-digit
// conversion (three multiplications, each joining neighbouring groups) sees
// them as the last digits of a number with leading zeros.
inline std::uint64_t DigitsValue(std::uint64_t word, int count) {
  if (count == 0) return 0;
  const int shift = (8 - count) * 8;
  word = (word << shift) - (0x3030303030303030ULL << shift);
  word = (word * 10 + (word >> 8)) & 0x00FF00FF00FF00FFULL;
  word = (word * 100 + (word >> 16)) & 0x0000FFFF0000FFFFULL;
  return (word * 10000 + (word >> 32)) & 0xFFFFFFFFULL;
}

}  // namespace detail

// The bytes from the start of a token that ParseShortDecimalWord may load.
inline constexpr std::size_t kShortDecimalWordRoom = 32;

// ParseShortDecimal for a token that starts at p and ends at the first byte at
// most 32, read sixteen bytes at a time. kShortDecimalWordRoom bytes from p
// must be readable; only those before limit count as input. Returns the length
// of the token, or 0 when it is not a short decimal of at most 15 characters
// after its sign or does not end before limit (the caller then reads it byte
// by byte). The value is ParseShortDecimal's: the same integer m of the digits
// and the same division by 10^k, only the digits are gathered differently.
inline std::size_t ParseShortDecimalWord(const char* p, const char* limit, ShortDecimal& decimal) {
  const char* const start = p;
  // The sign of coordinates is as often one as the other: no branch on it.
  const bool negative = *p == '-';
  p += (negative || *p == '+') ? 1 : 0;
  const detail::ByteClasses classes = detail::Classify(p);
  if (classes.ends == 0) return 0;
  const int length = __builtin_ctz(classes.ends);  // the bytes before the first end
  if (p + length >= limit) return 0;
  const unsigned inToken = (1u << length) - 1;
  const unsigned digits = classes.digits & inToken;
  const unsigned points = classes.points & inToken;
  // Every byte a digit but at most one point, and at least one digit.
  if ((digits | points) != inToken || (points & (points - 1)) != 0 || digits == 0) return 0;
  const int point = points != 0 ? __builtin_ctz(points) : length;
  const int fraction = points != 0 ? length - point - 1 : 0;
  // Both parts have at most 15 digits: up to 8 in the first word, the rest
  // in the word after them.
  const auto part = [](const char* at, int count) {
    if (count <= 8) return detail::DigitsValue(detail::Load8(at), count);
    return detail::DigitsValue(detail::Load8(at), count - 8) * 100000000 +
           detail::DigitsValue(detail::Load8(at + count - 8), 8);
  };
  decimal.mantissa =
      part(p, point) * kPowerOfTen[static_cast<std::size_t>(fraction)] +
      part(p + point + 1, fraction);
  decimal.fraction = fraction;
  decimal.negative = negative;
  return static_cast<std::size_t>(p + length - start);
}

inline std::size_t ParseShortDecimalWord(const char* p, const char* limit, long double& value) {
  ShortDecimal decimal;
  const std::size_t length = ParseShortDecimalWord(p, limit, decimal);
  if (length != 0) value = ValueOf(decimal);
  return length;
}

}  // namespace sarvin

#endif  // SARVIN_TEXTIO_SHORT_DECIMAL_H_
