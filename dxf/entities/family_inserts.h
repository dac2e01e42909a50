#ifndef SARVIN_DXF_ENTITIES_FAMILY_INSERTS_H_
#define SARVIN_DXF_ENTITIES_FAMILY_INSERTS_H_

// Block references: INSERT (and MINSERT, an INSERT with columns and rows) and
// the dimensions drawn by a block of their own are exploded into the images
// of the entities of their blocks.

#include "dxf/entities/entity_transformer.h"
#include "geometry/affine_map.h"

namespace sarvin::entities {

// Where a block reference puts its block: the groups of an INSERT.
struct InsertPlacement {
  Vec3 insertOcs;               // 10, in the reference's OCS
  Vec3 scale{1, 1, 1};          // 41, 42, 43; a negative one mirrors
  long double rotationDeg = 0;  // 50, about the extrusion
  Vec3 extrusion{0, 0, 1};      // 210
  Vec3 base;                    // the block's base point (BLOCK 10)
};

// The map from the block's coordinates to the reference's: the base point to
// the origin, the scales, the rotation, the move to the insertion point, all
// in the reference's OCS, then that OCS to its parent's coordinates. cell is
// a MINSERT cell's offset (column times column spacing, row times row
// spacing): it turns with the rotation but is not scaled.
AffineMap InsertMap(const InsertPlacement& placement, long double cellX = 0, long double cellY = 0);

// INSERT: its block (every cell of a MINSERT) through the insert's map, then
// the map given; its attributes, already placed, through the map given.
void TransformInserts(const EntityContext& context, const Record& record, const AffineMap& map,
                      EntitySink& sink);
// DIMENSION and the dimension types drawn by a block (ARC_DIMENSION,
// LARGE_RADIAL_DIMENSION): the geometry block (2), already placed in world
// coordinates, through the map given.
void TransformDimensions(const EntityContext& context, const Record& record, const AffineMap& map,
                         EntitySink& sink);

}  // namespace sarvin::entities

#endif  // SARVIN_DXF_ENTITIES_FAMILY_INSERTS_H_
