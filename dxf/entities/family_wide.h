#ifndef SARVIN_DXF_ENTITIES_FAMILY_WIDE_H_
#define SARVIN_DXF_ENTITIES_FAMILY_WIDE_H_

// Polylines with width: the filled band a CAD program draws for an
// LWPOLYLINE or 2-D POLYLINE whose segments have a start or end width.

#include <vector>

#include "dxf/entities/entity_transformer.h"
#include "geometry/affine_map.h"
#include "geometry/vec3.h"

namespace sarvin::entities {

// A vertex of a planar polyline in its OCS (z the elevation), with the bulge
// and the widths of the segment that starts at it.
struct PathVertex {
  Vec3 ocs;
  long double bulge = 0;
  long double startWidth = 0;
  long double endWidth = 0;
};

// True when some segment of the path has a width.
bool HasWidth(const std::vector<PathVertex>& path);

// Writes the image of the band of a wide path, built as ezdxf's trace
// builder builds it (straight runs mitred at their joints, each bulge a band
// of its own ending square to the arc), as SOLIDs for the straight faces
// and, for each bulge, a solid HATCH bounded by its two edges (arcs for a
// constant width; for a varying one, spirals flattened within 1e-6 of the
// band's size), or SOLIDs where the version has no HATCH.
void WriteWidePath(const EntityContext& context, EntitySink& sink, const EntityHead& head,
                   const std::vector<PathVertex>& path, bool closed, Vec3 extrusion,
                   const AffineMap& map);

}  // namespace sarvin::entities

#endif  // SARVIN_DXF_ENTITIES_FAMILY_WIDE_H_
