#ifndef SARVIN_TEXTIO_FIXED_ROUNDING_H_
#define SARVIN_TEXTIO_FIXED_ROUNDING_H_

#include <cfloat>
#include <cstdint>

// What the exact fixed-point writer and the short one share: the first
// rounding of both, and the binary form it works on. Only for those two.
namespace sarvin::fixed_detail {

static_assert(LDBL_MANT_DIG == 64, "the text layer writes x87 extended reals");

using U128 = unsigned __int128;

// Digits kept by the first rounding: places after the point below 10,
// significant digits from 10 on.
inline constexpr int kPlacesBelowTen = 17;
inline constexpr int kSignificantDigits = 18;

// |x| = significand x 2^exponent, exactly.
struct Binary {
  std::uint64_t significand = 0;
  int exponent = 0;
};

// a / 2^shift, nearest, ties to even; a is below 2^127. Masks and shifts, not
// a division: a 128-bit division by a variable is a library call.
inline U128 RoundedShift(U128 a, int shift) {
  if (shift <= 0) return a;
  if (shift >= 127) return 0;  // a / 2^shift < 1/2
  U128 q = a >> shift;
  const U128 remainder = a & ((U128{1} << shift) - 1);
  const U128 half = U128{1} << (shift - 1);
  if (remainder > half || (remainder == half && (q & 1) != 0)) ++q;
  return q;
}

}  // namespace sarvin::fixed_detail

#endif  // SARVIN_TEXTIO_FIXED_ROUNDING_H_
