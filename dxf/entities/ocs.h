#ifndef SARVIN_DXF_ENTITIES_OCS_H_
#define SARVIN_DXF_ENTITIES_OCS_H_

#include "geometry/affine_map.h"
#include "geometry/vec3.h"

namespace sarvin::entities {

// The object coordinate system of a planar entity: three unit, mutually
// perpendicular axes, right-handed (ax x ay = az), az along the extrusion.
struct OcsAxes {
  Vec3 ax{1, 0, 0};
  Vec3 ay{0, 1, 0};
  Vec3 az{0, 0, 1};
};

// The DXF arbitrary axis algorithm. The extrusion is normalised first; a zero
// (or non-finite) extrusion is taken as (0,0,1), the format's default.
OcsAxes ArbitraryAxes(Vec3 extrusion);
Vec3 OcsToWorld(const OcsAxes& axes, Vec3 p);
Vec3 WorldToOcs(const OcsAxes& axes, Vec3 p);
// True when the extrusion is (0,0,1) up to rounding, so that OCS and WCS agree
// and the coordinates may be used as they were read.
bool IsWorldExtrusion(Vec3 extrusion);
// The extrusion of a planar entity's image: the unit normal of the mapped
// plane along (L ax) x (L ay), so that the mapped OCS axes keep their turn
// about it and a polygon its winding (under a mirroring map it is the side
// opposite to where the extrusion itself is carried). A map that collapses the
// plane gives (0,0,1), and so does a flat map (IsFlatMap) always.
Vec3 ExtrusionImage(const AffineMap& map, Vec3 extrusion);
// How a plane's normal n moves under the linear part L: the inverse transpose
// applied to n, up to the positive factor |det L| (the cofactors, so nothing
// divides). For a plane whose own axes the map has collapsed.
Vec3 NormalImage(const AffineMap& map, Vec3 n);

}  // namespace sarvin::entities

#endif  // SARVIN_DXF_ENTITIES_OCS_H_
