#include "solver/fit_error.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "geometry/constants.h"
#include "geometry/vec3.h"
#include "solver/tripod.h"

namespace sarvin {
namespace {

FitProblem Targets(long double zyDegrees, long double zxDegrees) {
  return SetUpFit(zyDegrees * kDegToRad, zxDegrees * kDegToRad);
}

FitParams Candidate(long double normalAzimuth, long double normalZenith,
                    long double directionAzimuth, long double directionZenith, long double scale) {
  FitParams params;
  params[1] = normalAzimuth;
  params[2] = normalZenith;
  params[3] = directionAzimuth;
  params[4] = directionZenith;
  params[5] = scale;
  return params;
}

const long double kIsometricZenith = acosl(1 / sqrtl(3.0L));

TEST(FitError, KnownCandidates) {
  struct Case {
    const char* name;
    long double params[5];
    long double expected;
    long double tolerance;
  };
  const Case cases[] = {
      {"scale 0", {0.3L, 0.9L, 0.5L, 0.7L, 0}, 100, 1e-15L},
      {"scale 0, other orientation", {2.0L, 2.5L, -1.0L, 0.2L, 0}, 100, 1e-15L},
      // Plane z = 0 and a horizontal direction: every point misses the plane.
      {"direction in the plane", {0, 0, 0.4L, kHalfPi, 1.3L}, 100, 1e-15L},
      // The perspective of a centre at 1e10 leaves a residue of this order.
      {"isometric",
       {kPi / 4, kIsometricZenith, kPi / 4, kIsometricZenith, sqrtl(1.5L)},
       6e-8L,
       2e-8L},
  };
  for (const Case& c : cases) {
    const FitParams params =
        Candidate(c.params[0], c.params[1], c.params[2], c.params[3], c.params[4]);
    EXPECT_NEAR(FitError(Targets(120, 120), params), c.expected, c.tolerance) << c.name;
  }
}

TEST(FitError, RepeatableAndReadsOnlyItsArguments) {
  const FitProblem problem = Targets(90, 135);
  const FitParams params = Candidate(1.2L, 0.8L, 0.6L, 1.1L, 0.9L);
  const long double first = FitError(problem, params);
  const long double second = FitError(problem, params);
  EXPECT_EQ(std::memcmp(&first, &second, 10), 0);
  // The same candidate against the same targets, built afresh.
  const long double again = FitError(Targets(90, 135), Candidate(1.2L, 0.8L, 0.6L, 1.1L, 0.9L));
  EXPECT_EQ(std::memcmp(&first, &again, 10), 0);
}

TEST(FitError, FallsTowardsTheExactConfiguration) {
  // Moving the isometric candidate away from the exact one in any parameter
  // raises the error.
  const FitProblem problem = Targets(120, 120);
  const FitParams exact =
      Candidate(kPi / 4, kIsometricZenith, kPi / 4, kIsometricZenith, sqrtl(1.5L));
  const long double best = FitError(problem, exact);
  for (int k = 1; k <= 5; ++k) {
    for (const long double step : {1e-3L, -1e-3L}) {
      FitParams moved = exact;
      moved[k] = moved[k] + step;
      EXPECT_GT(FitError(problem, moved), best) << k << " " << static_cast<double>(step);
    }
  }
}

TEST(FitError, RootMeanSquareOfPercentages) {
  // The plane z = 0 seen from straight above shows X and Y at full length and
  // Z as a point: lengths 10, 10, 0, sqrt 200, 10, 10 against the 90/90 targets.
  const FitProblem problem = Targets(90, 90);
  const long double lengths[6] = {10, 10, 0, sqrtl(200.0L), 10, 10};
  long double sum = 0;
  for (int k = 1; k <= 6; ++k) {
    const long double target = problem.segments[k].targetLength;
    const long double e = (lengths[k - 1] - target) * 100 / target;
    sum += e * e;
  }
  EXPECT_NEAR(FitError(problem, Candidate(0, 0, 0, 0, 1)), sqrtl(sum / 6), 1e-12L);
}

}  // namespace
}  // namespace sarvin
