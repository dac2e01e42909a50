#include "solver/closed_form.h"

#include <cmath>

#include "geometry/vec3.h"
#include "geometry/vector_ops.h"

namespace sarvin {

namespace {

// The drawing is the 2x3 matrix A whose columns are the drawn unit axes, of
// any lengths. A
// configuration is exact when A equals the scale times an isometry of the
// projection plane onto the drawing, after the projection along the direction:
// then A's kernel is the direction, and on the plane A multiplies every length
// by the scale. With G = A^T A (eigenvalues l1 >= l2 >= l3 = 0, unit
// eigenvectors v1, v2, v3), the only planes on which |Ax| = s|x| are spanned by
// v2 and sqrt(l2) v1 +- sqrt(l1 - l2) v3, with s = sqrt(l2).
//
// Rather than a 3x3 eigen-solver on G, whose rounding leaves v3 and l2 with an
// absolute error of the order of the precision times |G|, everything comes from
// the 2x2 matrix A A^T and from cross products of A's rows r1 (the u's) and r2
// (the v's):
// - v3 = r1 x r2 / |r1 x r2|: exactly A's kernel, accurate to the last bits even
//   where the drawing is nearly collinear and l2 nearly 0;
// - l1 - l2 = sqrt((a - c)^2 + 4 b^2) and l1 = (a + c + (l1 - l2)) / 2, both
//   sums of non-negative terms; l2 = |r1 x r2|^2 / l1 (the determinant of
//   A A^T is |r1 x r2|^2), so that no difference of nearly equal numbers ever
//   gives l2 or l1 - l2;
// - v1 = A^T u1, normalised, with u1 the leading eigenvector of A A^T; l1 is
//   at least half the trace, the sum of the squared lengths of the drawn axes,
//   so v1 is well defined for any drawing of some size; v2 = v3 x v1.
// Where l1 and l2 nearly coincide u1 is ill-determined, but the plane then
// hardly depends on it: its tilt from v1 v2 is sqrt((l1 - l2) / l1).
struct Decomposition {
  long double l1 = 0;
  long double l2 = 0;
  long double gap = 0;  // l1 - l2
  Vec3 v1;
  Vec3 v2;
  Vec3 v3;
};

Vec3 Normalised(Vec3 a) {
  return Scale(a, 1 / sqrtl(Dot(a, a)));
}

Vec3 RowU(const DrawnTripod& drawn) {
  return Vec3{drawn.x.u, drawn.y.u, drawn.z.u};
}

Vec3 RowV(const DrawnTripod& drawn) {
  return Vec3{drawn.x.v, drawn.y.v, drawn.z.v};
}

Decomposition Decompose(const DrawnTripod& drawn) {
  const Vec3 r1 = RowU(drawn);
  const Vec3 r2 = RowV(drawn);
  const long double a = Dot(r1, r1);
  const long double b = Dot(r1, r2);
  const long double c = Dot(r2, r2);
  const Vec3 kernel = Cross(r1, r2);
  const long double determinant = Dot(kernel, kernel);

  Decomposition d;
  d.gap = sqrtl((a - c) * (a - c) + 4 * b * b);
  d.l1 = (a + c + d.gap) / 2;
  d.l2 = determinant / d.l1;
  const long double theta = atan2l(2 * b, a - c) / 2;
  d.v1 = Normalised(Add(Scale(r1, cosl(theta)), Scale(r2, sinl(theta))));
  d.v3 = Normalised(kernel);
  d.v2 = Cross(d.v3, d.v1);
  return d;
}

Orientation ToAngles(Vec3 normal, Vec3 direction) {
  Orientation o;
  // atan2 of the two parts rather than an arc cosine, which loses half the
  // digits near the poles. A vector on the z axis gets the azimuth 0.
  o.normalAzimuth = normal.x == 0 && normal.y == 0 ? 0 : atan2l(normal.y, normal.x);
  o.normalZenith = atan2l(sqrtl(normal.x * normal.x + normal.y * normal.y), normal.z);
  o.directionAzimuth = direction.x == 0 && direction.y == 0 ? 0 : atan2l(direction.y, direction.x);
  o.directionZenith =
      atan2l(sqrtl(direction.x * direction.x + direction.y * direction.y), direction.z);
  return o;
}

Vec3 UnitOf(long double azimuth, long double zenith) {
  Vec3 v;
  SphericalPoint(azimuth, zenith, 1, v);
  return v;
}

// Below this squared sine the projection direction counts as grazing the plane.
// The program projects from a centre 1e10 away, whose departure from the
// parallel projection grows as that sine falls: measured, the fit error of the
// exact configuration is 5e-8 percent divided by the sine, over the whole
// range. At the limit the sine is about 1.15e-3 (0.066 degrees; for axes drawn
// equally long, every axis within about a tenth of a degree of one line) and
// that error 5e-5 percent, half the error up to which a search counts as
// converged; below it the program could no longer draw the configuration it
// reports to its own standard. Axes drawn unit long have l1 + l2 = 3, so this
// is the same limit as a spread l2 of 4e-6 for them.
constexpr long double kLimitSpreadOfUnitAxes = 4e-6L;
constexpr long double kGrazingSquaredSine = kLimitSpreadOfUnitAxes / (3 - kLimitSpreadOfUnitAxes);

}  // namespace

long double AxisSpread(const DrawnTripod& drawn) {
  return Decompose(drawn).l2;
}

long double GrazingSquaredSine(const DrawnTripod& drawn) {
  const Decomposition d = Decompose(drawn);
  return d.l2 / d.l1;
}

bool DirectionGrazesPlane(const DrawnTripod& drawn) {
  // Not a number: a drawing from an infinite angle or length has no axes at
  // all, and one of no length no direction.
  return !(GrazingSquaredSine(drawn) > kGrazingSquaredSine);
}

std::array<ExactConfiguration, 8> ExactConfigurations(const DrawnTripod& drawn) {
  const Decomposition d = Decompose(drawn);
  const long double scale = sqrtl(d.l2);
  // The normal of the plane spanned by v2 and w = sqrt(l2) v1 + m sqrt(l1 - l2)
  // v3 (m = +-1) is v2 x w / |v2 x w| = (m sqrt(l1 - l2) v1 - sqrt(l2) v3) /
  // sqrt(l1), as v2 x v1 = -v3, v2 x v3 = v1 and |v2 x w|^2 = l1.
  const long double tilt = sqrtl(d.gap / d.l1);
  const long double upright = sqrtl(d.l2 / d.l1);
  std::array<ExactConfiguration, 8> all;
  int k = 0;
  for (const long double mirror : {1.0L, -1.0L}) {
    const Vec3 normal = Add(Scale(d.v1, mirror * tilt), Scale(d.v3, -upright));
    for (const long double side : {1.0L, -1.0L}) {
      for (const long double towards : {1.0L, -1.0L}) {
        all[k].orientation = ToAngles(Scale(normal, side), Scale(d.v3, towards));
        all[k].scale = scale;
        ++k;
      }
    }
  }
  return all;
}

ExactConfiguration NearestExactConfiguration(const DrawnTripod& drawn, const Orientation& start) {
  const Vec3 startNormal = UnitOf(start.normalAzimuth, start.normalZenith);
  const Vec3 startDirection = UnitOf(start.directionAzimuth, start.directionZenith);
  const std::array<ExactConfiguration, 8> all = ExactConfigurations(drawn);
  ExactConfiguration best = all[0];
  long double bestCloseness = -3;
  for (const ExactConfiguration& candidate : all) {
    const Orientation& o = candidate.orientation;
    const long double closeness =
        Dot(UnitOf(o.normalAzimuth, o.normalZenith), startNormal) +
        Dot(UnitOf(o.directionAzimuth, o.directionZenith), startDirection);
    if (closeness > bestCloseness) {
      best = candidate;
      bestCloseness = closeness;
    }
  }
  return best;
}

}  // namespace sarvin
