// Curves: CIRCLE and ARC become the ellipses they are images of, ELLIPSE its
// image ellipse, SPLINE (and HELIX, which is a spline with a helix's
// parameters a map does not keep) its control and fit points through the
// map, which is exact for a B-spline, and its tangents as vectors. A SPLINE
// given by fit points alone is drawn through the control points CAD
// programs compute from them (spline_fit.h): the interpolation of mapped fit
// points would be another curve. It is written by those control points
// mapped, without its fit data.

#include "dxf/entities/families.h"
#include "dxf/entities/family_support.h"
#include "dxf/entities/spline_fit.h"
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

// The documented bits of a spline's flags: closed, periodic, rational,
// planar, linear.
constexpr long long kSplineFlags = 31;

// A SPLINE with fit points and no control points, through the control
// points of its curve; false (nothing written) when the fit points make no
// curve, which is then mapped as it is.
bool FitSpline(const EntityContext& context, const View& v, const AffineMap& map,
               EntitySink& sink) {
  const EntityParts parts = PartsOf(v);
  std::vector<Vec3> fit;
  Vec3 tangents[2];
  bool hasTangent[2] = {false, false};
  for (std::size_t i = parts.bodyBegin; i < parts.xdataBegin; ++i) {
    const int code = v.Code(i);
    if (code == 10) return false;
    if ((code != 11 && code != 12 && code != 13) || !IsBodyField(v, parts, i)) continue;
    Vec3 p{v.RealAt(i), 0, 0};
    if (i + 1 < parts.xdataBegin && v.Code(i + 1) == code + 10) {
      p.y = v.RealAt(++i);
      if (i + 1 < parts.xdataBegin && v.Code(i + 1) == code + 20) p.z = v.RealAt(++i);
    }
    if (code == 11) {
      fit.push_back(p);
    } else {
      tangents[code - 12] = p;
      hasTangent[code - 12] = true;
    }
  }
  ControlSpline spline;
  if (!SplineThroughFitPoints(fit, hasTangent[0] ? &tangents[0] : nullptr,
                              hasTangent[1] ? &tangents[1] : nullptr, spline)) {
    return false;
  }
  const EntityHead head = HeadOf(context, v);
  PairWriter& out = sink.Out();
  sink.Begin("SPLINE", head);
  sink.Marker("AcDbSpline");
  if (v.Has(210)) out.Point(210, ExtrusionImage(map, v.Extrusion()));
  out.Int(70, v.Int(70, 0) & kSplineFlags);
  out.Int(71, 3);
  out.Int(72, static_cast<long long>(spline.knots.size()));
  out.Int(73, static_cast<long long>(spline.control.size()));
  out.Int(74, 0);
  if (v.Has(42)) out.Real(42, v.Real(42, 0));
  if (v.Has(43)) out.Real(43, v.Real(43, 0));
  for (long double k : spline.knots) out.Real(40, k);
  for (const Vec3& p : spline.control) WritePoint(sink, 10, ApplyToPoint(map, p));
  sink.End(head);
  return true;
}

void Spline(const EntityContext& context, const View& v, const AffineMap& map, EntitySink& sink) {
  if (v.Type() == "SPLINE" && v.Has(11) && !v.Has(10) && FitSpline(context, v, map, sink)) return;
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
