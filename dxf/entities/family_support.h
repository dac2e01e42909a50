#ifndef SARVIN_DXF_ENTITIES_FAMILY_SUPPORT_H_
#define SARVIN_DXF_ENTITIES_FAMILY_SUPPORT_H_

// What several families share: vector arithmetic, the images of normals and
// directions, and the writers of the curves and polylines a family may turn
// an entity into.

#include <cmath>
#include <string_view>
#include <functional>
#include <vector>

#include "dxf/entities/conic.h"
#include "dxf/entities/entity_transformer.h"
#include "dxf/entities/ocs.h"
#include "geometry/vector_ops.h"

namespace sarvin::entities {

// The unit vector along v, or the fallback when v has no direction.
Vec3 UnitOr(Vec3 v, Vec3 fallback);

// The unit direction of the image of a direction.
Vec3 DirectionImage(const AffineMap& map, Vec3 d);

// Hands out the heads of the entities written for one source: the first
// keeps the source's identity, every later one is new.
class PieceHeads {
 public:
  explicit PieceHeads(EntityHead head) : head_(head) {}
  EntityHead Next() {
    EntityHead h = head_;
    head_.keepIdentity = false;
    return h;
  }

 private:
  EntityHead head_;
};

// How far a flattened curve (an ellipse in a file with no ELLIPSE) may stray
// from the true one: a part of the drawing's extent, the same for every
// curve, so that many small arcs do not become many points each; where the
// extent is not known, a part of the curve's own size (coarsely in the pass
// that measures it).
long double FlattenTolerance(const DrawingFacts& facts, const SpaceEllipse& e);
// The points of a flattened curve, from its start to its end; the pass that
// measures the extent counts the curve's own, exactly.
std::vector<Vec3> FlattenedCurve(EntitySink& sink, const SpaceEllipse& e);

// An ellipse or elliptical arc in world space: an ELLIPSE where the version
// has them and the curve is not degenerate; in R12 a CIRCLE or ARC where the
// image is still a circle, otherwise a 3-D POLYLINE through its points.
void WriteEllipse(const EntityContext& context, EntitySink& sink, const EntityHead& head,
                  const SpaceEllipse& e);
// An ellipse collapsed to a segment (IsDegenerateEllipse) as the LINE it has
// become: what a flat drawing writes for a circle seen edge-on.
void WriteCollapsedEllipse(EntitySink& sink, const EntityHead& head, const SpaceEllipse& e);
// A 3-D POLYLINE with its VERTEXes and SEQEND.
void WritePolyline3d(const EntityContext& context, EntitySink& sink, const EntityHead& head,
                     const std::vector<Vec3>& points, bool closed);
// Straight segments through world points that lie in one plane: an
// LWPOLYLINE in the plane's OCS where the version has them, else a 3-D
// POLYLINE. normal is the plane's unit normal.
void WritePlanarRun(const EntityContext& context, EntitySink& sink, const EntityHead& head,
                    const std::vector<Vec3>& points, bool closed, Vec3 normal);
// The same two, with the points given by their index (0 to count - 1) one at
// a time, so that a polyline of millions of vertices needs no list of its
// image.
using PointAt = std::function<Vec3(std::size_t)>;
void WritePolyline3d(const EntityContext& context, EntitySink& sink, const EntityHead& head,
                     std::size_t count, const PointAt& point, bool closed);
void WritePlanarRun(const EntityContext& context, EntitySink& sink, const EntityHead& head,
                    std::size_t count, const PointAt& point, bool closed, Vec3 normal);

// The first group of the code as it was read, where the entity has one (one
// look through its groups).
inline void CopyGroup(PairWriter& out, const View& v, int code) {
  const std::size_t i = v.Find(code);
  if (i != v.end) out.Text(code, v.Value(i));
}

// A point written and counted in the extents.
inline void WritePoint(EntitySink& sink, int code, Vec3 p) {
  sink.Out().Point(code, p);
  sink.Extend(p);
}

// What the body copier does with a group.
enum class GroupKind {
  kCopy,       // as read
  kPoint,      // a world point: through the map
  kVector,     // a vector: through the linear part
  kDirection,  // a unit direction: through the linear part, made unit again
  kNormal,     // a plane's normal: ExtrusionImage
  kDrop,       // not written again
};
using GroupRule = GroupKind (*)(int code);

// Writes the body of a world-coordinate entity (its groups after the common
// part and before its extended data) with each group as the rule says; a
// point or vector missing its z gets defaultZ. Stops before a subclass
// marker named stopBefore, when given.
void CopyBody(const View& v, const AffineMap& map, EntitySink& sink, GroupRule rule,
              long double defaultZ = 0, std::string_view stopBefore = {});

}  // namespace sarvin::entities

#endif  // SARVIN_DXF_ENTITIES_FAMILY_SUPPORT_H_
