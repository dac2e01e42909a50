// The maps behind exploded block references and mapped hatches, checked
// against what they must honour: an insert's map is the chain of moves the
// format describes, and a hatch's plane map draws every point of the hatch
// where the 3-D map puts it, keeping the winding and every pattern line.

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "dxf/entities/family_hatch.h"
#include "dxf/entities/family_inserts.h"
#include "dxf/entities/family_support.h"
#include "dxf/entities/ocs.h"
#include "geometry/constants.h"
#include "near.h"

namespace sarvin::entities {
namespace {

AffineMap Linear(Vec3 c0, Vec3 c1, Vec3 c2, Vec3 t = {}) {
  AffineMap m;
  const Vec3 c[3] = {c0, c1, c2};
  for (int k = 0; k < 3; ++k) {
    m.m[0][k] = c[k].x;
    m.m[1][k] = c[k].y;
    m.m[2][k] = c[k].z;
  }
  m.m[0][3] = t.x;
  m.m[1][3] = t.y;
  m.m[2][3] = t.z;
  return m;
}

AffineMap Move(Vec3 t) {
  return Linear({1, 0, 0}, {0, 1, 0}, {0, 0, 1}, t);
}

const Vec3 kExtrusions[] = {
    {0, 0, 1}, {0, 0, -1}, {1, 0, 0}, {0.3L, -0.5L, 0.8L}, {0.01L, 0.005L, -1}};

// INSERT: the base point to the origin, the scales, the rotation about the
// OCS z axis, the cell's offset (turned, not scaled), the insertion point,
// then the OCS to world, one elementary map after the other.
TEST(InsertMap, IsTheChainOfTheFormatsMoves) {
  struct Case {
    Vec3 scale;
    long double rotation;
    long double cellX, cellY;
  };
  const Case cases[] = {{{1, 1, 1}, 0, 0, 0},
                        {{2, 0.5L, 1.5L}, 30, 0, 0},
                        {{-1, 1, 1}, 0, 0, 0},
                        {{-1.25L, 1.25L, 2}, -70, 0, 0},
                        {{0.8L, -0.8L, 0.8L}, 200, 0, 0},
                        {{0.5L, 0.7L, 1}, 20, 8, -3}};
  for (const Vec3 extrusion : kExtrusions) {
    for (const Case& c : cases) {
      InsertPlacement p;
      p.insertOcs = {10, 5, 2};
      p.scale = c.scale;
      p.rotationDeg = c.rotation;
      p.extrusion = extrusion;
      p.base = {1, 0.5L, 0.25L};
      const long double a = c.rotation * kDegToRad;
      const AffineMap scale = Linear({c.scale.x, 0, 0}, {0, c.scale.y, 0}, {0, 0, c.scale.z});
      const AffineMap turn = Linear({cosl(a), sinl(a), 0}, {-sinl(a), cosl(a), 0}, {0, 0, 1});
      const OcsAxes axes = ArbitraryAxes(extrusion);
      AffineMap chain = ComposeMaps(Move(Scale(p.base, -1)), scale);
      chain = ComposeMaps(chain, Move({c.cellX, c.cellY, 0}));
      chain = ComposeMaps(chain, turn);
      chain = ComposeMaps(chain, Move(p.insertOcs));
      chain = ComposeMaps(chain, Linear(axes.ax, axes.ay, axes.az));
      const AffineMap m = InsertMap(p, c.cellX, c.cellY);
      for (const Vec3 q : {Vec3{0, 0, 0}, p.base, Vec3{3, 1, 0.5L}, Vec3{-2, 4, -1}}) {
        EXPECT_TRUE(Near(ApplyToPoint(m, q), ApplyToPoint(chain, q), 20, 1e-13L));
      }
      // A mirror (an odd number of negative scales) turns the block over.
      EXPECT_EQ(LinearDeterminant(m) < 0, c.scale.x * c.scale.y * c.scale.z < 0);
    }
  }
}

TEST(InsertMap, PutsTheBasePointAtTheInsertionPointOfItsCell) {
  InsertPlacement p;
  p.insertOcs = {4, -1, 3};
  p.scale = {3, 3, 3};
  p.rotationDeg = 90;
  p.extrusion = {0, 0, -1};  // OCS x is world -x
  p.base = {7, 7, 7};
  EXPECT_TRUE(Near(ApplyToPoint(InsertMap(p), p.base), {-4, -1, -3}, 10, 1e-13L));
  // The cell (2, 0) lies two units along the turned x axis, OCS y, world y;
  // the scale does not stretch it.
  EXPECT_TRUE(Near(ApplyToPoint(InsertMap(p, 2, 0), p.base), {-4, 1, -3}, 10, 1e-13L));
}

class RandomMaps {
 public:
  explicit RandomMaps(unsigned seed) : rng_(seed) {}
  long double Uniform(long double lo, long double hi) {
    return std::uniform_real_distribution<long double>(lo, hi)(rng_);
  }
  // A rotation, a scale per axis (every other one mirrors), a shear and a move.
  AffineMap Map(int k) {
    const Vec3 axis = UnitOr({Uniform(-1, 1), Uniform(-1, 1), Uniform(-1, 1)}, {0, 0, 1});
    const long double a = Uniform(-kPi, kPi), c = cosl(a), s = sinl(a), t = 1 - c;
    const AffineMap rotation = Linear({c + axis.x * axis.x * t, axis.y * axis.x * t + axis.z * s,
                                       axis.z * axis.x * t - axis.y * s},
                                      {axis.x * axis.y * t - axis.z * s, c + axis.y * axis.y * t,
                                       axis.z * axis.y * t + axis.x * s},
                                      {axis.x * axis.z * t + axis.y * s,
                                       axis.y * axis.z * t - axis.x * s, c + axis.z * axis.z * t});
    const long double sx = Uniform(0.1L, 10) * (k % 2 ? -1 : 1);
    const AffineMap scale =
        Linear({sx, 0, 0}, {0, Uniform(0.1L, 10), 0}, {0, 0, Uniform(0.1L, 10)});
    const AffineMap shear =
        Linear({1, Uniform(-2, 2), Uniform(-2, 2)}, {0, 1, Uniform(-2, 2)}, {0, 0, 1});
    const Vec3 move{Uniform(-100, 100), Uniform(-100, 100), Uniform(-100, 100)};
    return ComposeMaps(ComposeMaps(ComposeMaps(rotation, scale), shear), Move(move));
  }

 private:
  std::mt19937 rng_;
};

Vec3 PlaneWorld(const PlaneImage& plane, long double x, long double y) {
  return OcsToWorld(ArbitraryAxes(plane.extrusion),
                    {plane.xx * x + plane.xy * y + plane.tx, plane.yx * x + plane.yy * y + plane.ty,
                     plane.elevation});
}

TEST(HatchPlaneImage, DrawsEveryPointWhereTheMapPutsItAndKeepsTheWinding) {
  RandomMaps maps(15);
  for (int k = 0; k < 400; ++k) {
    const AffineMap map = maps.Map(k);
    const Vec3 extrusion =
        k < 5 ? kExtrusions[k]
              : Vec3{maps.Uniform(-1, 1), maps.Uniform(-1, 1), maps.Uniform(-1, 1)};
    const long double elevation = maps.Uniform(-20, 20);
    const PlaneImage plane = HatchPlaneImage(map, extrusion, elevation);
    ASSERT_TRUE(plane.ok);
    EXPECT_GT(plane.xx * plane.yy - plane.xy * plane.yx, 0);
    const OcsAxes from = ArbitraryAxes(extrusion);
    for (int j = 0; j < 4; ++j) {
      const long double x = maps.Uniform(-50, 50), y = maps.Uniform(-50, 50);
      const Vec3 want = ApplyToPoint(map, OcsToWorld(from, {x, y, elevation}));
      EXPECT_TRUE(Near(PlaneWorld(plane, x, y), want, 1 + Length(want), 1e-12L)) << k;
    }
  }
}

TEST(HatchPlaneImage, TellsAMapThatCollapsesThePlane) {
  const AffineMap flatten = Linear({1, 0, 0}, {0, 1, 0}, {0, 0, 0});
  EXPECT_FALSE(HatchPlaneImage(flatten, {1, 0, 0}, 2).ok);
  EXPECT_TRUE(HatchPlaneImage(flatten, {0, 0, -1}, 2).ok);
}

// Every point of the source family, base + k offset + s direction, lands on
// the image family at the same k and at s times the stretch along it: the
// lines and their dashes both.
TEST(PatternLineImage, MapsEveryLineOfTheFamilyAndItsDashes) {
  RandomMaps maps(16);
  for (int k = 0; k < 300; ++k) {
    const PlaneImage plane =
        HatchPlaneImage(maps.Map(k), {maps.Uniform(-1, 1), maps.Uniform(-1, 1), 1}, 0.5L);
    PatternLine line;
    line.angleDeg = maps.Uniform(-360, 720);
    line.baseX = maps.Uniform(-5, 5);
    line.baseY = maps.Uniform(-5, 5);
    line.offsetX = maps.Uniform(-1, 1);
    line.offsetY = maps.Uniform(-1, 1);
    line.dashes = {0.5L, -0.25L, 0, -0.125L};
    const PatternLine image = PatternLineImage(plane, line);
    const long double a = line.angleDeg * kDegToRad, b = image.angleDeg * kDegToRad;
    EXPECT_GE(image.angleDeg, 0);
    EXPECT_LT(image.angleDeg, 360);
    const long double stretch = image.dashes[0] / line.dashes[0];
    for (std::size_t d = 0; d < line.dashes.size(); ++d) {
      EXPECT_NEAR(static_cast<double>(image.dashes[d]),
                  static_cast<double>(line.dashes[d] * stretch), 1e-15);
    }
    for (const long double along : {-3.0L, 0.0L, 0.7L, 12.0L}) {
      for (const long double family : {-2.0L, 0.0L, 5.0L}) {
        const long double x = line.baseX + family * line.offsetX + along * cosl(a);
        const long double y = line.baseY + family * line.offsetY + along * sinl(a);
        const long double ix = plane.xx * x + plane.xy * y + plane.tx;
        const long double iy = plane.yx * x + plane.yy * y + plane.ty;
        const long double ex = image.baseX + family * image.offsetX + along * stretch * cosl(b);
        const long double ey = image.baseY + family * image.offsetY + along * stretch * sinl(b);
        EXPECT_TRUE(Near({ix, iy, 0}, {ex, ey, 0}, 1 + fabsl(ix) + fabsl(iy), 1e-12L)) << k;
      }
    }
  }
}

}  // namespace
}  // namespace sarvin::entities
