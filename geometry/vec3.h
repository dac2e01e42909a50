#ifndef SARVIN_GEOMETRY_VEC3_H_
#define SARVIN_GEOMETRY_VEC3_H_

#include "geometry/constants.h"

namespace sarvin {

// A point or a vector.
struct Vec3 {
  long double x = 0;
  long double y = 0;
  long double z = 0;
};

// The plane a*x + b*y + c*z + d = 0.
struct Plane {
  long double a = 0;
  long double b = 0;
  long double c = 0;
  long double d = 0;
};

// What IntersectLinePlane gives for a line (nearly) parallel to the plane. Nothing
// tests for it: it flows on like any other point.
inline constexpr long double kNoIntersection = -999.999L;
inline constexpr Vec3 kNoIntersectionPoint{kNoIntersection, kNoIntersection, kNoIntersection};

// Every input is taken by value and read whole before an output is written, so a
// caller may pass the same variable as an input and as the output.

// Turns (x, y) clockwise about the origin by the angle.
void RotateVec2(long double x, long double y, long double angle, long double& xOut,
                long double& yOut);
long double Distance2(long double x1, long double y1, long double x2, long double y2);
// Arc cosine with a result for every argument: 0 outside [-1, 1].
long double SafeArcCos(long double x);
// Signed angle between a unit direction and a plane with unit normal, in [-pi/2, pi/2].
long double LinePlaneAngle(Vec3 direction, Plane plane);
// The line from a towards b; the direction is unit unless |b - a| <= 1e-7.
void UnitDirection(Vec3 a, Vec3 b, Vec3& base, Vec3& direction);
long double Distance3(Vec3 a, Vec3 b);
// The point at |distance| from a on the ray from a through b.
void PointAtDistance(Vec3 a, Vec3 b, long double distance, Vec3& result);
// The plane through p3 perpendicular to p1-p2, its normal pointing from p1 to p2.
void PlaneFromNormal(Vec3 p1, Vec3 p2, Vec3 p3, Plane& plane);
// Where the line through p and q meets the plane, or kNoIntersectionPoint.
void IntersectLinePlane(Vec3 p, Vec3 q, Plane plane, Vec3& result);
// Zenith from +Z, azimuth in the XY plane from +X towards +Y.
void SphericalPoint(long double azimuth, long double zenith, long double radius, Vec3& result);
// Direction of (x2 - x1, y2 - y1), counter-clockwise from +x, in [0, 2 pi).
void PolarAngle(long double x1, long double y1, long double x2, long double y2, long double& angle);

}  // namespace sarvin

#endif  // SARVIN_GEOMETRY_VEC3_H_
