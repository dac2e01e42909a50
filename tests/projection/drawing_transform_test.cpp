#include "projection/drawing_transform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "geometry/constants.h"
#include "geometry/mat4.h"
#include "geometry/vec3.h"
#include "solver/tripod.h"

namespace sarvin {
namespace {

std::unique_ptr<ProgramState> Configured(long double normalAzimuth, long double normalZenith,
                                         long double directionAzimuth, long double directionZenith,
                                         long double scale) {
  auto state = std::make_unique<ProgramState>();
  state->angleZY = 120 * kDegToRad;
  state->angleZX = 120 * kDegToRad;
  SetUpFit(*state);
  state->fitParams[1] = normalAzimuth;
  state->fitParams[2] = normalZenith;
  state->fitParams[3] = directionAzimuth;
  state->fitParams[4] = directionZenith;
  state->fitParams[5] = scale;
  return state;
}

Vec3 Drawn(const ProgramState& state, int point) {
  Vec3 result;
  TransformPoint(state.drawingMatrix, state.projectedPoints[point], result);
  return result;
}

TEST(BuildProjectionGeometry, FieldsForTheSolution) {
  const long double zenith = acosl(1 / sqrtl(3.0L));
  auto state = Configured(kPi / 4, zenith, 0.3L, 1.1L, 1.2L);
  state->workAngle = 99;
  BuildProjectionGeometry(*state);
  EXPECT_NEAR(Distance3(state->origin, state->normalPoint), 10, 1e-15L);
  EXPECT_EQ(state->projectionPlane.d, 0);
  EXPECT_NEAR(state->projectionPlane.a, state->normalPoint.x / 10, 1e-18L);
  EXPECT_NEAR(state->projectionPlane.c, state->normalPoint.z / 10, 1e-18L);
  EXPECT_NEAR(Distance3(state->origin, state->directionPoint), 10, 1e-15L);
  EXPECT_NEAR(state->directionPoint.z, 10 * cosl(1.1L), 1e-15L);
  EXPECT_NEAR(Distance3(state->origin, state->projectionCentre), 1e10L, 1e-5L);
  EXPECT_NEAR(state->projectionCentre.x, 1e9L * state->directionPoint.x, 1e-5L);
  EXPECT_NEAR(state->directionUnit.y, state->directionPoint.y / 10, 1e-18L);
  const Plane& n = state->projectionPlane;
  const Vec3& u = state->directionUnit;
  EXPECT_NEAR(state->workAngle, asinl(n.a * u.x + n.b * u.y + n.c * u.z), 1e-15L);
  // The alignment lays the plane onto z = 0 and keeps the origin.
  Vec3 onPlane{1, 1, -(n.a + n.b) / n.c};
  Vec3 moved;
  TransformPoint(state->drawingMatrix, onPlane, moved);
  EXPECT_NEAR(moved.z, 0, 1e-15L);
  TransformPoint(state->drawingMatrix, state->origin, moved);
  EXPECT_NEAR(moved.x, 0, 1e-15L);
  EXPECT_NEAR(moved.z, 0, 1e-15L);
}

TEST(BuildProjectionGeometry, AngleBetweenDirectionAndPlane) {
  struct Case {
    const char* name;
    long double directionZenith;
    long double expected;
  };
  // The plane z = 0: the angle is the elevation of the direction.
  const Case cases[] = {
      {"along the normal", 0, kHalfPi},
      {"30 degrees off the normal", kPi / 6, kPi / 3},
      {"in the plane", kHalfPi, 0},
      {"below the plane", 2 * kPi / 3, -kPi / 6},
  };
  for (const Case& c : cases) {
    auto state = Configured(0, 0, 0.7L, c.directionZenith, 1);
    BuildProjectionGeometry(*state);
    EXPECT_NEAR(state->workAngle, c.expected, 1e-15L) << c.name;
  }
}

TEST(ComposeDrawingMatrix, ZAxisUprightAndScaled) {
  struct Case {
    const char* name;
    long double params[5];
  };
  const Case cases[] = {
      {"isometric", {kPi / 4, 0.9553L, kPi / 4, 0.9553L, 1.2247L}},
      {"oblique", {1.2L, 0.5L, 0.3L, 0.9L, 0.7L}},
      {"normal below the horizon", {-2.0L, 2.2L, 1.0L, 2.5L, 2}},
  };
  for (const Case& c : cases) {
    auto state = Configured(c.params[0], c.params[1], c.params[2], c.params[3], c.params[4]);
    BuildProjectionGeometry(*state);
    ComposeDrawingMatrix(*state);
    const Vec3 origin = Drawn(*state, 1);
    const Vec3 endZ = Drawn(*state, 4);
    // The projected origin is off by about 1e-9 (the centre at 1e10) over the
    // sine of the angle between the direction and the plane.
    EXPECT_NEAR(origin.x, 0, 1e-7L) << c.name;
    EXPECT_NEAR(origin.y, 0, 1e-7L) << c.name;
    EXPECT_NEAR(endZ.x - origin.x, 0, 1e-15L) << c.name;
    EXPECT_GT(endZ.y, origin.y) << c.name;
    // Drawn lengths are the plane's lengths times the scale.
    for (int i = 2; i <= 4; ++i) {
      const Vec3 end = Drawn(*state, i);
      EXPECT_NEAR(Distance3(origin, end),
                  c.params[4] * Distance3(state->projectedPoints[1], state->projectedPoints[i]),
                  1e-9L)
          << c.name << " point " << i;
      EXPECT_NEAR(end.z, 0, 1e-8L) << c.name << " point " << i;
    }
  }
}

TEST(ComposeDrawingMatrix, DegenerateDirections) {
  // The direction in the plane z = 0: every point misses the plane, the drawn
  // Z axis has no direction, and the turn is a quarter.
  auto parallel = Configured(0, 0, 0.4L, kHalfPi, 1.5L);
  BuildProjectionGeometry(*parallel);
  ComposeDrawingMatrix(*parallel);
  for (int i = 1; i <= 4; ++i)
    EXPECT_EQ(parallel->projectedPoints[i].x, kNoIntersection);
  EXPECT_EQ(parallel->workAngle, kHalfPi);

  // A horizontal plane aligns by the identity: only the turn and the scale
  // remain, and the scale reaches z as well.
  auto vertical = Configured(0, 0, -kHalfPi, 0.5L, 3);
  BuildProjectionGeometry(*vertical);
  for (int r = 1; r <= 4; ++r) {
    for (int col = 1; col <= 4; ++col) {
      EXPECT_EQ(vertical->drawingMatrix(r, col), r == col ? 1 : 0) << r << "," << col;
    }
  }
  ComposeDrawingMatrix(*vertical);
  // The projected Z end already points up the y axis (to rounding): no turn.
  EXPECT_NEAR(vertical->workAngle, 0, 1e-15L);
  EXPECT_NEAR(vertical->drawingMatrix(1, 1), 3, 1e-14L);
  EXPECT_NEAR(vertical->drawingMatrix(2, 2), 3, 1e-14L);
  EXPECT_EQ(vertical->drawingMatrix(3, 3), 3);
  EXPECT_EQ(vertical->drawingMatrix(4, 4), 1);
}

}  // namespace
}  // namespace sarvin
