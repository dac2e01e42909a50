// Curves: CIRCLE and ARC become the ellipses they are images of, ELLIPSE its
// image ellipse, SPLINE (and HELIX, which is a spline with a helix's
// parameters a map does not keep) its control and fit points through the
// map, which is exact for a B-spline, and its tangents as vectors.

#include "dxf/entities/families.h"
#include "dxf/entities/family_support.h"
#include "geometry/constants.h"

namespace sarvin::entities {

namespace {

void Circle(const EntityContext& context, const View& v, const AffineMap& map, EntitySink& sink) {
  const bool arc = v.Type() == "ARC";
  const SpaceEllipse source =
      CircleToEllipse(v.PointOf(10, {0, 0, v.Real(38, 0)}), v.Real(40, 0), arc ? v.Real(50, 0) : 0,
                      arc ? v.Real(51, 360) : 360, v.Extrusion());
  WriteEllipse(context, sink, HeadOf(context, v), EllipseImage(map, source));
}

void Ellipse(const EntityContext& context, const View& v, const AffineMap& map, EntitySink& sink) {
  SpaceEllipse e;
  e.centre = v.PointOf(10, {});
  e.majorAxis = v.PointOf(11, {1, 0, 0});
  e.normal = v.Extrusion();
  e.ratio = v.Real(40, 1);
  e.startParam = v.Real(41, 0);
  e.endParam = v.Real(42, kTwoPi);
  // Equal parameters are a whole ellipse to every reader of the format.
  if (e.startParam == e.endParam) {
    e.startParam = 0;
    e.endParam = kTwoPi;
  }
  WriteEllipse(context, sink, HeadOf(context, v), EllipseImage(map, e));
}

GroupKind SplineGroup(int code) {
  switch (code) {
    case 10: case 11: return GroupKind::kPoint;
    case 12: case 13: return GroupKind::kVector;
    case 210: return GroupKind::kNormal;
    default: return GroupKind::kCopy;
  }
}

void Spline(const EntityContext& context, const View& v, const AffineMap& map, EntitySink& sink) {
  const EntityHead head = HeadOf(context, v);
  sink.Begin("SPLINE", head);
  CopyBody(v, map, sink, SplineGroup, 0, "AcDbHelix");
  sink.End(head);
}

}  // namespace

void TransformCurves(const EntityContext& context, const Record& record, const AffineMap& map,
                     EntitySink& sink) {
  const View v(record, 0);
  const std::string_view type = v.Type();
  if (type == "CIRCLE" || type == "ARC") {
    Circle(context, v, map, sink);
  } else if (type == "ELLIPSE") {
    Ellipse(context, v, map, sink);
  } else {
    Spline(context, v, map, sink);
  }
}

}  // namespace sarvin::entities
