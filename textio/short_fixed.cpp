#include "textio/short_fixed.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "textio/fixed_rounding.h"
#include "textio/powers_of_ten.h"
#include "textio/short_fixed_text.h"

namespace sarvin {

namespace {

using fixed_detail::Binary;
using fixed_detail::kPlacesBelowTen;
using fixed_detail::kSignificantDigits;
using fixed_detail::RoundedShift;
using fixed_detail::U128;
using short_fixed_detail::DigitCount64;
using short_fixed_detail::DigitCountOfEight;
using short_fixed_detail::EightDigits;
using short_fixed_detail::FormatWithin;
using short_fixed_detail::kMaxShortInteger;
using short_fixed_detail::kMaxShortWidth;
using short_fixed_detail::WriteFixedText;

// ----- The short path

// floor(x / 10^n) for x below 2^60, by a multiplication. With L the smallest
// power of two not below 10^n, k = 60 + L and M = ceil(2^k / 10^n), the
// quotient x M / 2^k exceeds x / 10^n by less than x / 2^k < 2^-L <= 10^-n:
// too little to reach the next integer, since the fraction of x / 10^n is at
// most 1 - 10^-n. M stays below 2^61 + 1 and x M below 2^122.
struct Reciprocal {
  std::uint64_t multiplier = 0;
  int shift = 0;
};
constexpr int kReciprocalInputBits = 60;
constexpr std::array<Reciprocal, kSignificantDigits + 1> kReciprocalPow10 = [] {
  std::array<Reciprocal, kSignificantDigits + 1> table{};
  for (int n = 0; n <= kSignificantDigits; ++n) {
    const U128 divisor = kPowerOfTen[static_cast<std::size_t>(n)];
    int log2 = 0;
    while ((U128{1} << log2) < divisor)
      ++log2;
    const int shift = kReciprocalInputBits + log2;
    const U128 multiplier = ((U128{1} << shift) + divisor - 1) / divisor;
    table[static_cast<std::size_t>(n)] = {static_cast<std::uint64_t>(multiplier), shift};
  }
  return table;
}();

std::uint64_t DivPow10(std::uint64_t x, int n) {
  const Reciprocal r = kReciprocalPow10[static_cast<std::size_t>(n)];
  return static_cast<std::uint64_t>((U128{x} * r.multiplier) >> r.shift);
}

// Half a unit of the last place kept when n places are dropped.
constexpr std::array<std::uint64_t, kSignificantDigits + 1> kHalfUnit = [] {
  std::array<std::uint64_t, kSignificantDigits + 1> table{};
  for (int n = 1; n <= kSignificantDigits; ++n)
    table[static_cast<std::size_t>(n)] = 5 * kPowerOfTen[static_cast<std::size_t>(n - 1)];
  return table;
}();

// The two roundings of AppendFixed as written: the first to 17 places below
// 10 or to 18 significant digits, the second to decimals places on the first
// dropped digit alone. kept is the value in units of the last place kept.
// False from 2^63 on and where the first rounding keeps fewer places than
// asked for (AppendFixed then writes zeros beyond its digits).
bool RoundTwice(Binary b, int decimals, std::uint64_t& kept) {
  std::uint64_t rounded = 0;
  int places = kPlacesBelowTen;
  if (b.significand != 0) {
    if (b.exponent >= 0) return false;
    const std::uint64_t whole = b.exponent > -64 ? b.significand >> -b.exponent : 0;
    if (whole >= 10) places = kSignificantDigits - DigitCount64(whole);
    if (places < decimals) return false;
    rounded = static_cast<std::uint64_t>(RoundedShift(
        U128{b.significand} * kPowerOfTen[static_cast<std::size_t>(places)], -b.exponent));
  }
  // Adding half a unit of the last kept place before cutting carries exactly
  // when the first dropped digit is 5 or more; rounded is at most 10^18.
  const int dropped = places - decimals;
  kept = DivPow10(rounded + kHalfUnit[static_cast<std::size_t>(dropped)], dropped);
  return true;
}

// The same result in one step where it is the same: with y = |x| x 10^decimals
// and q >= 1 places more kept by the first rounding, the two roundings give
// floor(y + 1/2) unless the first one moves y up onto n + 1/2. Rounding to
// nearest is monotone and keeps n + 1/2 (it has q places), so that only
// happens for y within half a unit of the q-th place below n + 1/2; this
// declines a window below it at least as wide (one half over 8^q instead of
// over 10^q), leaving it to RoundTwice. With y = A / 2^shift, the fraction is F / 2^shift and one
// half is H / 2^shift.
bool RoundOnce(Binary b, int decimals, std::uint64_t& kept) {
  // A stays below 2^91; values below 2^-26, with a longer shift, are left to
  // RoundTwice.
  constexpr int kMaxShift = 90;
  const int shift = -b.exponent;
  if (b.significand == 0 || shift < 1 || shift > kMaxShift) return false;
  const std::uint64_t whole = shift < 64 ? b.significand >> shift : 0;
  const int places = whole >= 10 ? kSignificantDigits - DigitCount64(whole) : kPlacesBelowTen;
  const int q = places - decimals;
  if (q < 1) return false;
  const U128 a = U128{b.significand} * kPowerOfTen[static_cast<std::size_t>(decimals)];
  const U128 half = U128{1} << (shift - 1);
  const U128 fraction = a & ((U128{1} << shift) - 1);
  if (fraction < half && half - fraction <= (3 * q < shift ? half >> (3 * q) : 0)) return false;
  kept = static_cast<std::uint64_t>((a + half) >> shift);
  return true;
}

// The steps of AppendFixed in 64-bit integers, for the values whose first
// rounding keeps all the places asked for and whose integer part has at most
// eight digits. Exact because it is the same arithmetic: the first rounding
// is the same rounded shift of significand x 10^places; the second rounding
// looks at the first dropped digit alone, and adding half a unit of the last
// kept place before cutting carries exactly when that digit is 5 or more; the
// text is the same digits.

// RoundOnce for the magnitudes of drawings, 2^-27 to 2^27, with the decimals
// known to the compiler. Where the integer part has at most eight digits the
// first rounding keeps q >= 10 - decimals places more than asked for (17 -
// decimals below 10), and a window wide enough for the smallest q is wide
// enough for all: the values it declines go to RoundTwice. Beyond eight
// digits the caller declines the value whatever is kept.
constexpr int kMinDrawingShift = 37;
constexpr int kMaxDrawingShift = 90;

template <int kDecimals>
bool RoundDrawingValue(Binary b, std::uint64_t& kept) {
  constexpr int kWindow = 3 * (10 - kDecimals);
  static_assert(kWindow < kMinDrawingShift);
  const int shift = -b.exponent;
  const U128 a = U128{b.significand} * kPowerOfTen[kDecimals];
  const U128 half = U128{1} << (shift - 1);
  const U128 fraction = a & ((U128{1} << shift) - 1);
  if (fraction < half && half - fraction <= (half >> kWindow))
    return RoundTwice(b, kDecimals, kept);
  kept = static_cast<std::uint64_t>((a + half) >> shift);
  return true;
}

template <int kDecimals>
std::size_t FormatShort(char* out, ExtendedBits value, int width) {
  // Infinities, NaNs and the encodings the FPU does not take (an exponent
  // without the integer bit) go to AppendFixed.
  const unsigned biased = value.top & 0x7FFFu;
  if (biased == 0x7FFFu || (biased != 0 && (value.significand >> 63) == 0)) return 0;
  const bool negative = (value.top & 0x8000u) != 0;
  Binary b;
  b.significand = value.significand;
  b.exponent = static_cast<int>(biased == 0 ? 1 : biased) - 16383 - 63;

  // Steps 1 and 2: both roundings.
  std::uint64_t kept = 0;
  const int shift = -b.exponent;
  if (b.significand != 0 && shift >= kMinDrawingShift && shift <= kMaxDrawingShift) {
    if (!RoundDrawingValue<kDecimals>(b, kept)) return 0;
  } else if (!RoundOnce(b, kDecimals, kept) && !RoundTwice(b, kDecimals, kept)) {
    return 0;
  }
  const std::uint64_t integer = kept / kPowerOfTen[kDecimals];
  if (integer > kMaxShortInteger) return 0;
  const std::uint64_t fraction = kept - integer * kPowerOfTen[kDecimals];

  return WriteFixedText<kDecimals>(out, negative, integer, DigitCountOfEight(EightDigits(integer)),
                                   fraction, width);
}

}  // namespace

std::size_t FormatShortFixed(char* out, ExtendedBits value, int width, int decimals) {
  if (width > kMaxShortWidth) return 0;
  switch (decimals) {
    case 0:
      return FormatShort<0>(out, value, width);
    case 1:
      return FormatShort<1>(out, value, width);
    case 2:
      return FormatShort<2>(out, value, width);
    case 3:
      return FormatShort<3>(out, value, width);
    case 4:
      return FormatShort<4>(out, value, width);
    case 5:
      return FormatShort<5>(out, value, width);
    case 6:
      return FormatShort<6>(out, value, width);
    case 7:
      return FormatShort<7>(out, value, width);
    case 8:
      return FormatShort<8>(out, value, width);
    default:
      return 0;
  }
}

std::size_t FormatFixedWithin(char* out, double value, double bound, int width, int decimals) {
  if (width > kMaxShortWidth) return 0;
  switch (decimals) {
    case 0:
      return FormatWithin<0>(out, value, bound, width);
    case 1:
      return FormatWithin<1>(out, value, bound, width);
    case 2:
      return FormatWithin<2>(out, value, bound, width);
    case 3:
      return FormatWithin<3>(out, value, bound, width);
    case 4:
      return FormatWithin<4>(out, value, bound, width);
    case 5:
      return FormatWithin<5>(out, value, bound, width);
    case 6:
      return FormatWithin<6>(out, value, bound, width);
    case 7:
      return FormatWithin<7>(out, value, bound, width);
    case 8:
      return FormatWithin<8>(out, value, bound, width);
    default:
      return 0;
  }
}

}  // namespace sarvin
