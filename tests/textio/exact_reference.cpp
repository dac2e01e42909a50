/*
 * Works out, with slow exact arithmetic, the results that both directions of conversion are
 * compared with. Toward binary, NearestExtended holds the decimal in 32-bit words, cuts a 64-bit
 * significand from it by shifting or dividing, and rounds once on the exact rest. Toward text,
 * ReferenceFixed takes the value apart with Split, expands it with DyadicToDecimal and rounds the
 * digit string twice, first to 18 digits and then to the places shown. The binary helpers depend
 * on numbers without zero words on top, zero being the empty vector.
 */
#include "tests/textio/exact_reference.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace sarvin::exact {

namespace {

using U128 = unsigned __int128;

// ----- Binary big integers, 32-bit words, least significant first.

using Big = std::vector<std::uint32_t>;

void Trim(Big& a) {
  while (!a.empty() && a.back() == 0)
    a.pop_back();
}

// The step cannot overflow, since (2^32 - 1)^2 + (2^32 - 1) is below 2^64, and the final carry
// fits one word. An empty number with addend 0 stays empty, so leading zeros of a decimal leave no
// words behind.
void MulAdd(Big& a, std::uint32_t factor, std::uint32_t addend) {
  std::uint64_t carry = addend;
  for (std::uint32_t& w : a) {
    const std::uint64_t t = std::uint64_t{w} * factor + carry;
    w = static_cast<std::uint32_t>(t);
    carry = t >> 32;
  }
  if (carry != 0) a.push_back(static_cast<std::uint32_t>(carry));
}

Big FromDecimal(const std::string& digits) {
  Big a;
  for (const char c : digits)
    MulAdd(a, 10, static_cast<std::uint32_t>(c - '0'));
  Trim(a);
  return a;
}

void MulPow10(Big& a, long long k) {
  for (; k >= 9; k -= 9)
    MulAdd(a, 1000000000, 0);
  for (; k > 0; --k)
    MulAdd(a, 10, 0);
}

long long BitLength(const Big& a) {
  if (a.empty()) return 0;
  long long bits = static_cast<long long>(a.size() - 1) * 32;
  for (std::uint32_t top = a.back(); top != 0; top >>= 1)
    ++bits;
  return bits;
}

bool Bit(const Big& a, long long i) {
  // NearestExtended asks for bit -1 when nothing was shifted out; false there means no rounding.
  if (i < 0) return false;
  const std::size_t word = static_cast<std::size_t>(i / 32);
  return word < a.size() && ((a[word] >> (i % 32)) & 1) != 0;
}

bool AnyBitBelow(const Big& a, long long i) {
  for (long long k = 0; k < i; ++k) {
    if (Bit(a, k)) return true;
  }
  return false;
}

Big ShiftLeft(const Big& a, long long bits) {
  // Zero must stay empty, because added low words would make Compare take it for a larger number.
  if (a.empty()) return a;
  const std::size_t words = static_cast<std::size_t>(bits / 32);
  const int rest = static_cast<int>(bits % 32);
  Big r(words, 0);
  std::uint32_t carry = 0;
  for (const std::uint32_t w : a) {
    // A rest of 0 is handled apart because shifting a 32-bit word by 32 is undefined.
    r.push_back(rest == 0 ? w : (w << rest) | carry);
    carry = rest == 0 ? 0 : w >> (32 - rest);
  }
  if (carry != 0) r.push_back(carry);
  return r;
}

// The low 128 bits of a >> bits.
U128 Bits(const Big& a, long long from) {
  U128 r = 0;
  for (int i = 127; i >= 0; --i)
    r = (r << 1) | (Bit(a, from + i) ? 1 : 0);
  return r;
}

int Compare(const Big& a, const Big& b) {
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  for (std::size_t i = a.size(); i-- > 0;) {
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  }
  return 0;
}

// Needs a >= b, since a borrow left after the top word is dropped.
void Subtract(Big& a, const Big& b) {
  std::int64_t borrow = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    std::int64_t t = std::int64_t{a[i]} - borrow - (i < b.size() ? std::int64_t{b[i]} : 0);
    borrow = t < 0 ? 1 : 0;
    if (t < 0) t += std::int64_t{1} << 32;
    a[i] = static_cast<std::uint32_t>(t);
  }
  Trim(a);
}

// floor(x / y), known to be below 2^66; x becomes the remainder.
U128 SmallQuotient(Big& x, const Big& y) {
  U128 q = 0;
  // Binary long division from the highest multiple down. For 13 / 5, i = 1 subtracts 10 and leaves
  // 3, i = 0 does not fit, so q is 2 and x is 3.
  for (int i = 66; i >= 0; --i) {
    const Big shifted = ShiftLeft(y, i);
    if (Compare(x, shifted) >= 0) {
      Subtract(x, shifted);
      q |= U128{1} << i;
    }
  }
  return q;
}

constexpr long long kMaxBinaryExponent = 16384;  // 2^16384 overflows
constexpr long long kDenormalShift = 16445;      // the smallest denormal is 2^-16445

// ----- Decimal digit strings.

using Chunks = std::vector<std::uint32_t>;  // base 10^9, least significant first

void ChunkMul(Chunks& a, std::uint32_t factor) {
  std::uint64_t carry = 0;
  for (std::uint32_t& c : a) {
    const std::uint64_t t = std::uint64_t{c} * factor + carry;
    c = static_cast<std::uint32_t>(t % 1000000000);
    carry = t / 1000000000;
  }
  // With a factor above 10^9 the carry can have ten digits and need two chunks: 999999999 x
  // 1220703125 leaves a carry of 1220703123.
  while (carry != 0) {
    a.push_back(static_cast<std::uint32_t>(carry % 1000000000));
    carry /= 1000000000;
  }
}

std::string ChunkDigits(const Chunks& a) {
  std::string s;
  for (std::size_t i = a.size(); i-- > 0;) {
    std::string part = std::to_string(a[i]);
    // Lower chunks need their leading zeros back: {5, 1} reads 1000000005, not 15.
    if (i + 1 != a.size()) part.insert(0, 9 - part.size(), '0');
    s += part;
  }
  const std::size_t first = s.find_first_not_of('0');
  return first == std::string::npos ? "0" : s.substr(first);
}

// Adds one unit in the last place; true when a new leading digit appeared.
bool Increment(std::string& digits) {
  for (std::size_t i = digits.size(); i-- > 0;) {
    if (digits[i] != '9') {
      ++digits[i];
      return false;
    }
    digits[i] = '0';
  }
  // "999" has become "000" here and ends as "1000", one digit longer, so callers must drop a digit
  // or move the point.
  digits.insert(digits.begin(), '1');
  return true;
}

// Keeps the first keep digits, nearest, ties to even; true on a new leading digit.
bool RoundHalfEven(std::string& digits, std::size_t keep) {
  if (digits.size() <= keep) {
    digits.resize(keep, '0');
    return false;
  }
  const std::string rest = digits.substr(keep);
  digits.resize(keep);
  bool up = rest[0] > '5';
  if (rest[0] == '5') {
    // Zeros after the 5 make a true tie: with one digit kept, 25 and 250 give 2, 35 gives 4, and
    // 251 gives 3.
    const bool beyond = rest.find_first_not_of('0', 1) != std::string::npos;
    up = beyond || (keep > 0 && (digits[keep - 1] - '0') % 2 == 1);
  }
  return up && Increment(digits);
}

// Keeps the first keep digits, rounding up when the first dropped one is 5 or more.
bool RoundOnFirstDropped(std::string& digits, std::size_t keep) {
  if (digits.size() <= keep) {
    digits.resize(keep, '0');
    return false;
  }
  const bool up = digits[keep] >= '5';
  digits.resize(keep);
  return up && Increment(digits);
}

std::string Padded(const std::string& text, int width) {
  if (width <= 0 || text.size() >= static_cast<std::size_t>(width)) return text;
  return std::string(static_cast<std::size_t>(width) - text.size(), ' ') + text;
}

}  // namespace

bool NearestExtended(const std::string& digits, long long exponent10, long double& magnitude) {
  Big n = FromDecimal(digits);
  magnitude = 0;
  if (n.empty()) return true;
  if (exponent10 >= 0) {
    MulPow10(n, exponent10);
    const long long length = BitLength(n);
    long long shift = std::max<long long>(length - 64, 0);
    U128 m = Bits(n, shift) & ((U128{1} << 64) - 1);
    // Rounds up when the first dropped bit is set and either a lower bit is set too or m is odd.
    if (Bit(n, shift - 1) && (AnyBitBelow(n, shift - 1) || (m & 1) != 0)) ++m;
    if (m == U128{1} << 64) {
      m >>= 1;
      ++shift;
    }
    if (shift + 63 >= kMaxBinaryExponent) return false;
    magnitude =
        ldexpl(static_cast<long double>(static_cast<std::uint64_t>(m)), static_cast<int>(shift));
    return true;
  }
  Big p{1};
  MulPow10(p, -exponent10);
  // The bit lengths put n / p x 2^s between 2^63 and 2^65, so the loop steps s down at most once.
  // For 1 / 10 they are 1 and 4, s is 67, and 2^67 / 10 already lies below 2^64.
  long long s = 64 - (BitLength(n) - BitLength(p));
  U128 q = 0;
  Big x;
  Big y;
  for (;;) {
    // Keeps the unit of q no finer than the smallest denormal, so a tiny value is rounded once, at
    // its final precision, with fewer than 64 bits in q.
    if (s > kDenormalShift) s = kDenormalShift;
    x = s >= 0 ? ShiftLeft(n, s) : n;
    y = s >= 0 ? p : ShiftLeft(p, -s);
    q = SmallQuotient(x, y);
    if (q < U128{1} << 64) break;
    --s;
  }
  // Comparing twice the remainder with the divisor tells below, at or above half without losing
  // anything.
  const int order = Compare(ShiftLeft(x, 1), y);
  if (order > 0 || (order == 0 && (q & 1) != 0)) ++q;
  if (q == U128{1} << 64) {
    q >>= 1;
    --s;
  }
  if (q >= U128{1} << 63 && -s + 63 >= kMaxBinaryExponent) return false;
  magnitude = ldexpl(static_cast<long double>(static_cast<std::uint64_t>(q)), static_cast<int>(-s));
  return true;
}

Decimal DyadicToDecimal(U128 numerator, int exponent2) {
  Chunks a;
  for (U128 v = numerator; v != 0; v /= 1000000000) {
    a.push_back(static_cast<std::uint32_t>(v % 1000000000));
  }
  Decimal d;
  if (a.empty()) {
    d.digits.assign(1, '0');
    return d;
  }
  if (exponent2 >= 0) {
    int k = exponent2;
    for (; k >= 29; k -= 29)
      ChunkMul(a, 1u << 29);
    ChunkMul(a, 1u << k);
  } else {
    // n / 2^k = n x 5^k / 10^k
    int k = -exponent2;
    // 1220703125 is 5^13, the largest power of five that fits the 32-bit factor.
    for (; k >= 13; k -= 13)
      ChunkMul(a, 1220703125);
    for (; k > 0; --k)
      ChunkMul(a, 5);
    d.exponent10 = exponent2;
  }
  d.digits = ChunkDigits(a);
  // Each zero taken off raises the exponent: 4 x 2^-1 becomes "20" x 10^-1, then "2" x 10^0.
  while (d.digits.size() > 1 && d.digits.back() == '0') {
    d.digits.pop_back();
    ++d.exponent10;
  }
  return d;
}

void Split(long double x, std::uint64_t& significand, int& exponent2) {
  int e = 0;
  const long double fraction = frexpl(fabsl(x), &e);
  // The fraction is 0 or in [0.5, 1), so a nonzero significand has its top bit set, for denormals
  // as well. For 1.0 it is 2^63 with exponent -63.
  significand = static_cast<std::uint64_t>(ldexpl(fraction, 64));
  exponent2 = significand == 0 ? 0 : e - 64;
}

std::string ReferenceFixed(long double value, int width, int decimals) {
  if (std::isnan(value)) return Padded("Nan", width);
  if (std::isinf(value)) return Padded(value < 0 ? "-Inf" : "+Inf", width);
  if (decimals < 0) decimals = 0;
  // Read from the sign bit, as a comparison with 0 would lose the minus of -0.
  const bool negative = std::signbit(value);
  std::uint64_t significand = 0;
  int exponent2 = 0;
  Split(value, significand, exponent2);
  const Decimal exact = DyadicToDecimal(significand, exponent2);

  // The exact value as integer digits and fraction digits.
  const long long point = static_cast<long long>(exact.digits.size()) + exact.exponent10;
  std::string integer;
  std::string fraction;
  // point counts the digits before the decimal point. For 0.005, held as "5" x 10^-3, it is -2,
  // which puts two zeros before the 5.
  if (exact.digits == "0" || point <= 0) {
    integer = "0";
    fraction = exact.digits == "0"
                   ? ""
                   : std::string(static_cast<std::size_t>(-point), '0') + exact.digits;
  } else if (point >= static_cast<long long>(exact.digits.size())) {
    integer = exact.digits + std::string(static_cast<std::size_t>(exact.exponent10), '0');
  } else {
    integer = exact.digits.substr(0, static_cast<std::size_t>(point));
    fraction = exact.digits.substr(static_cast<std::size_t>(point));
  }

  // The choice of form rests on the exact integer digits, before any rounding.
  if (integer.size() >= 37) {
    std::string digits = integer;
    int exponent = static_cast<int>(integer.size()) - 1;
    if (RoundHalfEven(digits, 18)) {
      digits.pop_back();
      ++exponent;
    }
    // Sign, point, "E+" and four exponent digits take 8 characters, so width 12 shows 4 digits.
    const std::size_t shown = static_cast<std::size_t>(std::clamp(width - 8, 2, 18));
    if (RoundOnFirstDropped(digits, shown)) {
      digits.pop_back();
      ++exponent;
    }
    std::string e = std::to_string(exponent);
    e.insert(0, 4 - e.size(), '0');
    std::string text(1, negative ? '-' : ' ');
    text += digits.substr(0, 1) + "." + digits.substr(1) + "E+" + e;
    return Padded(text, width);
  }

  std::string digits = integer + fraction;
  std::size_t whole = integer.size();
  // The 0 before the point counts as a digit, so values below 10 are rounded to 17 places.
  const std::size_t keep = whole == 1 ? whole + 17 : 18;
  if (RoundHalfEven(digits, keep)) ++whole;
  // Integer digits beyond the 18 kept come back as zeros.
  if (digits.size() < whole) digits.resize(whole, '0');
  // 9.9996 with 3 decimals becomes "10000" here, and the larger whole puts the point after "10".
  if (RoundOnFirstDropped(digits, whole + static_cast<std::size_t>(decimals))) ++whole;

  std::string text = negative ? "-" : "";
  text += digits.substr(0, whole);
  if (decimals > 0) text += "." + digits.substr(whole);
  return Padded(text, width);
}

}  // namespace sarvin::exact
