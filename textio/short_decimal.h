#ifndef SARVIN_TEXTIO_SHORT_DECIMAL_H_
#define SARVIN_TEXTIO_SHORT_DECIMAL_H_

#include <cstdint>
#include <string_view>

namespace sarvin {

namespace detail {

// Nineteen decimal digits stay below 10^19 < 2^64.
inline constexpr int kMaxShortDigits = 19;

// Every power of ten up to 10^27 is exact in a 64-bit significand (5^27 < 2^64);
// the reader needs them up to 10^19.
inline constexpr long double kExactPowerOfTen[kMaxShortDigits + 1] = {
    1e0L,  1e1L,  1e2L,  1e3L,  1e4L,  1e5L,  1e6L,  1e7L,  1e8L,  1e9L,
    1e10L, 1e11L, 1e12L, 1e13L, 1e14L, 1e15L, 1e16L, 1e17L, 1e18L, 1e19L};

}  // namespace detail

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
inline bool ParseShortDecimal(std::string_view token, long double& value) {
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
  const long double exact = static_cast<long double>(mantissa);
  const long double magnitude = fraction > 0 ? exact / detail::kExactPowerOfTen[fraction] : exact;
  value = negative ? -magnitude : magnitude;
  return true;
}

}  // namespace sarvin

#endif  // SARVIN_TEXTIO_SHORT_DECIMAL_H_
