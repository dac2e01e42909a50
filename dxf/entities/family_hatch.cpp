// HATCH. A hatch is planar and an affine map keeps planes, so the image is a
// hatch again, in the OCS of the mapped plane (HatchPlaneImage), where every
// part of it goes through one 2-D affine map of positive determinant:
// - polyline paths of straight segments stay polylines, their vertices
//   mapped; one with bulges becomes an edge path of line edges and one
//   ellipse edge per bulge (the image of a circular arc is elliptical), and
//   is closed as a hatch boundary always is;
// - line edges have their ends mapped; arc edges become ellipse edges, and
//   ellipse edges their image ellipses, each keeping its direction (the
//   counter-clockwise flag), since the map keeps the winding in the new OCS;
//   an image too flat to be an ellipse edge is written as the line edges of
//   its flattened points;
// - spline edges have their control and fit points mapped and their tangents
//   taken as vectors, which is exact for a B-spline;
// - a solid fill stays as it is; each pattern line family is mapped exactly
//   (PatternLineImage). The pattern's angle (52) and scale (41) only name the
//   pattern for a program that would build it again: they get the map's
//   rotation of the x axis and the root of its area factor, which describe
//   the image for a map that is a similarity and nothing better for others;
//   the gradient's angle turns likewise;
// - seed points are mapped.
// The links to the entities the boundary came from (associativity, 71, and
// the source objects of each path, 97 and 330) are dropped: those entities
// are mapped apart, or exploded, or not there any more, and a link a reader
// would follow to rebuild the boundary must not point to them.
// A map that collapses the hatch's plane leaves nothing to fill: the hatch
// is left out and counted.

#include "dxf/entities/family_hatch.h"

#include <cmath>
#include <string>
#include <string_view>

#include "dxf/entities/entity_error.h"
#include "dxf/entities/families.h"
#include "dxf/entities/family_support.h"
#include "dxf/entities/trig.h"
#include "geometry/angle_remainder.h"
#include "geometry/constants.h"

namespace sarvin::entities {

namespace {

constexpr int kPolylinePath = 2;
constexpr int kLineEdge = 1;
constexpr int kArcEdge = 2;
constexpr int kEllipseEdge = 3;
constexpr int kSplineEdge = 4;
// The part of the mapped axes' area below which the plane counts as collapsed.
constexpr long double kCollapsed = 1e-12L;
// Angles (degrees) this close name the same direction.
constexpr long double kSameAngle = 1e-9L;

struct P2 {
  long double x = 0, y = 0;
};

long double Degrees360(long double radians) {
  long double d = AngleRemainder(radians * kRadToDeg, 360);
  if (d < 0) d += 360;
  return d;
}

// The groups of the hatch's body that belong to it (no markers, no common
// part), read in order.
class Cursor {
 public:
  Cursor(const View& v, std::vector<std::size_t> fields) : v_(v), fields_(std::move(fields)) {}
  bool Done() const { return k_ >= fields_.size(); }
  bool At(int code) const { return !Done() && Code() == code; }
  int Code() const { return v_.Code(fields_[k_]); }
  // The code k fields ahead, or -1 past the end.
  int CodeAhead(std::size_t k) const {
    return k_ + k < fields_.size() ? v_.Code(fields_[k_ + k]) : -1;
  }
  std::string_view Value() const { return v_.Value(fields_[k_]); }
  void Skip() { ++k_; }
  long double Real(int code) {
    Expect(code);
    return v_.RealAt(fields_[k_++]);
  }
  long long Int(int code) {
    Expect(code);
    return v_.IntAt(fields_[k_++]);
  }
  std::string_view Text(int code) {
    Expect(code);
    return v_.Value(fields_[k_++]);
  }
  P2 Point(int code) {
    P2 p;
    p.x = Real(code);
    p.y = Real(code + 10);
    return p;
  }
  // A count of items that each take at least one field.
  long long Count(int code) {
    const std::uint64_t line = Done() ? v_.Line() : v_.LineOf(fields_[k_]);
    const long long n = Int(code);
    if (n < 0 || static_cast<std::size_t>(n) > fields_.size() - k_) {
      ThrowBadFile(line, "HATCH non valido: il conteggio " + std::to_string(n) + " (codice " +
                             std::to_string(code) + ") supera i gruppi che seguono");
    }
    return n;
  }
  [[noreturn]] void Fail(const std::string& what) const {
    ThrowBadFile(Done() ? v_.Line() : v_.LineOf(fields_[k_]), "HATCH non valido: " + what);
  }

 private:
  void Expect(int code) const {
    if (At(code)) return;
    Fail("atteso il codice " + std::to_string(code) +
         (Done() ? std::string(" prima della fine dell'entita'")
                 : ", trovato " + std::to_string(Code())));
  }

  const View& v_;
  std::vector<std::size_t> fields_;
  std::size_t k_ = 0;
};

struct SplineEdge {
  std::string_view degree, rational, periodic;
  std::vector<std::string_view> knots;
  std::vector<P2> control;
  std::vector<std::string_view> weights;  // one per control point, or none
  bool fitCount = false;
  std::vector<P2> fit;
  bool hasStart = false, hasEnd = false;
  P2 startTangent, endTangent;
};

// An edge of the image: a line, an ellipse (in the plane, normal +z or -z),
// or a spline (mapped already).
struct OutEdge {
  int type = kLineEdge;
  P2 a, b;
  SpaceEllipse ellipse;
  SplineEdge spline;
};

class HatchMapper {
 public:
  HatchMapper(const PlaneImage& plane, EntitySink& sink)
      : plane_(plane),
        sink_(sink),
        out_(sink.Out()),
        axes_(ArbitraryAxes(plane.extrusion)),
        flat_(PlaneMap(plane)) {}

  P2 Point(P2 p) const {
    return {plane_.xx * p.x + plane_.xy * p.y + plane_.tx,
            plane_.yx * p.x + plane_.yy * p.y + plane_.ty};
  }
  P2 Vector(P2 p) const {
    return {plane_.xx * p.x + plane_.xy * p.y, plane_.yx * p.x + plane_.yy * p.y};
  }

  void Paths(Cursor& c) {
    const long long n = c.Count(91);
    out_.Int(91, n);
    for (long long k = 0; k < n; ++k)
      Path(c);
  }

  void PatternLines(Cursor& c) {
    const long long n = c.Count(78);
    out_.Int(78, n);
    for (long long k = 0; k < n; ++k) {
      PatternLine line;
      line.angleDeg = c.Real(53);
      line.baseX = c.Real(43);
      line.baseY = c.Real(44);
      line.offsetX = c.Real(45);
      line.offsetY = c.Real(46);
      const long long dashes = c.Count(79);
      for (long long d = 0; d < dashes; ++d)
        line.dashes.push_back(c.Real(49));
      const PatternLine image = PatternLineImage(plane_, line);
      out_.Real(53, image.angleDeg);
      out_.Real(43, image.baseX);
      out_.Real(44, image.baseY);
      out_.Real(45, image.offsetX);
      out_.Real(46, image.offsetY);
      out_.Int(79, static_cast<long long>(image.dashes.size()));
      for (long double dash : image.dashes)
        out_.Real(49, dash);
    }
  }

  void Seeds(Cursor& c) {
    const long long n = c.Count(98);
    out_.Int(98, n);
    for (long long k = 0; k < n; ++k) {
      const P2 p = Point(c.Point(10));
      out_.Real(10, p.x);
      out_.Real(20, p.y);
    }
  }

 private:
  Vec3 World(P2 p) const { return OcsToWorld(axes_, {p.x, p.y, plane_.elevation}); }

  void Path(Cursor& c) {
    long long flags = c.Int(92);
    std::vector<OutEdge> edges;
    if ((flags & kPolylinePath) != 0) {
      c.Int(72);  // has bulges: told again by the bulges themselves
      const bool closed = c.Int(73) != 0;
      const long long n = c.Count(93);
      // Exactly the room a path needs (n is no more than the groups left):
      // a boundary may have millions of vertices. A bulge read is a double.
      std::vector<P2> points;
      std::vector<double> bulges;
      points.reserve(static_cast<std::size_t>(n));
      bulges.reserve(static_cast<std::size_t>(n));
      bool bulged = false;
      for (long long k = 0; k < n; ++k) {
        points.push_back(c.Point(10));
        bulges.push_back(c.At(42) ? static_cast<double>(c.Real(42)) : 0);
        bulged = bulged || (bulges.back() != 0 && std::isfinite(bulges.back()));
      }
      SkipSources(c);
      if (!bulged) {
        out_.Int(92, flags);
        out_.Int(72, 0);
        out_.Int(73, closed ? 1 : 0);
        out_.Int(93, n);
        for (const P2& p : points)
          WritePoint(10, Point(p));
        out_.Int(97, 0);
        return;
      }
      flags &= ~static_cast<long long>(kPolylinePath);
      PolylineEdges(points, bulges, edges);
    } else {
      const long long n = c.Count(93);
      for (long long k = 0; k < n; ++k)
        Edge(c, k + 1 == n, edges);
      SkipSources(c);
    }
    out_.Int(92, flags);
    out_.Int(93, static_cast<long long>(edges.size()));
    for (const OutEdge& e : edges)
      WriteEdge(e);
    out_.Int(97, 0);
  }

  static void SkipSources(Cursor& c) {
    if (!c.At(97)) return;
    const long long n = c.Count(97);
    for (long long k = 0; k < n && c.At(330); ++k)
      c.Skip();
  }

  void PolylineEdges(const std::vector<P2>& points, const std::vector<double>& bulges,
                     std::vector<OutEdge>& edges) const {
    const std::size_t n = points.size();
    for (std::size_t k = 0; k < n; ++k) {
      const P2 p = points[k], q = points[(k + 1) % n];
      if (k + 1 == n && p.x == q.x && p.y == q.y) break;  // a loop already closed
      const long double bulge = bulges[k];
      if (bulge != 0 && std::isfinite(bulge)) {
        Ellipse(EllipseImage(flat_, BulgeToEllipse({p.x, p.y, 0}, {q.x, q.y, 0}, bulge, {0, 0, 1})),
                edges);
      } else {
        Line(Point(p), Point(q), edges);
      }
    }
  }

  static void Line(P2 a, P2 b, std::vector<OutEdge>& edges) {
    OutEdge e;
    e.type = kLineEdge;
    e.a = a;
    e.b = b;
    edges.push_back(std::move(e));
  }

  // An ellipse image in the plane; one too flat for an ellipse edge goes as
  // the line edges of its flattened points.
  void Ellipse(const SpaceEllipse& image, std::vector<OutEdge>& edges) const {
    if (!IsDegenerateEllipse(image)) {
      OutEdge e;
      e.type = kEllipseEdge;
      e.ellipse = image;
      edges.push_back(std::move(e));
      return;
    }
    const std::vector<Vec3> points = FlattenEllipse(image, FlattenTolerance(sink_.Facts(), image));
    for (std::size_t k = 0; k + 1 < points.size(); ++k) {
      Line({points[k].x, points[k].y}, {points[k + 1].x, points[k + 1].y}, edges);
    }
  }

  // An arc or ellipse edge as the ellipse it traces: counter-clockwise about
  // +z from the start to the end angle, or about -z for a clockwise edge,
  // whose angles the format measures in that mirrored frame.
  static SpaceEllipse EdgeEllipse(P2 centre, P2 major, long double ratio, long double startDeg,
                                  long double endDeg, bool ccw) {
    SpaceEllipse e;
    e.centre = {centre.x, centre.y, 0};
    e.majorAxis = {major.x, major.y, 0};
    e.normal = {0, 0, ccw ? 1.0L : -1.0L};
    e.ratio = ratio;
    const long double a = AngleRemainder(startDeg, 360), b = AngleRemainder(endDeg, 360);
    if (startDeg != endDeg && fabsl(remainderl(a - b, 360)) < kSameAngle) {
      e.startParam = 0;
      e.endParam = kTwoPi;
      return e;
    }
    // The angle of a point seen from the centre to the parameter that reaches it.
    auto param = [ratio](long double deg) {
      const long double t = deg * kDegToRad;
      return Atan2(Sin(t) / ratio, Cos(t));
    };
    e.startParam = param(startDeg);
    e.endParam = startDeg == endDeg ? e.startParam : param(endDeg);
    return e;
  }

  void Edge(Cursor& c, bool last, std::vector<OutEdge>& edges) {
    const long long type = c.Int(72);
    switch (type) {
      case kLineEdge: {
        const P2 a = c.Point(10), b = c.Point(11);
        Line(Point(a), Point(b), edges);
        return;
      }
      case kArcEdge: {
        const P2 centre = c.Point(10);
        const long double r = c.Real(40), s = c.Real(50), e = c.Real(51);
        const bool ccw = c.At(73) ? c.Int(73) != 0 : true;
        if (!(r > 0)) c.Fail("arco di raggio non positivo");
        Ellipse(EllipseImage(flat_, EdgeEllipse(centre, {r, 0}, 1, s, e, ccw)), edges);
        return;
      }
      case kEllipseEdge: {
        const P2 centre = c.Point(10), major = c.Point(11);
        const long double ratio = c.Real(40), s = c.Real(50), e = c.Real(51);
        const bool ccw = c.At(73) ? c.Int(73) != 0 : true;
        if (!(ratio > 0) || (major.x == 0 && major.y == 0)) c.Fail("ellisse senza asse o rapporto");
        Ellipse(EllipseImage(flat_, EdgeEllipse(centre, major, ratio, s, e, ccw)), edges);
        return;
      }
      case kSplineEdge: {
        OutEdge out;
        out.type = kSplineEdge;
        Spline(c, last, out.spline);
        edges.push_back(std::move(out));
        return;
      }
      default:
        c.Fail("tipo di lato " + std::to_string(type) + " sconosciuto");
    }
  }

  void Spline(Cursor& c, bool last, SplineEdge& s) const {
    s.degree = c.Text(94);
    s.rational = c.Text(73);
    s.periodic = c.Text(74);
    const long long knots = c.Count(95);
    const long long control = c.Count(96);
    for (long long k = 0; k < knots; ++k)
      s.knots.push_back(c.Text(40));
    for (long long k = 0; k < control; ++k) {
      s.control.push_back(Point(c.Point(10)));
      if (c.At(42)) s.weights.push_back(c.Text(42));
    }
    if (!s.weights.empty() && s.weights.size() != s.control.size())
      c.Fail("pesi e punti di controllo in numero diverso");
    // After the last edge a 97 may instead count the path's source objects:
    // it counts fit points when they (or the tangents, or that other count)
    // follow it.
    if (c.At(97)) {
      const int next = c.CodeAhead(1);
      const bool fit = !last || next == 11 || next == 12 || next == 13 || next == 97;
      if (fit) {
        s.fitCount = true;
        const long long n = c.Count(97);
        for (long long k = 0; k < n; ++k)
          s.fit.push_back(Point(c.Point(11)));
      }
    }
    if (c.At(12)) {
      s.hasStart = true;
      s.startTangent = Vector(c.Point(12));
    }
    if (c.At(13)) {
      s.hasEnd = true;
      s.endTangent = Vector(c.Point(13));
    }
  }

  void WritePoint(int code, P2 p) {
    out_.Real(code, p.x);
    out_.Real(code + 10, p.y);
    sink_.Extend(World(p));
  }

  void WriteEdge(const OutEdge& e) {
    out_.Int(72, e.type);
    if (e.type == kLineEdge) {
      WritePoint(10, e.a);
      WritePoint(11, e.b);
      return;
    }
    if (e.type == kEllipseEdge) {
      WriteEllipseEdge(sink_, axes_, plane_.elevation, e.ellipse);
      return;
    }
    const SplineEdge& s = e.spline;
    out_.Text(94, s.degree);
    out_.Text(73, s.rational);
    out_.Text(74, s.periodic);
    out_.Int(95, static_cast<long long>(s.knots.size()));
    out_.Int(96, static_cast<long long>(s.control.size()));
    for (std::string_view k : s.knots)
      out_.Text(40, k);
    for (std::size_t k = 0; k < s.control.size(); ++k) {
      WritePoint(10, s.control[k]);
      if (!s.weights.empty()) out_.Text(42, s.weights[k]);
    }
    if (s.fitCount) {
      out_.Int(97, static_cast<long long>(s.fit.size()));
      for (const P2& p : s.fit)
        WritePoint(11, p);
    }
    if (s.hasStart) {
      out_.Real(12, s.startTangent.x);
      out_.Real(22, s.startTangent.y);
    }
    if (s.hasEnd) {
      out_.Real(13, s.endTangent.x);
      out_.Real(23, s.endTangent.y);
    }
  }

  const PlaneImage& plane_;
  EntitySink& sink_;
  PairWriter& out_;
  OcsAxes axes_;
  AffineMap flat_;  // the plane's 2-D map, z kept
};

}  // namespace

AffineMap PlaneMap(const PlaneImage& plane) {
  AffineMap flat;
  flat.m[0][0] = plane.xx;
  flat.m[0][1] = plane.xy;
  flat.m[0][3] = plane.tx;
  flat.m[1][0] = plane.yx;
  flat.m[1][1] = plane.yy;
  flat.m[1][3] = plane.ty;
  return flat;
}

void WriteEllipseEdge(EntitySink& sink, const OcsAxes& axes, long double elevation,
                      const SpaceEllipse& el) {
  PairWriter& out = sink.Out();
  const bool ccw = el.normal.z > 0;
  auto angle = [&el](long double t) { return Degrees360(Atan2(el.ratio * Sin(t), Cos(t))); };
  const bool full = IsFullEllipse(el);
  const long double start = full ? 0 : angle(el.startParam);
  const long double end = full ? 360 : angle(el.endParam);
  out.Real(10, el.centre.x);
  out.Real(20, el.centre.y);
  out.Real(11, el.majorAxis.x);
  out.Real(21, el.majorAxis.y);
  out.Real(40, el.ratio);
  out.Real(50, start);
  out.Real(51, end);
  out.Int(73, ccw ? 1 : 0);
  SpaceEllipse world = el;
  world.centre = OcsToWorld(axes, {el.centre.x, el.centre.y, elevation});
  world.majorAxis = OcsToWorld(axes, el.majorAxis);
  world.normal = ccw ? axes.az : Scale(axes.az, -1);
  sink.ExtendEllipse(world);
}

PlaneImage HatchPlaneImage(const AffineMap& map, Vec3 extrusion, long double elevation) {
  const OcsAxes from = ArbitraryAxes(extrusion);
  PlaneImage p;
  p.extrusion = ExtrusionImage(map, extrusion);
  const OcsAxes to = ArbitraryAxes(p.extrusion);
  const Vec3 origin = WorldToOcs(to, ApplyToPoint(map, OcsToWorld(from, {0, 0, elevation})));
  const Vec3 xImage = ApplyToVector(map, from.ax), yImage = ApplyToVector(map, from.ay);
  const Vec3 x = WorldToOcs(to, xImage), y = WorldToOcs(to, yImage);
  p.xx = x.x;
  p.yx = x.y;
  p.xy = y.x;
  p.yy = y.y;
  p.tx = origin.x;
  p.ty = origin.y;
  p.elevation = origin.z;
  const long double area = Length(xImage) * Length(yImage);
  const long double det = p.xx * p.yy - p.xy * p.yx;
  // A flat map keeps the extrusion (0,0,1), so a plane it mirrors has a
  // 2-D map of negative determinant; every other map keeps the turn.
  p.ok = std::isfinite(det) && area > 0 && fabsl(det) > kCollapsed * area;
  return p;
}

PatternLine PatternLineImage(const PlaneImage& plane, const PatternLine& line) {
  const long double t = line.angleDeg * kDegToRad;
  const long double dx = Cos(t), dy = Sin(t);
  const long double ix = plane.xx * dx + plane.xy * dy, iy = plane.yx * dx + plane.yy * dy;
  const long double stretch = sqrtl(ix * ix + iy * iy);
  PatternLine out;
  out.angleDeg = Degrees360(Atan2(iy, ix));
  out.baseX = plane.xx * line.baseX + plane.xy * line.baseY + plane.tx;
  out.baseY = plane.yx * line.baseX + plane.yy * line.baseY + plane.ty;
  out.offsetX = plane.xx * line.offsetX + plane.xy * line.offsetY;
  out.offsetY = plane.yx * line.offsetX + plane.yy * line.offsetY;
  out.dashes.reserve(line.dashes.size());
  for (long double d : line.dashes)
    out.dashes.push_back(d * stretch);
  return out;
}

void TransformHatch(const EntityContext& context, const Record& record, const AffineMap& map,
                    EntitySink& sink) {
  const View v(record, 0);
  const EntityParts parts = PartsOf(v);
  std::vector<std::size_t> fields;
  fields.reserve(parts.xdataBegin - parts.bodyBegin);
  for (std::size_t i = parts.bodyBegin; i < parts.xdataBegin; ++i) {
    if (IsBodyField(v, parts, i)) fields.push_back(i);
  }
  const PlaneImage plane = HatchPlaneImage(map, v.Extrusion(), v.PointOf(10, {}).z);
  if (!plane.ok) {
    sink.LeaveOut(v.Type());
    return;
  }
  // The map's turn of the plane's x axis and its area factor, for the
  // pattern's name-like angle and scale.
  const long double turn = Atan2(plane.yx, plane.xx);
  const long double areaScale = sqrtl(fabsl(plane.xx * plane.yy - plane.xy * plane.yx));

  const EntityHead head = HeadOf(context, v);
  PairWriter& out = sink.Out();
  sink.Begin("HATCH", head);
  sink.Marker("AcDbHatch");
  out.Point(10, {0, 0, plane.elevation});
  out.Point(210, plane.extrusion);
  HatchMapper mapper(plane, sink);
  Cursor c(v, std::move(fields));
  bool elevation = false;
  while (!c.Done()) {
    switch (c.Code()) {
      case 10:
        if (elevation) c.Fail("punto fuori posto (codice 10)");
        elevation = true;
        c.Skip();
        if (c.At(20)) c.Skip();
        if (c.At(30)) c.Skip();
        break;
      case 210:
      case 220:
      case 230:
        c.Skip();
        break;
      case 71:
        out.Int(71, 0);
        c.Skip();
        break;
      case 91:
        mapper.Paths(c);
        break;
      case 52:
        out.Real(52, Degrees360(c.Real(52) * kDegToRad + turn));
        break;
      case 41:
        out.Real(41, c.Real(41) * areaScale);
        break;
      case 460:
        out.Real(460, c.Real(460) + turn);
        break;
      case 78:
        mapper.PatternLines(c);
        break;
      case 98:
        mapper.Seeds(c);
        break;
      default:
        out.Text(c.Code(), c.Value());
        c.Skip();
    }
  }
  sink.End(head);
}

}  // namespace sarvin::entities
