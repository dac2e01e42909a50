// Entities of world points and vectors with a structure of their own:
// LEADER (vertices, its plane's normal, the horizontal direction and the
// offsets of its annotation), MESH (vertices; faces and creases are
// indices), TOLERANCE (insertion point and x direction; its size comes from
// its dimension style, so like MTEXT it keeps position and direction).

#include "dxf/entities/families.h"
#include "dxf/entities/family_support.h"

namespace sarvin::entities {

namespace {

GroupKind LeaderGroup(int code) {
  switch (code) {
    case 10: return GroupKind::kPoint;
    case 210: return GroupKind::kNormal;
    case 211: return GroupKind::kDirection;
    case 212: case 213: return GroupKind::kVector;
    default: return GroupKind::kCopy;
  }
}

GroupKind MeshGroup(int code) { return code == 10 ? GroupKind::kPoint : GroupKind::kCopy; }

GroupKind ToleranceGroup(int code) {
  switch (code) {
    case 10: return GroupKind::kPoint;
    case 11: return GroupKind::kDirection;
    case 210: return GroupKind::kDrop;  // written from the mapped frame
    default: return GroupKind::kCopy;
  }
}

void Tolerance(const EntityContext& context, const View& v, const AffineMap& map,
               EntitySink& sink) {
  const Vec3 n = UnitOr(v.Extrusion(), {0, 0, 1});
  const Vec3 x = UnitOr(v.PointOf(11, {1, 0, 0}), {1, 0, 0});
  const Vec3 normal =
      sink.Facts().flat
          ? ExtrusionImage(map, n)
          : UnitOr(Cross(ApplyToVector(map, x), ApplyToVector(map, Cross(n, x))),
                   ExtrusionImage(map, n));
  const EntityHead head = HeadOf(context, v);
  sink.Begin("TOLERANCE", head);
  CopyBody(v, map, sink, ToleranceGroup);
  sink.Out().Point(210, normal);
  sink.End(head);
}

}  // namespace

void TransformOthers(const EntityContext& context, const Record& record, const AffineMap& map,
                     EntitySink& sink) {
  const View v(record, 0);
  if (v.Type() == "TOLERANCE") {
    Tolerance(context, v, map, sink);
    return;
  }
  const EntityHead head = HeadOf(context, v);
  sink.Begin(v.Type(), head);
  CopyBody(v, map, sink, v.Type() == "LEADER" ? LeaderGroup : MeshGroup);
  sink.End(head);
}

}  // namespace sarvin::entities
