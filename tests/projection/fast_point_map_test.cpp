// The double path of the transformer's point map: its texts are the 80-bit
// chain's wherever it decides them, and its bounds are not loose by half.
#include "projection/fast_point_map.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "tests/projection/fast_map_differential.h"
#include "tests/textio/sweep_size.h"
#include "textio/fixed_format.h"
#include "textio/short_fixed.h"

namespace sarvin {
namespace {

using fast_map_check::Tally;

std::string Within(double value, double bound) {
  char out[kShortFixedRoom];
  const std::size_t length = FormatFixedWithin(out, value, bound, 7, 6);
  return std::string(out, length);
}

std::string Chain(long double value) {
  char out[64];
  return std::string(out, fast_map_check::ChainText(value, out));
}

// The decision itself: a text only where both ends of the interval give it,
// the sign of a zero included.
TEST(FormatFixedWithin, DecidesOnlyWhereTheWholeIntervalGivesOneText) {
  struct Case {
    double value;
    double bound;
    const char* text;  // "" where it must decline
  };
  const Case cases[] = {
      {1234.5678904, 1e-9, "1234.567890"},
      {1234.5678905, 1e-9, ""},             // on the boundary
      {1234.56789049, 1e-9, "1234.567890"},  // 1e-8 inside
      {1234.5678904999, 1e-9, ""},          // 1e-10 inside: the bound reaches over
      {-0.0000001, 1e-9, "-0.000000"},
      {0.0000001, 1e-9, "0.000000"},
      {-0.0000001, 2e-7, ""},  // the sign is not decided
      {0.0, 1e-12, ""},
      {-0.0, 0.0, ""},
      {0.0000005, 1e-12, ""},
      {0.0000006, 1e-12, "0.000001"},
      {-2.5e-6, 1e-15, ""},
      {-2.6e-6, 1e-15, "-0.000003"},
      {99999998.9, 1e-9, "99999998.900000"},
      {99999999.5, 1e-9, ""},  // beyond the short writer's eight digits
      {1e300, 1e-9, ""},
      {NAN, 1e-9, ""},
      {1.0, NAN, ""},
      {1.0, 2.0, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Within(c.value, c.bound), c.text) << c.value << " within " << c.bound;
    if (*c.text != '\0') {
      EXPECT_EQ(Chain(c.value - c.bound), c.text);
      EXPECT_EQ(Chain(c.value + c.bound), c.text);
    }
  }
}

// Random values and bounds, many at rounding boundaries: wherever it
// decides, every real of the interval (its ends and points between) has
// that text.
TEST(FormatFixedWithin, EveryRealOfTheIntervalHasTheText) {
  std::mt19937_64 random(20261225);
  std::uniform_real_distribution<double> unit(0, 1);
  const std::uint64_t cases = sweep::Cases(400000);
  std::uint64_t decided = 0;
  for (std::uint64_t n = 0; n < cases; ++n) {
    const double magnitude = std::pow(10.0, -8 + 15 * unit(random));
    double value = magnitude * (random() % 2 == 0 ? 1 : -1);
    if (n % 2 == 0) {  // near a boundary
      value = (std::floor(std::fabs(value) * 1e6) + 0.5) / 1e6 * (value < 0 ? -1 : 1);
      value += (unit(random) - 0.5) * 1e-9;
    }
    const double bound = std::pow(10.0, -16 + 8 * unit(random));
    const std::string text = Within(value, bound);
    if (text.empty()) continue;
    ++decided;
    for (const long double t : {-1.0L, -0.999L, -0.5L, 0.0L, 0.5L, 0.999L, 1.0L}) {
      const long double v = static_cast<long double>(value) + t * bound;
      ASSERT_EQ(Chain(v), text) << value << " within " << bound << " at " << static_cast<double>(t);
    }
  }
  EXPECT_GT(decided, cases / 4);
}

std::string Summary(const Tally& tally) {
  char text[300];
  std::snprintf(text, sizeof text,
                "%llu points, %llu through the double path; decided x %llu, y %llu, depth %llu; "
                "least margin %.4f bounds, largest error %.4f bounds",
                static_cast<unsigned long long>(tally.points),
                static_cast<unsigned long long>(tally.fastPoints),
                static_cast<unsigned long long>(tally.accepted[0]),
                static_cast<unsigned long long>(tally.accepted[1]),
                static_cast<unsigned long long>(tally.accepted[2]), tally.leastMargin,
                tally.largestError);
  return text;
}

// The double path against the chain over configurations and points of every
// kind: the same text wherever it decides one, and the chain's value always
// within the bound.
TEST(FastPointMap, GivesTheChainsTextWhereverItDecides) {
  std::mt19937_64 random(2026122501);
  const auto maps = fast_map_check::Maps(random, 8);
  ASSERT_GE(maps.size(), 12u);
  Tally tally;
  for (const PointMap& map : maps) {
    ASSERT_TRUE(map.fast.usable);
    fast_map_check::CompareMany(map, map.fast, random, sweep::Cases(60000), tally);
  }
  std::printf("%s\n", Summary(tally).c_str());
  RecordProperty("least_margin", std::to_string(tally.leastMargin));
  RecordProperty("largest_error", std::to_string(tally.largestError));
  EXPECT_EQ(tally.mismatches, 0u) << tally.firstMismatch;
  EXPECT_LE(tally.largestError, 1.0);
  EXPECT_GE(tally.leastMargin, 1.0);
  // Nearly every value is decided by the double path: the chain stays the
  // exception.
  for (int i = 0; i < 3; ++i)
    EXPECT_GT(tally.accepted[i], tally.fastPoints * 9 / 10) << "value " << i;
}

// The bounds are not loose by half: with half of each, points within a
// bound of the depth's rounding boundaries (where the chain's error, the
// larger part of the bound, decides) get texts the chain does not write.
TEST(FastPointMap, HalfTheBoundsGiveWrongTexts) {
  std::mt19937_64 random(2026122502);
  const auto maps = fast_map_check::Maps(random, 0);
  Tally tally;
  std::string texts[3];
  for (const PointMap& map : maps) {
    const FastPointMap halved = fast_map_check::Scaled(map.fast, 0.5);
    for (std::uint64_t n = 0; n < sweep::Cases(20000); ++n) {
      fast_map_check::AdversarialPoint(map, random, 2, texts, 1);
      const char* const pointers[3] = {texts[0].c_str(), texts[1].c_str(), texts[2].c_str()};
      fast_map_check::Compare(map, halved, pointers, tally);
    }
  }
  std::printf("half the bounds: %s, %llu wrong texts\n", Summary(tally).c_str(),
              static_cast<unsigned long long>(tally.mismatches));
  EXPECT_GT(tally.mismatches, 0u);
  EXPECT_GT(tally.largestError, 1.0);
}

// Where the analysis does not hold, every point goes to the chain.
TEST(FastPointMap, DeclinesMapsAndPointsOutsideTheAnalysis) {
  const FitOutcome outcome = FitConfiguration(FitRequest{120, 120, false, {}});
  ASSERT_FALSE(outcome.Refused());
  const Configuration& c = outcome.configuration;
  Mat4 weighted = c.drawingMatrix;
  weighted.e[15] = 2;
  EXPECT_FALSE(FastPointMapOf(c.projectionCentre, c.parallelPlane, weighted).usable);
  EXPECT_FALSE(FastPointMapOf(Vec3{1, 2, 3}, c.parallelPlane, c.drawingMatrix).usable);
  const FastPointMap fast =
      FastPointMapOf(c.projectionCentre, c.parallelPlane, c.drawingMatrix);
  ASSERT_TRUE(fast.usable);
  double values[3];
  double bounds[3];
  const double inside[3] = {1048575, -1048575, 0};
  EXPECT_TRUE(FastProject(fast, inside, values, bounds));
  const double beyond[3] = {0, 1048577, 0};
  EXPECT_FALSE(FastProject(fast, beyond, values, bounds));
  const double nan[3] = {0, NAN, 0};
  EXPECT_FALSE(FastProject(fast, nan, values, bounds));
  ShortDecimal wide{(std::uint64_t{1} << 53) + 1, 3, false};
  double value = 0;
  EXPECT_FALSE(FastValueOf(wide, value));
}

// Two points in the lanes of SSE2 against one at a time: the same answer and,
// where taken, the same bits.
TEST(FastPointMap, TwoAtOnceAsOneByOne) {
  const FitOutcome outcome = FitConfiguration(FitRequest{120, 120, false, {}});
  ASSERT_FALSE(outcome.Refused());
  const Configuration& c = outcome.configuration;
  const FastPointMap fast = FastPointMapOf(c.projectionCentre, c.parallelPlane, c.drawingMatrix);
  ASSERT_TRUE(fast.usable);
  std::mt19937_64 random(4242);
  const auto coordinate = [&random]() {
    switch (random() % 8) {
      case 0:
        return std::ldexp(static_cast<double>(random() >> 11), -static_cast<int>(random() % 80));
      case 1:
        return random() % 2 == 0 ? 1048577.0 : -NAN;
      default:
        return static_cast<double>(static_cast<std::int64_t>(random() % 20000000001) -
                                   10000000000) / 1000000;
    }
  };
  const auto same = [](const double a[3], const double b[3]) {
    return std::memcmp(a, b, 3 * sizeof(double)) == 0;
  };
  const std::uint64_t cases = sweep::Cases(200000);
  for (std::uint64_t i = 0; i < cases; ++i) {
    double p[2][3];
    for (auto& point : p) {
      for (double& v : point)
        v = random() % 2 == 0 ? coordinate() : -coordinate();
    }
    double values[2][3];
    double bounds[2][3];
    bool taken[2];
    FastProjectTwo(fast, p[0], p[1], values[0], bounds[0], values[1], bounds[1], taken);
    for (int k = 0; k < 2; ++k) {
      double oneValues[3];
      double oneBounds[3];
      const bool one = FastProject(fast, p[k], oneValues, oneBounds);
      ASSERT_EQ(taken[k], one) << i << " lane " << k;
      if (one) {
        ASSERT_TRUE(same(values[k], oneValues) && same(bounds[k], oneBounds)) << i << " lane " << k;
      }
    }
  }
}

}  // namespace
}  // namespace sarvin
