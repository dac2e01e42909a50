#ifndef SARVIN_GEOMETRY_PLANE_ALIGNMENT_H_
#define SARVIN_GEOMETRY_PLANE_ALIGNMENT_H_

#include "geometry/mat4.h"
#include "geometry/vec3.h"

namespace sarvin {

// The line common to two planes: its point nearest the origin and the unit
// vector along first normal x second normal. Parallel planes give two zero vectors.
void PlanesIntersection(Plane first, Plane second, Vec3& point, Vec3& direction);
// Angle in [0, pi] between the normals (a, b, c) of two planes; d is not read.
long double AngleBetweenNormals(Plane first, Plane second);

enum class RotationSense { kRight, kWrong };

// The probe search gives up after this many shifts of the probe pair and then
// probes with a point of the plane off the common line.
inline constexpr int kMaxProbeShifts = 1000;

// One trial of the rotation about the common line (linePoint, lineDirection)
// by theta: writes the candidate matrix and tells whether it lays onto z = 0
// both a probe point of the plane and the point of the plane 100 across the line.
RotationSense ProbeRotationSense(Plane plane, Vec3 linePoint, Vec3 lineDirection, long double theta,
                                 Mat4& toXY);
// The rigid motion that carries the plane (unit normal) onto z = 0.
void AlignPlaneToXY(Plane plane, Mat4& toXY);

}  // namespace sarvin

#endif  // SARVIN_GEOMETRY_PLANE_ALIGNMENT_H_
