/*
 * These tests check the setup around the fit: the starting parameters, the tripod with its target
 * lengths and drawn axes, the test for zero lengths and the reduction of angles. Expected values
 * come from the plane geometry of three drawn axes, each 10 long. The angle tests go through
 * Normalised, which runs one value through all four angle parameters, and compare the result with
 * PlainReduction, a slow reference. That reference ends only where subtracting a turn still
 * changes the value, so huge and infinite inputs are checked by other means.
 */
#include "solver/tripod.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "geometry/constants.h"

namespace sarvin {
namespace {

// Cases are given in degrees. The product formed here is the one the tests repeat, so the stored
// angles can be compared exactly.
FitProblem SetUpFor(long double zyDegrees, long double zxDegrees) {
  return SetUpFit(zyDegrees * kDegToRad, zxDegrees * kDegToRad);
}

TEST(StartingParams, OffsetAfterTheConversionAndUnitScale) {
  // The guess of 360 must keep its full turn here, since nothing is reduced at this stage.
  const FitParams params = StartingParams({45, 0, -30, 360});
  const long double guesses[] = {45, 0, -30, 360};
  for (int k = 1; k <= 4; ++k) {
    // The offset is added after the conversion: a guess of 0 starts at 0.001123.
    EXPECT_EQ(params[k], guesses[k - 1] * kDegToRad + 0.001123L) << k;
  }
  EXPECT_EQ(params[2], 0.001123L);
  EXPECT_EQ(params[5], 1);
}

TEST(SetUpFit, TripodAndSegments) {
  const FitProblem problem = SetUpFor(100, 130);
  EXPECT_EQ(problem.angleZY, 100 * kDegToRad);
  EXPECT_EQ(problem.angleZX, 130 * kDegToRad);
  // The origin comes first, then the ends of X, Y and Z. Points, segments and parameters count
  // from 1, these arrays from 0.
  const Vec3 tripod[] = {{0, 0, 0}, {10, 0, 0}, {0, 10, 0}, {0, 0, 10}};
  for (int i = 1; i <= kModelPoints; ++i) {
    EXPECT_EQ(problem.modelPoints[i].x, tripod[i - 1].x) << i;
    EXPECT_EQ(problem.modelPoints[i].y, tripod[i - 1].y) << i;
    EXPECT_EQ(problem.modelPoints[i].z, tripod[i - 1].z) << i;
  }
  const int pairs[kTargetSegments][2] = {{1, 2}, {1, 3}, {1, 4}, {2, 3}, {2, 4}, {3, 4}};
  for (int k = 1; k <= kTargetSegments; ++k) {
    EXPECT_EQ(problem.segments[k].firstPoint, pairs[k - 1][0]) << k;
    EXPECT_EQ(problem.segments[k].secondPoint, pairs[k - 1][1]) << k;
  }
}

TEST(SetUpFit, TargetLengths) {
  struct Case {
    long double zy, zx;
    long double lengths[6];
  };
  // The last three lengths are chords between axis ends on a circle of radius 10, so 20 times the
  // sine of half the angle between them. For 90/135 the angle from X to Y is 225, giving 20 sin
  // 112.5. For 200/200 it is 400, and the sine of 200 is negative, so the positive length is 20
  // sin 20.
  const long double r3 = sqrtl(3.0L);
  const long double r2 = sqrtl(2.0L);
  const Case cases[] = {
      {120, 120, {10, 10, 10, 10 * r3, 10 * r3, 10 * r3}},
      {90, 90, {10, 10, 10, 20, 10 * r2, 10 * r2}},
      {90, 135, {10, 10, 10, 20 * sinl(112.5L * kDegToRad), 20 * sinl(67.5L * kDegToRad), 10 * r2}},
      {200,
       200,
       {10, 10, 10, 20 * sinl(20 * kDegToRad), 20 * sinl(80 * kDegToRad),
        20 * sinl(80 * kDegToRad)}},
  };
  for (const Case& c : cases) {
    const FitProblem problem = SetUpFor(c.zy, c.zx);
    for (int k = 1; k <= 6; ++k) {
      EXPECT_NEAR(problem.segments[k].targetLength, c.lengths[k - 1], 1e-15L)
          << c.zy << "/" << c.zx << " segment " << k;
    }
  }
}

TEST(SetUpFit, DrawnAxes) {
  // Z is drawn straight up and taken exactly. The X and Y ends come through sines and cosines of a
  // rounded angle, hence the tolerances.
  const FitProblem problem = SetUpFor(90, 90);
  EXPECT_EQ(problem.drawnEndZ.u, 0);
  EXPECT_EQ(problem.drawnEndZ.v, 10);
  EXPECT_NEAR(problem.drawnEndX.u, 10, 1e-16L);
  EXPECT_NEAR(problem.drawnEndX.v, 0, 1e-16L);
  EXPECT_NEAR(problem.drawnEndY.u, -10, 1e-16L);
  EXPECT_NEAR(problem.drawnEndY.v, 0, 1e-16L);

  // The X axis turns towards +u, the Y axis towards -u.
  const FitProblem tilted = SetUpFor(30, 60);
  EXPECT_NEAR(tilted.drawnEndX.u, 10 * sinl(60 * kDegToRad), 1e-16L);
  EXPECT_NEAR(tilted.drawnEndY.u, -5, 1e-16L);
  EXPECT_NEAR(tilted.drawnEndY.v, 10 * cosl(30 * kDegToRad), 1e-16L);
}

TEST(HasZeroTargetLength, OnlyExactZerosCount) {
  struct Case {
    long double zy, zx;
    bool zero;
  };
  const Case cases[] = {
      {120, 120, false},    // the isometric drawing
      {0, 120, true},       // Y end on the Z end
      {120, 0, true},       // X end on the Z end
      {0, 0, true},         // all three ends on one point
      {180, 180, false},    // X and Y ends meet only to rounding: not exactly 0
      {1e-9L, 120, false},  // tiny but not zero: the fit runs
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HasZeroTargetLength(SetUpFor(c.zy, c.zx)), c.zero) << c.zy << "/" << c.zx;
  }
  // An exact zero in the last segment counts.
  FitProblem problem = SetUpFor(120, 120);
  // Set by hand, so that segment 6 alone is zero whatever the drawn geometry gives.
  problem.segments[6].targetLength = 0;
  EXPECT_TRUE(HasZeroTargetLength(problem));
}

// Whole turns removed one by one as the angle stands, tested in degrees
// afresh at every test: the reference the bounded reduction must match.
long double PlainReduction(long double v) {
  // Each subtraction rounds, so the number and order of turns decide the last bits. A value within
  // bounds passes through once unchanged.
  do {
    if (v * kRadToDeg > 360) v = v - kTwoPi;
    if (v * kRadToDeg < -360) v = v + kTwoPi;
  } while (v * kRadToDeg > 360 || v * kRadToDeg < -360);
  return v;
}

long double Normalised(long double radians) {
  FitParams params;
  for (int k = 1; k <= 4; ++k)
    params[k] = radians;
  // A value unlike any angle under test, to show that the scale is left alone.
  params[5] = 7;
  NormaliseAngles(params);
  for (int k = 2; k <= 4; ++k) {
    // Ten bytes hold the value of an x87 long double; the rest is padding. Comparing bytes also
    // lets NaN match itself, which EXPECT_EQ would not.
    EXPECT_EQ(std::memcmp(&params[k], &params[1], 10), 0);
  }
  EXPECT_EQ(params[5], 7);
  return params[1];
}

// The radian value whose degree test gives exactly 360.
long double ExactlyFullTurn() {
  long double v = 360 * kDegToRad;
  // Converting to radians and back may miss 360 by a rounding, so the value is moved one
  // representable step at a time, first down, then up.
  while (v * kRadToDeg > 360)
    v = nextafterl(v, 0);
  while (v * kRadToDeg < 360)
    v = nextafterl(v, 10);
  return v;
}

TEST(NormaliseAngles, WholeTurnsOnlyOutsideStrictBounds) {
  struct Case {
    const char* name;
    long double radians;
    long double expectDegrees;
    long double tolerance;
  };
  const long double full = ExactlyFullTurn();
  const Case cases[] = {
      {"350 stays", 350 * kDegToRad, 350, 0},
      {"-10 stays", -10 * kDegToRad, -10, 0},
      {"370", 370 * kDegToRad, 10, 1e-12L},
      {"-725", -725 * kDegToRad, -5, 1e-12L},
      {"exactly 360 stays", full, 360, 0},
      {"exactly -360 stays", -full, -360, 0},
      {"360 plus a thousandth", 360.001L * kDegToRad, 0.001L, 1e-12L},
      {"a hundred turns", 36000.5L * kDegToRad, 0.5L, 1e-9L},
  };
  for (const Case& c : cases) {
    const long double result = Normalised(c.radians);
    EXPECT_EQ(result, PlainReduction(c.radians)) << c.name;
    // Tolerance 0 marks the angles that must come back untouched, not merely close.
    if (c.tolerance == 0) {
      EXPECT_EQ(result, c.radians) << c.name;
    }
    EXPECT_NEAR(result * kRadToDeg, c.expectDegrees, c.tolerance + 1e-13L) << c.name;
  }
  // The smallest step above the bound already costs a whole turn.
  EXPECT_EQ(Normalised(nextafterl(full, 10)), nextafterl(full, 10) - kTwoPi);
}

TEST(NormaliseAngles, MatchesPlainReductionBitForBit) {
  std::mt19937_64 random(20040101);
  std::uniform_real_distribution<double> magnitude(-6, 6);  // up to 1e6 radians
  std::uniform_real_distribution<double> mantissa(-1, 1);
  for (int i = 0; i < 2000; ++i) {
    // Drawing the exponent spreads the sizes evenly from tiny to large. At 1e6 radians the
    // reference takes about 159,000 subtractions, which keeps the loop affordable.
    const long double v = mantissa(random) * powl(10, magnitude(random));
    const long double result = Normalised(v);
    ASSERT_EQ(result, PlainReduction(v)) << static_cast<double>(v);
    ASSERT_LE(fabsl(result * kRadToDeg), 360);
  }
}

TEST(NormaliseAngles, EndsForEveryValue) {
  struct Case {
    const char* name;
    long double radians;
  };
  // Near 1e30 neighbouring long doubles lie about 7e10 apart, so subtracting a turn is lost in
  // rounding. At 1e17 a turn still counts, but some 1.6e16 of them would be needed.
  const Case cases[] = {
      {"1e30, a turn changes nothing", 1e30L},
      {"-1e30", -1e30L},
      {"largest finite", std::numeric_limits<long double>::max()},
      {"1e9, more turns than the bound", 1e9L},
      {"1e17", 1e17L},
  };
  for (const Case& c : cases) {
    const long double result = Normalised(c.radians);
    EXPECT_TRUE(std::isfinite(result)) << c.name;
    EXPECT_LE(fabsl(result * kRadToDeg), 360) << c.name;
  }
  // Where a turn leaves the value unchanged, the remainder is taken at once.
  EXPECT_EQ(Normalised(1e30L), PlainReduction(fmodl(1e30L, kTwoPi)));

  // An infinity stays infinite however many turns are taken off, and NaN fails both comparisons,
  // so these come back as they went in.
  const long double inf = std::numeric_limits<long double>::infinity();
  EXPECT_EQ(Normalised(inf), inf);
  EXPECT_EQ(Normalised(-inf), -inf);
  EXPECT_TRUE(std::isnan(Normalised(std::numeric_limits<long double>::quiet_NaN())));
}

}  // namespace
}  // namespace sarvin
