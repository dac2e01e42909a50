// The transformer's fast point map against the geometry's primitives, bit for
// bit: every coordinate it writes depends on the two being the same.
#include "projection/point_map.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "projection/fit_configuration.h"

namespace sarvin {
namespace {

bool SameBits(long double a, long double b) {
  return std::memcmp(&a, &b, 10) == 0;
}

std::string Shown(Vec3 p) {
  char text[200];
  std::snprintf(text, sizeof text, "(%.21Lg, %.21Lg, %.21Lg)", p.x, p.y, p.z);
  return text;
}

// Both maps of the point, compared to the last bit.
void ExpectSameMap(const PointMap& map, Vec3 point, const std::string& what) {
  long double fastX = 0;
  long double fastY = 0;
  long double fastDepth = 0;
  ProjectPoint(map, point, fastX, fastY, fastDepth);
  long double x = 0;
  long double y = 0;
  long double depth = 0;
  MapPointInGeneral(map, point, x, y, depth);
  EXPECT_TRUE(SameBits(fastX, x) && SameBits(fastY, y) && SameBits(fastDepth, depth))
      << what << " at " << Shown(point) << ": fast " << static_cast<double>(fastX) << " "
      << static_cast<double>(fastY) << " " << static_cast<double>(fastDepth) << ", general "
      << static_cast<double>(x) << " " << static_cast<double>(y) << " "
      << static_cast<double>(depth);
}

// The general map spelled out with the primitives themselves.
TEST(PointMap, TheGeneralMapIsThePrimitives) {
  const FitOutcome outcome = FitConfiguration(FitRequest{100, 130, false, {}});
  ASSERT_FALSE(outcome.Refused());
  const PointMap map = PointMapOf(outcome.configuration);
  const Vec3 point{12.5L, -3, 40};
  Vec3 onPlane;
  IntersectLinePlane(point, map.centre, map.plane, onPlane);
  const long double depth = fabsl(Distance3(point, map.centre) - kCentreDistance);
  Vec3 drawn;
  TransformPoint(map.matrix, onPlane, drawn);
  long double x = 0;
  long double y = 0;
  long double mappedDepth = 0;
  MapPointInGeneral(map, point, x, y, mappedDepth);
  EXPECT_TRUE(SameBits(x, drawn.x));
  EXPECT_TRUE(SameBits(y, drawn.y));
  EXPECT_TRUE(SameBits(mappedDepth, depth));
}

TEST(PointMap, ProjectsOntoTheParallelPlaneOfTheConfiguration) {
  const FitOutcome outcome = FitConfiguration(FitRequest{120, 120, false, {}});
  ASSERT_FALSE(outcome.Refused());
  const Configuration& c = outcome.configuration;
  const PointMap map = PointMapOf(c);
  EXPECT_TRUE(SameBits(map.plane.d, c.parallelPlane.d));
  EXPECT_TRUE(SameBits(map.centre.z, c.projectionCentre.z));
  EXPECT_TRUE(SameBits(map.matrix.e[0], c.drawingMatrix.e[0]));
  // A point of Pi' is its own projection; the origin lies on the sphere about
  // the centre through the origin, at depth 0.
  long double x = 0;
  long double y = 0;
  long double depth = 0;
  ProjectPoint(map, c.normalPoint, x, y, depth);
  Vec3 drawn;
  TransformPoint(c.drawingMatrix, c.normalPoint, drawn);
  EXPECT_NEAR(x, drawn.x, 1e-9L);
  EXPECT_NEAR(y, drawn.y, 1e-9L);
  ProjectPoint(map, c.origin, x, y, depth);
  EXPECT_EQ(depth, 0);
}

TEST(PointMap, FastMapIsTheGeneralOneOnRandomPoints) {
  const long double pairs[][2] = {{120, 120}, {100, 130}, {90, 135}, {150, 150}, {60, 170}};
  std::mt19937_64 random(20261222);
  std::uniform_real_distribution<double> unit(-1, 1);
  for (const auto& pair : pairs) {
    const FitOutcome outcome = FitConfiguration(FitRequest{pair[0], pair[1], false, {}});
    ASSERT_FALSE(outcome.Refused());
    const PointMap map = PointMapOf(outcome.configuration);
    const std::string what =
        std::to_string(static_cast<int>(pair[0])) + "/" + std::to_string(static_cast<int>(pair[1]));
    for (int i = 0; i < 20000; ++i) {
      // Drawing-sized coordinates mostly, now and then far larger or tiny.
      const long double scale = i % 10 == 0 ? 1e9L : i % 10 == 1 ? 1e-6L : 5000;
      const Vec3 point{scale * unit(random), scale * unit(random), scale * unit(random)};
      ExpectSameMap(map, point, what);
    }
  }
}

// The plane z = 0 drawn as it is, seen from the centre.
PointMap FromCentre(Vec3 centre) {
  PointMap map{centre, Plane{0, 0, 1, 0}, Mat4{}, {}};
  for (int i = 0; i < 4; ++i)
    map.matrix.e[i * 5] = 1;
  return map;
}

TEST(PointMap, FastMapIsTheGeneralOneWhereItsGuardsApply) {
  // Rays from the origin to a centre at height s over (1, 0): the cosine of
  // the ray with the plane's normal is about s, through the fast map's own
  // limit and the primitives' parallel threshold to exactly parallel.
  for (int k = 0; k <= 40; ++k) {
    const long double s = k == 40 ? 0 : powl(10, -k / 2.0L);
    ExpectSameMap(FromCentre(Vec3{1, 0, s}), Vec3{0, 0, 0}, "height " + std::to_string(k));
    ExpectSameMap(FromCentre(Vec3{1, 0, -s}), Vec3{0, 0, 0}, "depth " + std::to_string(k));
  }
  for (const long double s : {0.999e-3L, 1e-3L, 1.001e-3L, 0.99e-7L, 1e-7L, 1.01e-7L}) {
    ExpectSameMap(FromCentre(Vec3{1, 0, s}), Vec3{0, 0, 0}, "near a limit");
  }
  // Points at the centre and within one unit of it.
  const Vec3 centre{3.1L, 4.7L, 5.3L};
  for (const long double d : {0.0L, 1.3e-13L, 7.1e-12L, 3.3e-11L, 1e-9L, 0.5L, 0.999L, 1.0L,
                              1.001L}) {
    ExpectSameMap(FromCentre(centre), Vec3{centre.x + d, centre.y + d / 3, centre.z - d},
                  "near the centre");
  }
  // Weights other than 1: a scaled weight, one that grows along x, one below
  // the primitives' threshold.
  for (const long double m12 : {0.0L, 1e-3L, -1e-14L}) {
    for (const long double m15 : {1.0L, 2.0L, 1e-12L, 0.0L}) {
      PointMap map = FromCentre(Vec3{0.3L, -0.2L, 1e10L});
      map.matrix.e[12] = m12;
      map.matrix.e[15] = m15;
      ExpectSameMap(map, Vec3{7, 11, 13}, "weight");
      ExpectSameMap(map, Vec3{-1e3L, 1, 0}, "weight");
    }
  }
  // Points that are not numbers or not finite.
  const long double inf = std::numeric_limits<long double>::infinity();
  const long double nan = std::numeric_limits<long double>::quiet_NaN();
  const PointMap far = FromCentre(Vec3{0, 0, 1e10L});
  for (const Vec3 point : {Vec3{inf, 0, 0}, Vec3{0, -inf, 1}, Vec3{nan, 0, 0}, Vec3{1, 2, nan}}) {
    ExpectSameMap(far, point, "not finite");
  }
}

}  // namespace
}  // namespace sarvin
