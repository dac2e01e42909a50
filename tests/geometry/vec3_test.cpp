/*
 * Tests for the long double vector, plane and angle primitives, in two styles. Tables of
 * hand-picked cases pin exact results, thresholds and degenerate input, while seeded random loops
 * check geometric properties or compare with formulas written out again here. Exact comparison is
 * used where the rounding itself must match, and a tolerance where the expected value is reached
 * by another route. Output variables often start at 9 or 99, so a function that fails to write one
 * shows up as a wrong value.
 */
#include "geometry/vec3.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/geometry/test_support.h"

namespace sarvin {
namespace {

using testing::Norm;
using testing::Random;
using testing::SameBits;
using testing::Scaled;

// In the 80-bit format neighbouring values just above 1 lie about 1.08e-19 apart, so this allows
// roughly nine such steps.
constexpr long double kEps = 1e-18L;

// The rotation is x cos + y sin and -x sin + y cos. With (1, 0) and a quarter turn that gives (0,
// -1), which is clockwise with y pointing up. A tolerance is needed because kHalfPi is rounded and
// its cosine is not exactly 0.
TEST(RotateVec2, TurnsClockwise) {
  struct Case {
    long double x, y, angle, xOut, yOut;
  };
  const Case cases[] = {
      {0, 10, kHalfPi, 10, 0},
      {1, 0, kHalfPi, 0, -1},
      {3, 4, kPi, -3, -4},
      {2, -5, 0, 2, -5},
  };
  for (const Case& c : cases) {
    long double x = 99, y = 99;
    RotateVec2(c.x, c.y, c.angle, x, y);
    EXPECT_LD_NEAR(x, c.xOut, kEps) << " angle " << c.angle;
    EXPECT_LD_NEAR(y, c.yOut, kEps) << " angle " << c.angle;
  }
}

TEST(RotateVec2, VerticalTenBecomesTenSinTenCos) {
  // The projected X and Y axes are drawn this way, so the values must be the
  // very products 10 sin and 10 cos.
  for (const long double angle : {0.3L, 1.9L, -2.4L, 4.0L}) {
    long double x, y;
    RotateVec2(0, 10, angle, x, y);
    EXPECT_EQ(x, 10 * sinl(angle));
    EXPECT_EQ(y, 10 * cosl(angle));
  }
}

// Both results depend on both inputs. If y were worked out from an x already overwritten, the
// second call would differ from the first, which writes to separate variables.
TEST(RotateVec2, OutputsMayBeTheInputs) {
  long double x = 1.25L, y = -3.5L;
  long double xSeparate, ySeparate;
  RotateVec2(x, y, 0.7L, xSeparate, ySeparate);
  RotateVec2(x, y, 0.7L, x, y);
  EXPECT_EQ(x, xSeparate);
  EXPECT_EQ(y, ySeparate);
}

// The differences are (3, 4) and (3, 4, 12), with squares adding up to 25 and 169. Small integers
// make each step exact, so no tolerance is needed, and swapping the ends must not matter.
TEST(Distances, PythagoreanTriples) {
  EXPECT_EQ(Distance2(1, 2, 4, 6), 5);
  EXPECT_EQ(Distance2(4, 6, 1, 2), 5);
  EXPECT_EQ(Distance3(Vec3{1, 2, 3}, Vec3{4, 6, 15}), 13);
  EXPECT_EQ(Distance3(Vec3{4, 6, 15}, Vec3{1, 2, 3}), 13);
  EXPECT_EQ(Distance3(Vec3{1, 2, 3}, Vec3{1, 2, 3}), 0);
}

// Arguments outside [-1, 1] give 0 on both sides, even one representable step outside. So the
// result jumps from pi at -1 to 0 just below it, and callers see that jump.
TEST(SafeArcCos, ResultForEveryArgument) {
  struct Case {
    long double x, expected;
  };
  const Case exact[] = {
      {1, 0},
      {-1, kPi},
      {0, kHalfPi},
      {1.0000001L, 0},
      {-1.0000001L, 0},  // below -1 too: 0, not pi
      {nextafterl(1, 2), 0},
      {nextafterl(-1, -2), 0},
      {1e300L, 0},
      {-1e300L, 0},
  };
  for (const Case& c : exact)
    EXPECT_EQ(SafeArcCos(c.x), c.expected) << c.x;

  // Inside the range the function goes through an arctangent, so its last bits may differ from
  // those of acosl. The largest argument is the last value below 1, where 1 - x * x is tiny but
  // not zero.
  for (const long double x : {0.5L, -0.5L, 0.8L, -0.999L, 1e-10L, nextafterl(1, 0)}) {
    EXPECT_LD_NEAR(SafeArcCos(x), acosl(x), 4 * kEps) << x;
  }
}

// The angle is a quarter turn minus the arc cosine of normal times direction: a product of 1 gives
// half pi, 0 gives 0 and -1 gives -half pi. Running each direction with several d shows that the
// plane's offset has no influence.
TEST(LinePlaneAngle, SignedAngleToThePlane) {
  struct Case {
    Vec3 direction;
    long double expected;
  };
  const Case cases[] = {
      {{0, 0, 1}, kHalfPi},    // along the normal
      {{0, 0, -1}, -kHalfPi},  // against it
      {{1, 0, 0}, 0},          // in the plane
      {{0, -1, 0}, 0},
  };
  for (const long double d : {0.0L, -7.5L, 1e6L}) {
    for (const Case& c : cases) {
      EXPECT_EQ(LinePlaneAngle(c.direction, Plane{0, 0, 1, d}), c.expected) << d;
    }
  }
  // The direction is 30 degrees above the plane: its product with the normal is 0.5, whose arc
  // cosine is 60 degrees, and 90 - 60 = 30. Reversing it flips the sign.
  const Vec3 thirty{cosl(kPi / 6), 0, sinl(kPi / 6)};
  EXPECT_LD_NEAR(LinePlaneAngle(thirty, Plane{0, 0, 1, 3}), kPi / 6, 4 * kEps);
  EXPECT_LD_NEAR(LinePlaneAngle(Scaled(-1, thirty), Plane{0, 0, 1, 3}), -kPi / 6, 4 * kEps);
}

// A product just past 1 or -1 makes SafeArcCos return 0, and half pi minus 0 is half pi. The
// reversed direction therefore comes out positive here, whereas a product of exactly -1 gives
// -half pi.
TEST(LinePlaneAngle, RoundingPastOneGivesPlusHalfPiWhateverTheSign) {
  const long double justOverOne = nextafterl(1, 2);
  EXPECT_EQ(LinePlaneAngle(Vec3{0, 0, 1}, Plane{0, 0, justOverOne, 0}), kHalfPi);
  EXPECT_EQ(LinePlaneAngle(Vec3{0, 0, -1}, Plane{0, 0, justOverOne, 0}), kHalfPi);
}

// The base is the first point. The direction is b - a, divided by its length only if that exceeds
// 1e-7: (3, 4, 0) has length 5 and becomes (0.6, 0.8, 0), while shorter differences come back
// unscaled. Callers can't rely on a unit vector for nearly coincident points.
TEST(UnitDirection, NormalisesOnlyAboveTheThreshold) {
  struct Case {
    const char* name;
    Vec3 a, b, direction;
  };
  const Case cases[] = {
      {"3-4-5", {1, 2, 3}, {4, 6, 3}, {3.0L / 5, 4.0L / 5, 0}},
      {"downwards", {7, 7, 7}, {7, 7, -1}, {0, 0, -1}},
      {"coincident", {1, 2, 3}, {1, 2, 3}, {0, 0, 0}},
      {"length 5e-8 stays raw", {0, 0, 0}, {3e-8L, 4e-8L, 0}, {3e-8L, 4e-8L, 0}},
      {"length exactly 1e-7 stays raw", {0, 0, 0}, {0, 1e-7L, 0}, {0, 1e-7L, 0}},
      {"just over 1e-7 is normalised", {0, 0, 0}, {0, nextafterl(1e-7L, 1), 0}, {0, 1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Vec3 base{9, 9, 9}, direction{9, 9, 9};
    UnitDirection(c.a, c.b, base, direction);
    EXPECT_VEC_EQ(base, c.a);
    EXPECT_VEC_EQ(direction, c.direction);
  }
  // A raw difference is the difference itself, rounding and all.
  const Vec3 a{1, 2, 3};
  // 1 + 5e-8 is rounded when stored, so b.x - a.x is not exactly 5e-8. The expected value is
  // therefore the subtraction itself.
  const Vec3 b{1 + 5e-8L, 2, 3};
  Vec3 base, direction;
  UnitDirection(a, b, base, direction);
  EXPECT_VEC_EQ(direction, Sub(b, a));
}

// The result lies on the ray from a through b, at the magnitude of the distance. For 26 with |b -
// a| = 13 the difference (3, 4, 12) is doubled, giving (1 + 6, 2 + 8, 3 + 24) = (7, 10, 27). A
// distance of magnitude 1e-8, or points closer than 1e-8, gives a itself.
TEST(PointAtDistance, Cases) {
  struct Case {
    const char* name;
    Vec3 a, b;
    long double distance;
    Vec3 expected;
  };
  const Vec3 a{1, 2, 3};
  const Vec3 b{4, 6, 15};  // 13 from a
  // These fractions have no exact binary form, so scaling x or y and adding it back could disturb
  // the last bits that the vertical cases compare.
  const Vec3 odd{0.1L, -0.7L, 5.3L};
  const Case cases[] = {
      {"beyond b", a, b, 26, {7, 10, 27}},
      {"negative distance counts as its magnitude", a, b, -26, {7, 10, 27}},
      {"at b", a, b, 13, b},
      {"a = b", a, a, 5, a},
      {"distance 1e-8", a, b, 1e-8L, a},
      {"distance -1e-8", a, b, -1e-8L, a},
      {"zero distance", a, b, 0, a},
      // B - A = (0, 0, -3): x and y are a's, bit for bit.
      {"straight below", odd, {odd.x, odd.y, odd.z - 3}, 2, {odd.x, odd.y, odd.z - 2}},
      {"straight above", odd, {odd.x, odd.y, odd.z + 4}, 1, {odd.x, odd.y, odd.z + 1}},
      // |B - A| exactly 1e-8 is not below the threshold.
      {"length exactly 1e-8", {0, 0, 0}, {0, 0, 1e-8L}, 1, {0, 0, 1}},
      {"length just below 1e-8", {0, 0, 0}, {0, 0, nextafterl(1e-8L, 0)}, 1, {0, 0, 0}},
      // A horizontal part of exactly 1e-8 is dropped.
      {"horizontal part 1e-8", {0, 0, 0}, {1e-8L, 0, 1}, 2, {0, 0, 2 / sqrtl(1e-8L * 1e-8L + 1)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Vec3 result{9, 9, 9};
    PointAtDistance(c.a, c.b, c.distance, result);
    EXPECT_VEC_EQ(result, c.expected);
  }
  Vec3 below;
  PointAtDistance(odd, Vec3{odd.x, odd.y, odd.z - 3}, 2, below);
  EXPECT_TRUE(SameBits(below.x, odd.x));
  EXPECT_TRUE(SameBits(below.y, odd.y));
}

// The components are written one after another, so an implementation that read an input again
// after storing part of the result would fail here. Each input is tried as the output in turn.
TEST(PointAtDistance, ResultMayBeAnInput) {
  const Vec3 a{1.1L, -2.3L, 0.7L};
  const Vec3 b{4.9L, 3.3L, -8.1L};
  Vec3 separate;
  PointAtDistance(a, b, 3.7L, separate);

  Vec3 intoB = b;
  PointAtDistance(a, intoB, 3.7L, intoB);
  EXPECT_VEC_EQ(intoB, separate);

  Vec3 intoA = a;
  PointAtDistance(intoA, b, 3.7L, intoA);
  EXPECT_VEC_EQ(intoA, separate);
}

TEST(PointAtDistance, AgreesWithTheDirectFormula) {
  Random random(11);
  for (int i = 0; i < 2000; ++i) {
    const Vec3 a{random.Uniform(-50, 50), random.Uniform(-50, 50), random.Uniform(-50, 50)};
    const Vec3 b{random.Uniform(-50, 50), random.Uniform(-50, 50), random.Uniform(-50, 50)};
    const long double s = random.Uniform(0, 100);
    const Vec3 v = Sub(b, a);
    // This scales the whole difference by one factor, a different order of operations from the
    // function's own, so the two agree only to within rounding.
    const Vec3 expected = Add(a, Scaled(s / Norm(v), v));
    Vec3 result;
    PointAtDistance(a, b, s, result);
    EXPECT_VEC_NEAR(result, expected, 1e-16L);
  }
}

// The normal points from p1 to p2 and the plane passes through p3, which makes d = -(normal . p3).
// With normal (1, 0, 0) and p3.x = -4, d is 4. Swapping p1 and p2 flips the signs of all four
// coefficients.
TEST(PlaneFromNormal, Cases) {
  struct Case {
    const char* name;
    Vec3 p1, p2, p3;
    Plane expected;
  };
  const Case cases[] = {
      {"z = 0", {0, 0, 0}, {0, 0, 10}, {0, 0, 0}, {0, 0, 1, 0}},
      {"z = 10", {0, 0, 0}, {0, 0, 10}, {0, 0, 10}, {0, 0, 1, -10}},
      {"normal from p1 towards p2", {0, 0, 10}, {0, 0, 0}, {0, 0, 10}, {0, 0, -1, 10}},
      {"x = -4", {3, 1, 1}, {5, 1, 1}, {-4, 8, 9}, {1, 0, 0, 4}},
      // Coincident p1 and p2 leave no normal; the plane z = p3.z is taken.
      {"coincident", {1, 2, 3}, {1, 2, 3}, {4, 5, 6}, {0, 0, 1, -6}},
      {"coincident at the origin", {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 1, 0}},
      {"coincident, p3 below", {7, 7, 7}, {7, 7, 7}, {0, 0, -2.5L}, {0, 0, 1, 2.5L}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Plane plane{9, 9, 9, 9};
    PlaneFromNormal(c.p1, c.p2, c.p3, plane);
    EXPECT_EQ(plane.a, c.expected.a);
    EXPECT_EQ(plane.b, c.expected.b);
    EXPECT_EQ(plane.c, c.expected.c);
    EXPECT_EQ(plane.d, c.expected.d);
  }
}

// Unlike UnitDirection, this function normalises however short the difference is. The square of
// 1e-300 is 1e-600, which long double can hold but double would flush to zero.
TEST(PlaneFromNormal, UnitNormalThroughP3) {
  struct Case {
    Vec3 p1, p2, p3;
  };
  const Case cases[] = {
      {{1, 1, 1}, {4, 5, 1}, {5, 0, 7}},
      {{0, 0, 0}, {3e-8L, 4e-8L, 0}, {2, 3, 4}},  // short enough to stay raw, normalised here
      {{0, 0, 0}, {1e-300L, 0, 0}, {2, 3, 4}},
      {{-2, 5, 1}, {6.5L, -3.25L, 11}, {0.1L, 0.2L, 0.3L}},
  };
  for (const Case& c : cases) {
    Plane plane;
    PlaneFromNormal(c.p1, c.p2, c.p3, plane);
    const Vec3 n{plane.a, plane.b, plane.c};
    const Vec3 expected = Random::Normalised(Sub(c.p2, c.p1));
    EXPECT_VEC_NEAR(n, expected, 2 * kEps);
    EXPECT_LD_NEAR(Dot(n, c.p3) + plane.d, 0, 16 * kEps);
  }
}

// With u the unit vector from p to q, den = normal . u and num = normal . p + d, the result is p -
// (num / den) u. For p.z = 5 and q.z = 4 over z = 0, u.z = -1, den = -1 and num = 5, so z = 5 -
// (-5)(-1) = 0. The line is unbounded: the point need not lie between p and q.
TEST(IntersectLinePlane, Cases) {
  struct Case {
    const char* name;
    Vec3 p, q;
    Plane plane;
    Vec3 expected;
  };
  const Plane xy{0, 0, 1, 0};
  // The denominator must exceed 1e-7 in magnitude. One step above it num equals -den, so the ratio
  // is -1 and the point is x = 1; at 1e-7 itself the sentinel kNoIntersectionPoint is returned.
  const long double overThreshold = nextafterl(1e-7L, 1);
  const Case cases[] = {
      {"down the z axis", {0, 0, 5}, {0, 0, 4}, xy, {0, 0, 0}},
      {"up to z = 3", {2, -1, 0}, {2, -1, 1}, {0, 0, 1, -3}, {2, -1, 3}},
      {"p on the plane", {1.1L, 2.3L, 0}, {3, 5, 7}, xy, {1.1L, 2.3L, 0}},
      {"parallel line", {0, 0, 5}, {1, 0, 5}, xy, kNoIntersectionPoint},
      {"line in the plane", {0, 0, 0}, {1, 1, 0}, xy, kNoIntersectionPoint},
      {"p = q", {1, 2, 3}, {1, 2, 3}, xy, kNoIntersectionPoint},
      // The length floor keeps a very short line from being normalised.
      {"p and q 1e-20 apart", {0, 0, 0}, {1e-20L, 0, 0}, {1, 0, 0, -1}, kNoIntersectionPoint},
      {"den exactly 1e-7", {0, 0, 0}, {2, 0, 0}, {1e-7L, 0, 0, -1e-7L}, kNoIntersectionPoint},
      {"den just over 1e-7",
       {0, 0, 0},
       {2, 0, 0},
       {overThreshold, 0, 0, -overThreshold},
       {1, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Vec3 result{9, 9, 9};
    IntersectLinePlane(c.p, c.q, c.plane, result);
    EXPECT_VEC_EQ(result, c.expected);
  }
}

TEST(IntersectLinePlane, ResultMayBeAnInput) {
  const Vec3 p{1, 2, 3};
  const Vec3 q{2.5L, 4.1L, 7.3L};
  const Plane plane{0.6L, 0, 0.8L, -2};
  Vec3 separate;
  IntersectLinePlane(p, q, plane, separate);

  Vec3 intoP = p;
  IntersectLinePlane(intoP, q, plane, intoP);
  EXPECT_VEC_EQ(intoP, separate);

  Vec3 intoQ = q;
  IntersectLinePlane(p, intoQ, plane, intoQ);
  EXPECT_VEC_EQ(intoQ, separate);
}

TEST(IntersectLinePlane, PointLiesOnLineAndPlane) {
  Random random(12);
  for (int i = 0; i < 2000; ++i) {
    const Vec3 n = random.UnitVector();
    const Plane plane{n.x, n.y, n.z, random.Uniform(-20, 20)};
    const Vec3 p{random.Uniform(-50, 50), random.Uniform(-50, 50), random.Uniform(-50, 50)};
    const Vec3 q{random.Uniform(-50, 50), random.Uniform(-50, 50), random.Uniform(-50, 50)};
    const Vec3 u = Random::Normalised(Sub(q, p));
    // The intersection divides by this product, so at 0.01 rounding errors grow about a
    // hundredfold. The limits of 1e-14 below leave room for that.
    if (fabsl(Dot(n, u)) < 0.01L) continue;  // nearly parallel: ill-conditioned
    Vec3 x;
    IntersectLinePlane(p, q, plane, x);
    EXPECT_LD_NEAR(Dot(n, x) + plane.d, 0, 1e-14L);
    // Taking away the part of x - p along u leaves the perpendicular offset, whose length is the
    // distance from the line.
    const Vec3 offLine = Sub(Sub(x, p), Scaled(Dot(Sub(x, p), u), u));
    EXPECT_LE(Norm(offLine), 1e-14L);
  }
}

// Zenith is measured from +z and azimuth from +x towards +y. For pi / 4, pi / 4 and radius 2 the
// horizontal part is 2 sin(pi / 4) = sqrt 2, which splits into x = y = 1, and z is sqrt 2 as well.
TEST(SphericalPoint, Cases) {
  Vec3 result;
  SphericalPoint(0, 0, 10, result);
  // The extra parentheses keep the commas inside the braces from being read as separate macro
  // arguments.
  EXPECT_VEC_EQ(result, (Vec3{0, 0, 10}));

  struct Case {
    long double azimuth, zenith, radius;
    Vec3 expected;
  };
  const long double r2 = sqrtl(2.0L);
  const Case cases[] = {
      {kHalfPi, kHalfPi, 10, {0, 10, 0}}, {0, kHalfPi, 10, {10, 0, 0}},
      {kPi, kHalfPi, 2, {-2, 0, 0}},      {0.3L, kPi, 5, {0, 0, -5}},
      {kPi / 4, kPi / 4, 2, {1, 1, r2}},  {-kPi / 4, 3 * kPi / 4, 2, {1, -1, -r2}},
  };
  for (const Case& c : cases) {
    SphericalPoint(c.azimuth, c.zenith, c.radius, result);
    EXPECT_VEC_NEAR(result, c.expected, 1e-17L);
  }
}

// The formulas as documented, operation by operation, for bit-for-bit comparison:
// results are printed to the last decimal, so the rounding order is part of the
// contract.
namespace documented {

long double Distance3(Vec3 a, Vec3 b) {
  return sqrtl((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

// Height is scaled directly, while x and y go through the horizontal length h. For (1, 2, 3), (4,
// 6, 15) and s = 26, h is 5 and t is 10, so x = 3 * 10 / 5 + 1 = 7. There are no threshold
// branches: h must not be zero, and a negative s would go backwards.
Vec3 PointAtDistance(Vec3 a, Vec3 b, long double s) {
  // Qualified because Vec3 arguments also bring sarvin::Distance3 into the lookup, which would
  // make a plain call ambiguous.
  const long double length = documented::Distance3(a, b);
  const long double z = (b.z - a.z) * s / length + a.z;
  const long double h = sqrtl((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y));
  const long double t = s * h / length;
  return Vec3{(b.x - a.x) * t / h + a.x, (b.y - a.y) * t / h + a.y, z};
}

Plane PlaneFromNormal(Vec3 p1, Vec3 p2, Vec3 p3) {
  const Vec3 v = Sub(p2, p1);
  const long double length = sqrtl(v.x * v.x + v.y * v.y + v.z * v.z);
  const long double a = v.x / length, b = v.y / length, c = v.z / length;
  const long double d = -(a * p3.x + b * p3.y + c * p3.z);
  // The normal is already unit length up to rounding, so k is about 1. The second scaling still
  // can change the last bits of all four coefficients, so it has to stay.
  const long double k = 1 / sqrtl(a * a + b * b + c * c);
  return Plane{a * k, b * k, c * k, d * k};
}

// Needs p and q distinct and the line not parallel to the plane, as neither division is guarded.
Vec3 IntersectLinePlane(Vec3 p, Vec3 q, Plane n) {
  const long double length =
      sqrtl((q.x - p.x) * (q.x - p.x) + (q.y - p.y) * (q.y - p.y) + (q.z - p.z) * (q.z - p.z));
  const Vec3 u{(q.x - p.x) / length, (q.y - p.y) / length, (q.z - p.z) / length};
  const long double den = n.a * u.x + n.b * u.y + n.c * u.z;
  const long double num = n.a * p.x + n.b * p.y + n.c * p.z + n.d;
  const long double t = num / den;
  return Vec3{p.x - t * u.x, p.y - t * u.y, p.z - t * u.z};
}

}  // namespace documented

// Regrouping a product or sum in a primitive, even where algebra says it is equal, can fail this
// test. The inputs are spread widely, so the comparison is with the general formulas and not the
// threshold cases, which the tables cover.
TEST(Primitives, FollowTheDocumentedRoundingOrder) {
  Random random(14);
  for (int i = 0; i < 500; ++i) {
    const Vec3 a{random.Uniform(-50, 50), random.Uniform(-50, 50), random.Uniform(-50, 50)};
    const Vec3 b{random.Uniform(-50, 50), random.Uniform(-50, 50), random.Uniform(-50, 50)};
    const Vec3 c{random.Uniform(-50, 50), random.Uniform(-50, 50), random.Uniform(-50, 50)};
    const long double s = random.Uniform(0.1L, 100);
    const long double angle = random.Uniform(-7, 7);
    const long double x = random.Uniform(-1, 1);

    EXPECT_EQ(Distance3(a, b), documented::Distance3(a, b));
    EXPECT_EQ(SafeArcCos(x), kHalfPi - atanl(x / sqrtl(1 - x * x)));
    const Vec3 u = Random::Normalised(c);
    // The normal reuses the components of u in rotated order, so it too has unit length and the
    // product stays within [-1, 1] up to rounding.
    const Plane tilted{u.z, u.x, u.y, 3};
    EXPECT_EQ(LinePlaneAngle(u, tilted), kHalfPi - SafeArcCos(u.z * u.x + u.x * u.y + u.y * u.z));

    Vec3 point;
    PointAtDistance(a, b, s, point);
    EXPECT_VEC_EQ(point, documented::PointAtDistance(a, b, s));

    Plane plane;
    PlaneFromNormal(a, b, c, plane);
    const Plane expected = documented::PlaneFromNormal(a, b, c);
    EXPECT_EQ(plane.a, expected.a);
    EXPECT_EQ(plane.b, expected.b);
    EXPECT_EQ(plane.c, expected.c);
    EXPECT_EQ(plane.d, expected.d);

    // The plane's normal runs along the line from a to b, so the denominator is close to 1 and far
    // from the parallel case.
    IntersectLinePlane(a, b, plane, point);
    EXPECT_VEC_EQ(point, documented::IntersectLinePlane(a, b, plane));

    // Here angle is the azimuth, s the zenith and x the radius, which may be negative. Radius
    // times sine of zenith is multiplied first, and that grouping fixes the rounding.
    SphericalPoint(angle, s, x, point);
    EXPECT_VEC_EQ(point,
                  (Vec3{(x * sinl(s)) * cosl(angle), (x * sinl(s)) * sinl(angle), x * cosl(s)}));

    long double xr, yr;
    RotateVec2(a.x, a.y, angle, xr, yr);
    EXPECT_EQ(xr, a.x * cosl(angle) + a.y * sinl(angle));
    EXPECT_EQ(yr, -a.x * sinl(angle) + a.y * cosl(angle));
  }
}

// Angles run anticlockwise from +x over [0, 2 pi), so straight down is three halves of pi and not
// -half pi. Axis directions must match the constants exactly; diagonals get a tolerance. Each case
// runs from two starting points, as only the difference between the points counts.
TEST(PolarAngle, Directions) {
  struct Case {
    long double dx, dy, expected;
    bool exact;
  };
  const Case cases[] = {
      {1, 0, 0, true},
      {0, 1, kHalfPi, true},
      {-1, 0, kPi, true},
      {0, -1, kThreeHalvesPi, true},
      {0, 0, 0, true},
      {1, 1, kPi / 4, false},
      {-1, 1, 3 * kPi / 4, false},
      {-1, -1, 5 * kPi / 4, false},
      {1, -1, 7 * kPi / 4, false},
      {3, 4, atanl(4.0L / 3), true},
      {-2.5L, 0, kPi, true},
  };
  for (const long double x1 : {0.0L, 2.0L}) {
    const long double y1 = -x1;
    for (const Case& c : cases) {
      long double angle = 99;
      PolarAngle(x1, y1, x1 + c.dx, y1 + c.dy, angle);
      if (c.exact) {
        EXPECT_EQ(angle, c.expected) << c.dx << ", " << c.dy;
      } else {
        EXPECT_LD_NEAR(angle, c.expected, 8 * kEps) << c.dx << ", " << c.dy;
      }
    }
  }
  // No minimum length applies: a step of 1e-30 still has a direction, here in the fourth quadrant.
  long double tiny = 99;
  PolarAngle(0, 0, 1e-30L, -1e-30L, tiny);
  EXPECT_LD_NEAR(tiny, 7 * kPi / 4, 8 * kEps);
}

TEST(PolarAngle, NegativeZeroCountsAsZero) {
  struct Case {
    long double x2, y2, expected;
  };
  // From the origin (+0, +0), a -0 coordinate of the end gives a -0 difference.
  const Case cases[] = {
      {-0.0L, -0.0L, 0}, {-0.0L, 0, 0},       {1, -0.0L, 0},
      {-1, -0.0L, kPi},  {-0.0L, 1, kHalfPi}, {-0.0L, -1, kThreeHalvesPi},
  };
  for (const Case& c : cases) {
    long double angle = 99;
    PolarAngle(0, 0, c.x2, c.y2, angle);
    EXPECT_EQ(angle, c.expected) << c.x2 << ", " << c.y2;
    // EXPECT_EQ accepts -0 as equal to 0, so the sign of the result needs a check of its own.
    EXPECT_FALSE(std::signbit(angle));
  }
}

TEST(PolarAngle, InverseOfTheDirection) {
  Random random(13);
  for (int i = 0; i < 2000; ++i) {
    const long double a = random.Uniform(0, kTwoPi);
    const long double r = random.Uniform(0.001L, 100);
    long double angle;
    // With a radius as small as 0.001, adding 1 or 2 and subtracting it again costs about 1e-19 /
    // 0.001 = 1e-16 in the angle, within the 1e-15 allowed.
    PolarAngle(1, 2, 1 + r * cosl(a), 2 + r * sinl(a), angle);
    EXPECT_GE(angle, 0);
    EXPECT_LT(angle, kTwoPi);
    // Near 0 and 2 pi the angle may come out on either side of the cut.
    long double diff = fabsl(angle - a);
    // Takes the shorter way round the circle: a difference of 6.283 becomes about 0.0002.
    diff = fminl(diff, kTwoPi - diff);
    EXPECT_LE(diff, 1e-15L) << a;
  }
}

}  // namespace
}  // namespace sarvin
