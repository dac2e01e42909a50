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
  // The axes are the world's (as above): nearly every entity's, whose points
  // then need no load of an axis.
  bool world = true;
};

// The extrusion as nearly every file writes it, or leaves it out.
inline bool IsExactlyWorldZ(Vec3 e) { return e.x == 0 && e.y == 0 && e.z == 1; }

// The axes of any other extrusion than (0,0,1) itself.
OcsAxes ComputedArbitraryAxes(Vec3 extrusion);

// The DXF arbitrary axis algorithm. The extrusion is normalised first; a zero
// (or non-finite) extrusion is taken as (0,0,1), the format's default.
inline OcsAxes ArbitraryAxes(Vec3 extrusion) {
  if (IsExactlyWorldZ(extrusion)) return OcsAxes{};
  return ComputedArbitraryAxes(extrusion);
}

// For the world's axes both are the sums of products below with the axes'
// ones and zeros: a product by one is its factor to the bit, and the products
// by zero are kept, as they decide the sign of a zero sum (and keep a NaN).
inline Vec3 ByWorldAxes(Vec3 p) {
  return {(p.x + 0.0L * p.y) + 0.0L * p.z, (0.0L * p.x + p.y) + 0.0L * p.z,
          (0.0L * p.x + 0.0L * p.y) + p.z};
}

inline Vec3 OcsToWorld(const OcsAxes& a, Vec3 p) {
  if (a.world) return ByWorldAxes(p);
  return {a.ax.x * p.x + a.ay.x * p.y + a.az.x * p.z,
          a.ax.y * p.x + a.ay.y * p.y + a.az.y * p.z,
          a.ax.z * p.x + a.ay.z * p.y + a.az.z * p.z};
}

inline Vec3 WorldToOcs(const OcsAxes& a, Vec3 p) {
  if (a.world) return ByWorldAxes(p);
  return {a.ax.x * p.x + a.ax.y * p.y + a.ax.z * p.z,
          a.ay.x * p.x + a.ay.y * p.y + a.ay.z * p.z,
          a.az.x * p.x + a.az.y * p.y + a.az.z * p.z};
}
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
