#ifndef SARVIN_DXF_ENTITIES_CONIC_H_
#define SARVIN_DXF_ENTITIES_CONIC_H_

#include <vector>

#include "geometry/affine_map.h"
#include "geometry/vec3.h"

namespace sarvin::entities {

// An ellipse or elliptical arc in world space, as an ELLIPSE entity holds it:
//   point(t) = centre + cos(t) * majorAxis + sin(t) * ratio * (normal x majorAxis),
// t running from startParam to endParam, counter-clockwise about the normal.
// A full ellipse runs from 0 to 2 pi.
struct SpaceEllipse {
  Vec3 centre;
  Vec3 majorAxis{1, 0, 0};
  Vec3 normal{0, 0, 1};
  long double ratio = 1;
  long double startParam = 0;
  long double endParam = 0;
};

Vec3 EllipsePoint(const SpaceEllipse& e, long double t);
// True when the parameters cover the whole turn (within rounding).
bool IsFullEllipse(const SpaceEllipse& e);

// CIRCLE or ARC: centre in the OCS of the extrusion, angles in degrees as the
// file stores them, the arc counter-clockwise about the extrusion from start to
// end. A full circle: 0 and 360.
SpaceEllipse CircleToEllipse(Vec3 centreOcs, long double radius, long double startDeg,
                             long double endDeg, Vec3 extrusion);

// The exact image under an affine map with a non-zero linear determinant, as a
// valid ELLIPSE: majorAxis the longer semi-axis, 0 < ratio <= 1, a unit normal,
// and the parameters renumbered so that the arc runs counter-clockwise about the
// new normal from the image of the start to the image of the end.
SpaceEllipse EllipseImage(const AffineMap& map, const SpaceEllipse& e);

// A bulge segment of an LWPOLYLINE or 2-D POLYLINE from p1 to p2 (OCS x and y,
// z the elevation); bulge = tan(included angle / 4), negative clockwise. The
// circular arc in world space through the extrusion's OCS.
SpaceEllipse BulgeToEllipse(Vec3 p1Ocs, Vec3 p2Ocs, long double bulge, Vec3 extrusion);

// Points along the curve from its start to its end, both ends exact, no chord
// farther than tolerance from the curve; at most kMaxFlattenPoints points.
inline constexpr int kMaxFlattenPoints = 4097;
std::vector<Vec3> FlattenEllipse(const SpaceEllipse& e, long double tolerance);

}  // namespace sarvin::entities

#endif  // SARVIN_DXF_ENTITIES_CONIC_H_
