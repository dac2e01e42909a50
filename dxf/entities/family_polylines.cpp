// Polylines. LWPOLYLINE and 2-D POLYLINE lie in their OCS, at their
// elevation; their bulges are circular arcs whose images are elliptical
// arcs, so a polyline with bulges is split into its runs of straight
// segments (light polylines in the image plane) and one ELLIPSE per bulge.
// In R12 the whole polyline is one 3-D POLYLINE, its arcs flattened. A
// polyline with width is the band it draws (family_wide.cpp): a map keeps
// no width constant along a segment. 3-D polylines, polyface and polygon
// meshes are world points: each VERTEX goes through the map and the rest
// stays.

#include <array>
#include <vector>

#include "dxf/entities/families.h"
#include "dxf/entities/family_support.h"
#include "dxf/entities/family_wide.h"

namespace sarvin::entities {

namespace {

constexpr int kClosed = 1;
constexpr int kCurveFit = 2;
constexpr int kSplineFit = 4;
constexpr int kPolyline3d = 8;
constexpr int kPolygonMesh = 16;
constexpr int kPolyfaceMesh = 64;
constexpr int kSplineFrameVertex = 16;  // VERTEX flag: a control point, not drawn
constexpr int kMeshVertex = 64;
constexpr int kPolyfaceVertex = 128;

// The image of a planar path of straight segments and bulges.
void WritePath(const EntityContext& context, EntitySink& sink, const EntityHead& head,
               const std::vector<PathVertex>& path, bool closed, Vec3 extrusion,
               const AffineMap& map) {
  if (path.empty()) return;
  if (HasWidth(path)) {
    WriteWidePath(context, sink, head, path, closed, extrusion, map);
    return;
  }
  const OcsAxes axes = ArbitraryAxes(extrusion);
  const std::size_t n = path.size();
  const std::size_t segments = closed && n > 1 ? n : n - 1;
  auto world = [&](std::size_t k) { return ApplyToPoint(map, OcsToWorld(axes, path[k % n].ocs)); };
  auto arc = [&](std::size_t k) {
    return EllipseImage(
        map, BulgeToEllipse(path[k].ocs, path[(k + 1) % n].ocs, path[k].bulge, extrusion));
  };
  auto bulged = [&](std::size_t k) { return path[k].bulge != 0 && std::isfinite(path[k].bulge); };
  PieceHeads heads(head);

  if (!sink.Facts().HasEllipse()) {
    // R12: one 3-D polyline, the arcs flattened into it.
    std::vector<Vec3> points{world(0)};
    for (std::size_t k = 0; k < segments; ++k) {
      if (bulged(k)) {
        const SpaceEllipse e = arc(k);
        const std::vector<Vec3> flat = FlattenedCurve(sink, e);
        points.insert(points.end(), flat.begin() + 1, flat.end());
      } else {
        points.push_back(world(k + 1));
      }
    }
    if (closed && n > 1) points.pop_back();
    WritePolyline3d(context, sink, heads.Next(), points, closed && n > 1);
    return;
  }

  const Vec3 normal = ExtrusionImage(map, extrusion);
  bool anyBulge = false;
  for (std::size_t k = 0; k < segments; ++k) anyBulge = anyBulge || bulged(k);
  if (!anyBulge) {
    std::vector<Vec3> points;
    points.reserve(n);
    for (std::size_t k = 0; k < n; ++k) points.push_back(world(k));
    WritePlanarRun(context, sink, heads.Next(), points, closed && n > 1, normal);
    return;
  }
  std::vector<Vec3> run;
  run.reserve(n + 1);
  auto flush = [&]() {
    if (run.size() >= 2) WritePlanarRun(context, sink, heads.Next(), run, false, normal);
    run.clear();
  };
  for (std::size_t k = 0; k < segments; ++k) {
    if (bulged(k)) {
      flush();
      WriteEllipse(context, sink, heads.Next(), arc(k));
    } else {
      if (run.empty()) run.push_back(world(k));
      run.push_back(world(k + 1));
    }
  }
  flush();
}

// A light polyline of straight segments with no width, as most long ones
// are: its vertices are kept as the doubles they were read as, and its image
// is written one point at a time, so that a polyline of millions of vertices
// costs little beside its record. False, with nothing written, for any other.
bool PlainLwPolyline(const EntityContext& context, const View& v, const AffineMap& map,
                     EntitySink& sink) {
  std::size_t count = 0;
  for (std::size_t i = v.begin + 1; i < v.end; ++i) {
    const int code = v.Code(i);
    if (code == 1001) break;
    if (code == 10) ++count;
    if ((code == 40 || code == 41 || code == 42) && count > 0 && v.RealAt(i) != 0) return false;
  }
  if (count == 0 || v.Real(43, 0) != 0) return false;
  const long double elevation = v.Real(38, 0);
  std::vector<std::array<double, 2>> vertices;
  vertices.reserve(count);
  for (std::size_t i = v.begin + 1; i < v.end; ++i) {
    const int code = v.Code(i);
    if (code == 1001) break;
    // The text of a real reads as a double, which holds it exactly.
    if (code == 10) vertices.push_back({static_cast<double>(v.RealAt(i)), 0});
    if (code == 20 && !vertices.empty()) vertices.back()[1] = static_cast<double>(v.RealAt(i));
  }
  const Vec3 extrusion = v.Extrusion();
  const OcsAxes axes = ArbitraryAxes(extrusion);
  const auto world = [&](std::size_t k) {
    return ApplyToPoint(map, OcsToWorld(axes, Vec3{vertices[k][0], vertices[k][1], elevation}));
  };
  const bool closed = (v.Int(70, 0) & kClosed) != 0 && count > 1;
  PieceHeads heads(HeadOf(context, v));
  WritePlanarRun(context, sink, heads.Next(), count, world, closed, ExtrusionImage(map, extrusion));
  return true;
}

void LwPolyline(const EntityContext& context, const View& v, const AffineMap& map,
                EntitySink& sink) {
  if (PlainLwPolyline(context, v, map, sink)) return;
  const long double elevation = v.Real(38, 0);
  // Made at its size: no vertex copied again as the list grows.
  std::size_t count = 0;
  for (std::size_t i = v.begin + 1; i < v.end && v.Code(i) != 1001; ++i) count += v.Code(i) == 10;
  std::vector<PathVertex> path;
  path.reserve(count);
  for (std::size_t i = v.begin + 1; i < v.end; ++i) {
    switch (v.Code(i)) {
      case 10: path.push_back({{v.RealAt(i), 0, elevation}}); break;
      case 20: if (!path.empty()) path.back().ocs.y = v.RealAt(i); break;
      case 40: if (!path.empty()) path.back().startWidth = v.RealAt(i); break;
      case 41: if (!path.empty()) path.back().endWidth = v.RealAt(i); break;
      case 42: if (!path.empty()) path.back().bulge = v.RealAt(i); break;
      case 1001: i = v.end; break;
      default: break;
    }
  }
  // A constant width, where there is one, stands for every vertex's own.
  const long double constant = v.Real(43, 0);
  if (constant != 0) {
    for (PathVertex& p : path) p.startWidth = p.endWidth = constant;
  }
  WritePath(context, sink, HeadOf(context, v), path, (v.Int(70, 0) & kClosed) != 0, v.Extrusion(),
            map);
}

GroupKind VertexGroup(int code) { return code == 10 ? GroupKind::kPoint : GroupKind::kCopy; }
GroupKind KeepGroup(int) { return GroupKind::kCopy; }

// 3-D polylines and meshes keep their structure and identity; each vertex is
// a world point (a polyface's face records hold indices, not points).
void WorldPolyline(const EntityContext& context, const Record& record, const AffineMap& map,
                   EntitySink& sink) {
  const View main(record, 0);
  const EntityHead head = HeadOf(context, main);
  const std::uint64_t handle = sink.Begin("POLYLINE", head);
  CopyBody(main, map, sink, KeepGroup);
  sink.End(head);
  for (std::size_t part = 1; part < record.Parts(); ++part) {
    const View v(record, part);
    EntityHead h = HeadOf(context, v);
    h.child = true;
    if (!h.keepIdentity) h.ownerHandle = handle;
    sink.Begin(v.Type(), h);
    const long long flags = v.Int(70, 0);
    const bool faceRecord = (flags & kPolyfaceVertex) != 0 && (flags & kMeshVertex) == 0;
    CopyBody(v, map, sink, v.Type() == "VERTEX" && !faceRecord ? VertexGroup : KeepGroup);
    sink.End(h);
  }
}

void Polyline(const EntityContext& context, const Record& record, const AffineMap& map,
              EntitySink& sink) {
  const View main(record, 0);
  const long long flags = main.Int(70, 0);
  if ((flags & (kPolyline3d | kPolygonMesh | kPolyfaceMesh)) != 0) {
    WorldPolyline(context, record, map, sink);
    return;
  }
  // A 2-D polyline: its elevation is the z of its own point. A fitted one is
  // drawn through its fit vertices; the spline frame is not drawn.
  const long double elevation = main.PointOf(10, {}).z;
  const long double startWidth = main.Real(40, 0), endWidth = main.Real(41, 0);
  std::vector<PathVertex> path;
  path.reserve(record.Parts());
  for (std::size_t part = 1; part < record.Parts(); ++part) {
    const View v(record, part);
    if (v.Type() != "VERTEX") continue;
    const long long vflags = v.Int(70, 0);
    if ((flags & (kCurveFit | kSplineFit)) != 0 && (vflags & kSplineFrameVertex) != 0) continue;
    Vec3 p = v.PointOf(10, {0, 0, elevation});
    p.z = elevation;
    path.push_back({p, v.Real(42, 0), v.Real(40, startWidth), v.Real(41, endWidth)});
  }
  WritePath(context, sink, HeadOf(context, main), path, (flags & kClosed) != 0, main.Extrusion(),
            map);
}

}  // namespace

void TransformPolylines(const EntityContext& context, const Record& record, const AffineMap& map,
                        EntitySink& sink) {
  if (record.Type() == "LWPOLYLINE") {
    LwPolyline(context, View(record, 0), map, sink);
  } else {
    Polyline(context, record, map, sink);
  }
}

}  // namespace sarvin::entities
