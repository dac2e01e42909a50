#ifndef SARVIN_DXF_ENTITIES_FAMILY_HATCH_H_
#define SARVIN_DXF_ENTITIES_FAMILY_HATCH_H_

// HATCH: its boundary paths, pattern lines and seed points, all in its plane,
// written again in the plane of the image.

#include <vector>

#include "dxf/entities/entity_transformer.h"
#include "dxf/entities/ocs.h"
#include "geometry/affine_map.h"

namespace sarvin::entities {

// A hatch lies in the plane of its OCS at its elevation, and an affine map
// takes that plane to a plane: in the image's OCS (the extrusion of
// ExtrusionImage, which keeps the turn of the mapped axes) the map is the 2-D
// affine map (x, y) -> (xx x + xy y + tx, yx x + yy y + ty) with a positive
// determinant (the winding of every boundary is kept), at a new elevation.
struct PlaneImage {
  long double xx = 1, xy = 0, yx = 0, yy = 1, tx = 0, ty = 0;
  long double elevation = 0;
  Vec3 extrusion{0, 0, 1};
  // False when the map collapses the plane to a line or a point.
  bool ok = true;
};
PlaneImage HatchPlaneImage(const AffineMap& map, Vec3 extrusion, long double elevation);
// The plane's 2-D map as an affine map of (x, y), z kept.
AffineMap PlaneMap(const PlaneImage& plane);

// The groups of an ellipse edge after its 72: an ellipse lying in the OCS of
// axes (normal +z counter-clockwise, -z clockwise, as the format measures a
// clockwise edge's angles in that mirrored frame), counted in the extents.
void WriteEllipseEdge(EntitySink& sink, const OcsAxes& axes, long double elevation,
                      const SpaceEllipse& el);

// One line family of a pattern: lines at the angle (degrees) through base +
// k offset for every integer k, dashed along the line from base + k offset
// (positive lengths drawn, negative ones gaps, zero a dot). Its image is again
// such a family, exactly: the direction, base and offset mapped, each length
// scaled by the stretch of the direction.
struct PatternLine {
  long double angleDeg = 0;
  long double baseX = 0, baseY = 0;
  long double offsetX = 0, offsetY = 0;
  std::vector<long double> dashes;
};
PatternLine PatternLineImage(const PlaneImage& plane, const PatternLine& line);

void TransformHatch(const EntityContext& context, const Record& record, const AffineMap& map,
                    EntitySink& sink);

}  // namespace sarvin::entities

#endif  // SARVIN_DXF_ENTITIES_FAMILY_HATCH_H_
