#ifndef SARVIN_DXF_ENTITIES_TEXT_FRAME_H_
#define SARVIN_DXF_ENTITIES_TEXT_FRAME_H_

#include "geometry/affine_map.h"
#include "geometry/vec3.h"

namespace sarvin::entities {

// Mirror flags of TEXT, ATTRIB and ATTDEF (group 71).
inline constexpr int kTextBackward = 2;
inline constexpr int kTextUpsideDown = 4;

// The placement of one line of TEXT, ATTRIB or ATTDEF.
struct TextPlacement {
  Vec3 insertOcs;                 // 10
  Vec3 alignOcs;                  // 11, meaningful when hasAlign
  bool hasAlign = false;
  long double height = 1;         // 40
  long double widthFactor = 1;    // 41
  long double rotationDeg = 0;    // 50
  long double obliqueDeg = 0;     // 51
  int mirrorFlags = 0;            // 71
  Vec3 extrusion{0, 0, 1};        // 210
};

// The glyph frame in world space: where the glyph box's origin lands, the
// image of its unit-width baseline edge and of its unit-height upright edge.
struct TextFrame {
  Vec3 origin;
  Vec3 baseline;
  Vec3 up;
};

TextFrame FrameOf(const TextPlacement& p);

// The image under the map; FrameOf of the result is the map of FrameOf(p).
TextPlacement TextImage(const AffineMap& map, const TextPlacement& p);

}  // namespace sarvin::entities

#endif  // SARVIN_DXF_ENTITIES_TEXT_FRAME_H_
