// IMAGE and WIPEOUT: a picture (or a mask) on a parallelogram, placed by its
// insertion point (the outer corner of its first pixel) and the vectors u
// and v along one pixel's width and height. The map takes the parallelogram
// to a parallelogram: the point through the map, u and v through its linear
// part; the clip boundary is in pixel coordinates and stays as it is.
//
// The picture's IMAGEDEF (340) is shared by every image of one file. Each
// image may also have an IMAGEDEF_REACTOR of its own (360), an object owned
// by the image and listed among the IMAGEDEF's reactors: an image that keeps
// its identity keeps its reactor; a new one (a copy from an exploded block,
// whose block still holds the original and its reactor) is written with
// none, which the format allows and readers make up when they need one.

#include "dxf/entities/families.h"
#include "dxf/entities/family_support.h"

namespace sarvin::entities {

namespace {

GroupKind ImageGroup(int code) {
  switch (code) {
    case 10:
      return GroupKind::kPoint;
    case 11:
    case 12:
      return GroupKind::kVector;
    default:
      return GroupKind::kCopy;
  }
}

GroupKind NewImageGroup(int code) {
  return code == 360 ? GroupKind::kDrop : ImageGroup(code);
}

}  // namespace

void TransformImages(const EntityContext& context, const Record& record, const AffineMap& map,
                     EntitySink& sink) {
  const View v(record, 0);
  const EntityHead head = HeadOf(context, v);
  sink.Begin(v.Type(), head);
  CopyBody(v, map, sink, head.keepIdentity ? ImageGroup : NewImageGroup);
  // The far corners count in the extents too.
  const Vec3 u = ApplyToVector(map, v.PointOf(11, {1, 0, 0}));
  const Vec3 w = ApplyToVector(map, v.PointOf(12, {0, 1, 0}));
  const Vec3 size = v.PointOf(13, {1, 1, 0});
  const Vec3 corner = ApplyToPoint(map, v.PointOf(10, {}));
  sink.Extend(Add(corner, Scale(u, size.x)));
  sink.Extend(Add(corner, Scale(w, size.y)));
  sink.Extend(Add(Add(corner, Scale(u, size.x)), Scale(w, size.y)));
  sink.End(head);
}

}  // namespace sarvin::entities
