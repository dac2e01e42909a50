#include "dxf/entities/text_frame.h"

namespace sarvin::entities {

TextFrame FrameOf(const TextPlacement& p) { return {p.insertOcs, {1, 0, 0}, {0, 1, 0}}; }
TextPlacement TextImage(const AffineMap&, const TextPlacement& p) { return p; }

}  // namespace sarvin::entities
