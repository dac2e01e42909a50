/*
 * Checks how a plane a*x + b*y + c*z + d = 0 is laid onto z = 0 by a rigid motion. A nearly
 * horizontal plane is only shifted along z; another is turned about its common line with z = 0 by
 * the angle between the normals. Whether that angle is taken as positive or negative is settled by
 * a probe point of the plane, which must land on z = 0. The tests cover the intersection line and
 * the angle on their own, then the probing, its fallback when no probe decides, and finally random
 * planes. The helpers rebuild the same probe pairs and candidate rotations to compare with.
 */
#include "geometry/plane_alignment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/geometry/test_support.h"

namespace sarvin {
namespace {

using testing::Norm;
using testing::Random;
using testing::Scaled;
using testing::Transformed;

// The target plane z = 0 with its normal up. It is always passed first in the calls for the common
// line, and the order of the two planes fixes the direction of that line.
constexpr Plane kXY{0, 0, 1, 0};

// The probe pairs, shifted as the alignment shifts them.
constexpr Vec3 kStart1{21.234L, 64.678L, 182.451L};
// The shift is added before a pair is used, so the first pair probed is the start plus one shift,
// not the start itself.
constexpr Vec3 kShift1{-100.34L, 103.45L, -200.98L};
constexpr Vec3 kStart2{-9.478L, -3.568L, 19.987L};
constexpr Vec3 kShift2{123.76L, -80.31L, 30.11L};

// Two points of one probe line; the line is cut with the plane to find a point of the plane to try
// the rotation on.
struct ProbePair {
  Vec3 p1, p2;
};

// Adds the shifts one at a time, so rounding builds up as it does over repeated shifts.
// PairAfter(1) is (-79.106, 168.128, -18.529) and (114.282, -83.878, 50.097).
ProbePair PairAfter(int shifts) {
  ProbePair pair{kStart1, kStart2};
  for (int k = 0; k < shifts; ++k) {
    pair.p1 = Add(pair.p1, kShift1);
    pair.p2 = Add(pair.p2, kShift2);
  }
  return pair;
}

// The sign depends on the side towards which the line runs, so callers take the magnitude. A pair
// qualifies when that is above 0.001.
long double ProbeLineAngle(const ProbePair& pair, Plane plane) {
  Vec3 base, u;
  UnitDirection(pair.p1, pair.p2, base, u);
  return LinePlaneAngle(u, plane);
}

// The normal may have any length but zero: it is normalised first, and d = -n.point then puts the
// point on the plane.
Plane PlaneThrough(Vec3 normal, Vec3 point) {
  const Vec3 n = Random::Normalised(normal);
  return Plane{n.x, n.y, n.z, -Dot(n, point)};
}

Mat4 Aligned(Plane plane) {
  Mat4 m;
  AlignPlaneToXY(plane, m);
  return m;
}

Mat4 Rotation(Vec3 point, Vec3 direction, long double angle) {
  Mat4 m;
  MatRotationAboutAxis(point, direction, angle, m);
  return m;
}

// Exact equality shows which of two candidate rotations was returned, which a tolerance might blur
// when the two lie close together.
void ExpectMatEq(const Mat4& actual, const Mat4& expected) {
  for (int i = 0; i < 16; ++i)
    EXPECT_EQ(actual.e[i], expected.e[i]) << "element " << i;
}

void ExpectRows(const Mat4& actual, const long double (&rows)[4][4], long double tolerance) {
  for (int r = 1; r <= 4; ++r) {
    for (int c = 1; c <= 4; ++c) {
      EXPECT_LD_NEAR(actual(r, c), rows[r - 1][c - 1], tolerance)
          << " element (" << r << ", " << c << ")";
    }
  }
}

// Greatest |z| of the image of a grid of plane points within 150 of the common line.
long double GreatestLift(Plane plane, const Mat4& toXY) {
  Vec3 linePoint, lineDirection;
  PlanesIntersection(kXY, plane, linePoint, lineDirection);
  // The cross product of the normal and the line direction lies in the plane at right angles to
  // the line. Both are unit vectors, so the grid steps are 50 units each way. A plane parallel to
  // z = 0 has no common line and cannot be measured here.
  const Vec3 across = Cross(Vec3{plane.a, plane.b, plane.c}, lineDirection);
  long double greatest = 0;
  for (int i = -3; i <= 3; ++i) {
    for (int j = -3; j <= 3; ++j) {
      const Vec3 q = Add(linePoint, Add(Scaled(50 * i, lineDirection), Scaled(50 * j, across)));
      greatest = fmaxl(greatest, fabsl(Transformed(toXY, q).z));
    }
  }
  return greatest;
}

// Rounding grows with the distance of the common line from the origin, and the
// angle, an arc cosine, loses digits as the plane nears horizontal.
long double LiftTolerance(Plane plane) {
  Vec3 linePoint, lineDirection;
  PlanesIntersection(kXY, plane, linePoint, lineDirection);
  // For a unit normal this is the sine of the tilt from horizontal. With a = 1e-4 and b = 0 the
  // last term of the tolerance is 6e-17 / 1e-4 = 6e-13. An exactly horizontal plane would divide
  // by zero.
  const long double sinTheta = sqrtl(plane.a * plane.a + plane.b * plane.b);
  return 1e-17L * (1 + Norm(linePoint) + 300) + 6e-17L / sinTheta;
}

TEST(PlanesIntersection, Examples) {
  // The outputs start at 9 so that a result left unwritten cannot pass, above all in the parallel
  // case, where zeros are expected.
  Vec3 point{9, 9, 9}, direction{9, 9, 9};
  PlanesIntersection(kXY, Plane{1, 0, 0, -2}, point, direction);
  EXPECT_VEC_EQ(point, (Vec3{2, 0, 0}));
  EXPECT_VEC_EQ(direction, (Vec3{0, 1, 0}));

  PlanesIntersection(kXY, Plane{0, 0, 1, 5}, point, direction);  // parallel
  EXPECT_VEC_EQ(point, (Vec3{0, 0, 0}));
  EXPECT_VEC_EQ(direction, (Vec3{0, 0, 0}));

  // A cross product below the floor: the direction comes out short of unit.
  PlanesIntersection(kXY, Plane{1e-16L, 0, 1, 0}, point, direction);
  EXPECT_VEC_EQ(point, (Vec3{0, 0, 0}));
  // The cross product is (0, 1e-16, 0), and a length of 0.1 results from dividing by 1e-15 instead
  // of its own length.
  EXPECT_VEC_NEAR(direction, (Vec3{0, 0.1L, 0}), 1e-18L);
}

// The point must satisfy both plane equations and be perpendicular to the line's direction; only
// the point of the line nearest the origin does all three. The direction is first normal times
// second normal, so swapping the planes reverses it.
TEST(PlanesIntersection, NearestPointOfTheCommonLine) {
  Random random(31);
  for (int i = 0; i < 2000; ++i) {
    const Vec3 n1 = random.UnitVector();
    const Vec3 n2 = random.UnitVector();
    const Vec3 cross = Cross(n1, n2);
    if (Norm(cross) < 0.05L) continue;  // nearly parallel: ill-conditioned
    const Plane first{n1.x, n1.y, n1.z, random.Uniform(-50, 50)};
    const Plane second{n2.x, n2.y, n2.z, random.Uniform(-50, 50)};
    Vec3 point, direction;
    PlanesIntersection(first, second, point, direction);
    const long double tolerance = 1e-17L * (1 + Norm(point));
    EXPECT_LD_NEAR(Dot(n1, point) + first.d, 0, tolerance);
    EXPECT_LD_NEAR(Dot(n2, point) + second.d, 0, tolerance);
    EXPECT_LD_NEAR(Dot(point, direction), 0, tolerance);
    EXPECT_VEC_NEAR(direction, Random::Normalised(cross), 1e-17L);
  }
}

TEST(PlanesIntersection, FollowsTheDocumentedRoundingOrder) {
  Random random(35);
  for (int i = 0; i < 500; ++i) {
    const Plane f{random.Uniform(-1, 1), random.Uniform(-1, 1), random.Uniform(-1, 1),
                  random.Uniform(-50, 50)};
    const Plane g{random.Uniform(-1, 1), random.Uniform(-1, 1), random.Uniform(-1, 1),
                  random.Uniform(-50, 50)};
    // d is the cross product of the normals, q the inverse of its squared length, and u, v and w
    // are the parts shared by the point's coordinates. The normals are not unit vectors here, so
    // the scaling matters.
    const Vec3 d{f.b * g.c - g.b * f.c, f.c * g.a - g.c * f.a, f.a * g.b - g.a * f.b};
    const long double q = 1 / (d.x * d.x + d.y * d.y + d.z * d.z);
    const long double u = f.d * g.c - f.c * g.d;
    const long double v = f.d * g.b - f.b * g.d;
    const long double w = f.a * g.d - g.a * f.d;
    Vec3 point, direction;
    PlanesIntersection(f, g, point, direction);
    // An algebraically equal form, such as dividing by the squared length instead of multiplying
    // by q, can differ in the last bit.
    EXPECT_VEC_EQ(
        point, (Vec3{(d.y * u - d.z * v) * q, -(d.x * u + d.z * w) * q, (d.x * v + d.y * w) * q}));
    EXPECT_VEC_EQ(direction, Scaled(sqrtl(q), d));

    const long double p = (g.a * g.a + g.b * g.b + g.c * g.c) * (f.a * f.a + f.b * f.b + f.c * f.c);
    // One square root is taken of the product of both squared lengths, not one root for each
    // normal.
    EXPECT_EQ(AngleBetweenNormals(f, g),
              SafeArcCos((f.a * g.a + f.b * g.b + f.c * g.c) / sqrtl(p)));
  }
}

// When the product of the squared lengths is below 1e-8 the angle is 0, so a zero normal does not
// divide by zero. With a unit first normal, 2^-28 is about 3.7e-9 and gives 0, while 2^-26 is
// about 1.5e-8 and gives the true right angle. The offsets d play no part.
TEST(AngleBetweenNormals, Examples) {
  struct Case {
    const char* name;
    Plane first, second;
    long double expected;
    bool exact;
  };
  const long double small = 0x1p-14L;  // product of squared lengths 2^-28, below 1e-8
  const long double large = 0x1p-13L;  // 2^-26, above
  const Case cases[] = {
      {"opposite", kXY, {0, 0, -1, 5}, kPi, true},
      {"same", {0, 0, 1, 3}, {0, 0, 1, -8}, 0, true},
      {"perpendicular", kXY, {1, 0, 0, -2}, kHalfPi, true},
      {"zero normal second", kXY, {0, 0, 0, 1}, 0, true},
      {"zero normal first", {0, 0, 0, 0}, {0, 1, 0, 0}, 0, true},
      {"below the guard", {1, 0, 0, 0}, {0, small, 0, 0}, 0, true},
      {"above the guard", {1, 0, 0, 0}, {0, large, 0, 0}, kHalfPi, true},
      {"lengths do not matter", {0, 0, 2, 0}, {0, 3, 3, 0}, kPi / 4, false},
      {"tilted", kXY, {0, 0.6L, 0.8L, -4}, acosl(0.8L), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const long double angle = AngleBetweenNormals(c.first, c.second);
    if (c.exact) {
      EXPECT_EQ(angle, c.expected);
    } else {
      EXPECT_LD_NEAR(angle, c.expected, 1e-18L);
    }
  }
}

TEST(AlignPlaneToXY, NearlyHorizontalPlaneIsOnlyMovedAlongZ) {
  struct Case {
    const char* name;
    Plane plane;
    long double shift;  // element (3, 4): minus the height where the z axis crosses
    long double tolerance;
  };
  // The largest long double below 1e-4. c1, c2 and c5 complete the normals to unit length, with
  // one or two small components.
  const long double just = nextafterl(1e-4L, 0);
  const long double c1 = sqrtl(1 - just * just);
  const long double c2 = sqrtl(1 - 2 * just * just);
  const long double c5 = sqrtl(1 - 25e-10L);
  const Case cases[] = {
      {"z = 3", {0, 0, 1, -3}, -3, 0},
      {"z = -3, normal down", {0, 0, -1, -3}, 3, 0},
      {"through the origin", {0, 0, 1, 0}, 0, 0},
      {"a = 5e-5", {5e-5L, 0, c5, -2}, -2 / c5, 1e-17L},
      {"a and b just below 1e-4", {-just, just, -c2, 4}, -4 / c2, 1e-17L},
      {"b just below 1e-4", {0, just, c1, 1}, 1 / c1, 1e-17L},
      // No normal at all: the crossing is the no-intersection point.
      {"zero normal", {0, 0, 0, 5}, -kNoIntersection, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Mat4 m = Aligned(c.plane);
    Mat4 expected;
    // The expected shift is taken from the result itself, so the exact comparison proves that all
    // other elements are those of a pure z translation. The amount is checked after it: the plane
    // crosses the z axis at -d / c, so the shift is d / c, as in 4 / -c2 for the fifth case.
    MatTranslation(0, 0, m(3, 4), expected);
    ExpectMatEq(m, expected);
    EXPECT_LD_NEAR(m(3, 4), c.shift, c.tolerance);
  }
}

TEST(AlignPlaneToXY, HorizontalTestIsStrict) {
  const long double c = sqrtl(1 - 1e-8L);
  for (const Plane plane : {Plane{1e-4L, 0, c, -2}, Plane{0, 1e-4L, c, -2}, Plane{-1e-4L, 0, -c, 0},
                            Plane{0, -1e-4L, c, 1}}) {
    const Mat4 m = Aligned(plane);
    // A pure translation has zeros in both elements. After a rotation row 3 is the plane's own (a,
    // b, c, d) up to sign, and in these cases one of a and b is zero, so the sum cannot cancel.
    EXPECT_NE(m(3, 1) + m(3, 2), 0) << "a rotation is made";
    EXPECT_LE(GreatestLift(plane, m), LiftTolerance(plane));
  }
}

// The common line is x = 2, z = 0, running along +y. A positive quarter turn about it carries +z
// to +x, so (2, 5, 7), which is 7 above the line, lands 7 to its right at (9, 5, 0).
TEST(AlignPlaneToXY, VerticalPlaneXEqualsTwo) {
  const Plane plane{1, 0, 0, -2};
  Vec3 linePoint, lineDirection;
  PlanesIntersection(kXY, plane, linePoint, lineDirection);
  EXPECT_VEC_EQ(linePoint, (Vec3{2, 0, 0}));
  EXPECT_VEC_EQ(lineDirection, (Vec3{0, 1, 0}));
  const long double theta = AngleBetweenNormals(kXY, plane);
  EXPECT_EQ(theta, kHalfPi);

  Mat4 candidate;
  // Besides the verdict, the call leaves in candidate the rotation for the angle it was given,
  // which is what the alignment has to return when the verdict is kRight.
  EXPECT_EQ(ProbeRotationSense(plane, linePoint, lineDirection, theta, candidate),
            RotationSense::kRight);
  const Mat4 m = Aligned(plane);
  ExpectMatEq(m, candidate);  // theta stays positive
  ExpectRows(m, {{0, 0, 1, 2}, {0, 1, 0, 0}, {-1, 0, 0, 2}, {0, 0, 0, 1}}, 1e-18L);
  EXPECT_VEC_NEAR(Transformed(m, Vec3{2, 5, 7}), (Vec3{9, 5, 0}), 1e-17L);
}

TEST(AlignPlaneToXY, WrongFirstSenseIsTurnedBack) {
  const Plane plane{0, 0.6L, 0.8L, -4};
  Vec3 linePoint, lineDirection;
  PlanesIntersection(kXY, plane, linePoint, lineDirection);
  // On z = 0 the plane leaves 0.6 * y = 4, so y = 20/3. The line direction is (0, 0, 1) times (0,
  // 0.6, 0.8), which points along -x.
  EXPECT_VEC_NEAR(linePoint, (Vec3{0, 20.0L / 3, 0}), 1e-17L);
  EXPECT_VEC_NEAR(lineDirection, (Vec3{-1, 0, 0}), 1e-18L);
  const long double theta = AngleBetweenNormals(kXY, plane);
  EXPECT_LD_NEAR(theta, acosl(0.8L), 1e-18L);

  // The first pair qualifies; the first candidate lifts its point to about 63.909.
  const ProbePair first = PairAfter(1);
  EXPECT_GT(fabsl(ProbeLineAngle(first, plane)), 0.001L);
  Vec3 q;
  IntersectLinePlane(first.p1, first.p2, plane, q);
  EXPECT_VEC_NEAR(q, (Vec3{85.668L, -46.591L, 39.943L}), 5e-4L);
  Mat4 candidate;
  EXPECT_EQ(ProbeRotationSense(plane, linePoint, lineDirection, theta, candidate),
            RotationSense::kWrong);
  ExpectMatEq(candidate, Rotation(linePoint, lineDirection, theta));
  // Turning the wrong way doubles the tilt instead of removing it. The point is 39.943 / 0.6 =
  // 66.572 from the common line and the sine of the doubled angle is 2 * 0.6 * 0.8 = 0.96, so it
  // ends at 66.572 * 0.96 = 63.909.
  EXPECT_LD_NEAR(Transformed(candidate, q).z, 63.909L, 5e-4L);

  EXPECT_EQ(ProbeRotationSense(plane, linePoint, lineDirection, -theta, candidate),
            RotationSense::kRight);
  const Mat4 m = Aligned(plane);
  ExpectMatEq(m, candidate);
  ExpectRows(m, {{1, 0, 0, 0}, {0, 0.8L, -0.6L, 4.0L / 3}, {0, 0.6L, 0.8L, -4}, {0, 0, 0, 1}},
             1e-17L);
  // (0, 0, 5) is on the plane and 25/3 from the common line; laid flat, it comes to y = 20/3 -
  // 25/3 = -5/3.
  EXPECT_VEC_NEAR(Transformed(m, Vec3{0, 0, 5}), (Vec3{0, -5.0L / 3, 0}), 1e-17L);
}

TEST(AlignPlaneToXY, FirstProbeLineParallelToThePlane) {
  // The first pair's direction is (193.388, -252.006, 68.626). Its dot product with this normal is
  // -193.388 * 252.006 + 252.006 * 193.388 = 0, so that pair has to be passed over and the second
  // one used.
  const Vec3 normal = Random::Normalised(Vec3{-252.006L, -193.388L, 0});
  for (const long double d : {7.0L, 0.0L, -31.5L}) {
    SCOPED_TRACE(d);
    const Plane plane{normal.x, normal.y, normal.z, d};
    // The first pair's line is parallel: taking it would probe with the
    // no-intersection point, which is off the plane.
    const ProbePair first = PairAfter(1);
    ASSERT_LE(fabsl(ProbeLineAngle(first, plane)), 0.001L);
    Vec3 q;
    IntersectLinePlane(first.p1, first.p2, plane, q);
    ASSERT_TRUE(q.x == kNoIntersection && q.y == kNoIntersection && q.z == kNoIntersection);
    ASSERT_GT(fabsl(Dot(normal, q) + d), 1);
    const ProbePair second = PairAfter(2);
    EXPECT_VEC_NEAR(second.p1, (Vec3{-179.446L, 271.578L, -219.509L}), 1e-13L);
    EXPECT_VEC_NEAR(second.p2, (Vec3{238.042L, -164.188L, 80.207L}), 1e-13L);
    ASSERT_GT(fabsl(ProbeLineAngle(second, plane)), 0.001L);

    Vec3 linePoint, lineDirection;
    PlanesIntersection(kXY, plane, linePoint, lineDirection);
    const long double theta = AngleBetweenNormals(kXY, plane);
    Mat4 candidate;
    EXPECT_EQ(ProbeRotationSense(plane, linePoint, lineDirection, theta, candidate),
              RotationSense::kRight);
    const Mat4 m = Aligned(plane);
    ExpectMatEq(m, Rotation(linePoint, lineDirection, theta));
    EXPECT_LE(GreatestLift(plane, m), LiftTolerance(plane));
  }
}

// Every probe direction is (-30.712, -68.246, -162.464) + k (224.1, -183.76, 231.09),
// so all probe lines are parallel to the plane with this normal.
Vec3 ProbeFamilyNormal() {
  // Each further shift adds the same step to the direction, so a vector perpendicular to both the
  // first direction and the step is perpendicular to them all.
  const Vec3 firstDirection = Sub(PairAfter(1).p2, PairAfter(1).p1);
  const Vec3 step = Sub(kShift2, kShift1);
  return Random::Normalised(Cross(firstDirection, step));
}

TEST(AlignPlaneToXY, NoProbePairQualifies) {
  EXPECT_EQ(kMaxProbeShifts, 1000);
  const Vec3 n0 = ProbeFamilyNormal();
  EXPECT_VEC_NEAR(n0, (Vec3{-0.78487L, -0.50422L, 0.36018L}), 1e-5L);

  Random random(32);
  std::vector<Plane> planes;
  // Both signs of the normal are tried, since reversing it changes the angle and reverses the
  // common line.
  for (const long double sign : {1.0L, -1.0L}) {
    for (const long double d : {0.0L, -5.0L, 12.5L, 400.0L}) {
      planes.push_back(Plane{sign * n0.x, sign * n0.y, sign * n0.z, d});
    }
    for (int i = 0; i < 6; ++i) {
      // Tilted by at most 4.5e-4 radians: still no pair qualifies.
      const Vec3 tilt{random.Uniform(-2.6e-4L, 2.6e-4L), random.Uniform(-2.6e-4L, 2.6e-4L),
                      random.Uniform(-2.6e-4L, 2.6e-4L)};
      const Vec3 n = Random::Normalised(Add(Scaled(sign, n0), tilt));
      planes.push_back(Plane{n.x, n.y, n.z, random.Uniform(-50, 50)});
    }
  }
  for (const Plane& plane : planes) {
    SCOPED_TRACE(::testing::Message()
                 << plane.a << " " << plane.b << " " << plane.c << " " << plane.d);
    ProbePair pair{kStart1, kStart2};
    // Proves the premise for each plane: every pair up to the limit stays within 0.001 of
    // parallel, so the sense cannot come from a probe pair.
    for (int k = 1; k <= kMaxProbeShifts; ++k) {
      pair.p1 = Add(pair.p1, kShift1);
      pair.p2 = Add(pair.p2, kShift2);
      ASSERT_LE(fabsl(ProbeLineAngle(pair, plane)), 0.001L) << "pair " << k;
    }

    Vec3 linePoint, lineDirection;
    PlanesIntersection(kXY, plane, linePoint, lineDirection);
    const long double theta = AngleBetweenNormals(kXY, plane);
    Mat4 candidate;
    const RotationSense plus =
        ProbeRotationSense(plane, linePoint, lineDirection, theta, candidate);
    const RotationSense minus =
        ProbeRotationSense(plane, linePoint, lineDirection, -theta, candidate);
    // Exactly one sense must be accepted. If both were, the first would be kept even when wrong;
    // if neither were, there would be no rotation to return.
    EXPECT_NE(plus, minus) << "the point across the line tells the senses apart";

    const Mat4 m = Aligned(plane);
    EXPECT_LE(GreatestLift(plane, m), LiftTolerance(plane));
    for (const long double t : {0.0L, 80.0L, -200.0L}) {
      const Vec3 onLine = Add(linePoint, Scaled(t, lineDirection));
      EXPECT_VEC_NEAR(Transformed(m, onLine), onLine, LiftTolerance(plane));
    }
  }
}

TEST(AlignPlaneToXY, ProbePointOnTheCommonLineDoesNotDecideTheSense) {
  // Planes through the point where the first probe line crosses z = 0: the
  // probe point lies on the common line, where either sense leaves it, and the
  // sense has to come from elsewhere. Taken at face value, the first sense
  // would be kept and the plane lifted by tens of units.
  const ProbePair first = PairAfter(1);
  const Vec3 along = Sub(first.p2, first.p1);
  // Moves along the first probe line until z is 0, at about 0.27 of the way from p1 to p2, near
  // (-26.9, 100.1, 0).
  const Vec3 crossing = Add(first.p1, Scaled(-first.p1.z / along.z, along));
  // In the last two cases the normal is perpendicular to the crossing point taken as a vector, so
  // a plane through the origin also contains that point. These two differ only in the sign of the
  // normal.
  const Plane cases[] = {
      PlaneThrough(Vec3{-0.977129L, 0.165164L, -0.133936L}, crossing),
      PlaneThrough(Vec3{0.985034L, -0.170969L, -0.0218493L}, crossing),
      PlaneThrough(Cross(crossing, Vec3{1, 0.3L, 2}), Vec3{0, 0, 0}),  // through the origin
      PlaneThrough(Cross(Vec3{1, 0.3L, 2}, crossing), Vec3{0, 0, 0}),
  };
  for (const Plane& plane : cases) {
    SCOPED_TRACE(::testing::Message()
                 << plane.a << " " << plane.b << " " << plane.c << " " << plane.d);
    Vec3 linePoint, lineDirection;
    PlanesIntersection(kXY, plane, linePoint, lineDirection);
    const long double theta = AngleBetweenNormals(kXY, plane);
    ASSERT_GT(fabsl(ProbeLineAngle(first, plane)), 0.001L);
    Vec3 q;
    IntersectLinePlane(first.p1, first.p2, plane, q);
    const Mat4 plus = Rotation(linePoint, lineDirection, theta);
    const Mat4 minus = Rotation(linePoint, lineDirection, -theta);
    // Both candidates leave the probe point within 0.001 of z = 0, so its height alone would
    // accept either one.
    ASSERT_LE(fabsl(Transformed(plus, q).z), 0.001L);
    ASSERT_LE(fabsl(Transformed(minus, q).z), 0.001L);
    // Makes sure that the case can fail: keeping the positive angle would visibly lift the plane.
    ASSERT_GT(GreatestLift(plane, plus), 1) << "the first sense is the wrong one";

    Mat4 candidate;
    EXPECT_EQ(ProbeRotationSense(plane, linePoint, lineDirection, theta, candidate),
              RotationSense::kWrong);
    const Mat4 m = Aligned(plane);
    ExpectMatEq(m, minus);
    EXPECT_LE(GreatestLift(plane, m), LiftTolerance(plane));
  }
}

TEST(AlignPlaneToXY, NearlyVerticalPlaneIsLaidWithinTheProbeTolerance) {
  // Within about 5e-6 radians of vertical both senses bring every probe to
  // within 0.001 of z = 0; the first is kept, and a point 100 from the common
  // line may be left up to 0.001 off the plane z = 0.
  Random random(33);
  for (int i = 0; i < 200; ++i) {
    const long double azimuth = random.Uniform(0, kTwoPi);
    const long double c = random.Uniform(-1e-5L, 1e-5L);
    const long double r = sqrtl(1 - c * c);
    const Plane plane{r * cosl(azimuth), r * sinl(azimuth), c, random.Uniform(-50, 50)};
    // The wrong sense leaves a tilt of twice the angle from vertical. At 5e-6 radians that lifts a
    // point 100 away by 100 * 1e-5 = 0.001, and the grid's reach of 150 gives 0.0015.
    EXPECT_LE(GreatestLift(plane, Aligned(plane)), 0.0015L * (1 + 1e-9L));
  }
}

TEST(AlignPlaneToXY, IsAMotionThatLaysThePlaneOntoXY) {
  Random random(34);
  for (int i = 0; i < 3000; ++i) {
    Vec3 n = random.UnitVector();
    if (i % 5 == 0) {
      // Close to horizontal, yet past the horizontal test.
      n = Random::Normalised(Vec3{random.Uniform(-3e-3L, 3e-3L), random.Uniform(-3e-3L, 3e-3L),
                                  i % 10 == 0 ? 1.0L : -1.0L});
    }
    // Such planes are only shifted, and neither candidate rotation below would match the result.
    if (fabsl(n.x) < 1e-4L && fabsl(n.y) < 1e-4L) continue;
    if (fabsl(n.z) < 1e-5L) continue;  // see NearlyVerticalPlaneIsLaidWithinTheProbeTolerance
    // Every fourth plane passes through the origin, and so does its common line with z = 0.
    const Plane plane{n.x, n.y, n.z, i % 4 == 0 ? 0 : random.Uniform(-50, 50)};
    SCOPED_TRACE(::testing::Message()
                 << plane.a << " " << plane.b << " " << plane.c << " " << plane.d);
    const Mat4 m = Aligned(plane);
    const long double tolerance = LiftTolerance(plane);
    ASSERT_LE(GreatestLift(plane, m), tolerance);

    // Exactly one of the two candidates.
    Vec3 linePoint, lineDirection;
    PlanesIntersection(kXY, plane, linePoint, lineDirection);
    const long double theta = AngleBetweenNormals(kXY, plane);
    const Mat4 plus = Rotation(linePoint, lineDirection, theta);
    const Mat4 minus = Rotation(linePoint, lineDirection, -theta);
    // Compares all 16 elements exactly, so the result has to be one of the two rotations and not
    // merely something close to it.
    const auto same = [&m](const Mat4& other) {
      for (int k = 0; k < 16; ++k) {
        if (m.e[k] != other.e[k]) return false;
      }
      return true;
    };
    ASSERT_TRUE(same(plus) || same(minus));
    // Points on the common line are on the axis of the rotation and may not move, whichever sense
    // was chosen.
    for (const long double t : {0.0L, 75.0L, -120.0L}) {
      const Vec3 onLine = Add(linePoint, Scaled(t, lineDirection));
      EXPECT_VEC_NEAR(Transformed(m, onLine), onLine, tolerance);
    }

    // With this bottom row the weight is exactly 1 for every point, so the transform never divides
    // and stays a rigid motion.
    EXPECT_EQ(m(4, 1), 0);
    EXPECT_EQ(m(4, 2), 0);
    EXPECT_EQ(m(4, 3), 0);
    EXPECT_EQ(m(4, 4), 1);
    for (int k = 0; k < 3; ++k) {
      const Vec3 p{random.Uniform(-100, 100), random.Uniform(-100, 100), random.Uniform(-100, 100)};
      const Vec3 q{random.Uniform(-100, 100), random.Uniform(-100, 100), random.Uniform(-100, 100)};
      // The distance between two arbitrary points, not only points of the plane, must survive the
      // motion.
      const long double moved = Norm(Sub(Transformed(m, p), Transformed(m, q)));
      ASSERT_LE(fabsl(moved - Norm(Sub(p, q))), tolerance);
    }
  }
}

}  // namespace
}  // namespace sarvin
