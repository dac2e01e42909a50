#include "dxf/entities/real_text.h"

#include <charconv>
#include <cstdint>
#include <cstring>

namespace sarvin::entities {

namespace {

using u128 = unsigned __int128;

struct Power {
  std::uint64_t high, low;
};

// 10^e for e from kFirstPower: its leading 128 bits, truncated, so that
// 2^127 <= power < 2^128.
constexpr int kFirstPower = -342;
constexpr Power kPowers[] = {
#include "dxf/entities/power_table.inc"
};
constexpr int kLastPower = kFirstPower + static_cast<int>(sizeof kPowers / sizeof kPowers[0]) - 1;
static_assert(kLastPower == 324);

u128 PowerOfTen(int e) {
  const Power& p = kPowers[e - kFirstPower];
  return static_cast<u128>(p.high) << 64 | p.low;
}

// floor(log2 10^e), floor(log10 2^q) and floor(log10 (3/4 2^q)), exact over
// every exponent a double has; the shifts of negative products round down.
constexpr int FloorLog2Pow10(int e) {
  return static_cast<int>((e * 913124641741LL) >> 38);
}
constexpr int FloorLog10Pow2(int q) {
  return static_cast<int>((q * 661971961083LL) >> 41);
}
constexpr int FloorLog10ThreeQuartersPow2(int q) {
  return static_cast<int>((q * 661971961083LL - 274743187321LL) >> 41);
}

constexpr int kMantissaBits = 52;
constexpr std::uint64_t kHiddenBit = std::uint64_t{1} << kMantissaBits;
constexpr std::uint64_t kFractionMask = kHiddenBit - 1;
constexpr int kExponentBias = 1075;  // a double is c 2^(biased - 1075)
constexpr int kMinExponent = 1 - kExponentBias;
constexpr std::uint64_t kMask63 = (std::uint64_t{1} << 63) - 1;

constexpr std::uint64_t kTens[] = {1,
                                   10,
                                   100,
                                   1000,
                                   10000,
                                   100000,
                                   1000000,
                                   10000000,
                                   100000000,
                                   1000000000,
                                   10000000000,
                                   100000000000,
                                   1000000000000,
                                   10000000000000,
                                   100000000000000,
                                   1000000000000000,
                                   10000000000000000,
                                   100000000000000000,
                                   1000000000000000000,
                                   10000000000000000000u};

constexpr double kExactTens[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                 1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

constexpr char kTwoDigits[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// value = digits 10^exponent
struct Decimal {
  std::uint64_t digits;
  int exponent;
};

// floor(g cp / 2^127) for g = g1 2^63 + g0, with its lowest bit set when the
// upper bits of the remainder are not all zero: the method's rounding to odd,
// which keeps every comparison with the interval's ends right.
std::uint64_t RoundToOdd(std::uint64_t g1, std::uint64_t g0, std::uint64_t cp) {
  const std::uint64_t x1 = static_cast<std::uint64_t>((static_cast<u128>(g0) * cp) >> 64);
  const u128 y = static_cast<u128>(g1) * cp;
  const std::uint64_t y0 = static_cast<std::uint64_t>(y);
  const std::uint64_t y1 = static_cast<std::uint64_t>(y >> 64);
  const std::uint64_t z = (y0 >> 1) + x1;
  const std::uint64_t vbp = y1 + (z >> 63);
  return vbp | (((z & kMask63) + kMask63) >> 63);
}

// The shortest decimal in the rounding interval of c 2^q (c normal), the
// nearest to it of those, ties to an even last digit.
Decimal ShortestDecimal(int q, std::uint64_t c) {
  const std::uint64_t out = c & 1;  // an even c takes the interval's ends
  const std::uint64_t cb = c << 2;
  const std::uint64_t cbr = cb + 2;
  std::uint64_t cbl;
  int k;
  if (c != kHiddenBit || q == kMinExponent) {
    cbl = cb - 2;
    k = FloorLog10Pow2(q);
  } else {  // the interval below a power of two is half as wide
    cbl = cb - 1;
    k = FloorLog10ThreeQuartersPow2(q);
  }
  const int h = q + FloorLog2Pow10(-k) + 2;
  const u128 g = (PowerOfTen(-k) >> 2) + 1;  // just above 10^-k, 126 bits
  const std::uint64_t g1 = static_cast<std::uint64_t>(g >> 63);
  const std::uint64_t g0 = static_cast<std::uint64_t>(g) & kMask63;
  const std::uint64_t vb = RoundToOdd(g1, g0, cb << h);
  const std::uint64_t vbl = RoundToOdd(g1, g0, cbl << h);
  const std::uint64_t vbr = RoundToOdd(g1, g0, cbr << h);

  const std::uint64_t s = vb >> 2;
  // One digit fewer: the interval holds at most one multiple of ten.
  const std::uint64_t sp10 = 10 * (s / 10);
  const std::uint64_t tp10 = sp10 + 10;
  const bool upin = vbl + out <= sp10 << 2;
  const bool wpin = (tp10 << 2) + out <= vbr;
  if (upin != wpin) return {upin ? sp10 : tp10, k};

  const std::uint64_t t = s + 1;
  const bool uin = vbl + out <= s << 2;
  const bool win = (t << 2) + out <= vbr;
  if (uin != win) return {uin ? s : t, k};
  const std::int64_t cmp = static_cast<std::int64_t>(vb - ((s + t) << 1));
  return {cmp < 0 || (cmp == 0 && (s & 1) == 0) ? s : t, k};
}

// The eight bytes from p on, as one little-endian word, without reading
// outside [begin, end): near the end the last eight are read and shifted, and
// the bytes past the end come in as zeros, which are no digits.
std::uint64_t EightBytes(const char* begin, const char* p, const char* end) {
  std::uint64_t word = 0;
  if (end - p >= 8) {
    std::memcpy(&word, p, 8);
  } else if (p == end) {
    return 0;
  } else if (end - begin >= 8) {
    std::memcpy(&word, end - 8, 8);
    word >>= 8 * (8 - (end - p));
  } else {
    std::memcpy(&word, p, static_cast<std::size_t>(end - p));
  }
  return word;
}

// Reads the decimal digits from p on into w (w 10 + digit each), up to eight
// at a time; returns the end of the digits. [begin, end) is the text.
const char* Digits(const char* begin, const char* p, const char* end, std::uint64_t& w) {
  for (;;) {
    const std::uint64_t word = EightBytes(begin, p, end);
    // The high bit of each byte that is no digit: above '9' (adding 0x46
    // reaches 0x80) or below '0' (taking 0x30 wraps). Carries and borrows
    // reach only the bytes after the first that is no digit.
    const std::uint64_t other =
        ((word + 0x4646464646464646u) | (word - 0x3030303030303030u)) & 0x8080808080808080u;
    const int n = other == 0 ? 8 : __builtin_ctzll(other) / 8;
    if (n == 0) return p;
    // The n digits at the top of the word, zeros (leading digits) below them.
    std::uint64_t block = (word - 0x3030303030303030u) << (8 * (8 - n));
    block = block * 10 + (block >> 8);  // pairs
    block = (((block & 0x000000FF000000FFu) * (100 + (1000000ull << 32))) +
             (((block >> 16) & 0x000000FF000000FFu) * (1 + (10000ull << 32)))) >>
            32;
    w = w * kTens[n] + block;
    p += n;
    if (n < 8) return p;
  }
}

// The eight digits of v < 10^8, leading zeros included, one to a byte (the
// first in the lowest), as values 0 to 9: each step splits every lane of
// the word in two by a multiplication that divides exactly in its range.
std::uint64_t EightDigits(std::uint32_t v) {
  std::uint64_t t = (v / 10000) | static_cast<std::uint64_t>(v % 10000) << 32;
  std::uint64_t high = ((t * 10486) >> 20) & 0x0000007F0000007Fu;  // lane / 100
  t = high | (t - high * 100) << 16;
  high = ((t * 103) >> 10) & 0x000F000F000F000Fu;  // lane / 10
  return high | (t - high * 10) << 8;
}

// Lays out f 10^e (f > 0): its digits written in whole blocks, the zeros
// trailing them dropped, then placed as the library places them. Every copy
// has a fixed length, and so may write past the text's end, within the room.
std::size_t WriteDecimal(bool negative, std::uint64_t f, int e, char* const start) {
  char digits[48];
  // f < 10^20: three blocks of eight, right-aligned at digits + 24, and
  // zeros after them for the copies.
  const std::uint64_t upper = f / 100000000;
  const std::uint64_t blocks[3] = {EightDigits(static_cast<std::uint32_t>(upper / 100000000)),
                                   EightDigits(static_cast<std::uint32_t>(upper % 100000000)),
                                   EightDigits(static_cast<std::uint32_t>(f % 100000000))};
  for (int b = 0; b < 3; ++b) {
    const std::uint64_t text = blocks[b] + 0x3030303030303030u;
    std::memcpy(digits + 8 * b, &text, 8);
  }
  std::memset(digits + 24, '0', 24);
  // floor(log10 f) from its bit length, mended by one comparison.
  const int guess = (64 - __builtin_clzll(f)) * 1233 >> 12;
  const int total = guess + (f >= kTens[guess] ? 1 : 0);
  const char* const d = digits + 24 - total;
  // The trailing zeros are the highest bytes of the last blocks.
  int zeros = 0;
  for (int b = 2; b >= 0; --b) {
    if (blocks[b] != 0) {
      zeros += __builtin_clzll(blocks[b]) / 8;
      break;
    }
    zeros += 8;
  }
  e += zeros;
  const int n = total - zeros;
  const int scientific = e + n - 1;
  const int scientificLength =
      n + (n > 1 ? 1 : 0) + 2 + (scientific >= 100 || scientific <= -100 ? 3 : 2);
  const int fixedLength = e >= 0 ? n + e : (n + e > 0 ? n + 1 : 2 - e);

  char* out = start;
  if (negative) *out++ = '-';
  if (fixedLength <= scientificLength) {
    if (e >= 0) {               // at most a few zeros: more would make the text scientific
      std::memcpy(out, d, 24);  // the zeros follow the digits
      out += n + e;
    } else if (n + e > 0) {
      const int integral = n + e;
      std::memcpy(out, d, 24);
      out[integral] = '.';
      std::memcpy(out + integral + 1, d + integral, 24 - 1);
      out += n + 1;
    } else {  // "0.", at most a few zeros, the digits
      std::memcpy(out, "0.000000", 8);
      std::memcpy(out + 2 - e - n, d, 24);
      out += 2 - e;
    }
  } else {
    out[0] = d[0];
    out[1] = '.';
    std::memcpy(out + 2, d + 1, 24 - 1);
    out += n > 1 ? n + 1 : 1;
    out[0] = 'e';
    int x = scientific;
    out[1] = x < 0 ? '-' : '+';
    if (x < 0) x = -x;
    out += 2;
    if (x >= 100) {
      *out++ = static_cast<char>('0' + x / 100);
      x %= 100;
    }
    std::memcpy(out, kTwoDigits + 2 * x, 2);
    out += 2;
  }
  return static_cast<std::size_t>(out - start);
}

}  // namespace

std::size_t FormatShortest(double d, char* out) {
  std::uint64_t bits;
  std::memcpy(&bits, &d, sizeof bits);
  const bool negative = (bits >> 63) != 0;
  const int biased = static_cast<int>((bits >> kMantissaBits) & 0x7ff);
  const std::uint64_t fraction = bits & kFractionMask;
  if (biased == 0) {
    if (fraction == 0) {
      char* p = out;
      if (negative) *p++ = '-';
      *p++ = '0';
      return static_cast<std::size_t>(p - out);
    }
    // Subnormals never come out of a drawing's geometry: the library's way.
    const auto r = std::to_chars(out, out + 24, d);
    return static_cast<std::size_t>(r.ptr - out);
  }
  const std::uint64_t c = kHiddenBit | fraction;
  const int q = biased - kExponentBias;
  if (q >= 0) {
    // From 2^52 up the library writes a fixed text with the exact integer,
    // not the shortest digits padded with zeros; drawings hardly reach it.
    const auto r = std::to_chars(out, out + 24, d);
    return static_cast<std::size_t>(r.ptr - out);
  }
  // An integer below 2^53 is its own shortest text.
  if (q < 0 && q > -kMantissaBits - 1) {
    const std::uint64_t integral = c >> -q;
    if (integral << -q == c) return WriteDecimal(negative, integral, 0, out);
  }
  const Decimal shortest = ShortestDecimal(q, c);
  return WriteDecimal(negative, shortest.digits, shortest.exponent, out);
}

bool ParseQuick(std::string_view text, double& value) {
  const char* p = text.data();
  const char* const end = p + text.size();
  const bool negative = p < end && *p == '-';
  if (negative) ++p;

  const char* const digits = p;
  // Zeros before the first significant digit, in the integral part and, when
  // that is all zeros, in the fraction, say nothing but the exponent.
  while (p < end && *p == '0')
    ++p;
  std::uint64_t w = 0;  // wraps past 19 digits, which are then refused
  const char* first = p;
  p = Digits(text.data(), p, end, w);
  int significant = static_cast<int>(p - first);
  int exponent = 0;  // of w's last digit
  if (p < end && *p == '.') {
    const char* const fraction = ++p;
    if (w == 0) {
      while (p < end && *p == '0')
        ++p;
    }
    first = p;
    p = Digits(text.data(), p, end, w);
    significant += static_cast<int>(p - first);
    exponent = -static_cast<int>(p - fraction);
    if (p - digits == 1) return false;  // "." alone
  } else if (p == digits) {
    return false;
  }
  if (significant > 19) return false;
  if (p < end && (*p == 'e' || *p == 'E')) {
    ++p;
    bool down = false;
    if (p < end && (*p == '-' || *p == '+')) down = *p++ == '-';
    int x = 0, xDigits = 0;
    for (; p < end && *p >= '0' && *p <= '9'; ++p) {
      if (++xDigits > 4) return false;
      x = x * 10 + (*p - '0');
    }
    if (xDigits == 0) return false;
    exponent += down ? -x : x;
  }
  if (p != end) return false;
  if (w == 0) {
    value = negative ? -0.0 : 0.0;
    return true;
  }
  // Both w and 10^|e| exact doubles: one correctly rounded operation.
  if (w <= kHiddenBit << 1 && exponent >= -22 && exponent <= 22) {
    double d = static_cast<double>(w);
    if (exponent < 0) {
      d /= kExactTens[-exponent];
    } else {
      d *= kExactTens[exponent];
    }
    value = negative ? -d : d;
    return true;
  }
  if (exponent < kFirstPower || exponent > 308) return false;

  // w 10^e from the 192-bit product of w (normalised) and the power's 128
  // bits: the top 128 bits are below the exact value by less than two in
  // the last place of the lower half.
  const int shift = __builtin_clzll(w);
  const std::uint64_t wn = w << shift;
  const Power& power = kPowers[exponent - kFirstPower];
  const u128 upper = static_cast<u128>(wn) * power.high;
  const u128 lower = static_cast<u128>(wn) * power.low;
  const u128 top = upper + (lower >> 64);
  const std::uint64_t high = static_cast<std::uint64_t>(top >> 64);
  const int lead = static_cast<int>(high >> 63);  // top bit at 63 or 62
  const int dropped = 62 + lead - kMantissaBits;  // bits below the mantissa
  const std::uint64_t tail = high & ((std::uint64_t{1} << (dropped - 1)) - 1);
  const std::uint64_t allOnes = (std::uint64_t{1} << (dropped - 1)) - 1;
  // Only when the bits below the rounding bit are all zeros or all ones can
  // the truncation hide which way the value rounds.
  if (tail == 0 || tail == allOnes) return false;
  std::uint64_t mantissa = high >> dropped;
  const std::uint64_t round = (high >> (dropped - 1)) & 1;
  int binary = dropped + 1 - shift + FloorLog2Pow10(exponent);
  mantissa += round;
  if (mantissa >> (kMantissaBits + 1)) {
    mantissa >>= 1;
    ++binary;
  }
  const int biased = binary + kExponentBias;
  if (biased < 1 || biased > 0x7fe) return false;
  const std::uint64_t bits = (negative ? std::uint64_t{1} << 63 : 0) |
                             static_cast<std::uint64_t>(biased) << kMantissaBits |
                             (mantissa & kFractionMask);
  std::memcpy(&value, &bits, sizeof value);
  return true;
}

}  // namespace sarvin::entities
