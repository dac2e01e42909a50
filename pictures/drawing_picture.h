#ifndef SARVIN_PICTURES_DRAWING_PICTURE_H_
#define SARVIN_PICTURES_DRAWING_PICTURE_H_

#include <cstdint>
#include <map>
#include <string>

namespace sarvin::pictures {

struct DrawingPictureOutcome {
  // Entities drawn.
  std::uint64_t drawn = 0;
  // Entities of the flat drawing the picture has no way to show, by type.
  std::map<std::string, std::uint64_t> notDrawn;
};

// Reads a flat drawing, as the entity-aware transformer writes one under a
// flat map with ELLIPSE in every version, from flatFd (read from where it
// stands to its end), and writes its model space as an SVG picture to
// outputFd: the plane of the drawing, x to the right and y up through the
// picture's own transform, so that every coordinate inside is a drawing unit;
// the view fitted to the extents, the size fitted to an A4 page. A drawing
// with nothing to draw gets an empty picture. Throws entities::EntityError
// for a flat drawing it cannot read or a failed read or write.
DrawingPictureOutcome WriteDrawingPicture(int flatFd, int outputFd);

}  // namespace sarvin::pictures

#endif  // SARVIN_PICTURES_DRAWING_PICTURE_H_
