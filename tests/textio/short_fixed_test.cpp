#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <random>
#include <string>

#include "tests/textio/exact_reference.h"
#include "tests/textio/sweep_size.h"
#include "textio/fixed_format.h"
#include "textio/short_fixed_text.h"

namespace sarvin {
namespace {

std::string General(long double value, int width, int decimals) {
  std::string out;
  AppendFixed(out, value, width, decimals);
  return out;
}

// The short writer must give AppendFixed's text whenever it takes a value.
// Returns whether it took it.
bool ExpectAsGeneral(long double value, int width, int decimals) {
  char room[kShortFixedRoom];
  std::memset(room, '#', sizeof room);
  const std::size_t length = FormatShortFixed(room, value, width, decimals);
  if (length == 0) return false;
  EXPECT_EQ(std::string(room, length), General(value, width, decimals))
      << "value " << static_cast<double>(value) << " = " << ldexpl(value, 0) << " width " << width
      << " decimals " << decimals;
  return true;
}

TEST(FormatShortFixed, WritesWhatAppendFixedWrites) {
  struct Case {
    long double value;
    int width;
    int decimals;
    const char* text;
  };
  const Case cases[] = {
      {45.0L, 12, 3, "      45.000"},
      {-0.0004L, 12, 3, "      -0.000"},
      {1234.5L, 7, 6, "1234.500000"},
      {0.0L, 7, 6, "0.000000"},
      {-0.0L, 7, 6, "-0.000000"},
      {-0.0000004L, 7, 6, "-0.000000"},
      {0.0000005L, 7, 6, "0.000001"},
      {0.5L, 1, 0, "1"},
      {2.5L, 1, 0, "3"},
      {-0.0L, 3, 0, " -0"},
      {9.9999996L, 7, 6, "10.000000"},
      {99999999.4999999L, 1, 0, "99999999"},
      {12345678.25L, 24, 8, "       12345678.25000000"},
      {1.0L / 3, 1, 8, "0.33333333"},
      {2.0L / 3, 1, 8, "0.66666667"},
      {LDBL_TRUE_MIN, 7, 6, "0.000000"},
      {-LDBL_MIN, 7, 6, "-0.000000"},
      // Just below a half unit of the last decimal, where the first rounding
      // lands on the half and the second one goes up: one rounding alone
      // would write ...000 and ...500.
      {nextafterl(1.0000005L, 0), 7, 6, "1.000001"},
      {nextafterl(1234.5675005L, 0), 7, 6, "1234.567501"},
  };
  for (const Case& c : cases) {
    char room[kShortFixedRoom];
    const std::size_t length = FormatShortFixed(room, c.value, c.width, c.decimals);
    ASSERT_NE(length, 0u) << c.text;
    EXPECT_EQ(std::string(room, length), c.text);
    EXPECT_EQ(General(c.value, c.width, c.decimals), c.text);
  }
}

TEST(FormatShortFixed, LeavesOtherValuesAndFormatsToAppendFixed) {
  struct Case {
    long double value;
    int width;
    int decimals;
  };
  const Case cases[] = {
      {100000000.0L, 7, 6},       // nine integer digits
      {99999999.9999999L, 7, 6},  // rounds up to nine
      {1e12L, 7, 6},              // the first rounding keeps only six places
      {1e20L, 7, 0},
      {1e40L, 12, 6},  // exponent form
      {INFINITY, 7, 6},
      {-INFINITY, 7, 6},
      {NAN, 7, 6},
      {1.5L, 7, 9},   // more than eight decimals
      {1.5L, 25, 6},  // wider than 24
      {1.5L, 7, -1},
  };
  for (const Case& c : cases) {
    char room[kShortFixedRoom];
    EXPECT_EQ(FormatShortFixed(room, c.value, c.width, c.decimals), 0u)
        << static_cast<double>(c.value) << " " << c.width << " " << c.decimals;
  }
}

long double RandomValue(std::mt19937_64& random, int minExponent, int maxExponent) {
  const std::uint64_t significand = random() | (std::uint64_t{1} << 63);
  const int span = maxExponent - minExponent + 1;
  const int exponent = minExponent + static_cast<int>(random() % static_cast<std::uint64_t>(span));
  const long double value = ldexpl(static_cast<long double>(significand), exponent - 63);
  return random() % 2 ? -value : value;
}

// A value a few units of the last place from one whose text ends in a 5 right
// after the last kept decimal, or from a power of ten.
long double NearBoundary(std::mt19937_64& random) {
  long double value = 0;
  const int decimals = static_cast<int>(random() % 9);
  if (random() % 2) {
    const long double unit = powl(10, -decimals);
    value = (static_cast<long double>(random() % 200000000) + 0.5L) * unit;
  } else {
    value = powl(10, static_cast<int>(random() % 18) - 9);
  }
  for (int steps = static_cast<int>(random() % 5); steps > 0; --steps) {
    value = nextafterl(value, random() % 2 ? INFINITY : 0);
  }
  return random() % 2 ? -value : value;
}

// Tens of millions of values: the coordinates of drawings, the neighbours of
// rounding boundaries and powers of ten, tiny values down to the denormals,
// and values beyond the short range (which must be declined, not written
// wrongly).
TEST(FormatShortFixed, RandomValuesMatchAppendFixed) {
  std::mt19937_64 random(31337);
  const std::uint64_t cases = sweep::Cases(20000000);
  std::uint64_t taken = 0;
  for (std::uint64_t i = 0; i < cases; ++i) {
    long double value = 0;
    switch (i % 8) {
      case 0:
      case 1:  // coordinates with six decimals, as read from a drawing
        value = static_cast<long double>(static_cast<std::int64_t>(random() % 20000000001) -
                                         10000000000) /
                1000000;
        break;
      case 2:
        value = RandomValue(random, -20, 27);  // the whole short range
        break;
      case 3:
        value = RandomValue(random, -70, 3);  // small values that round to few digits
        break;
      case 4:
      case 5:
        value = NearBoundary(random);
        break;
      case 6:
        value = RandomValue(random, -16445, 40);
        break;
      default:
        value = ldexpl(static_cast<long double>(random() >> (random() % 64)), -16445);
        break;
    }
    const int decimals = i % 4 == 0 ? static_cast<int>(random() % 10) : 6;
    const int width = i % 4 == 0 ? static_cast<int>(random() % 26) : 7;
    if (ExpectAsGeneral(value, width, decimals)) ++taken;
    if (HasFailure()) return;
  }
  EXPECT_GT(taken, cases / 2);
}

// The two-lane digits against the one-lane ones: every value below 10^8 in a
// plain build (under the sanitizers, all below 2^16, then evenly spread), in
// both lanes, beside its mirror.
TEST(EightDigitsOfTwo, GivesEightDigitsOfEach) {
  using short_fixed_detail::EightDigits;
  using short_fixed_detail::EightDigitsOfTwo;
  constexpr std::uint64_t kAll = 100000000;
  const std::uint64_t cases = sweep::Cases(kAll);
  const std::uint64_t step = cases >= kAll ? 1 : kAll / cases;
  for (std::uint64_t v = 0; v < kAll; v += v < 65536 ? 1 : step) {
    const std::uint64_t mirror = kAll - 1 - v;
    const short_fixed_detail::DigitTexts texts = EightDigitsOfTwo(v, mirror);
    if (texts.first != EightDigits(v) || texts.second != EightDigits(mirror)) {
      FAIL() << "value " << v;
    }
  }
}

}  // namespace
}  // namespace sarvin
