#include "textio/number_reader.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "tests/textio/exact_reference.h"

namespace sarvin {
namespace {

using U128 = unsigned __int128;

// Same value and same sign: -0 and 0 differ here.
bool Identical(long double a, long double b) {
  return std::memcmp(&a, &b, 10) == 0;
}

// Joins pieces without operator+ on a literal, which GCC 12 misreads (-Wrestrict).
std::string Join(std::initializer_list<std::string_view> pieces) {
  std::string text;
  for (const std::string_view piece : pieces)
    text.append(piece);
  return text;
}

std::string Show(long double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%.21Lg", v);
  return text;
}

struct Readable {
  const char* token;
  long double value;
};

TEST(ParseReal, ReadsEveryFormOfTheGrammar) {
  const Readable cases[] = {
      {"30", 30.0L},
      {"+30", 30.0L},
      {"-30", -30.0L},
      {"120.5", 120.5L},
      {"0.0005", 0.0005L},
      {"2.0005", 2.0005L},
      {".5", 0.5L},
      {"5.", 5.0L},
      {"-.25", -0.25L},
      {"1e3", 1000.0L},
      {"1E3", 1000.0L},
      {"1e+3", 1000.0L},
      {"1e-3", 0.001L},
      {"2.5E-2", 0.025L},
      {".5e1", 5.0L},
      {"5.e-1", 0.5L},
      {"007", 7.0L},
      {"1e0003", 1000.0L},
      {"000.000123", 0.000123L},
      {"0.1", 0.1L},
      {"45", 45.0L},
      {"18446744073709551615", 18446744073709551615.0L},
      {"18446744073709551616", 18446744073709551616.0L},
      {"123456789012345678901234567890", 123456789012345678901234567890.0L},
      {"1e4932", 1e4932L},
      {"1.18973149535723176502e4932", LDBL_MAX},
      {"3.36210314311209350626e-4932", LDBL_MIN},
      {"3.64519953188247460253e-4951", LDBL_TRUE_MIN},
      // No mantissa digits: zero, whatever the exponent says.
      {".", 0.0L},
      {"", 0.0L},
      {"e5", 0.0L},
      {".e5", 0.0L},
      {"+e7", 0.0L},
      {"0e99999999999999999999", 0.0L},
      // Far below the smallest denormal.
      {"1e-5000", 0.0L},
      {"1e-99999999999999999999999", 0.0L},
  };
  for (const Readable& c : cases) {
    long double value = -1;
    ASSERT_TRUE(ParseReal(c.token, value)) << '"' << c.token << '"';
    EXPECT_TRUE(Identical(value, c.value)) << '"' << c.token << "\" gave " << Show(value);
  }
}

TEST(ParseReal, SignAppliesToTheWholeValueIncludingZero) {
  const char* negativeZeros[] = {"-0", "-.", "-0.000", "-e5", "-0e-3", "-1e-6000"};
  for (const char* token : negativeZeros) {
    long double value = 1;
    ASSERT_TRUE(ParseReal(token, value)) << token;
    EXPECT_TRUE(value == 0 && std::signbit(value)) << token << " gave " << Show(value);
  }
  long double value = -1;
  ASSERT_TRUE(ParseReal("+0", value));
  EXPECT_FALSE(std::signbit(value));
}

TEST(ParseReal, RefusesTokensOfAnyOtherForm) {
  const char* cases[] = {
      "+",
      "-",
      "1e",
      "1e+",
      "1e-",
      "e",
      "E+",
      ".e",
      "30,5",
      "1.2.3",
      "1..2",
      "--1",
      "+-1",
      "1e5.0",
      "1e5e5",
      "12a",
      "a12",
      "0x10",
      "inf",
      "nan",
      "1 2",
      "1e 5",
      "1,000",
      "1'000",
      "\xE2\x88\x92"
      "1",
      "1e--5",
      "..",
      "1d5",
      "+.e",
      // Beyond the largest extended real.
      "1e99999",
      "-1e5000",
      "1e4933",
      "1.2e4932",
      "1e99999999999999999999999999",
  };
  for (const char* token : cases) {
    long double value = 0;
    EXPECT_FALSE(ParseReal(token, value)) << '"' << token << "\" gave " << Show(value);
  }
}

// A double in the middle would round twice; the extended value is rounded once.
TEST(ParseReal, RoundsOnceToExtendedNotThroughDouble) {
  struct Case {
    const char* token;
    const char* digits;
    long long exponent10;
  };
  const Case cases[] = {
      {"0.1", "1", -1},
      {"2.0005", "20005", -4},
      {"0.0005", "5", -4},
      {"1e23", "1", 23},
      {"3.141592653589793238462643", "3141592653589793238462643", -24},
      // Just above halfway between 1 and the next extended real.
      {"1.00000000000000000005421010862427522170037264004349708557128906250001",
       "100000000000000000005421010862427522170037264004349708557128906250001", -68},
  };
  for (const Case& c : cases) {
    long double value = 0;
    long double expected = 0;
    ASSERT_TRUE(ParseReal(c.token, value));
    ASSERT_TRUE(exact::NearestExtended(c.digits, c.exponent10, expected));
    EXPECT_TRUE(Identical(value, expected)) << c.token << " gave " << Show(value);
    EXPECT_NE(value, static_cast<long double>(std::strtod(c.token, nullptr))) << c.token;
  }
}

// Splits a decimal digit string and a power of ten into a token: a point
// anywhere (or none), leading zeros, an exponent written with leading zeros.
std::string MakeToken(const std::string& digits, long long exponent10, bool negative,
                      std::mt19937_64& random) {
  std::string token = negative ? "-" : (random() % 4 == 0 ? "+" : "");
  const long long n = static_cast<long long>(digits.size());
  std::string mantissa = std::string(random() % 3, '0') + digits;
  long long shift = 0;
  switch (random() % 4) {
    case 0:
      break;
    case 1: {  // point inside or at either end of the digits
      const long long at = static_cast<long long>(random() % static_cast<std::uint64_t>(n + 1));
      mantissa.insert(mantissa.size() - static_cast<std::size_t>(n - at), 1, '.');
      shift = n - at;
      break;
    }
    case 2:  // 0.000ddd
      mantissa = Join({"0.", std::string(random() % 5, '0'), digits});
      shift = static_cast<long long>(mantissa.size()) - 2;
      break;
    default:
      mantissa += '.';
      mantissa.append(random() % 3, '0');
      break;
  }
  token += mantissa;
  const long long exponent = exponent10 + shift;
  if (exponent != 0 || random() % 2 == 0) {
    token += random() % 2 ? 'e' : 'E';
    if (exponent < 0) {
      token += '-';
    } else if (random() % 2) {
      token += '+';
    }
    token += std::string(random() % 3, '0') + std::to_string(exponent < 0 ? -exponent : exponent);
  }
  return token;
}

std::string RandomDigits(std::size_t count, std::mt19937_64& random) {
  std::string digits;
  for (std::size_t i = 0; i < count; ++i)
    digits += static_cast<char>('0' + random() % 10);
  if (digits[0] == '0') digits[0] = '1';
  return digits;
}

void ExpectNearest(const std::string& token, const std::string& digits, long long exponent10,
                   bool negative) {
  long double expected = 0;
  const bool inRange = exact::NearestExtended(digits, exponent10, expected);
  if (negative) expected = -expected;
  long double value = 0;
  const bool readable = ParseReal(token, value);
  ASSERT_EQ(readable, inRange) << token.substr(0, 200);
  if (inRange) {
    EXPECT_TRUE(Identical(value, expected))
        << token.substr(0, 200) << (token.size() > 200 ? "..." : "") << " gave " << Show(value)
        << " expected " << Show(expected);
  }
}

TEST(ParseReal, RandomTokensGiveTheNearestExtendedValue) {
  std::mt19937_64 random(20260101);
  for (int i = 0; i < 6000; ++i) {
    std::size_t length = 1 + random() % 25;
    if (i % 10 == 0) length = 26 + random() % 40;
    if (i % 100 == 0) length = 100 + random() % 700;
    long long exponent = 0;
    switch (i % 5) {
      case 0:
      case 1:  // the range of exact powers of ten
        exponent = static_cast<long long>(random() % 61) - 30;
        break;
      case 2:
        exponent = static_cast<long long>(random() % 701) - 350;
        break;
      case 3:
        exponent = static_cast<long long>(random() % 10001) - 5000;
        break;
      default:  // near the ends of the range
        exponent = (random() % 2 ? 4900 : -4990) + static_cast<long long>(random() % 60) -
                   static_cast<long long>(length);
        break;
    }
    const std::string digits = RandomDigits(length, random);
    const bool negative = random() % 2;
    ExpectNearest(MakeToken(digits, exponent, negative, random), digits, exponent, negative);
  }
}

// (2m + 1) x 2^(e - 1): halfway between m x 2^e and (m + 1) x 2^e.
exact::Decimal Midpoint(std::uint64_t m, int e) {
  return exact::DyadicToDecimal((U128{m} << 1) | 1, e - 1);
}

std::string Token(const exact::Decimal& d) {
  return d.digits + "e" + std::to_string(d.exponent10);
}

// A token just below and just above the decimal, far closer than half a unit.
std::string Below(exact::Decimal d) {
  exact::Decimal r = d;
  std::size_t i = r.digits.size();
  while (r.digits[--i] == '0')
    r.digits[i] = '9';
  --r.digits[i];
  r.digits += std::string(25, '9');
  r.exponent10 -= 25;
  return Token(r);
}

std::string Above(exact::Decimal d) {
  d.digits += std::string(24, '0') + "1";
  d.exponent10 -= 25;
  return Token(d);
}

void ExpectReads(const std::string& token, long double expected) {
  long double value = 0;
  ASSERT_TRUE(ParseReal(token, value)) << token.substr(0, 100);
  EXPECT_TRUE(Identical(value, expected))
      << token.substr(0, 100) << "... gave " << Show(value) << " expected " << Show(expected);
}

void ExpectRefused(const std::string& token) {
  long double value = 0;
  EXPECT_FALSE(ParseReal(token, value)) << token.substr(0, 100);
}

TEST(ParseReal, HalfwayCasesRoundToEvenAndNeighboursRoundAway) {
  std::mt19937_64 random(77);
  for (int i = 0; i < 1500; ++i) {
    std::uint64_t m = random() | (std::uint64_t{1} << 63);
    int e = static_cast<int>(random() % 400) - 200;
    if (i % 3 == 0) e = static_cast<int>(random() % 32000) - 16400;
    if (i % 50 == 0) {  // denormals: m x 2^-16445 with m < 2^63
      m = random() >> (1 + random() % 63);
      e = -16445;
    }
    const long double low = ldexpl(static_cast<long double>(m), e);
    const long double high = nextafterl(low, INFINITY);
    if (std::isinf(high)) continue;
    const exact::Decimal half = Midpoint(m, e);
    ExpectReads(Token(half), (m & 1) == 0 ? low : high);
    ExpectReads(Below(half), low);
    ExpectReads(Above(half), high);
  }
}

TEST(ParseReal, EndsOfTheRange) {
  // Half the smallest denormal rounds to even, that is to zero.
  const exact::Decimal halfTiny = exact::DyadicToDecimal(1, -16446);
  ExpectReads(Token(halfTiny), 0.0L);
  ExpectReads(Join({"-", Token(halfTiny)}), -0.0L);
  ExpectReads(Above(halfTiny), LDBL_TRUE_MIN);
  ExpectReads(Below(halfTiny), 0.0L);
  // Halfway between the two smallest denormals: to the even one, 2 x 2^-16445.
  ExpectReads(Token(exact::DyadicToDecimal(3, -16446)), 2 * LDBL_TRUE_MIN);
  // Halfway between the largest extended real and 2^16384 rounds up: overflow.
  const exact::Decimal top = Midpoint(~std::uint64_t{0}, 16320);
  ExpectRefused(Token(top));
  ExpectRefused(Above(top));
  ExpectReads(Below(top), LDBL_MAX);
  ExpectReads(Join({"-", Below(top)}), -LDBL_MAX);
  // Around a power of ten.
  ExpectReads("1e27", 1e27L);
  ExpectReads("1e28", 1e28L);
  ExpectReads("9999999999999999999.5", 1e19L);
  ExpectReads(Join({"1", std::string(40, '0'), "e-40"}), 1.0L);
  ExpectReads("0." + std::string(4000, '0') + "1e4001", 1.0L);
}

// The value of a token does not depend on how many digits it has: only the
// first few thousand can matter, and then only whether anything follows.
TEST(ParseReal, LongMantissasAreReadWhole) {
  std::mt19937_64 random(5);
  for (int i = 0; i < 40; ++i) {
    std::uint64_t m = random() | (std::uint64_t{1} << 63);
    int e = i % 2 ? -16445 : static_cast<int>(random() % 300) - 150;
    if (i % 2) m >>= 1 + random() % 60;
    const long double low = ldexpl(static_cast<long double>(m), e);
    const long double high = nextafterl(low, INFINITY);
    const exact::Decimal half = Midpoint(m, e);
    // Many zeros after the midpoint keep the tie; one non-zero digit after
    // them, even 20000 digits on, breaks it either way.
    const std::size_t zeros = 12000 + random() % 10000;
    exact::Decimal tie = half;
    tie.digits += std::string(zeros, '0');
    tie.exponent10 -= static_cast<long long>(zeros);
    ExpectReads(Token(tie), (m & 1) == 0 ? low : high);
    ExpectReads(Below(tie), low);
    exact::Decimal above = tie;
    above.digits += '1';
    above.exponent10 -= 1;
    ExpectReads(Token(above), high);
  }
  // A very long token of zeros and ones.
  ExpectReads("0." + std::string(1000000, '0') + "1e1000001", 1.0L);
  ExpectReads(Join({"1", std::string(1000000, '0'), "e-1000000"}), 1.0L);
  ExpectReads(Join({"-", std::string(1000000, '0'), ".5"}), -0.5L);
}

TEST(ParseReal, ExponentsOfManyDigitsSaturate) {
  ExpectReads("1e" + std::string(5000, '0') + "5", 1e5L);
  ExpectRefused("1e" + std::string(5000, '9'));
  ExpectReads("1e-" + std::string(5000, '9'), 0.0L);
  // A huge exponent against a huge shift of the point still cancels exactly
  // while both fit; past the cap the exponent wins.
  ExpectReads("0." + std::string(99, '0') + "3e100", 3.0L);
  ExpectReads(std::string(1, '0') + "e-99999999999999999999999999999", 0.0L);
}

TEST(RealScanner, PiecesReadAsOneToken) {
  const std::string token = "-12345.678901234567890123e-7";
  for (std::size_t cut = 0; cut <= token.size(); ++cut) {
    RealScanner scanner;
    scanner.Add(std::string_view(token).substr(0, cut));
    scanner.Add(std::string_view(token).substr(cut));
    long double value = 0;
    long double whole = 0;
    ASSERT_TRUE(scanner.Finish(value));
    ASSERT_TRUE(ParseReal(token, whole));
    EXPECT_TRUE(Identical(value, whole)) << cut;
  }
}

}  // namespace
}  // namespace sarvin
