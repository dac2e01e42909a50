#ifndef SARVIN_DXF_ENTITIES_TEXT_FRAME_H_
#define SARVIN_DXF_ENTITIES_TEXT_FRAME_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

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

// The glyph frame in world space. A glyph point (gx, gy), in units of the text
// height with the baseline at gy = 0, is drawn at
//   origin + gx * baseline + gy * up.
// In the text's own axes (d along the rotation, p a quarter turn further, both
// in the OCS plane) with h the height, w the width factor, k = tan(oblique):
//   baseline = sx * h * w * d,   up = sx * h * w * k * d + sy * h * p,
// sx = -1 when backward (flag 2), sy = -1 when upside down (flag 4), else +1.
// That is, the glyphs are slanted by the oblique angle in their own upright
// shape, then stretched by the width factor (so the strokes' visible slant is
// atan(w k), as readers of the format draw them), and the flags then mirror
// them about the text's own axes through the insertion point: backward about
// the line along p, so the text runs the other way from it and leans the
// other way too; upside down about the baseline, so the text hangs below it.
struct TextFrame {
  Vec3 origin;    // the insertion point (10)
  Vec3 baseline;
  Vec3 up;
};

TextFrame FrameOf(const TextPlacement& p);

// The image under the map: the points through the map, the frame through its
// linear part, written back so that FrameOf(TextImage(map, p)) is the map of
// FrameOf(p), for any frame the map does not collapse:
// - the extrusion is the unit normal of the mapped frame's plane, the one with
//   z >= 0 (for a plane parallel to Z, the one that keeps the source's flags);
// - in its OCS the mapped baseline and up are decomposed as above. The signs
//   give sx * sy = sign of the frame's turn from baseline to up; the upside
//   down flag is kept and the backward flag set to match, so a map that
//   mirrors the frame toggles only the backward flag. Then the rotation is
//   the direction of sx * baseline, the height the component of sy * up
//   across it, the width factor |baseline| over the height, and the slant
//   the component of sx * up along the rotation over |baseline|. Height and width factor come out
//   positive, rotation and oblique angle in [0, 360).
// A degenerate frame (zero height or width factor, a map collapsing the text's
// plane) gives finite values: the points mapped, height the length left
// across the baseline (possibly 0), width factor 1 and no slant where the
// height is 0, the flags and extrusion kept as far as the plane allows.
TextPlacement TextImage(const AffineMap& map, const TextPlacement& p);

// The text of an MTEXT (its 3 groups, then its 1) line by line, its inline
// formatting left out: \\P (and a column break) ends a line; braces group;
// the codes that take a value run to their ';'; a stack keeps its parts
// around a '/'. Special characters (%%d, \\U+...) stay, as TEXT reads them too.
std::vector<std::string> MTextLines(std::string_view content);
// How far below the insertion point, along the text's up direction, line k of
// count has its baseline: the block of lines (the height, then a pitch of
// five thirds of the height times the spacing factor, group 44, for each line
// more) hangs from the point, is centred on it or stands on it as the
// attachment point (group 71, 1 to 9) says, and a baseline lies the height
// below the top of its line.
long double MTextBaselineDrop(long double height, long double spacing, int attach,
                              std::size_t count, std::size_t k);
// TEXT's horizontal alignment (group 72) for an attachment point: 0 left, 1
// centre, 2 right.
inline int MTextColumn(int attach) { return (attach - 1) % 3; }

}  // namespace sarvin::entities

#endif  // SARVIN_DXF_ENTITIES_TEXT_FRAME_H_
