/*
 * Checks the text that AppendFixed and AppendInt append, first against tables of written-out
 * results and then, for AppendFixed, against exact::ReferenceFixed on random values. The tables
 * pin down padding, signs, the two roundings and the change to exponent form; the random tests
 * spread over magnitudes, widths and decimals around those same borders. Fixed and Read turn the
 * calls under test into plain expressions, so ParseReal has to work for many of the cases to mean
 * anything. The generators have fixed seeds.
 */
#include "textio/fixed_format.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <random>
#include <string>

#include "tests/textio/exact_reference.h"
#include "textio/number_reader.h"

namespace sarvin {
namespace {

std::string Fixed(long double value, int width, int decimals) {
  std::string out;
  AppendFixed(out, value, width, decimals);
  return out;
}

// A refused token is recorded as a failure, but the calling test goes on.
long double Read(const char* token) {
  long double value = 0;
  EXPECT_TRUE(ParseReal(token, value)) << token;
  return value;
}

// The tables fill this by position. The text is the whole expected output, padding included.
struct FixedCase {
  long double value;
  int width;
  int decimals;
  const char* text;
};

TEST(AppendFixed, WritesRightAlignedAndNeverCut) {
  // Digits past the first rounding are filled with zeros: 123456789 / 7 is kept as
  // 17636684.1428571429, so 12 decimals end in 00. A minus stays even when all digits shown are
  // zero, as for -0.0004 with 3 decimals.
  const FixedCase cases[] = {
      {45.0L, 12, 3, "      45.000"},
      {-0.0004L, 12, 3, "      -0.000"},
      {1234.5L, 7, 6, "1234.500000"},
      {0.0L, 7, 6, "0.000000"},
      {-0.0L, 7, 6, "-0.000000"},
      {-0.0000004L, 7, 6, "-0.000000"},
      {0.0L, 0, 0, "0"},
      {-0.0L, 3, 0, " -0"},
      {7.0L, 5, 0, "    7"},
      {0.5L, 1, 0, "1"},
      {1.5L, 1, 0, "2"},
      {2.5L, 1, 0, "3"},
      {-2.5L, 1, 0, "-3"},
      {9.9996L, 1, 3, "10.000"},
      {99.9996L, 1, 3, "100.000"},
      {-999999.5L, 1, 0, "-1000000"},
      {0.1L, 1, 20, "0.10000000000000000000"},
      {1.0L / 3, 1, 20, "0.33333333333333333000"},
      {2.0L / 3, 1, 17, "0.66666666666666667"},
      {2.0L / 3, 1, 16, "0.6666666666666667"},
      {123456789.0L / 7, 1, 12, "17636684.142857142900"},
      {1e17L, 1, 2, "100000000000000000.00"},
      {123456789012345678901234.0L, 1, 1, "123456789012345679000000.0"},
      {-1e35L, 1, 0, "-100000000000000000000000000000000000"},
      {LDBL_TRUE_MIN, 1, 3, "0.000"},
      {-LDBL_TRUE_MIN, 1, 3, "-0.000"},
      {10.0L, 1, 0, "10"},
      // Below 10 the 17-place rounding, which may reach 10.
      {9.99999999999999999L, 1, 17, "9.99999999999999999"},
      {9.99999999999999999L, 1, 16, "10.0000000000000000"},
      {nextafterl(10.0L, 0), 1, 17, "10.00000000000000000"},
  };
  for (const FixedCase& c : cases) {
    // The cast to double affects the failure message alone; the comparison uses the full value.
    EXPECT_EQ(Fixed(c.value, c.width, c.decimals), c.text)
        << "value " << static_cast<double>(c.value) << " width " << c.width << " decimals "
        << c.decimals;
  }
}

// The first rounding (to 17 places) makes 0.0005 exactly ...5000, whichever
// side of it the extended value lies; the second one then rounds up.
TEST(AppendFixed, FirstDroppedDigitOfFiveRoundsUp) {
  EXPECT_EQ(Fixed(Read("0.0005"), 1, 3), "0.001");
  EXPECT_EQ(Fixed(Read("2.0005"), 1, 3), "2.001");
  EXPECT_EQ(Fixed(Read("-2.0005"), 1, 3), "-2.001");
  EXPECT_EQ(Fixed(Read("1.00000000000000000499"), 1, 17), "1.00000000000000000");
  // The first rounding can give a 5 the exact value does not have.
  EXPECT_EQ(Fixed(Read("0.000000000000000004999"), 1, 17), "0.00000000000000000");
  EXPECT_EQ(Fixed(Read("0.00049999999999999999"), 1, 3), "0.001");
  EXPECT_EQ(Fixed(Read("12.49999999999999999"), 1, 0), "13");
}

// Going through double would give other digits for all of these.
TEST(AppendFixed, UsesTheWholeExtendedValue) {
  // Each value must lie off the doubles, or the EXPECT_NE below fails. 9007199254740993 is 2^53 +
  // 1, which a double rounds to ...992.
  const FixedCase cases[] = {
      {0.1L, 1, 20, "0.10000000000000000000"},
      {1.0L + 64 * LDBL_EPSILON, 1, 17, "1.00000000000000001"},
      {12345678901234567.0L, 1, 0, "12345678901234567"},
      {1234567890123456789.0L, 1, 0, "1234567890123456790"},
      {9007199254740993.0L, 1, 1, "9007199254740993.0"},
  };
  for (const FixedCase& c : cases) {
    EXPECT_EQ(Fixed(c.value, c.width, c.decimals), c.text);
    EXPECT_NE(Fixed(static_cast<double>(c.value), c.width, c.decimals), c.text);
  }
}

TEST(AppendFixed, TwentyFiveIntegerDigitsKeepEighteenSignificant) {
  // The first 18 digits, 123456789012345678, are followed by a 9 and round up to ...679; seven
  // zeros restore the length. In the next line eighteen nines round up, giving a 26th digit.
  EXPECT_EQ(Fixed(Read("1234567890123456789012345"), 1, 0), "1234567890123456790000000");
  EXPECT_EQ(Fixed(Read("9999999999999999996000000"), 1, 2), "10000000000000000000000000.00");
  EXPECT_EQ(Fixed(Read("-1234567890123456784000000"), 1, 0), "-1234567890123456780000000");
}

TEST(AppendFixed, ExponentFormFromTenToTheThirtySix) {
  // The width sets the number of digits here, width - 8 held between 2 and 18, and decimals has no
  // effect. Width 16 gives 8 digits, width 0 gives 2. The first case stays in fixed form because
  // its value is below 1e36 before rounding, although the text shows 1e36.
  const FixedCase cases[] = {
      // The extended value nearest to 1e36 lies below it.
      {Read("1e36"), 16, 3, "1000000000000000000000000000000000000.000"},
      {nextafterl(Read("1e36"), INFINITY), 16, 11, " 1.0000000E+0036"},
      {-nextafterl(Read("1e36"), INFINITY), 16, 11, "-1.0000000E+0036"},
      {ldexpl(1, 120), 16, 0, " 1.3292280E+0036"},
      {Read("1.23456789012345678901e40"), 26, 6, " 1.23456789012345679E+0040"},
      {Read("1.23456789012345678901e40"), 40, 6, "               1.23456789012345679E+0040"},
      {Read("1.23456789012345678901e40"), 12, 6, " 1.235E+0040"},
      {Read("1.23456789012345678901e40"), 0, 6, " 1.2E+0040"},
      {Read("9.96e40"), 10, 6, " 1.0E+0041"},
      {Read("9.95e40"), 9, 0, " 1.0E+0041"},
      {Read("9.94e40"), 10, 0, " 9.9E+0040"},
      {LDBL_MAX, 1, 0, " 1.2E+4932"},
      {-LDBL_MAX, 26, 0, "-1.18973149535723177E+4932"},
  };
  for (const FixedCase& c : cases) {
    EXPECT_EQ(Fixed(c.value, c.width, c.decimals), c.text) << c.text;
  }
}

TEST(AppendFixed, NonFiniteValuesAreNamed) {
  EXPECT_EQ(Fixed(INFINITY, 7, 6), "   +Inf");
  EXPECT_EQ(Fixed(-INFINITY, 7, 6), "   -Inf");
  EXPECT_EQ(Fixed(NAN, 7, 6), "    Nan");
  // The sign of a NaN is not shown, and a width of 2 does not cut the name.
  EXPECT_EQ(Fixed(-NAN, 2, 6), "Nan");
}

TEST(AppendInt, RightAlignedNeverCut) {
  struct IntCase {
    long long value;
    int width;
    const char* text;
  };
  // LLONG_MIN is the value whose negation does not fit in a long long.
  const IntCase cases[] = {
      {10, 3, " 10"},
      {0, 3, "  0"},
      {-7, 3, " -7"},
      {1234, 2, "1234"},
      {-1234, 0, "-1234"},
      {INT_MIN, 1, "-2147483648"},
      {LLONG_MIN, 1, "-9223372036854775808"},
      {LLONG_MAX, 21, "  9223372036854775807"},
  };
  for (const IntCase& c : cases) {
    // Starting from "x" shows that earlier text is kept and that the width counts the appended
    // characters alone.
    std::string out = "x";
    AppendInt(out, c.value, c.width);
    EXPECT_EQ(out, std::string("x") + c.text);
  }
}

// The top bit is forced on, so the magnitude lies in [2^exponent, 2^(exponent + 1)), with both
// exponent bounds included. Each call draws three numbers; changing that changes all values that
// follow for a seed.
long double RandomValue(std::mt19937_64& random, int minExponent, int maxExponent) {
  const std::uint64_t significand = random() | (std::uint64_t{1} << 63);
  const int span = maxExponent - minExponent + 1;
  const int exponent = minExponent + static_cast<int>(random() % static_cast<std::uint64_t>(span));
  const long double value = ldexpl(static_cast<long double>(significand), exponent - 63);
  return random() % 2 ? -value : value;
}

// ASSERT_EQ returns from this helper alone, so a caller that should stop at the first mismatch
// wraps the call in ASSERT_NO_FATAL_FAILURE.
void ExpectAsReference(long double value, int width, int decimals) {
  ASSERT_EQ(Fixed(value, width, decimals), exact::ReferenceFixed(value, width, decimals))
      << "value " << static_cast<double>(value) << " = " << ldexpl(value, 0) << " width " << width
      << " decimals " << decimals;
}

TEST(AppendFixed, RandomValuesMatchTheExactDecimalReference) {
  std::mt19937_64 random(1729);
  for (int i = 0; i < 200000; ++i) {
    long double value = 0;
    switch (i % 8) {
      case 0:  // below 1e-17 everything rounds to few digits or zero
        value = RandomValue(random, -90, -50);
        break;
      case 1:
      case 2:
        value = RandomValue(random, -10, 4);  // below 10 and just above
        break;
      case 3:
        value = RandomValue(random, 3, 64);
        break;
      case 4:
        // 1e36 lies between 2^119 and 2^120, so the range gives values in both forms.
        value = RandomValue(random, 60, 125);  // up to and across 1e36
        break;
      case 5:
        value = RandomValue(random, -200, 200);
        break;
      case 6: {  // a short decimal, often exactly halfway in the digit that is dropped
        // A multiple of 0.001 up to 2000, times 1 to 128. A draw of 2500 with scale 1 is 2.5, a
        // tie when no decimals are shown.
        const long double scale = ldexpl(1, static_cast<int>(random() % 8));
        value = static_cast<long double>(random() % 2000001) / 1000 * scale;
        if (random() % 2) value = -value;
        break;
      }
      default: {  // a neighbour of a power of ten
        long double power = 1;
        // k runs from -40 to 39, and the loop below moves the value by up to three neighbours,
        // each step outward or toward 0.
        const int k = static_cast<int>(random() % 80) - 40;
        if (!ParseReal("1e" + std::to_string(k), power)) power = 1;
        value = power;
        for (int steps = static_cast<int>(random() % 4); steps > 0; --steps) {
          value = nextafterl(value, random() % 2 ? INFINITY : 0);
        }
        break;
      }
    }
    // Up to 21 decimals, past the 17 places that the first rounding keeps.
    const int decimals = static_cast<int>(random() % 22);
    // 0 to 29 goes beyond both ends of 10 to 26, the widths over which the exponent form gains
    // digits.
    const int width = static_cast<int>(random() % 30);
    ASSERT_NO_FATAL_FAILURE(ExpectAsReference(value, width, decimals));
  }
}

TEST(AppendFixed, WholeRangeMatchesTheReference) {
  std::mt19937_64 random(99);
  for (int i = 0; i < 100; ++i) {
    // These exponents span the normal extended reals, where the exact expansion can run to
    // thousands of digits, hence the few rounds.
    ASSERT_NO_FATAL_FAILURE(ExpectAsReference(RandomValue(random, -16382, 16383),
                                              static_cast<int>(random() % 30),
                                              static_cast<int>(random() % 22)));
  }
  for (int i = 0; i < 30; ++i) {
    // The random shift varies the length of the significand from 64 bits down, so most draws are
    // denormals of differing size.
    const long double tiny = ldexpl(static_cast<long double>(random() >> (random() % 64)), -16445);
    ExpectAsReference(tiny, 10, static_cast<int>(random() % 25));
    // Dividing by at most 2^199 leaves the value far above 1e36, so this exercises the exponent
    // form with large exponents.
    ExpectAsReference(nextafterl(LDBL_MAX, 0) / ldexpl(1, static_cast<int>(random() % 200)),
                      static_cast<int>(random() % 30), 3);
  }
}

}  // namespace
}  // namespace sarvin
