// Wide polylines. A CAD program draws a polyline with width as a filled
// band, and ezdxf's trace builder (ezdxf.render.trace) builds that band the
// way the drawing programs show it; the band is built here the same way, in
// the polyline's OCS, and its image written:
// - the straight segments between two bulges form one run; each segment is
//   a quadrilateral whose long sides are the offset lines at half the start
//   and end widths, and two neighbours meet where their offset lines cross,
//   unless those lines are within 0.031415 radians of parallel (then each
//   keeps its own square end); a closed run is mitred at its first vertex
//   too, and the runs before the first and after the last bulge of a closed
//   polyline are one run;
// - a bulge is a band of its own between the radii at its ends, its width
//   growing linearly with the angle from the start width to the end width,
//   so its edges are arcs for a constant width and spirals otherwise.
// The image of a quadrilateral is a quadrilateral in the image plane: a
// SOLID. The image of a band is bounded by two lines and the images of its
// edges: a solid HATCH with ellipse edges for arcs, a polygon within 1e-6 of
// the band's size for spirals. Where the version has no HATCH, or the map
// flattens the band too much for an ellipse edge, the band is its flattened
// quadrilaterals as SOLIDs. A bulge of no width stays a curve.

#include "dxf/entities/family_wide.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "dxf/entities/conic.h"
#include "dxf/entities/family_hatch.h"
#include "dxf/entities/family_support.h"
#include "dxf/entities/trig.h"
#include "geometry/constants.h"

namespace sarvin::entities {

namespace {

// ezdxf's tolerances: points closer than these are one (math.isclose), and
// offset lines nearer to parallel than kParallel radians are not mitred.
constexpr long double kAbsTol = 1e-12L;
constexpr long double kRelTol = 1e-9L;
constexpr long double kParallel = 0.031415L;
// A flattened band edge stays within this part of the band's size (the
// diagonal of its bounding box), which keeps it within 1e-6 of any extent
// the band lies in.
constexpr long double kBandPart = 0.5e-6L;
// In the first pass over an R12 drawing, which only measures its extent.
constexpr long double kMeasurePart = 1e-2L;

struct P2 {
  long double x = 0, y = 0;
};
P2 operator+(P2 a, P2 b) {
  return {a.x + b.x, a.y + b.y};
}
P2 operator-(P2 a, P2 b) {
  return {a.x - b.x, a.y - b.y};
}
P2 operator*(P2 a, long double k) {
  return {a.x * k, a.y * k};
}
long double Norm(P2 a) {
  return hypotl(a.x, a.y);
}
P2 Resized(P2 a, long double length) {
  return a * (length / Norm(a));
}
P2 Polar(long double angle, long double length) {
  return {Cos(angle) * length, Sin(angle) * length};
}

bool Close(long double a, long double b) {
  return fabsl(a - b) <= std::max(kRelTol * std::max(fabsl(a), fabsl(b)), kAbsTol);
}
bool Close(P2 a, P2 b) {
  return Close(a.x, b.x) && Close(a.y, b.y);
}

// A line as ezdxf's construction ray holds it: a direction pointing to
// growing x, and the slope form y = yof0 + slope x unless it is vertical.
struct Ray {
  P2 location, direction;
  bool vertical = false, horizontal = false;
  long double slope = 0, yof0 = 0;
};

Ray RayAlong(P2 location, P2 direction) {
  Ray r;
  r.location = location;
  r.direction = direction;
  r.vertical = fabsl(direction.x) <= kAbsTol;
  if (!r.vertical) {
    r.slope = direction.y / direction.x;
    r.yof0 = location.y - r.slope * location.x;
  }
  r.horizontal = fabsl(direction.y) <= kAbsTol;
  return r;
}
Ray RayThrough(P2 a, P2 b) {
  return RayAlong(a, a.x < b.x ? Resized(b - a, 1) : Resized(a - b, 1));
}

bool Parallel(const Ray& a, const Ray& b) {
  if (a.vertical) return b.vertical;
  if (b.vertical) return false;
  if (a.horizontal) return b.horizontal;
  return Close(a.slope, b.slope);
}

// Where two offset lines meet, or the fallback for lines (nearly) parallel.
P2 Meet(const Ray& a, const Ray& b, P2 fallback) {
  const P2 u = Resized(a.direction, 1), v = Resized(b.direction, 1);
  const long double c = std::clamp(u.x * v.x + u.y * v.y, -1.0L, 1.0L);
  if (Acos(c) < kParallel || Parallel(a, b)) return fallback;
  long double x, y;
  if (a.vertical) {
    x = a.location.x;
    y = b.horizontal ? b.location.y : b.yof0 + x * b.slope;
  } else if (b.vertical) {
    x = b.location.x;
    y = a.horizontal ? a.location.y : a.yof0 + x * a.slope;
  } else if (a.horizontal) {
    y = a.location.y;
    x = (y - b.yof0) / b.slope;
  } else if (b.horizontal) {
    y = b.location.y;
    x = (y - a.yof0) / a.slope;
  } else {
    x = (a.yof0 - b.yof0) / (b.slope - a.slope);
    y = a.yof0 + x * a.slope;
  }
  return {x, y};
}

// A vertex of a straight run, with the widths of the segment after it.
struct Station {
  P2 p;
  long double startWidth = 0, endWidth = 0;
};

// A face of a band: vtx0 and vtx3 on its left side, vtx1 and vtx2 on its
// right, vtx0 and vtx1 at its start.
using Quad = std::array<P2, 4>;

void AddStation(std::vector<Station>& run, P2 p, long double startWidth, long double endWidth) {
  if (!run.empty() && Close(run.back().p, p)) run.pop_back();
  run.push_back({p, startWidth, endWidth});
}

std::vector<Quad> RunFaces(const std::vector<Station>& st) {
  std::vector<Quad> faces;
  const std::size_t count = st.size();
  if (count < 2) return faces;
  struct Offsets {
    P2 left1, left2, right1, right2;
  };
  std::vector<Offsets> segments;
  for (std::size_t k = 0; k + 1 < count; ++k) {
    const P2 a = st[k].p, b = st[k + 1].p;
    const P2 dir = Resized(b - a, 1);
    const P2 ortho{-dir.y, dir.x};
    const P2 os = Resized(ortho, st[k].startWidth / 2), oe = Resized(ortho, st[k].endWidth / 2);
    segments.push_back({a + os, b + oe, a - os, b - oe});
  }
  auto line = [&](std::size_t segment, P2 v1, P2 v2) {
    if (Close(v1, v2)) {
      const P2 d = st[segment].p - st[segment + 1].p;
      const long double angle = Atan2(d.y, d.x);
      return RayAlong(v1, Polar(angle, 1));
    }
    return RayThrough(v1, v2);
  };
  auto rays = [&](std::size_t segment) {
    const Offsets& s = segments[segment];
    return std::array<Ray, 2>{line(segment, s.left1, s.left2), line(segment, s.right1, s.right2)};
  };
  const bool closed = Close(st.front().p, st.back().p);
  std::array<Ray, 2> current = rays(0), previous = current;
  P2 lastUp2 = segments.back().left2, lastDown2 = segments.back().right2;
  for (std::size_t i = 0; i < segments.size(); ++i) {
    const Offsets& s = segments[i];
    Quad f;
    if (i == 0) {
      if (closed) {
        const std::array<Ray, 2> last = rays(segments.size() - 1);
        f[0] = Meet(last[0], current[0], s.left1);
        f[1] = Meet(last[1], current[1], s.right1);
        lastUp2 = f[0];
        lastDown2 = f[1];
      } else {
        f[0] = s.left1;
        f[1] = s.right1;
      }
      previous = current;
    } else {
      f[0] = Meet(previous[0], current[0], s.left1);
      f[1] = Meet(previous[1], current[1], s.right1);
    }
    if (i + 1 < segments.size()) {
      const std::array<Ray, 2> next = rays(i + 1);
      f[2] = Meet(next[1], current[1], s.right2);
      f[3] = Meet(next[0], current[0], s.left2);
      previous = current;
      current = next;
    } else {
      f[2] = lastDown2;
      f[3] = lastUp2;
    }
    faces.push_back(f);
  }
  return faces;
}

// A bulge's band: counter-clockwise from start through span radians about
// the centre, its width startWidth at the start and endWidth at the end.
struct Band {
  P2 centre;
  long double radius = 0, start = 0, span = 0;
  long double startWidth = 0, endWidth = 0;

  long double Width(long double f) const { return startWidth + (endWidth - startWidth) * f; }
  // The left (outer) and right (inner) edge at the fraction f of the span.
  P2 Outer(long double f) const { return centre + Polar(start + span * f, radius + Width(f) / 2); }
  P2 Inner(long double f) const { return centre + Polar(start + span * f, radius - Width(f) / 2); }
};

// One piece of the trace: a straight run or a band.
struct Piece {
  bool band = false;
  std::vector<Station> run;
  Band arc;
};

long double AngleOf(P2 d) {
  return Atan2(d.y, d.x);
}

// The band of the bulge from a to b, with the segment's widths; false for
// a bulge of no radius (coincident ends), which is not drawn.
bool BulgeBand(P2 a, P2 b, long double bulge, long double startWidth, long double endWidth,
               Band& band) {
  const long double r = Norm(b - a) * (1 + bulge * bulge) / 4 / bulge;
  const long double direction = AngleOf(b - a) + (kPi / 2 - Atan(bulge) * 2);
  band.centre = a + Polar(direction, r);
  band.radius = fabsl(r);
  if (!(band.radius > 0)) return false;
  const long double from = bulge < 0 ? AngleOf(b - band.centre) : AngleOf(a - band.centre);
  const long double to = bulge < 0 ? AngleOf(a - band.centre) : AngleOf(b - band.centre);
  long double span = to - from;
  if (span <= 0) span += kTwoPi;
  band.start = from;
  band.span = span;
  band.startWidth = bulge < 0 ? endWidth : startWidth;
  band.endWidth = bulge < 0 ? startWidth : endWidth;
  return true;
}

struct TraceVertex {
  P2 p;
  long double startWidth = 0, endWidth = 0, bulge = 0;
};

std::vector<Piece> BuildTrace(std::vector<TraceVertex> points, bool closed) {
  std::vector<Piece> pieces;
  if (points.empty()) return pieces;
  if (closed && !Close(points.front().p, points.back().p)) points.push_back(points.front());
  long double storeBulge = 0;
  TraceVertex store;
  Piece run;
  for (const TraceVertex& v : points) {
    if (storeBulge != 0) {
      Piece band;
      band.band = true;
      if (BulgeBand(store.p, v.p, storeBulge, store.startWidth, store.endWidth, band.arc))
        pieces.push_back(band);
      storeBulge = 0;
    }
    if (v.bulge != 0) {
      if (!run.run.empty()) {
        AddStation(run.run, v.p, v.startWidth, v.endWidth);
        pieces.push_back(std::move(run));
        run = Piece{};
      }
      storeBulge = v.bulge;
      store = v;
      continue;
    }
    AddStation(run.run, v.p, v.startWidth, v.endWidth);
  }
  if (!run.run.empty()) pieces.push_back(std::move(run));
  // A closed polyline's last run goes on into its first.
  if (closed && pieces.size() > 1 && !pieces.front().band && !pieces.back().band) {
    const Piece first = std::move(pieces.front());
    pieces.erase(pieces.begin());
    for (const Station& s : first.run)
      AddStation(pieces.back().run, s.p, s.startWidth, s.endWidth);
  }
  return pieces;
}

// Writes the band's pieces in the plane of the image.
class BandWriter {
 public:
  BandWriter(const EntityContext& context, EntitySink& sink, const EntityHead& head, Vec3 extrusion,
             long double elevation, const AffineMap& map)
      : context_(context),
        sink_(sink),
        heads_(head),
        map_(map),
        from_(ArbitraryAxes(extrusion)),
        extrusion_(extrusion),
        elevation_(elevation),
        normal_(ExtrusionImage(map, extrusion)),
        to_(ArbitraryAxes(normal_)),
        plane_(HatchPlaneImage(map, extrusion, elevation)) {}

  void Run(const std::vector<Station>& run) {
    for (const Quad& f : RunFaces(run))
      Solid({f[0], f[1], f[3], f[2]});
  }

  void Arc(const Band& b) {
    if (b.startWidth == 0 && b.endWidth == 0) {
      WriteEllipse(context_, sink_, heads_.Next(),
                   EllipseImage(map_, CircleToEllipse({b.centre.x, b.centre.y, elevation_},
                                                      b.radius, b.start * kRadToDeg,
                                                      (b.start + b.span) * kRadToDeg, extrusion_)));
      return;
    }
    const bool constant = b.startWidth == b.endWidth;
    if (sink_.Facts().HasLwPolyline() && plane_.ok) {
      if (constant ? ArcHatch(b) : SpiralHatch(b)) return;
    }
    const std::size_t n = Steps(b);
    for (std::size_t k = 1; k <= n; ++k) {
      const long double f0 = static_cast<long double>(k - 1) / n,
                        f1 = static_cast<long double>(k) / n;
      Solid({b.Inner(f0), b.Outer(f0), b.Inner(f1), b.Outer(f1)});
    }
  }

 private:
  Vec3 World(P2 p) const { return ApplyToPoint(map_, OcsToWorld(from_, {p.x, p.y, elevation_})); }
  P2 InPlane(P2 p) const {
    return {plane_.xx * p.x + plane_.xy * p.y + plane_.tx,
            plane_.yx * p.x + plane_.yy * p.y + plane_.ty};
  }

  // Corners in the order SOLID takes them: both ends of the start, then of the end.
  void Solid(const std::array<P2, 4>& corners) {
    const EntityHead head = heads_.Next();
    sink_.Begin("SOLID", head);
    sink_.Marker("AcDbTrace");
    for (int k = 0; k < 4; ++k) {
      const Vec3 w = World(corners[k]);
      sink_.Out().Point(10 + k, WorldToOcs(to_, w));
      sink_.Extend(w);
    }
    if (!IsWorldExtrusion(normal_)) sink_.Out().Point(210, normal_);
    sink_.End(head);
  }

  // The pieces a flattened band is cut into: both edges within kBandPart
  // of the size of the band's image, or within the drawing's chord
  // tolerance where there is one. A chord over the angle d strays from
  // an edge r(t) u(t) by at most |r'' - r| d^2 / 8 <= (|r| + 2 |r'|) d^2 / 8
  // (r is linear in t), times the stretch of the map, which its Frobenius
  // norm bounds.
  std::size_t Steps(const Band& b) const {
    Vec3 lo{HUGE_VALL, HUGE_VALL, HUGE_VALL}, hi{-HUGE_VALL, -HUGE_VALL, -HUGE_VALL};
    for (int k = 0; k <= 8; ++k) {
      for (const P2 p : {b.Outer(k / 8.0L), b.Inner(k / 8.0L)}) {
        const Vec3 w = World(p);
        lo = {std::min(lo.x, w.x), std::min(lo.y, w.y), std::min(lo.z, w.z)};
        hi = {std::max(hi.x, w.x), std::max(hi.y, w.y), std::max(hi.z, w.z)};
      }
    }
    const long double size = Length(Sub(hi, lo));
    if (!(size > 0)) return 1;
    long double stretch = 0;
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j)
        stretch += map_.m[i][j] * map_.m[i][j];
    }
    stretch = sqrtl(stretch);
    const long double reach =
        std::max({fabsl(b.radius + b.startWidth / 2), fabsl(b.radius - b.startWidth / 2),
                  fabsl(b.radius + b.endWidth / 2), fabsl(b.radius - b.endWidth / 2)}) +
        fabsl(b.endWidth - b.startWidth) / b.span;
    // Where the drawing's extent is known (R12), its chord tolerance, the
    // same as every flattened curve's; in the pass that measures it, coarse.
    const DrawingFacts& facts = sink_.Facts();
    long double tolerance = kBandPart * size;
    if (facts.measuring) {
      tolerance = kMeasurePart * size;
    } else if (facts.chordTolerance > 0) {
      tolerance = facts.chordTolerance;
    }
    const long double step = sqrtl(8 * tolerance / (stretch * reach));
    const long double n = ceill(b.span / step);
    if (!(n >= 1)) return kMaxFlattenPoints - 1;
    return static_cast<std::size_t>(std::min<long double>(n, kMaxFlattenPoints - 1));
  }

  void Begin(const EntityHead& head) {
    PairWriter& out = sink_.Out();
    sink_.Begin("HATCH", head);
    sink_.Marker("AcDbHatch");
    out.Point(10, {0, 0, plane_.elevation});
    out.Point(210, plane_.extrusion);
    out.Text(2, "SOLID");
    out.Int(70, 1);
    out.Int(71, 0);
    out.Int(91, 1);
  }
  void End(const EntityHead& head) {
    PairWriter& out = sink_.Out();
    out.Int(97, 0);
    out.Int(75, 0);
    out.Int(76, 1);
    out.Int(98, 0);
    sink_.End(head);
  }
  void PlanePoint(int code, P2 p) {
    const P2 q = InPlane(p);
    sink_.Out().Real(code, q.x);
    sink_.Out().Real(code + 10, q.y);
    sink_.Extend(OcsToWorld(to_, {q.x, q.y, plane_.elevation}));
  }

  // The image of the arc about the band's centre of signed radius r (a
  // negative one lies across the centre), counter-clockwise from the start
  // through the span or, when backwards, clockwise from its end.
  SpaceEllipse EdgeImage(const Band& b, long double r, bool backwards) const {
    long double from = b.start + (r < 0 ? kPi : 0);
    SpaceEllipse e;
    e.centre = {b.centre.x, b.centre.y, 0};
    e.majorAxis = {fabsl(r), 0, 0};
    if (backwards) {
      // About -z the parameter of the point at angle a is -a.
      e.normal = {0, 0, -1};
      from = -(from + b.span);
    }
    from = fmodl(from, kTwoPi);
    if (from < 0) from += kTwoPi;
    e.startParam = from;
    e.endParam = fmodl(from + b.span, kTwoPi);
    return EllipseImage(PlaneMap(plane_), e);
  }

  bool ArcHatch(const Band& b) {
    const long double outer = b.radius + b.startWidth / 2, inner = b.radius - b.startWidth / 2;
    const SpaceEllipse out = EdgeImage(b, outer, false);
    // A band as wide as its diameter, within rounding, meets at the centre.
    const bool hasInner = fabsl(inner) > kRelTol * fabsl(outer);
    const SpaceEllipse in = hasInner ? EdgeImage(b, inner, true) : SpaceEllipse{};
    if (IsDegenerateEllipse(out) || (hasInner && IsDegenerateEllipse(in))) return false;
    const EntityHead head = heads_.Next();
    Begin(head);
    PairWriter& o = sink_.Out();
    o.Int(92, 1);
    o.Int(93, hasInner ? 4 : 3);
    o.Int(72, 1);
    PlanePoint(10, b.Inner(0));
    PlanePoint(11, b.Outer(0));
    o.Int(72, 3);
    WriteEllipseEdge(sink_, to_, plane_.elevation, out);
    o.Int(72, 1);
    PlanePoint(10, b.Outer(1));
    PlanePoint(11, b.Inner(1));
    if (hasInner) {
      o.Int(72, 3);
      WriteEllipseEdge(sink_, to_, plane_.elevation, in);
    }
    End(head);
    return true;
  }

  bool SpiralHatch(const Band& b) {
    const std::size_t n = Steps(b);
    const EntityHead head = heads_.Next();
    Begin(head);
    PairWriter& o = sink_.Out();
    o.Int(92, 3);
    o.Int(72, 0);
    o.Int(73, 1);
    o.Int(93, static_cast<long long>(2 * (n + 1)));
    for (std::size_t k = 0; k <= n; ++k)
      PlanePoint(10, b.Outer(static_cast<long double>(k) / n));
    for (std::size_t k = n + 1; k-- > 0;)
      PlanePoint(10, b.Inner(static_cast<long double>(k) / n));
    End(head);
    return true;
  }

  const EntityContext& context_;
  EntitySink& sink_;
  PieceHeads heads_;
  const AffineMap& map_;
  OcsAxes from_;
  Vec3 extrusion_;
  long double elevation_;
  Vec3 normal_;
  OcsAxes to_;
  PlaneImage plane_;
};

}  // namespace

bool HasWidth(const std::vector<PathVertex>& path) {
  for (const PathVertex& v : path) {
    if (v.startWidth != 0 || v.endWidth != 0) return true;
  }
  return false;
}

void WriteWidePath(const EntityContext& context, EntitySink& sink, const EntityHead& head,
                   const std::vector<PathVertex>& path, bool closed, Vec3 extrusion,
                   const AffineMap& map) {
  if (path.empty()) return;
  std::vector<TraceVertex> points;
  points.reserve(path.size() + 1);
  for (const PathVertex& v : path) {
    const long double bulge = std::isfinite(v.bulge) ? v.bulge : 0;
    points.push_back({{v.ocs.x, v.ocs.y}, v.startWidth, v.endWidth, bulge});
  }
  BandWriter writer(context, sink, head, extrusion, path.front().ocs.z, map);
  for (const Piece& piece : BuildTrace(std::move(points), closed)) {
    if (piece.band) {
      writer.Arc(piece.arc);
    } else {
      writer.Run(piece.run);
    }
  }
}

}  // namespace sarvin::entities
