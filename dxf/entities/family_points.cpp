// Entities made of points and vectors: LINE (and 3DLINE, written as the
// LINE it is), POINT, 3DFACE, SOLID, TRACE, XLINE, RAY. World points go
// through the map, vectors through its linear part; SOLID and TRACE lie in
// their OCS and are written in the OCS of the image plane.

#include <array>

#include "dxf/entities/families.h"
#include "dxf/entities/family_support.h"

namespace sarvin::entities {

namespace {

// Thickness along the extrusion, as LINE and POINT have it: the vector
// thickness * extrusion maps exactly, so its image gives both again.
void WriteThickness(const View& v, const AffineMap& map, EntitySink& sink) {
  // A flat drawing keeps (0,0,1), along which a thickness is seen edge-on.
  if (sink.Facts().flat) return;
  const long double thickness = v.Real(39, 0);
  const bool hasExtrusion = v.Has(210);
  const Vec3 n = v.Extrusion();
  if (thickness != 0) {
    const Vec3 image = ApplyToVector(map, Scale(UnitOr(n, {0, 0, 1}), thickness));
    const long double length = Length(image);
    sink.Out().Real(39, length);
    sink.Out().Point(210, UnitOr(image, ExtrusionImage(map, n)));
  } else if (hasExtrusion) {
    sink.Out().Point(210, DirectionImage(map, n));
  }
}

void Line(const EntityContext& context, const View& v, const AffineMap& map, EntitySink& sink) {
  // A 2-D LINE (no 30 or 31) lies at the old elevation group, or at 0.
  const long double z = v.Real(38, 0);
  const Vec3 a = ApplyToPoint(map, v.PointOf(10, {0, 0, z}));
  const Vec3 b = ApplyToPoint(map, v.PointOf(11, {0, 0, z}));
  const EntityHead head = HeadOf(context, v);
  sink.Begin("LINE", head);
  sink.Marker("AcDbLine");
  WritePoint(sink, 10, a);
  WritePoint(sink, 11, b);
  WriteThickness(v, map, sink);
  sink.End(head);
}

void Point(const EntityContext& context, const View& v, const AffineMap& map, EntitySink& sink) {
  const Vec3 p = ApplyToPoint(map, v.PointOf(10, {0, 0, v.Real(38, 0)}));
  const EntityHead head = HeadOf(context, v);
  sink.Begin("POINT", head);
  sink.Marker("AcDbPoint");
  WritePoint(sink, 10, p);
  WriteThickness(v, map, sink);
  if (v.Has(50)) sink.Out().Real(50, v.Real(50, 0));
  sink.End(head);
}

void Face(const EntityContext& context, const View& v, const AffineMap& map, EntitySink& sink) {
  std::array<Vec3, 4> p;
  for (int k = 0; k < 4; ++k) {
    const Vec3 fallback = k == 3 ? v.PointOf(12, {}) : Vec3{};
    p[k] = ApplyToPoint(map, v.PointOf(10 + k, fallback));
  }
  const EntityHead head = HeadOf(context, v);
  sink.Begin("3DFACE", head);
  sink.Marker("AcDbFace");
  for (int k = 0; k < 4; ++k) WritePoint(sink, 10 + k, p[k]);
  if (v.Has(70)) sink.Out().Int(70, v.Int(70, 0));
  sink.End(head);
}

// SOLID and TRACE: four corners in the OCS, at the first one's elevation
// where a corner has no z. The thickness has no exact image (the mapped
// extrusion need not be normal to the mapped plane) and is not written.
void Quad(const EntityContext& context, const View& v, const AffineMap& map, EntitySink& sink) {
  const Vec3 n = v.Extrusion();
  const OcsAxes from = ArbitraryAxes(n);
  const Vec3 first = v.PointOf(10, {0, 0, v.Real(38, 0)});
  std::array<Vec3, 4> world;
  for (int k = 0; k < 4; ++k) {
    const Vec3 fallback = k == 3 ? v.PointOf(12, {0, 0, first.z}) : Vec3{0, 0, first.z};
    world[k] = ApplyToPoint(map, OcsToWorld(from, v.PointOf(10 + k, fallback)));
  }
  const Vec3 normal = ExtrusionImage(map, n);
  const OcsAxes to = ArbitraryAxes(normal);
  const EntityHead head = HeadOf(context, v);
  sink.Begin(v.Type(), head);
  sink.Marker("AcDbTrace");
  for (int k = 0; k < 4; ++k) {
    sink.Out().Point(10 + k, WorldToOcs(to, world[k]));
    sink.Extend(world[k]);
  }
  if (!IsWorldExtrusion(normal)) sink.Out().Point(210, normal);
  sink.End(head);
}

void Ray(const EntityContext& context, const View& v, const AffineMap& map, EntitySink& sink) {
  const Vec3 p = ApplyToPoint(map, v.PointOf(10, {}));
  const Vec3 d = DirectionImage(map, v.PointOf(11, {1, 0, 0}));
  const EntityHead head = HeadOf(context, v);
  const bool xline = v.Type() == "XLINE";
  sink.Begin(v.Type(), head);
  sink.Marker(xline ? "AcDbXline" : "AcDbRay");
  WritePoint(sink, 10, p);
  sink.Out().Point(11, d);
  sink.End(head);
}

}  // namespace

void TransformPoints(const EntityContext& context, const Record& record, const AffineMap& map,
                     EntitySink& sink) {
  const View v(record, 0);
  const std::string_view type = v.Type();
  if (type == "LINE" || type == "3DLINE") {  // R10's 3DLINE is a LINE with its z
    Line(context, v, map, sink);
  } else if (type == "POINT") {
    Point(context, v, map, sink);
  } else if (type == "3DFACE") {
    Face(context, v, map, sink);
  } else if (type == "SOLID" || type == "TRACE") {
    Quad(context, v, map, sink);
  } else {
    Ray(context, v, map, sink);
  }
}

}  // namespace sarvin::entities
