// Text. TEXT, ATTRIB and ATTDEF: the insertion and alignment points through
// the map, the glyph frame through its linear part, written back as height,
// width factor, rotation, oblique angle, mirror flags and extrusion (exact
// for any frame the map does not collapse). The thickness has no exact image
// and is not written.
//
// MTEXT has no oblique angle, no width factor and no mirror: it keeps its
// insertion point (mapped), its direction (the mapped x direction) and its
// height (the mapped up vector's part across that direction), in the plane of
// the mapped frame, seen from the side that reads it unmirrored. Where the map
// shears the frame the slant of the glyphs is what is lost; the column and
// box widths scale with the x direction.
//
// In a flat drawing (the extrusion (0,0,1) for every entity) a text whose
// frame the map collapses is left out and counted, and an MTEXT whose image
// frame is sheared, stretched or mirrored, which no MTEXT in that plane can
// carry, is written as one TEXT per line with that exact frame.

#include <algorithm>
#include <string>
#include <vector>

#include "dxf/entities/families.h"
#include "dxf/entities/family_support.h"
#include "dxf/entities/text_frame.h"
#include "dxf/entities/trig.h"
#include "geometry/constants.h"

namespace sarvin::entities {

namespace {

// Below this part of what the map could make of it, the area of a frame's
// image counts as collapsed: no glyph of it could be read.
constexpr long double kCollapsedFrame = 1e-9L;
// An image frame within this part of a rotated, uniformly scaled one is
// taken as one, whose MTEXT a flat drawing can keep.
constexpr long double kSimilarFrame = 1e-12L;

// Measured against the map's own size, so that an image left with nothing
// but rounding across it counts as collapsed too.
bool FrameCollapses(const AffineMap& map, Vec3 baseline, Vec3 up) {
  const Vec3 b = ApplyToVector(map, baseline), u = ApplyToVector(map, up);
  long double size = 0;
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) size += map.m[r][c] * map.m[r][c];
  }
  const long double area = Length(Cross(b, u));
  return !(area > kCollapsedFrame * size * Length(baseline) * Length(up));
}

bool IsTextGeometry(int code) {
  switch (code) {
    case 10: case 20: case 30: case 11: case 21: case 31: case 39: case 40: case 41: case 50:
    case 51: case 71: case 210: case 220: case 230: case 1: case 7: case 72:
      return true;
    default:
      return false;
  }
}

// The entity's own groups, before an embedded multi-line text (101), whose
// groups reuse the same codes for other things.
View OwnGroups(const View& v) {
  View own = v;
  own.end = v.Find(101);
  return own;
}

void LineText(const EntityContext& context, const View& whole, const AffineMap& map,
              EntitySink& sink) {
  const View v = OwnGroups(whole);
  TextPlacement p;
  p.insertOcs = v.PointOf(10, {});
  p.hasAlign = v.Has(11);
  p.alignOcs = v.PointOf(11, {0, 0, p.insertOcs.z});
  p.height = v.Real(40, 1);
  p.widthFactor = v.Real(41, 1);
  p.rotationDeg = v.Real(50, 0);
  p.obliqueDeg = v.Real(51, 0);
  p.mirrorFlags = static_cast<int>(v.Int(71, 0));
  p.extrusion = v.Extrusion();
  if (sink.Facts().flat) {
    const TextFrame frame = FrameOf(p);
    if (FrameCollapses(map, frame.baseline, frame.up)) {
      sink.LeaveOut(v.Type());
      return;
    }
  }
  const TextPlacement out = TextImage(map, p);
  const OcsAxes axes = ArbitraryAxes(out.extrusion);

  const std::string_view type = v.Type();
  const EntityHead head = HeadOf(context, v);
  PairWriter& w = sink.Out();
  sink.Begin(type, head);
  sink.Marker("AcDbText");
  w.Point(10, out.insertOcs);
  sink.Extend(OcsToWorld(axes, out.insertOcs));
  w.Real(40, out.height);
  w.Text(1, v.Text(1));
  if (out.rotationDeg != 0) w.Real(50, out.rotationDeg);
  if (out.widthFactor != 1) w.Real(41, out.widthFactor);
  if (out.obliqueDeg != 0) w.Real(51, out.obliqueDeg);
  CopyGroup(w, v, 7);
  if (out.mirrorFlags != 0) w.Int(71, out.mirrorFlags);
  CopyGroup(w, v, 72);
  if (out.hasAlign) {
    w.Point(11, out.alignOcs);
    sink.Extend(OcsToWorld(axes, out.alignOcs));
  }
  if (!IsWorldExtrusion(out.extrusion)) w.Point(210, out.extrusion);

  // The rest: the vertical alignment of TEXT; tag, prompt, flags and the
  // like of an attribute, as they were.
  const EntityParts& parts = head.parts;
  if (type == "TEXT") {
    sink.Marker("AcDbText");
    CopyGroup(w, v, 73);
  } else {
    const std::string_view marker = type == "ATTDEF" ? "AcDbAttributeDefinition" : "AcDbAttribute";
    sink.Marker(marker);
    bool inOwn = !parts.markers;
    for (std::size_t i = parts.bodyBegin; i < parts.xdataBegin; ++i) {
      const int code = v.Code(i);
      if (code == 100) {
        inOwn = SameName(v.Value(i), marker);
        continue;
      }
      // An embedded multi-line text (101) follows its own rules; the
      // single-line attribute before it is what every reader draws.
      if (code == 101) break;
      if (!IsBodyField(v, parts, i)) continue;
      if (inOwn && (parts.markers || !IsTextGeometry(code))) w.Text(code, v.Value(i));
    }
  }
  sink.End(head);
}

struct MTextFrame {
  Vec3 normal, x, y;  // unit, in world space: the plane, the direction, a quarter turn on
};

void MTextAsLines(const EntityContext& context, const View& whole, const View& v,
                  const AffineMap& map, EntitySink& sink, const MTextFrame& frame) {
  std::string content;
  for (std::size_t i = v.begin; i < v.end; ++i) {
    if (v.Code(i) == 3) content += v.Value(i);
  }
  content += v.Text(1);
  const std::vector<std::string> lines = MTextLines(content);
  const long double height = v.Real(40, 1);
  const long double spacing = v.Real(44, 1);
  const int attach = static_cast<int>(std::clamp(v.Int(71, 1), 1LL, 9LL));
  const int column = MTextColumn(attach);
  const Vec3 insert = v.PointOf(10, {});
  const OcsAxes axes = ArbitraryAxes(frame.normal);
  const Vec3 xOcs = WorldToOcs(axes, frame.x);

  PieceHeads heads(HeadOf(context, whole));
  PairWriter& w = sink.Out();
  for (std::size_t k = 0; k < lines.size(); ++k) {
    if (lines[k].empty()) continue;
    const long double down = MTextBaselineDrop(height, spacing, attach, lines.size(), k);
    TextPlacement p;
    p.insertOcs = WorldToOcs(axes, Add(insert, Scale(frame.y, -down)));
    p.alignOcs = p.insertOcs;
    p.hasAlign = column != 0;
    p.height = height;
    p.rotationDeg = Atan2(xOcs.y, xOcs.x) * kRadToDeg;
    p.extrusion = frame.normal;
    const TextPlacement out = TextImage(map, p);
    const OcsAxes outAxes = ArbitraryAxes(out.extrusion);
    const EntityHead head = heads.Next();
    sink.Begin("TEXT", head);
    sink.Marker("AcDbText");
    w.Point(10, out.insertOcs);
    sink.Extend(OcsToWorld(outAxes, out.insertOcs));
    w.Real(40, out.height);
    w.Text(1, lines[k]);
    if (out.rotationDeg != 0) w.Real(50, out.rotationDeg);
    if (out.widthFactor != 1) w.Real(41, out.widthFactor);
    if (out.obliqueDeg != 0) w.Real(51, out.obliqueDeg);
    CopyGroup(w, v, 7);
    if (out.mirrorFlags != 0) w.Int(71, out.mirrorFlags);
    if (column != 0) {
      w.Int(72, column);
      w.Point(11, out.alignOcs);
    }
    if (!IsWorldExtrusion(out.extrusion)) w.Point(210, out.extrusion);
    sink.Marker("AcDbText");
    sink.End(head);
  }
}

void MText(const EntityContext& context, const View& whole, const AffineMap& map,
           EntitySink& sink) {
  const View v = OwnGroups(whole);
  const Vec3 n = UnitOr(v.Extrusion(), {0, 0, 1});
  Vec3 x;
  if (v.Has(11)) {
    x = UnitOr(v.PointOf(11, {1, 0, 0}), {1, 0, 0});
  } else {
    const long double angle = v.Real(50, 0) * kDegToRad;
    x = OcsToWorld(ArbitraryAxes(n), {Cos(angle), Sin(angle), 0});
  }
  const Vec3 y = Cross(n, x);
  const Vec3 xImage = ApplyToVector(map, x);
  const Vec3 yImage = ApplyToVector(map, y);
  if (sink.Facts().flat) {
    if (FrameCollapses(map, x, y)) {
      sink.LeaveOut(v.Type());
      return;
    }
    const long double lx = Length(xImage), ly = Length(yImage);
    const bool similar = Cross(xImage, yImage).z > 0 &&
                         fabsl(Dot(xImage, yImage)) <= kSimilarFrame * lx * ly &&
                         fabsl(lx - ly) <= kSimilarFrame * std::max(lx, ly);
    if (!similar) {
      MTextAsLines(context, whole, v, map, sink, MTextFrame{n, x, y});
      return;
    }
  }
  const Vec3 direction = UnitOr(xImage, x);
  const Vec3 normal = UnitOr(Cross(xImage, yImage), ExtrusionImage(map, n));
  const long double across = Length(Sub(yImage, Scale(direction, Dot(yImage, direction))));
  const long double along = Length(xImage);
  const Vec3 insert = ApplyToPoint(map, v.PointOf(10, {}));

  const EntityHead head = HeadOf(context, whole);
  PairWriter& w = sink.Out();
  sink.Begin("MTEXT", head);
  const EntityParts parts = PartsOf(whole);
  bool columns = false, placed = false, embedded = false;
  auto place = [&]() {
    WritePoint(sink, 10, insert);
    w.Point(210, normal);
    w.Point(11, direction);
    placed = true;
  };
  for (std::size_t i = parts.bodyBegin; i < parts.xdataBegin; ++i) {
    const int code = whole.Code(i);
    if (code == 100) {
      w.Text(code, whole.Value(i));
      if (!placed && SameName(whole.Value(i), "AcDbMText")) place();
      continue;
    }
    if (!IsBodyField(whole, parts, i)) continue;
    if (code == 101) embedded = true;
    if (embedded) {
      // The embedded object repeats the frame: its 10 is the direction, 11
      // the insertion point, 40 the box width, 41 the defined height.
      const auto point = [&](int c) {
        Vec3 q{whole.RealAt(i), 0, 0};
        if (i + 1 < parts.xdataBegin && whole.Code(i + 1) == c + 10) q.y = whole.RealAt(++i);
        if (i + 1 < parts.xdataBegin && whole.Code(i + 1) == c + 20) q.z = whole.RealAt(++i);
        return q;
      };
      switch (code) {
        case 10: point(10); w.Point(10, direction); break;
        case 11: point(11); w.Point(11, insert); break;
        case 40: w.Real(code, whole.RealAt(i) * along); break;
        case 41: w.Real(code, whole.RealAt(i) * across); break;
        default: w.Text(code, whole.Value(i));
      }
      continue;
    }
    switch (code) {
      case 10: case 20: case 30: case 11: case 21: case 31: case 210: case 220: case 230:
      case 42: case 43:
        break;  // placed above; the measured extents are the reader's to find again
      case 50:
        // Before the columns (75) the rotation, replaced by the direction;
        // among them the heights of the columns.
        if (columns) w.Real(code, whole.RealAt(i) * across);
        break;
      case 75:
        columns = true;
        w.Text(code, whole.Value(i));
        break;
      case 40: case 46:
        w.Real(code, whole.RealAt(i) * across);
        break;
      case 41: case 48: case 49:
        w.Real(code, whole.RealAt(i) * along);
        break;
      default:
        w.Text(code, whole.Value(i));
    }
    if (!placed && !parts.markers) place();
  }
  if (!placed) place();
  sink.End(head);
}

}  // namespace

void TransformText(const EntityContext& context, const Record& record, const AffineMap& map,
                   EntitySink& sink) {
  const View v(record, 0);
  if (v.Type() == "MTEXT") {
    MText(context, v, map, sink);
  } else {
    LineText(context, v, map, sink);
  }
}

}  // namespace sarvin::entities
