/*
 * Turns mapped curves, runs of points and copied group bodies into output entities, choosing the
 * entity type by what the sink's facts say the drawing can hold. WriteEllipse falls back from
 * ELLIPSE to CIRCLE or ARC, to LINE and at last to flattened points; WritePlanarRun falls back
 * from LWPOLYLINE to the same WritePolyline3d. The writers open and close their own entities and
 * report the extent in world coordinates, while CopyBody fills an entity its caller has begun and
 * will end.
 */
#include "dxf/entities/family_support.h"

#include <algorithm>

#include "dxf/entities/entity_error.h"
#include "dxf/entities/trig.h"
#include "geometry/angle_remainder.h"
#include "geometry/constants.h"

namespace sarvin::entities {

namespace {

// The relative size below which a vector has no direction left.
constexpr long double kNoDirection = 1e-300L;
// An image ellipse this close to a circle is written as one in R12.
constexpr long double kCircleRatio = 1 - 1e-12L;
// Flattened curves: within this part of their semi-major axis where the
// drawing's extent is not known, and while it is measured (a few points an
// arc, the extents being counted exactly).
constexpr long double kFlattenPart = 1e-5L;
constexpr long double kMeasurePart = 1e-2L;

// A negative remainder is lifted by one turn, so -pi/2 comes out as 270.
long double Degrees(long double radians) {
  long double d = radians * kRadToDeg;
  d = AngleRemainder(d, 360);
  if (d < 0) d += 360;
  return d;
}

}  // namespace

Vec3 UnitOr(Vec3 v, Vec3 fallback) {
  const long double l = Length(v);
  // The negated comparison also catches a NaN length, which would pass a plain "l <=
  // kNoDirection".
  if (!(l > kNoDirection) || !std::isfinite(l)) return fallback;
  return Scale(v, 1 / l);
}

// Where the map collapses d, the result is d itself, unscaled, so it is a unit vector only if d
// was one.
Vec3 DirectionImage(const AffineMap& map, Vec3 d) { return UnitOr(ApplyToVector(map, d), d); }

long double FlattenTolerance(const DrawingFacts& facts, const SpaceEllipse& e) {
  // The measuring pass skips the chord tolerance even if one is set. For a longer semi-axis of
  // 100, the fallback below gives 1 while measuring and 0.001 otherwise.
  if (facts.chordTolerance > 0 && !facts.measuring) return facts.chordTolerance;
  const long double size = std::max(Length(e.majorAxis), Length(MinorAxis(e)));
  return (facts.measuring ? kMeasurePart : kFlattenPart) * size;
}

std::vector<Vec3> FlattenedCurve(EntitySink& sink, const SpaceEllipse& e) {
  // The coarse points of the measuring pass can miss the curve's extremes, so the curve itself is
  // counted here.
  if (sink.Facts().measuring) sink.ExtendEllipse(e);
  return FlattenEllipse(e, FlattenTolerance(sink.Facts(), e));
}

void WritePolyline3d(const EntityContext& context, EntitySink& sink, const EntityHead& head,
                     const std::vector<Vec3>& points, bool closed) {
  WritePolyline3d(
      context, sink, head, points.size(), [&points](std::size_t k) { return points[k]; }, closed);
}

void WritePlanarRun(const EntityContext& context, EntitySink& sink, const EntityHead& head,
                    const std::vector<Vec3>& points, bool closed, Vec3 normal) {
  WritePlanarRun(
      context, sink, head, points.size(), [&points](std::size_t k) { return points[k]; }, closed,
      normal);
}

void WritePolyline3d(const EntityContext& context, EntitySink& sink, const EntityHead& head,
                     std::size_t count, const PointAt& point, bool closed) {
  (void)context;
  PairWriter& out = sink.Out();
  const std::uint64_t polyline = sink.Begin("POLYLINE", head);
  sink.Marker("AcDb3dPolyline");
  out.Int(66, 1);
  // Written straight to the pair writer, not through WritePoint, so that this placeholder origin
  // does not stretch the extents.
  out.Point(10, {});
  // Bit 8 marks a 3-D polyline and bit 1 a closed one, hence 9 or 8.
  out.Int(70, closed ? 9 : 8);
  sink.End(head);
  EntityHead part;
  part.layer = head.layer;
  part.child = true;
  // The children name the polyline as their owner, so its handle must be taken from Begin before
  // any of them is written.
  part.ownerHandle = polyline;
  // The parts take the polyline's layer and look; only the layer is required.
  if (head.source.record != nullptr && head.layer.empty()) part.layer = head.source.Text(8, "0");
  for (std::size_t k = 0; k < count; ++k) {
    const Vec3 p = point(k);
    sink.Begin("VERTEX", part);
    sink.Marker("AcDbVertex");
    sink.Marker("AcDb3dPolylineVertex");
    WritePoint(sink, 10, p);
    out.Int(70, 32);
    sink.End(part);
  }
  // SEQEND ends the vertex list that group 66 announced, and is written even when count is 0.
  sink.Begin("SEQEND", part);
  sink.End(part);
}

void WritePlanarRun(const EntityContext& context, EntitySink& sink, const EntityHead& head,
                    std::size_t count, const PointAt& point, bool closed, Vec3 normal) {
  if (!sink.Facts().HasLwPolyline()) {
    // The normal can be dropped here because the points are already in world space.
    WritePolyline3d(context, sink, head, count, point, closed);
    return;
  }
  PairWriter& out = sink.Out();
  const OcsAxes axes = ArbitraryAxes(normal);
  sink.Begin("LWPOLYLINE", head);
  sink.Marker("AcDbPolyline");
  out.Int(90, static_cast<long long>(count));
  out.Int(70, closed ? 1 : 0);
  // One elevation serves the whole run: it comes from the first point, and the z of the others is
  // discarded below, so they must all lie in the plane of normal. Point 0 is asked for twice, so
  // point must give the same answer each time.
  const long double elevation = count == 0 ? 0 : WorldToOcs(axes, point(0)).z;
  if (elevation != 0) out.Real(38, elevation);
  for (std::size_t k = 0; k < count; ++k) {
    const Vec3 p = point(k);
    const Vec3 q = WorldToOcs(axes, p);
    out.Real(10, q.x);
    out.Real(20, q.y);
    sink.Extend(p);
  }
  if (!IsWorldExtrusion(normal)) out.Point(210, normal);
  sink.End(head);
}

void WriteEllipse(const EntityContext& context, EntitySink& sink, const EntityHead& head,
                  const SpaceEllipse& curve) {
  PairWriter& out = sink.Out();
  // In a flat drawing a curve facing down is turned over before any branch reads it, so all of
  // them work from the same e.
  const bool overturned = sink.Facts().flat && curve.normal.z < 0 && !IsDegenerateEllipse(curve);
  const SpaceEllipse e = overturned ? TurnedOver(curve) : curve;
  if (sink.Facts().HasEllipse() && !IsDegenerateEllipse(e)) {
    sink.Begin("ELLIPSE", head);
    sink.Marker("AcDbEllipse");
    out.Point(10, e.centre);
    out.Point(11, e.majorAxis);
    out.Point(210, e.normal);
    out.Real(40, e.ratio);
    out.Real(41, e.startParam);
    out.Real(42, e.endParam);
    sink.ExtendEllipse(e);
    sink.End(head);
    return;
  }
  if (!sink.Facts().HasEllipse() && !IsDegenerateEllipse(e) && e.ratio >= kCircleRatio) {
    // Still a circle: R12 has CIRCLE and ARC in the OCS of its normal.
    const OcsAxes axes = ArbitraryAxes(e.normal);
    const Vec3 c = WorldToOcs(axes, e.centre);
    const bool full = IsFullEllipse(e);
    sink.Begin(full ? "CIRCLE" : "ARC", head);
    out.Point(10, c);
    out.Real(40, Length(e.majorAxis));
    if (!IsWorldExtrusion(e.normal)) out.Point(210, e.normal);
    if (!full) {
      // The parameters count from the major axis but ARC angles from the OCS x axis, so the end
      // points are converted instead. With the major axis along OCS y, a start parameter of 0
      // gives 90 degrees.
      const Vec3 s = WorldToOcs(axes, EllipsePoint(e, e.startParam));
      const Vec3 t = WorldToOcs(axes, EllipsePoint(e, e.endParam));
      out.Real(50, Degrees(Atan2(s.y - c.y, s.x - c.x)));
      out.Real(51, Degrees(Atan2(t.y - c.y, t.x - c.x)));
    }
    sink.ExtendEllipse(e);
    sink.End(head);
    return;
  }
  // Outside a flat drawing a degenerate curve goes on to the flattened polyline, even where
  // ELLIPSE exists.
  if (sink.Facts().flat && IsDegenerateEllipse(e)) {
    WriteCollapsedEllipse(sink, head, e);
    return;
  }
  WritePolyline3d(context, sink, head, FlattenedCurve(sink, e), false);
}

void WriteCollapsedEllipse(EntitySink& sink, const EntityHead& head, const SpaceEllipse& e) {
  // What is left is centre + cos t * major (the minor axis is below the
  // least ratio): the segment between the extremes of cos over the span.
  const long double span = ParamSpan(e);
  const long double start = e.startParam;
  // Measures the angle forward from the start, in 0 to a full turn, and compares it with the span.
  // For a start of 3pi/2 and a span of pi, angle 0 lies pi/2 on and is inside, while pi lies 3pi/2
  // on and is not; low stays 0, high becomes 1, and the segment runs from the centre to the tip of
  // the major axis.
  const auto contains = [&](long double angle) {
    long double d = AngleRemainder(angle - start, kTwoPi);
    if (d < 0) d += kTwoPi;
    return d <= span;
  };
  long double low = std::min(Cos(start), Cos(start + span));
  long double high = std::max(Cos(start), Cos(start + span));
  if (contains(0)) high = 1;
  if (contains(kPi)) low = -1;
  const Vec3 a = Add(e.centre, Scale(e.majorAxis, low));
  const Vec3 b = Add(e.centre, Scale(e.majorAxis, high));
  sink.Begin("LINE", head);
  sink.Marker("AcDbLine");
  WritePoint(sink, 10, a);
  WritePoint(sink, 11, b);
  sink.End(head);
}

void CopyBody(const View& v, const AffineMap& map, EntitySink& sink, GroupRule rule,
              long double defaultZ, std::string_view stopBefore) {
  PairWriter& out = sink.Out();
  const EntityParts parts = PartsOf(v);
  for (std::size_t i = parts.bodyBegin; i < parts.xdataBegin; ++i) {
    const int code = v.Code(i);
    if (code == 100) {
      // Returns before the marker is written, leaving it and everything after it to the caller.
      if (!stopBefore.empty() && SameName(v.Value(i), stopBefore)) return;
      out.Text(code, v.Value(i));
      continue;
    }
    if (!IsBodyField(v, parts, i)) continue;
    const GroupKind kind = rule(code);
    if (kind == GroupKind::kCopy) {
      // Copied as text, so the value keeps the digits it was read with.
      out.Text(code, v.Value(i));
      continue;
    }
    // Drops this one group only: the y and z of a dropped point come round as groups of their own,
    // and the rule must drop their codes too.
    if (kind == GroupKind::kDrop) continue;
    // A point or vector: x here, y and z right after it.
    Vec3 p{v.RealAt(i), 0, defaultZ};
    // Advancing i consumes y and z here, so the rule is asked about the x code alone. They are
    // recognised only directly after it, as 10, 20, 30.
    if (i + 1 < parts.xdataBegin && v.Code(i + 1) == code + 10) {
      p.y = v.RealAt(++i);
      if (i + 1 < parts.xdataBegin && v.Code(i + 1) == code + 20) p.z = v.RealAt(++i);
    }
    switch (kind) {
      // Only world points count towards the extents; vectors, directions and normals have no place
      // in the drawing.
      case GroupKind::kPoint: WritePoint(sink, code, ApplyToPoint(map, p)); break;
      case GroupKind::kVector: out.Point(code, ApplyToVector(map, p)); break;
      case GroupKind::kDirection: out.Point(code, DirectionImage(map, p)); break;
      case GroupKind::kNormal: out.Point(code, ExtrusionImage(map, p)); break;
      default: break;
    }
  }
}

}  // namespace sarvin::entities
