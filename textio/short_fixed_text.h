#ifndef SARVIN_TEXTIO_SHORT_FIXED_TEXT_H_
#define SARVIN_TEXTIO_SHORT_FIXED_TEXT_H_

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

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
                                                         std::uint64_t integer,
                                                         int integerDigits,
                                                         std::uint64_t fraction, int width) {
  const std::uint64_t integerText = EightDigits(integer);
  const int length = (negative ? 1 : 0) + integerDigits + (kDecimals > 0 ? kDecimals + 1 : 0);
  const int blanks = width > length ? width - length : 0;
  // No text is shorter than a digit and the decimals with their point.
  constexpr int kShortest = 1 + (kDecimals > 0 ? kDecimals + 1 : 0);
  if (width > kShortest) std::memset(out, ' ', kMaxShortWidth);
  char* p = out + blanks;
  *p = '-';
  p += negative ? 1 : 0;
  StoreLastDigits(p, integerText, integerDigits);
  p += integerDigits;
  *p = '.';
  p += kDecimals > 0 ? 1 : 0;
  // With no decimals the digits land beyond the text.
  StoreLastDigits(p, EightDigits(fraction), kDecimals == 0 ? 8 : kDecimals);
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
[[gnu::always_inline]] inline std::size_t FormatWithin(char* out, double value, double bound, int width) {
  constexpr double kScale = static_cast<double>(kPowerOfTen[kDecimals]);
  constexpr double kMaxInteger = static_cast<double>(kMaxShortInteger);
  // Adding and taking away 2^52 rounds to an integer below 2^52.
  constexpr double kIntegerShift = 0x1p52;
  const double magnitude = std::fabs(value);
  // NaNs fail these as well.
  if (!(magnitude < kMaxInteger) || !(bound >= 0) || !(bound < 1)) return 0;
  const double scaled = magnitude * kScale;
  if (!(scaled < kIntegerShift)) return 0;
  const double nearest = (scaled + kIntegerShift) - kIntegerShift;
  const double distance = std::fabs(scaled - nearest);  // exact: both below 2^52, within 1
  const double first = 5e-18 * (1 + magnitude + bound);
  const double margin =
      ((bound + first) * kScale + scaled * 0x1p-53) * (1 + 0x1p-40) + 0x1p-50;
  if (!(distance + margin < 0.5)) return 0;
  if (nearest == 0 && !(magnitude > bound * (1 + 0x1p-40))) return 0;
  // The digits of the integer part by comparisons of the exact integer
  // nearest with exact doubles, beside the digits themselves: the length of
  // the text, on which the next text's place depends, is then known early.
  int integerDigits = 1;
  for (int k = 1; k < 8; ++k)
    integerDigits += nearest >= kScale * static_cast<double>(kPowerOfTen[k]) ? 1 : 0;
  const auto kept = static_cast<std::uint64_t>(nearest);
  const std::uint64_t integer = kept / kPowerOfTen[kDecimals];
  const std::uint64_t fraction = kept - integer * kPowerOfTen[kDecimals];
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
