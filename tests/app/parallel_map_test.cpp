// The affine map of the entity-aware transformer against the line rule's
// point map: the same drawing for points of a model, the depth up to sign.
#include "projection/parallel_map.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "projection/fit_configuration.h"
#include "projection/point_map.h"

namespace sarvin {
namespace {

Configuration Fitted(long double zy, long double zx, bool guesses,
                     std::array<long double, 4> degrees = {}) {
  const FitOutcome outcome = FitConfiguration(FitRequest{zy, zx, guesses, degrees});
  EXPECT_FALSE(outcome.Refused());
  return outcome.configuration;
}

TEST(ParallelMapTest, AgreesWithTheLineRuleNearTheOrigin) {
  const Configuration configurations[] = {
      Fitted(120, 120, false),
      Fitted(100, 130, false),
      Fitted(150, 105.5L, false),
      Fitted(120, 100, true, {10, 80, 30, 60}),
      Fitted(95, 140, true, {-45, 120, 400, -10}),
  };
  std::mt19937_64 random(14);
  std::uniform_real_distribution<double> coordinate(-30, 30);
  for (const Configuration& configuration : configurations) {
    const Mat4& m = configuration.drawingMatrix;
    ASSERT_EQ(m(4, 1), 0);
    ASSERT_EQ(m(4, 2), 0);
    ASSERT_EQ(m(4, 3), 0);
    ASSERT_EQ(m(4, 4), 1);
    const AffineMap map = ParallelMapOf(configuration);
    const PointMap lineRule = PointMapOf(configuration);
    int positive = 0;
    for (int k = 0; k < 2000; ++k) {
      const Vec3 p{coordinate(random), coordinate(random), coordinate(random)};
      long double x = 0;
      long double y = 0;
      long double depth = 0;
      ProjectPoint(lineRule, p, x, y, depth);
      const Vec3 image = ApplyToPoint(map, p);
      // The central projection from 1e10 away differs from the parallel one
      // by about |p|^2 / 1e10: 3e-7 here, 3e-6 at 170 from the origin.
      EXPECT_NEAR(static_cast<double>(image.x), static_cast<double>(x), 1e-6);
      EXPECT_NEAR(static_cast<double>(image.y), static_cast<double>(y), 1e-6);
      EXPECT_NEAR(static_cast<double>(fabsl(image.z)), static_cast<double>(depth), 1e-6);
      // Signed: towards the centre is positive.
      const Vec3 toCentre = configuration.directionUnit;
      EXPECT_GT(ApplyToPoint(map, toCentre).z, 0);
      if (image.z > 0) ++positive;
    }
    EXPECT_GT(positive, 100);
    EXPECT_LT(positive, 1900);
  }
}

TEST(ParallelMapTest, PointsOnAProjectionRayShareTheirDrawnPoint) {
  const Configuration configuration = Fitted(100, 130, false);
  const AffineMap map = ParallelMapOf(configuration);
  const Vec3 u = configuration.directionUnit;
  const Vec3 p{3, -4, 5};
  const Vec3 q{p.x + 7 * u.x, p.y + 7 * u.y, p.z + 7 * u.z};
  const Vec3 a = ApplyToPoint(map, p);
  const Vec3 b = ApplyToPoint(map, q);
  EXPECT_NEAR(static_cast<double>(a.x), static_cast<double>(b.x), 1e-15);
  EXPECT_NEAR(static_cast<double>(a.y), static_cast<double>(b.y), 1e-15);
  EXPECT_NEAR(static_cast<double>(b.z - a.z), 7, 1e-15);
  // A map of a configuration does not flatten space: x, y and the depth are
  // independent, as a transformer of vectors needs them.
  EXPECT_GT(fabsl(LinearDeterminant(map)), 1e-3L);
}

}  // namespace
}  // namespace sarvin
