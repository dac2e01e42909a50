/*
 * Turns long double and integer values into right-aligned decimal text. AppendFixed splits a value
 * into significand and binary exponent, rounds it to a decimal integer of limited length with
 * exact 128-bit arithmetic, then rounds that integer again to the requested decimals. Magnitudes
 * from 10^36 on go to AppendExponentForm, which gets the digits by long division instead. The two
 * roundings differ: the first sees the whole remainder, the second a single digit, so merging them
 * would change results.
 */
#include "textio/fixed_format.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "textio/fixed_rounding.h"
#include "textio/powers_of_ten.h"

namespace sarvin {

namespace {

using fixed_detail::Binary;
using fixed_detail::kPlacesBelowTen;
using fixed_detail::kSignificantDigits;
using fixed_detail::RoundedShift;
using fixed_detail::U128;

constexpr int kMinExponentDigits = 2;
// One less than the nine characters listed, because the count of shown digits includes the first.
// Width 20 gives 12 digits, and the text fills it exactly.
constexpr int kExponentFormFixedWidth = 8;  // sign, first digit, point, E, sign, 4 digits - 1
constexpr int kExponentWidth = 4;

constexpr std::uint64_t Pow10(int k) {
  return kPowerOfTen[static_cast<std::size_t>(k)];
}

constexpr U128 Pow10Wide(int k) {
  U128 p = 1;
  for (int i = 0; i < k; ++i)
    p *= 10;
  return p;
}

constexpr U128 kExponentFormThreshold = Pow10Wide(36);

Binary Decompose(long double x) {
  unsigned char bytes[sizeof(long double)];
  std::memcpy(bytes, &x, sizeof bytes);
  Binary b;
  std::memcpy(&b.significand, bytes, sizeof b.significand);
  const int biased = (bytes[8] | (bytes[9] << 8)) & 0x7FFF;
  // The x87 format stores its integer bit, so the value is significand x 2^exponent: 1.0 is 2^63
  // with exponent -63. A biased exponent of 0 has the scale of 1.
  b.exponent = (biased == 0 ? 1 : biased) - 16383 - 63;
  return b;
}

U128 RoundedQuotient(U128 a, U128 b) {
  U128 q = a / b;
  const U128 r = a % b;
  // Comparing r with b - r avoids doubling r, which could overflow. Ties go to even: 25/10 gives
  // 2, 35/10 gives 4.
  if (r > b - r || (r == b - r && (q & 1) != 0)) ++q;
  return q;
}

int DigitCount(U128 v) {
  int count = 1;
  while (v >= 10) {
    v /= 10;
    ++count;
  }
  return count;
}

void AppendDigits(std::string& out, std::uint64_t v, int minDigits) {
  char buffer[24];
  int n = 0;
  do {
    buffer[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  for (int i = n; i < minDigits; ++i)
    out += '0';
  while (n > 0)
    out += buffer[--n];
}

// Text longer than width is kept whole, never cut.
void AppendPadded(std::string& out, const std::string& text, int width) {
  if (width > 0 && text.size() < static_cast<std::size_t>(width)) {
    out.append(static_cast<std::size_t>(width) - text.size(), ' ');
  }
  out += text;
}

// All decimal digits of significand x 2^exponent, exponent >= 0.
std::string IntegerDigits(Binary b) {
  // A 64-bit significand shifted by at most 31 bits spans three limbs, hence the 3 extra.
  std::vector<std::uint32_t> limbs(static_cast<std::size_t>(b.exponent / 32 + 3), 0);
  const int word = b.exponent / 32;
  const int bit = b.exponent % 32;
  const U128 shifted = U128{b.significand} << bit;
  for (int i = 0; i < 3; ++i) {
    limbs[static_cast<std::size_t>(word + i)] = static_cast<std::uint32_t>(shifted >> (32 * i));
  }
  std::vector<std::uint32_t> chunks;  // base 10^9, least significant first
  while (!limbs.empty()) {
    std::uint64_t remainder = 0;
    for (std::size_t i = limbs.size(); i-- > 0;) {
      // The remainder is below 10^9, so current fits 64 bits and its quotient fits one limb.
      const std::uint64_t current = (remainder << 32) | limbs[i];
      limbs[i] = static_cast<std::uint32_t>(current / 1000000000);
      remainder = current % 1000000000;
    }
    chunks.push_back(static_cast<std::uint32_t>(remainder));
    while (!limbs.empty() && limbs.back() == 0)
      limbs.pop_back();
  }
  std::string digits;
  AppendDigits(digits, chunks.back(), 1);
  // Chunks below the top one keep their leading zeros: 42 becomes 000000042. The top one has none,
  // so the length of the result gives the decimal exponent.
  for (std::size_t i = chunks.size() - 1; i-- > 0;)
    AppendDigits(digits, chunks[i], 9);
  return digits;
}

void AppendExponentForm(std::string& out, bool negative, Binary b, int width) {
  // Only integers reach 10^36: 18 significant digits, nearest, ties to even.
  const std::string all = IntegerDigits(b);
  int exponent = static_cast<int>(all.size()) - 1;
  std::uint64_t kept = 0;
  for (int i = 0; i < kSignificantDigits; ++i)
    kept = kept * 10 + static_cast<std::uint64_t>(all[i] - '0');
  const std::size_t first = kSignificantDigits;
  bool up = false;
  if (all[first] > '5') {
    up = true;
  } else if (all[first] == '5') {
    up = all.find_first_not_of('0', first + 1) != std::string::npos || (kept & 1) != 0;
  }
  // A carry out of all nines gives one digit too many; drop it and raise the exponent.
  if (up && ++kept == Pow10(kSignificantDigits)) {
    kept /= 10;
    ++exponent;
  }

  int shown = width - kExponentFormFixedWidth;
  if (shown < kMinExponentDigits) shown = kMinExponentDigits;
  if (shown > kSignificantDigits) shown = kSignificantDigits;
  if (shown < kSignificantDigits) {
    const std::uint64_t unit = Pow10(kSignificantDigits - shown);
    // For 1.2345 x 10^40 at width 12, shown is 4 and the first dropped digit is 5, so the text is
    // " 1.235E+0040".
    const bool roundUp = kept / (unit / 10) % 10 >= 5;
    kept /= unit;
    if (roundUp && ++kept == Pow10(shown)) {
      kept /= 10;
      ++exponent;
    }
  }

  std::string text(1, negative ? '-' : ' ');
  std::string digits;
  AppendDigits(digits, kept, shown);
  text += digits[0];
  text += '.';
  text.append(digits, 1, std::string::npos);
  text += 'E';
  text += exponent < 0 ? '-' : '+';
  AppendDigits(text, static_cast<std::uint64_t>(exponent < 0 ? -exponent : exponent),
               kExponentWidth);
  AppendPadded(out, text, width);
}

}  // namespace

void AppendFixed(std::string& out, long double value, int width, int decimals) {
  if (std::isnan(value)) return AppendPadded(out, "Nan", width);
  if (std::isinf(value)) return AppendPadded(out, value < 0 ? "-Inf" : "+Inf", width);
  if (decimals < 0) decimals = 0;
  // signbit also holds for negative zero, which therefore prints with a minus sign.
  const bool negative = std::signbit(value);
  const Binary b = Decompose(value);

  // The value, after the first rounding, is rounded x 10^zeros / 10^places.
  std::uint64_t rounded = 0;
  int places = kPlacesBelowTen;
  int zeros = 0;
  if (b.significand != 0) {
    // From 2^120 on the value is beyond 10^36 whatever its significand.
    if (b.exponent > 56) return AppendExponentForm(out, negative, b, width);
    // The check above keeps the left shift within 120 bits; the -64 bound avoids shifting a 64-bit
    // value by its full width or more.
    const U128 whole = b.exponent >= 0    ? U128{b.significand} << b.exponent
                       : b.exponent > -64 ? U128{b.significand >> -b.exponent}
                                          : 0;
    if (whole >= kExponentFormThreshold) return AppendExponentForm(out, negative, b, width);
    if (whole < 10) {
      rounded = static_cast<std::uint64_t>(
          RoundedShift(U128{b.significand} * Pow10(kPlacesBelowTen), -b.exponent));
    } else {
      const int count = DigitCount(whole);
      if (count <= kSignificantDigits) {
        // 1234.5 has 4 whole digits, so places is 14 and rounded is 123450000000000000.
        places = kSignificantDigits - count;
        rounded = static_cast<std::uint64_t>(
            RoundedShift(U128{b.significand} * Pow10(places), -b.exponent));
      } else {
        places = 0;
        zeros = count - kSignificantDigits;
        // With a negative exponent the divisor takes the power of two, so fraction bits still
        // count in the rounding. 12345678901234567890 has zeros 2 and rounds to
        // 123456789012345679, printed with 00 after it.
        const U128 numerator = b.exponent >= 0 ? whole : U128{b.significand};
        const U128 divisor = Pow10Wide(zeros) << (b.exponent >= 0 ? 0 : -b.exponent);
        rounded = static_cast<std::uint64_t>(RoundedQuotient(numerator, divisor));
      }
    }
  }

  // Second rounding, on the first dropped digit alone.
  if (decimals < places) {
    // decimals is below places, so unit is at least 10 and unit / 10 is not zero. 1234.5 with no
    // decimals becomes 1235: a 5 goes up, without ties to even.
    const std::uint64_t unit = Pow10(places - decimals);
    const bool up = rounded / (unit / 10) % 10 >= 5;
    rounded = rounded / unit + (up ? 1 : 0);
    places = decimals;
  }
  const std::uint64_t scale = Pow10(places);

  std::string text;
  if (negative) text += '-';
  AppendDigits(text, rounded / scale, 1);
  text.append(static_cast<std::size_t>(zeros), '0');
  if (decimals > 0) {
    text += '.';
    if (places > 0) AppendDigits(text, rounded % scale, places);
    // Decimals beyond the rounded digits are filled with zeros: 1234.5 with 16 decimals gets 14
    // digits and two zeros.
    text.append(static_cast<std::size_t>(decimals - places), '0');
  }
  AppendPadded(out, text, width);
}

void AppendInt(std::string& out, long long value, int width) {
  // Negating as unsigned also works for the lowest long long, whose magnitude does not fit the
  // signed type.
  const std::uint64_t magnitude =
      value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  std::string text;
  if (value < 0) text += '-';
  AppendDigits(text, magnitude, 1);
  AppendPadded(out, text, width);
}

}  // namespace sarvin
