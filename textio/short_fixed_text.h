#ifndef SARVIN_TEXTIO_SHORT_FIXED_TEXT_H_
#define SARVIN_TEXTIO_SHORT_FIXED_TEXT_H_

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include <emmintrin.h>

#include "textio/opaque_constant.h"
#include "textio/powers_of_ten.h"

// The parts of the fast fixed-point writer that a caller with a known number
// of decimals takes inline (short_fixed.h gives the same functions with the
// format as arguments).
namespace sarvin {

namespace short_fixed_detail {

// The short path writes the integer part and the fraction as eight digits
// each, with stores of fixed size, and moves on by the lengths: no loop and no
// branch depends on the number of digits.
inline constexpr std::uint64_t kMaxShortInteger = 99999999;
inline constexpr int kMaxShortWidth = 24;

// The eight decimal digits of v below 10^8 as the bytes of a word, the first
// digit lowest (the order in memory on this little-endian machine). Built in
// a register, lanes of a word split in two at each step: 10^4 into two 32-bit
// lanes, then each by 100 into 16-bit lanes, then by 10 into bytes. The
// divisions by 100 and 10 are multiplications that are exact for the lane
// values (below 10^4, below 100), and no product reaches the next lane.
inline std::uint64_t EightDigits(std::uint64_t v) {
  std::uint64_t x = v / 10000 | (v % 10000) << 32;
  std::uint64_t q = (x * 5243) >> 19 & 0x0000007F0000007FULL;
  x = q | (x - q * 100) << 16;
  q = (x * 103) >> 10 & 0x000F000F000F000FULL;
  x = q | (x - q * 10) << 8;
  return x + 0x3030303030303030ULL;
}

// EightDigits of a and of b at once, in the two 64-bit lanes of one SSE2
// register, by the same three steps: the lanes are 64, then 32, then 16 bits
// wide, each split in two by a quotient and a remainder. The quotients are
// multiplications that are exact for the values the lanes hold:
//   v below 10^8 by 10^4: floor(v M / 2^40) with M = ceil(2^40 / 10^4) =
//     109951163, above the exact quotient by v (M - 2^40 / 10^4) / 2^40 <
//     10^8 0.23 / 2^40 < 2.1e-5, less than the 10^-4 that the fraction of
//     v / 10^4 stays from the next integer; v M < 2^64, in the 32 x 32-bit
//     product of pmuludq;
//   x below 10^4 by 100: floor(floor(x 5243 / 2^16) / 2^3), the high half of
//     pmulhuw shifted, which is EightDigits' floor(x 5243 / 2^19);
//   x below 100 by 10: floor(x 103 / 2^10) as there, x 103 below 2^16.
// Every lane above the values it splits holds 0 and stays 0.
struct DigitTexts {
  std::uint64_t first;
  std::uint64_t second;
};
inline DigitTexts EightDigitsOfTwo(std::uint64_t a, std::uint64_t b) {
  const __m128i v = _mm_unpacklo_epi64(_mm_cvtsi64_si128(static_cast<long long>(a)),
                                       _mm_cvtsi64_si128(static_cast<long long>(b)));
  const __m128i q4 = _mm_srli_epi64(_mm_mul_epu32(v, _mm_set1_epi64x(109951163)), 40);
  const __m128i r4 = _mm_sub_epi64(v, _mm_mul_epu32(q4, _mm_set1_epi64x(10000)));
  __m128i x = _mm_or_si128(q4, _mm_slli_epi64(r4, 32));
  const __m128i q2 = _mm_srli_epi16(_mm_mulhi_epu16(x, _mm_set1_epi16(5243)), 3);
  const __m128i r2 = _mm_sub_epi16(x, _mm_mullo_epi16(q2, OpaqueConstant(_mm_set1_epi16(100))));
  x = _mm_or_si128(q2, _mm_slli_epi32(r2, 16));
  const __m128i q1 = _mm_srli_epi16(_mm_mullo_epi16(x, _mm_set1_epi16(103)), 10);
  const __m128i r1 = _mm_sub_epi16(x, _mm_mullo_epi16(q1, OpaqueConstant(_mm_set1_epi16(10))));
  x = _mm_add_epi8(_mm_or_si128(q1, _mm_slli_epi16(r1, 8)), _mm_set1_epi8('0'));
  return DigitTexts{static_cast<std::uint64_t>(_mm_cvtsi128_si64(x)),
                    static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(x, x)))};
}

// The number of decimal digits of v (1 for 0), without a loop: the bit length
// gives floor(log10) within one, which one comparison settles.
inline int DigitCount64(std::uint64_t v) {
  v |= 1;  // 0 has one digit; no other count changes
  const int bits = 64 - __builtin_clzll(v);
  const int guess = (bits * 1233) >> 12;  // 1233 / 4096 just above log10(2)
  return guess - (v < kPowerOfTen[static_cast<std::size_t>(guess)] ? 1 : 0) + 1;
}

// The number of digits of v below 10^8 (1 for 0), from its eight digits:
// the leading zeros are the lowest bytes that hold '0'.
inline int DigitCountOfEight(std::uint64_t digits) {
  const std::uint64_t values = digits - 0x3030303030303030ULL;
  const int zeros = values == 0 ? 7 : std::min(__builtin_ctzll(values) / 8, 7);
  return 8 - zeros;
}

// Stores the last count (1 to 8) of the eight digits at out, and seven bytes
// of no meaning after them.
inline void StoreLastDigits(char* out, std::uint64_t digits, int count) {
  const std::uint64_t last = digits >> ((8 - count) * 8 & 63);
  std::memcpy(out, &last, sizeof last);
}

// Step 3 of AppendFixed: the text of the sign, the integer part (at most
// eight digits, integerDigits of them) and the kDecimals digits of fraction,
// right-aligned in width.
// Every store has a fixed size; what lands beyond the text is within the room
// and is not counted.
template <int kDecimals>
[[gnu::always_inline]] inline std::size_t WriteFixedText(char* out, bool negative,
                                                         std::uint64_t integer, int integerDigits,
                                                         std::uint64_t fraction, int width) {
  const DigitTexts texts = EightDigitsOfTwo(integer, fraction);
  const int length = (negative ? 1 : 0) + integerDigits + (kDecimals > 0 ? kDecimals + 1 : 0);
  const int blanks = width > length ? width - length : 0;
  // No text is shorter than a digit and the decimals with their point.
  constexpr int kShortest = 1 + (kDecimals > 0 ? kDecimals + 1 : 0);
  if (width > kShortest) std::memset(out, ' ', kMaxShortWidth);
  char* p = out + blanks;
  *p = '-';
  p += negative ? 1 : 0;
  StoreLastDigits(p, texts.first, integerDigits);
  p += integerDigits;
  *p = '.';
  p += kDecimals > 0 ? 1 : 0;
  // With no decimals the digits land beyond the text.
  StoreLastDigits(p, texts.second, kDecimals == 0 ? 8 : kDecimals);
  p += kDecimals;
  return static_cast<std::size_t>(p - out);
}

// FormatFixedWithin. With w = |value| and y = w 10^kDecimals, the text of a
// real v of value's sign is decided by k = floor(r(|v|) 10^kDecimals + 1/2),
// r the first rounding of AppendFixed (to 17 places below 10, to 18
// significant digits from 10 on), which moves |v| by at most 5e-18 (1 + |v|):
// half a unit of the 17th place, or of the 18th digit of a number of at most
// 10 |v|. Each v within bound of value gives k = n, the integer nearest to
// y~ = fl(y), when |y~ - n| + margin < 1/2, the margin holding the bound and
// the first rounding (both times 10^kDecimals) and y~'s own rounding, at
// most 2^-53 y~. The margin is rounded up (1 + 2^-40) and 2^-50 covers the
// rounding of the comparison's sum near 1/2 (at most 2^-54). With n = 0 the
// sign is that of value only if w exceeds the bound; with n > 0 it follows:
// every v is then at least 1/2 10^-kDecimals from 0.
template <int kDecimals>
[[gnu::always_inline]] inline std::size_t FormatWithin(char* out, double value, double bound,
                                                       int width) {
  constexpr double kScale = static_cast<double>(kPowerOfTen[kDecimals]);
  constexpr double kMaxInteger = static_cast<double>(kMaxShortInteger);
  // Adding and taking away 2^52 rounds to an integer below 2^52.
  constexpr double kIntegerShift = 0x1p52;
  const double magnitude = std::fabs(value);
  // NaNs fail these as well.
  if (!(magnitude < kMaxInteger) || !(bound >= 0) || !(bound < 1)) return 0;
  const double scaled = magnitude * kScale;
  // Below 8 decimals a magnitude below 10^8 keeps scaled at most 10^15 <
  // 2^52: the product is below 10^15, a double, which its rounding does not
  // pass.
  if constexpr (kDecimals >= 8) {
    if (!(scaled < kIntegerShift)) return 0;
  }
  const double nearest = (scaled + kIntegerShift) - kIntegerShift;
  const double distance = std::fabs(scaled - nearest);  // exact: both below 2^52, within 1
  const double first = 5e-18 * (1 + magnitude + bound);
  const double margin = ((bound + first) * kScale + scaled * 0x1p-53) * (1 + 0x1p-40) + 0x1p-50;
  if (!(distance + margin < 0.5)) return 0;
  if (nearest == 0 && !(magnitude > bound * (1 + 0x1p-40))) return 0;
  // nearest is an integer below 2^52: the signed conversion, one instruction,
  // is exact.
  const auto kept = static_cast<std::uint64_t>(static_cast<std::int64_t>(nearest));
  const std::uint64_t integer = kept / kPowerOfTen[kDecimals];
  const std::uint64_t fraction = kept - integer * kPowerOfTen[kDecimals];
  const int integerDigits = DigitCount64(integer);
  return WriteFixedText<kDecimals>(out, std::signbit(value), integer, integerDigits, fraction,
                                   width);
}

}  // namespace short_fixed_detail

// FormatFixedWithin of short_fixed.h, for decimals known to the compiler.
template <int kDecimals>
inline std::size_t FormatFixedWithin(char* out, double value, double bound, int width) {
  static_assert(kDecimals >= 0 && kDecimals <= 8);
  if (width > short_fixed_detail::kMaxShortWidth) return 0;
  return short_fixed_detail::FormatWithin<kDecimals>(out, value, bound, width);
}

}  // namespace sarvin

#endif  // SARVIN_TEXTIO_SHORT_FIXED_TEXT_H_
