#include "solver/fit_error.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "geometry/constants.h"
#include "geometry/vec3.h"
#include "solver/tripod.h"

namespace sarvin {
namespace {

std::unique_ptr<ProgramState> Targets(long double zyDegrees, long double zxDegrees) {
  auto state = std::make_unique<ProgramState>();
  state->angleZY = zyDegrees * kDegToRad;
  state->angleZX = zxDegrees * kDegToRad;
  SetUpFit(*state);
  return state;
}

void SetCandidate(ProgramState& state, long double normalAzimuth, long double normalZenith,
                  long double directionAzimuth, long double directionZenith, long double scale) {
  state.fitParams[1] = normalAzimuth;
  state.fitParams[2] = normalZenith;
  state.fitParams[3] = directionAzimuth;
  state.fitParams[4] = directionZenith;
  state.fitParams[5] = scale;
}

long double Error(ProgramState& state) {
  long double result = -1;
  FitError(state, result);
  return result;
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
    auto state = Targets(120, 120);
    SetCandidate(*state, c.params[0], c.params[1], c.params[2], c.params[3], c.params[4]);
    EXPECT_NEAR(Error(*state), c.expected, c.tolerance) << c.name;
  }
}

TEST(FitError, MissedPlaneGivesNoIntersectionPoints) {
  auto state = Targets(120, 120);
  SetCandidate(*state, 0, 0, 0.4L, kHalfPi, 1.3L);
  Error(*state);
  for (int i = 1; i <= 4; ++i) {
    EXPECT_EQ(state->projectedPoints[i].x, kNoIntersection) << i;
    EXPECT_EQ(state->projectedPoints[i].z, kNoIntersection) << i;
  }
}

TEST(FitError, RepeatableAndWorkingFields) {
  auto state = Targets(90, 135);
  SetCandidate(*state, 1.2L, 0.8L, 0.6L, 1.1L, 0.9L);
  state->directionPoint = Vec3{1, 2, 3};
  const long double first = Error(*state);
  const long double second = Error(*state);
  EXPECT_EQ(std::memcmp(&first, &second, 10), 0);

  // Stale working fields do not leak into the result.
  auto other = Targets(90, 135);
  SetCandidate(*other, 1.2L, 0.8L, 0.6L, 1.1L, 0.9L);
  other->normalPoint = Vec3{5, 5, 5};
  other->projectionPlane = Plane{1, 0, 0, 3};
  other->projectionCentre = Vec3{-1, -1, -1};
  other->projectedPoints[2] = Vec3{9, 9, 9};
  EXPECT_EQ(Error(*other), first);

  EXPECT_NEAR(Distance3(state->origin, state->normalPoint), 10, 1e-15L);
  EXPECT_EQ(state->projectionPlane.d, 0);
  EXPECT_NEAR(sqrtl(state->projectionPlane.a * state->projectionPlane.a +
                    state->projectionPlane.b * state->projectionPlane.b +
                    state->projectionPlane.c * state->projectionPlane.c),
              1, 1e-18L);
  EXPECT_NEAR(Distance3(state->origin, state->projectionCentre), 1e10L, 1e-6L);
  EXPECT_EQ(state->directionPoint.x, 1);
  EXPECT_EQ(state->directionPoint.y, 2);
  EXPECT_EQ(state->directionPoint.z, 3);
  // Every projected point lies on the candidate plane.
  for (int i = 1; i <= 4; ++i) {
    const Vec3& p = state->projectedPoints[i];
    const Plane& plane = state->projectionPlane;
    EXPECT_NEAR(plane.a * p.x + plane.b * p.y + plane.c * p.z, 0, 1e-8L) << i;
  }
}

TEST(FitError, RootMeanSquareOfPercentages) {
  // The plane z = 0 seen from straight above shows X and Y at full length and
  // Z as a point: lengths 10, 10, 0, sqrt 200, 10, 10 against the 90/90 targets.
  auto state = Targets(90, 90);
  SetCandidate(*state, 0, 0, 0, 0, 1);
  const long double lengths[6] = {10, 10, 0, sqrtl(200.0L), 10, 10};
  long double sum = 0;
  for (int k = 1; k <= 6; ++k) {
    const long double target = state->segments[k].targetLength;
    const long double e = (lengths[k - 1] - target) * 100 / target;
    sum += e * e;
  }
  EXPECT_NEAR(Error(*state), sqrtl(sum / 6), 1e-12L);
}

}  // namespace
}  // namespace sarvin
