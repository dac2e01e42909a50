#include "projection/drawing_transform.h"

#include <gtest/gtest.h>

#include <cmath>

#include "geometry/constants.h"
#include "geometry/mat4.h"
#include "geometry/vec3.h"
#include "solver/tripod.h"

namespace sarvin {
namespace {

Configuration Configured(long double normalAzimuth, long double normalZenith,
                         long double directionAzimuth, long double directionZenith,
                         long double scale) {
  FitParams params;
  params[1] = normalAzimuth;
  params[2] = normalZenith;
  params[3] = directionAzimuth;
  params[4] = directionZenith;
  params[5] = scale;
  return BuildConfiguration(SetUpFit(120 * kDegToRad, 120 * kDegToRad), params);
}

long double OnPlane(const Plane& plane, const Vec3& p) {
  return plane.a * p.x + plane.b * p.y + plane.c * p.z + plane.d;
}

Vec3 Projected(const Configuration& c, int point) {
  Vec3 result;
  IntersectLinePlane(c.projectionCentre, c.problem.modelPoints[point], c.projectionPlane, result);
  return result;
}

Vec3 Drawn(const Configuration& c, const Vec3& point) {
  Vec3 result;
  TransformPoint(c.drawingMatrix, point, result);
  return result;
}

TEST(BuildConfiguration, PlanesAndPointsOfTheParameters) {
  const long double zenith = acosl(1 / sqrtl(3.0L));
  const Configuration c = Configured(kPi / 4, zenith, 0.3L, 1.1L, 1.2L);
  EXPECT_NEAR(Distance3(c.origin, c.normalPoint), 10, 1e-15L);
  EXPECT_NEAR(c.normalPoint.z, 10 * cosl(zenith), 1e-15L);
  // Both planes are normal to the normal point's direction: the projection
  // plane through the origin, Pi' through the normal point.
  EXPECT_EQ(OnPlane(c.projectionPlane, c.origin), 0);
  EXPECT_NEAR(OnPlane(c.parallelPlane, c.normalPoint), 0, 1e-15L);
  EXPECT_EQ(c.parallelPlane.a, c.projectionPlane.a);
  EXPECT_EQ(c.parallelPlane.b, c.projectionPlane.b);
  EXPECT_EQ(c.parallelPlane.c, c.projectionPlane.c);
  EXPECT_NEAR(c.projectionPlane.a, c.normalPoint.x / 10, 1e-18L);
  EXPECT_NEAR(Distance3(c.origin, c.directionPoint), 10, 1e-15L);
  EXPECT_NEAR(c.directionPoint.z, 10 * cosl(1.1L), 1e-15L);
  EXPECT_NEAR(Distance3(c.origin, c.projectionCentre), 1e10L, 1e-5L);
  EXPECT_NEAR(c.projectionCentre.x, 1e9L * c.directionPoint.x, 1e-5L);
  EXPECT_NEAR(c.directionUnit.y, c.directionPoint.y / 10, 1e-18L);
}

TEST(BuildConfiguration, AngleBetweenDirectionAndPlane) {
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
    EXPECT_NEAR(Configured(0, 0, 0.7L, c.directionZenith, 1).projectionAngle, c.expected, 1e-15L)
        << c.name;
  }
}

TEST(BuildConfiguration, DrawsTheZAxisUprightAndScaled) {
  struct Case {
    const char* name;
    long double params[5];
  };
  const Case cases[] = {
      {"isometric", {kPi / 4, 0.9553L, kPi / 4, 0.9553L, 1.2247L}},
      {"oblique", {1.2L, 0.5L, 0.3L, 0.9L, 0.7L}},
      {"normal below the horizon", {-2.0L, 2.2L, 1.0L, 2.5L, 2}},
      {"horizontal plane", {0, 0, -kHalfPi, 0.5L, 3}},
  };
  for (const Case& c : cases) {
    const Configuration config =
        Configured(c.params[0], c.params[1], c.params[2], c.params[3], c.params[4]);
    const Vec3 origin = Drawn(config, Projected(config, 1));
    const Vec3 endZ = Drawn(config, Projected(config, 4));
    // The projected origin is off by about 1e-9 (the centre at 1e10) over the
    // sine of the angle between the direction and the plane.
    EXPECT_NEAR(origin.x, 0, 1e-7L) << c.name;
    EXPECT_NEAR(origin.y, 0, 1e-7L) << c.name;
    EXPECT_NEAR(endZ.x - origin.x, 0, 1e-14L) << c.name;
    EXPECT_GT(endZ.y, origin.y) << c.name;
    // Drawn lengths are the plane's lengths times the scale, and the plane
    // lies in the drawing's z = 0.
    for (int i = 2; i <= 4; ++i) {
      const Vec3 end = Drawn(config, Projected(config, i));
      EXPECT_NEAR(Distance3(origin, end),
                  c.params[4] * Distance3(Projected(config, 1), Projected(config, i)), 1e-9L)
          << c.name << " point " << i;
      EXPECT_NEAR(end.z, 0, 1e-8L) << c.name << " point " << i;
    }
  }
}

TEST(BuildConfiguration, DirectionInThePlane) {
  // Every point misses the plane z = 0, the drawn Z axis has no direction,
  // and the turn is a quarter; the matrix still holds numbers.
  const Configuration c = Configured(0, 0, 0.4L, kHalfPi, 1.5L);
  EXPECT_EQ(Projected(c, 4).x, kNoIntersection);
  EXPECT_EQ(c.uprightTurn, kHalfPi);
  for (const long double e : c.drawingMatrix.e)
    EXPECT_TRUE(std::isfinite(e));
}

}  // namespace
}  // namespace sarvin
