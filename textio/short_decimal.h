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

// Bit i of each mask is set for byte i of the 16: a byte at most 32, a digit,
// a point. SSE2, which every x86-64 processor has.
struct ByteClasses {
  unsigned ends;
  unsigned digits;
  unsigned points;
};
inline ByteClasses Classify(__m128i bytes) {
  // Unsigned comparisons as min(b, limit) == b.
  const __m128i low = _mm_min_epu8(bytes, _mm_set1_epi8(' '));
  const __m128i digit = _mm_sub_epi8(bytes, _mm_set1_epi8('0'));
  const __m128i nine = _mm_min_epu8(digit, _mm_set1_epi8(9));
  return ByteClasses{
      static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(low, bytes))),
      static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(nine, digit))),
      static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('.'))))};
}

// The first n (0 to 16) of 16 bytes set, the others clear: sixteen bytes from
// kLeadingBytes + 16 - n.
inline constexpr unsigned char kLeadingBytes[32] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
inline __m128i LeadingBytes(int n) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(kLeadingBytes + 16 - n));
}

// The inverses of 5^k modulo 2^64 (5 is odd, so each has one), for k to 16:
// a multiple of 5^k below 2^64 times the inverse is the quotient, exactly.
inline constexpr int kMaxWordDigits = 16;
inline constexpr std::array<std::uint64_t, kMaxWordDigits + 1> kInverseOfPowerOfFive = [] {
  std::array<std::uint64_t, kMaxWordDigits + 1> table{};
  std::uint64_t power = 1;
  for (std::size_t k = 0; k < table.size(); ++k) {
    // Newton's step x (2 - a x) doubles the bits of the inverse that are
    // right; a is its own inverse modulo 8, and five steps reach 64 bits.
    std::uint64_t x = power;
    for (int step = 0; step < 5; ++step)
      x *= 2 - power * x;
    table[k] = x;
    power *= 5;
  }
  return table;
}();

// The value of the 16 digits of bytes (0 to 9 each; the first is the most
// significant), in SSE2: neighbours joined into 2, 4 and then 8 digits, each
// step a multiplication of lanes that holds its products (99 in 16 bits,
// 9999 in 32, 99999999 in 64), then the two eights in 64 bits (below 10^16).
inline std::uint64_t SixteenDigitsValue(__m128i digits) {
  const __m128i tens =
      _mm_mullo_epi16(_mm_and_si128(digits, _mm_set1_epi16(0x00FF)), _mm_set1_epi16(10));
  const __m128i pairs = _mm_add_epi16(tens, _mm_srli_epi16(digits, 8));
  // Each 32-bit lane: 100 times its low (first) half plus its high half.
  const __m128i fours = _mm_madd_epi16(pairs, _mm_set1_epi32(0x00010064));
  const __m128i eights =
      _mm_add_epi64(_mm_mul_epu32(fours, _mm_set1_epi64x(10000)), _mm_srli_epi64(fours, 32));
  const auto first = static_cast<std::uint64_t>(_mm_cvtsi128_si64(eights));
  const auto second =
      static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(eights, eights)));
  return first * 100000000 + second;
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
// They are moved together over the point, followed by zeros to sixteen, and
// read at once as m 10^z, z the zeros; shifting out 2^z leaves m 5^z, exactly,
// and the inverse of 5^z gives m.
inline std::size_t ParseShortDecimalWord(const char* p, const char* limit, ShortDecimal& decimal) {
  const char* const start = p;
  // The sign of coordinates is as often one as the other: no branch on it.
  const bool negative = *p == '-';
  p += (negative || *p == '+') ? 1 : 0;
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const detail::ByteClasses classes = detail::Classify(bytes);
  if (classes.ends == 0) return 0;
  const int length = __builtin_ctz(classes.ends);  // the bytes before the first end
  if (p + length >= limit) return 0;
  const unsigned inToken = (1u << length) - 1;
  const unsigned digits = classes.digits & inToken;
  const unsigned points = classes.points & inToken;
  // Every byte a digit but at most one point, and at least one digit.
  if ((digits | points) != inToken || (points & (points - 1)) != 0 || digits == 0) return 0;
  const int point = points != 0 ? __builtin_ctz(points) : length;
  const int count = points != 0 ? length - 1 : length;  // the digits, 1 to 15
  const __m128i values = _mm_sub_epi8(bytes, _mm_set1_epi8('0'));
  const __m128i before = detail::LeadingBytes(point);
  const __m128i after = _mm_andnot_si128(before, detail::LeadingBytes(count));
  const __m128i together =
      _mm_or_si128(_mm_and_si128(values, before), _mm_and_si128(_mm_srli_si128(values, 1), after));
  const int zeros = detail::kMaxWordDigits - count;
  decimal.mantissa = (detail::SixteenDigitsValue(together) >> zeros) *
                     detail::kInverseOfPowerOfFive[static_cast<std::size_t>(zeros)];
  decimal.fraction = count - point;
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
