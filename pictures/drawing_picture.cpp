// The picture of a flat drawing. The entity-aware transformer has already
// mapped every entity into the plane z = 0 (blocks exploded, circles as
// ellipses, texts as exact frames); what is left here is to read that
// drawing back, pair by pair, and to say each entity in SVG: no geometry is
// mapped again.

#include "pictures/drawing_picture.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <string_view>
#include <vector>

#include "dxf/entities/entity_error.h"
#include "dxf/entities/pair_reader.h"
#include "dxf/entities/record.h"
#include "dxf/entities/text_frame.h"
#include "pictures/svg_text.h"

namespace sarvin::pictures {

namespace {

using entities::EntityError;
using entities::PairReader;
using entities::RawPair;

// Indexed by colour number, each entry packed as red, green and blue bytes from high to low, the
// layout Hex prints. ColourOf reaches entries 1 to 255 except 7; the rest it answers with black
// before looking here.
constexpr std::uint32_t kAciColours[256] = {
#include "pictures/aci_colours.inc"
};

constexpr double kPi = 3.14159265358979323846;
// The page the picture fits, in millimetres (A4, turned to the drawing).
constexpr double kPageLong = 297;
constexpr double kPageShort = 210;
// The margin around the extents, a part of their larger side.
constexpr double kMargin = 0.02;
// The most dashes a pattern may be drawn with; past them it is a light fill.
constexpr std::size_t kMostDashes = 50000;
// The format's default line weight (mm), and the thinnest drawn.
constexpr double kDefaultWeight = 0.25;
// A stored weight of 0 or 5 (hundredths of a millimetre) would give a line of 0 or 0.05 mm;
// Picture::Add raises both to this.
constexpr double kThinnestWeight = 0.1;
// A glyph unit is the text's height, the height of its capitals; the
// capitals of the usual sans-serif fonts are about 0.73 of their size.
constexpr std::string_view kGlyphFontSize = "1.37";
// Curves the picture cannot say exactly (rational or high-degree splines) as
// polylines within this part of their own size.
constexpr double kCurveTolerance = 1e-7;

struct P2 {
  double x = 0, y = 0;
};
P2 operator+(P2 a, P2 b) { return {a.x + b.x, a.y + b.y}; }
P2 operator-(P2 a, P2 b) { return {a.x - b.x, a.y - b.y}; }
P2 operator*(double k, P2 a) { return {k * a.x, k * a.y}; }
double Norm(P2 a) { return std::hypot(a.x, a.y); }

struct Group {
  int code;
  std::string value;
};

// One record of the drawing: its type from the code 0 pair, then the other pairs in file order.
// Order and repeats matter, because polylines, splines and hatches repeat the same codes for each
// vertex, knot or edge.
struct Entity {
  std::string type;
  std::uint64_t line = 0;
  std::vector<Group> groups;
  std::vector<Entity> children;  // a POLYLINE's VERTEXes

  // Returns the index of the first group with the code at or after from, or groups.size() when
  // there is none. Passing the last hit plus one walks through repeated codes, as the LEADER
  // branch of Draw does.
  std::size_t Find(int code, std::size_t from = 0) const {
    for (std::size_t i = from; i < groups.size(); ++i) {
      if (groups[i].code == code) return i;
    }
    return groups.size();
  }
  bool Has(int code) const { return Find(code) < groups.size(); }
  // The index must be valid, so callers check Find first. A malformed number is reported with the
  // line on which the entity starts, not the line of the group itself.
  double RealAt(std::size_t i) const {
    long double v = 0;
    if (!entities::ParseReal(groups[i].value, v)) entities::ThrowBadNumber(line, groups[i].value);
    return static_cast<double>(v);
  }
  // The fallback stands for an absent group only; a group that is present but does not parse goes
  // to ThrowBadNumber.
  double Real(int code, double fallback) const {
    const std::size_t i = Find(code);
    return i < groups.size() ? RealAt(i) : fallback;
  }
  long long Int(int code, long long fallback) const {
    const std::size_t i = Find(code);
    if (i == groups.size()) return fallback;
    long long v = 0;
    if (!entities::ParseInt(groups[i].value, v)) entities::ThrowBadNumber(line, groups[i].value);
    return v;
  }
  std::string_view Text(int code) const {
    const std::size_t i = Find(code);
    return i < groups.size() ? std::string_view(groups[i].value) : std::string_view();
  }
  // The format keeps y ten codes above x, so 10 pairs with 20 and 11 with 21. A missing coordinate
  // reads as 0, and z is not read because the drawing is already flat.
  P2 Point(int code) const { return {Real(code, 0), Real(code + 10, 0)}; }
};

using entities::SameName;
using entities::Stripped;

// The defaults are those of a layer that says nothing: colour 7, no true colour (-1), and the
// default line weight (-3), which Add turns into kDefaultWeight.
struct Layer {
  int colour = 7;
  long trueColour = -1;
  int weight = -3;
  bool hidden = false;  // off or frozen
};

std::string Hex(std::uint32_t rgb) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string s = "#";
  // Six hexadecimal digits from the highest down: shifts 20, 16, 12, 8, 4 and 0. For 0xff8000 this
  // gives #ff8000.
  for (int shift = 20; shift >= 0; shift -= 4) s += kDigits[(rgb >> shift) & 15];
  return s;
}

// The colour on the white page: ACI 7 (white on a dark screen) and an
// unresolved BYBLOCK draw black. So does a true colour of pure white, which
// many writers put beside ACI 7 for the same white and which the page would
// hide.
std::string ColourOf(int aci, long trueColour) {
  constexpr std::uint32_t kWhite = 0xFFFFFF;
  // A true colour wins over the index. Its upper bits are masked off first, so the comparison with
  // white sees only the 24 colour bits.
  if (trueColour >= 0) {
    const std::uint32_t rgb = static_cast<std::uint32_t>(trueColour) & kWhite;
    return Hex(rgb == kWhite ? 0 : rgb);
  }
  if (aci <= 0 || aci == 7 || aci > 255) return "#000000";
  return Hex(kAciColours[aci]);
}

// A growing box for the view. Min and Max are both (0, 0) until a point has been added, so callers
// must ask Empty before they rely on them.
class Bounds {
 public:
  void Add(P2 p) {
    // A single infinite or NaN coordinate would make the whole view unusable, so such a point is
    // left out of the box.
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return;
    if (empty_) {
      min_ = max_ = p;
      empty_ = false;
      return;
    }
    min_.x = std::min(min_.x, p.x);
    min_.y = std::min(min_.y, p.y);
    max_.x = std::max(max_.x, p.x);
    max_.y = std::max(max_.y, p.y);
  }
  bool Empty() const { return empty_; }
  P2 Min() const { return min_; }
  P2 Max() const { return max_; }

 private:
  bool empty_ = true;
  P2 min_, max_;
};

// How Write must say an item. A hatch that is not solid starts as kLightFill and becomes kPattern
// only if PatternLines succeeds; kInfinite waits for the final view before it has any geometry.
enum class Kind { kStroke, kFill, kLightFill, kPattern, kText, kInfinite };

// One element of the picture, its stroke width settled once the scale of
// the page is known.
struct Item {
  std::string layer;
  Kind kind = Kind::kStroke;
  std::string body;    // the path data (a pattern's boundary), or the whole text element
  std::string pattern; // a pattern's lines, clipped to the boundary
  std::string colour;
  // Millimetres on the page, which Write divides by the page scale. It is used only when
  // widthUnits is 0.
  double weightMm = kDefaultWeight;
  double widthUnits = 0;  // a polyline's own width, in drawing units
  P2 base, direction;     // an XLINE or RAY
  bool ray = false;
};

// The path data of an ellipse or elliptical arc of the plane: exact A
// commands (a full one in two halves, which one command cannot draw).
class PathData {
 public:
  // Handed out by reference so that callers can append raw commands such as h0 or move the
  // finished string out. Text appended this way does not change At().
  std::string& Text() { return d_; }
  void Num(double v) { AppendNumber(d_, v); }
  void Pair(P2 p) {
    Num(p.x);
    d_ += ' ';
    Num(p.y);
  }
  void Move(P2 p) {
    d_ += 'M';
    Pair(p);
    at_ = p;
  }
  void LineTo(P2 p) {
    d_ += 'L';
    Pair(p);
    at_ = p;
  }
  void Close() { d_ += 'Z'; }
  void Arc(double rx, double ry, double rotationDeg, bool large, bool sweep, P2 to) {
    d_ += 'A';
    Num(rx);
    d_ += ' ';
    Num(ry);
    d_ += ' ';
    Num(rotationDeg);
    d_ += large ? " 1" : " 0";
    d_ += sweep ? " 1 " : " 0 ";
    Pair(to);
    at_ = to;
  }
  void Cubic(P2 a, P2 b, P2 c) {
    d_ += 'C';
    Pair(a);
    d_ += ' ';
    Pair(b);
    d_ += ' ';
    Pair(c);
    at_ = c;
  }
  // The end point of the last command written through the methods above. Edge compares it with the
  // start of the next boundary edge to decide whether the two need joining; Close leaves it
  // unchanged.
  P2 At() const { return at_; }

 private:
  std::string d_;
  P2 at_;
};

// An ellipse of the plane: point(t) = centre + cos t major + sin t minor, t
// from start over span (counter-clockwise about +Z for a positive span's
// turn from major to minor).
struct Conic {
  // Major and minor are vectors from the centre, so rotation, size and direction of turn are all
  // held in them. A circle of radius r has major (r, 0) and minor (0, r).
  P2 centre, major, minor;
  double start = 0, span = 2 * kPi;

  P2 At(double t) const { return centre + std::cos(t) * major + std::sin(t) * minor; }
};

// Adds the conic to the path, starting at its first point (moving there when
// move), and its extreme points to the bounds.
void AddConic(PathData& d, Bounds& bounds, const Conic& c, bool move) {
  const double a = Norm(c.major), b = Norm(c.minor);
  // Counter-clockwise in the drawing's own axes (y up) is SVG's positive
  // sweep in those coordinates, which the picture's transform then flips.
  const double turn = c.major.x * c.minor.y - c.major.y * c.minor.x;
  // The sign of the cross product tells whether major turns to minor counter-clockwise. A mirrored
  // ellipse has it negative and needs the opposite sweep flag, or the arc would bulge to the wrong
  // side.
  const bool sweep = turn >= 0;
  const double rotation = std::atan2(c.major.y, c.major.x) * 180 / kPi;
  const P2 first = c.At(c.start);
  if (move) d.Move(first);
  // An SVG arc whose two ends coincide is not drawn at all, so a full turn goes through the
  // opposite point and back to the first.
  if (std::fabs(c.span) >= 2 * kPi) {
    d.Arc(a, b, rotation, false, sweep, c.At(c.start + kPi));
    d.Arc(a, b, rotation, false, sweep, first);
  } else {
    // A negative span runs against the ellipse's own turn, so the comparison inverts the sweep
    // flag in that case. The large flag picks the longer of the two arcs once the span passes half
    // a turn.
    d.Arc(a, b, rotation, std::fabs(c.span) > kPi, sweep == (c.span > 0), c.At(c.start + c.span));
  }
  bounds.Add(first);
  bounds.Add(c.At(c.start + c.span));
  // Where x and where y are extreme along the whole ellipse; those the arc
  // passes count.
  const double tx = std::atan2(c.minor.x, c.major.x), ty = std::atan2(c.minor.y, c.major.y);
  // Each angle is measured from the start in the direction of travel and brought into one turn; it
  // counts if it is not beyond the span. For a circle's arc from 0 to 90 degrees the candidates 0,
  // 180, 90 and 270 leave 0 and 90, so the box is exactly that quarter.
  for (double t : {tx, tx + kPi, ty, ty + kPi}) {
    double offset = std::fmod(c.span >= 0 ? t - c.start : c.start - t, 2 * kPi);
    if (offset < 0) offset += 2 * kPi;
    if (offset <= std::fabs(c.span)) bounds.Add(c.At(t));
  }
}

// A bulge segment from a to b (bulge = tan of a quarter of the included
// angle, positive counter-clockwise) as an A command.
void AddBulge(PathData& d, Bounds& bounds, P2 a, P2 b, double bulge) {
  const double chord = Norm(b - a);
  // A straight segment, and also the way out for a bulge that is not finite or for coincident
  // ends, where the radius and the divisions by the chord below would have no meaning. Only b is
  // added to the bounds here, so callers add the path's first point themselves.
  if (bulge == 0 || !std::isfinite(bulge) || chord == 0) {
    d.LineTo(b);
    bounds.Add(b);
    return;
  }
  const double included = 4 * std::atan(std::fabs(bulge));
  // Half the chord is the radius times the sine of half the included angle. A chord of 4 with
  // bulge 0.5 has an included angle of about 106.26 degrees, whose half has sine 0.8, so the
  // radius is 4 / 1.6 = 2.5.
  const double radius = chord / (2 * std::sin(included / 2));
  d.Arc(radius, radius, 0, std::fabs(bulge) > 1, bulge > 0, b);
  // The arc's bounds: its ends and the quadrant points it passes.
  const P2 mid = 0.5 * (a + b);
  const P2 left{-(b - a).y / chord, (b - a).x / chord};
  // The signed distance of the centre from the chord's middle, towards the left of a to b. With
  // chord 4 and bulge 0.5 it is 0.75 / 2 * 4 = 1.5 to the left; a negative bulge, or one larger
  // than 1 in size, changes the side.
  const double offset = (1 - bulge * bulge) / (4 * bulge) * chord;
  const P2 centre = mid + offset * left;
  const double from = std::atan2(a.y - centre.y, a.x - centre.x);
  // The span carries the bulge's sign, so that the loop below measures the quadrant angles in the
  // direction in which the arc is actually travelled.
  const double span = bulge > 0 ? included : -included;
  for (int q = 0; q < 4; ++q) {
    const double t = q * kPi / 2;
    double o = std::fmod(span > 0 ? t - from : from - t, 2 * kPi);
    if (o < 0) o += 2 * kPi;
    if (o <= std::fabs(span)) bounds.Add(centre + radius * P2{std::cos(t), std::sin(t)});
  }
  bounds.Add(a);
  bounds.Add(b);
}

// ----- Splines

struct Spline {
  // Blossom has room for degrees up to 7; SplineIsValid must have accepted the spline before
  // Blossom is called on it.
  int degree = 3;
  // A valid spline has as many knots as control points plus the degree plus one, in an order that
  // never decreases.
  std::vector<double> knots;
  std::vector<P2> control;
  std::vector<double> weights;  // empty: all 1
  // Used only when there are no control points; AddSpline then draws straight lines through these.
  std::vector<P2> fit;
};

// The blossom of the piece of the B-spline over knot span k at the degree's
// parameters ts (de Boor's scheme with one parameter per level); points in
// homogeneous form (x w, y w, w).
std::array<double, 3> Blossom(const Spline& s, std::size_t k, const double* ts) {
  // Needs a spline that SplineIsValid accepts and a k from the degree to the last control point.
  // The rows then hold the degree plus one control points that shape this span, ending with
  // control point k.
  const int p = s.degree;
  std::array<std::array<double, 3>, 8> d;
  for (int j = 0; j <= p; ++j) {
    const std::size_t i = k - static_cast<std::size_t>(p) + static_cast<std::size_t>(j);
    const double w = s.weights.empty() ? 1 : s.weights[i];
    d[j] = {s.control[i].x * w, s.control[i].y * w, w};
  }
  for (int r = 1; r <= p; ++r) {
    // Going down from p keeps d[j - 1] at the previous level's value until it has been used; going
    // up would overwrite it too early.
    for (int j = p; j >= r; --j) {
      const std::size_t i = k - static_cast<std::size_t>(p) + static_cast<std::size_t>(j);
      // The width of the knot interval that this level blends over. Where repeated knots make it
      // zero, alpha becomes 0 and the division is avoided.
      const double den = s.knots[i + static_cast<std::size_t>(p - r + 1)] - s.knots[i];
      // Level r uses its own parameter ts[r - 1]. Equal parameters give the point of the curve,
      // while a mix of the span's two ends gives the Bézier control points of that piece.
      const double alpha = den != 0 ? (ts[r - 1] - s.knots[i]) / den : 0;
      for (int c = 0; c < 3; ++c) d[j][c] = (1 - alpha) * d[j - 1][c] + alpha * d[j][c];
    }
  }
  return d[p];
}

// Divides the weight out again. A zero weight has no finite point, so the coordinates are returned
// undivided instead.
P2 FromHomogeneous(const std::array<double, 3>& h) {
  return h[2] != 0 ? P2{h[0] / h[2], h[1] / h[2]} : P2{h[0], h[1]};
}

// The gate for the array sizes and indices that Blossom relies on. Everything that evaluates a
// spline must pass here first.
bool SplineIsValid(const Spline& s) {
  const std::size_t n = s.control.size();
  if (s.degree < 1 || s.degree > 7 || n < static_cast<std::size_t>(s.degree) + 1) return false;
  if (s.knots.size() != n + static_cast<std::size_t>(s.degree) + 1) return false;
  if (!s.weights.empty() && s.weights.size() != n) return false;
  for (std::size_t i = 1; i < s.knots.size(); ++i) {
    // Written as a negated comparison so that a NaN knot is rejected along with a decreasing one.
    if (!(s.knots[i] >= s.knots[i - 1])) return false;
  }
  return true;
}

// True when cubic Bézier pieces can say the curve exactly: equal weights cancel in the division,
// and the degree must not exceed 3. A polynomial spline of degree 4 or more therefore answers
// false and is drawn as a polyline.
bool IsPolynomial(const Spline& s) {
  for (double w : s.weights) {
    if (w != s.weights.front()) return false;
  }
  return s.degree <= 3;
}

// Cubic Bézier pieces for a polynomial spline of degree 1 to 3 (exact: the
// pieces of degree below 3 raised to it), otherwise points within the
// tolerance of its size.
void AddSpline(PathData& d, Bounds& bounds, const Spline& s) {
  if (!SplineIsValid(s)) {
    // Fit points only (or a broken definition): the polyline through the
    // points that define it.
    const std::vector<P2>& points = s.control.empty() ? s.fit : s.control;
    for (std::size_t i = 0; i < points.size(); ++i) {
      if (i == 0) d.Move(points[i]); else d.LineTo(points[i]);
      bounds.Add(points[i]);
    }
    return;
  }
  const std::size_t p = static_cast<std::size_t>(s.degree);
  const std::size_t last = s.control.size() - 1;
  // The box of the control points gives the curve's size, to which the tolerance is relative. The
  // lower limit of 1e-300 keeps that size above zero when all the control points coincide.
  Bounds hull;
  for (const P2& c : s.control) hull.Add(c);
  const double size = std::max(Norm(hull.Max() - hull.Min()), 1e-300);
  // One move for the whole spline: later spans continue from where the previous one ended, so the
  // result stays a single stroke with joined corners.
  bool moved = false;
  for (std::size_t k = p; k <= last; ++k) {
    const double a = s.knots[k], b = s.knots[k + 1];
    // Repeated knots make spans of no length, which contribute nothing to the curve.
    if (!(b > a)) continue;
    if (IsPolynomial(s)) {
      double ts[3];
      std::array<P2, 4> q;
      if (p == 3) {
        // The four control points of a cubic piece over a to b are the blossom with zero, one, two
        // and three of its parameters moved from a to b.
        const double sets[4][3] = {{a, a, a}, {a, a, b}, {a, b, b}, {b, b, b}};
        for (int j = 0; j < 4; ++j) q[j] = FromHomogeneous(Blossom(s, k, sets[j]));
      } else if (p == 2) {
        ts[0] = a, ts[1] = a;
        const P2 q0 = FromHomogeneous(Blossom(s, k, ts));
        ts[1] = b;
        const P2 q1 = FromHomogeneous(Blossom(s, k, ts));
        ts[0] = b;
        const P2 q2 = FromHomogeneous(Blossom(s, k, ts));
        // Raises the parabola to a cubic without changing its shape. Points (0, 0), (3, 6) and (6,
        // 0) become (0, 0), (2, 4), (4, 4) and (6, 0).
        q = {q0, q0 + (2.0 / 3) * (q1 - q0), q2 + (2.0 / 3) * (q1 - q2), q2};
      } else {
        ts[0] = a;
        const P2 q0 = FromHomogeneous(Blossom(s, k, ts));
        ts[0] = b;
        const P2 q1 = FromHomogeneous(Blossom(s, k, ts));
        // A straight piece as a cubic, with its inner control points at one and two thirds of the
        // way.
        q = {q0, q0 + (1.0 / 3) * (q1 - q0), q0 + (2.0 / 3) * (q1 - q0), q1};
      }
      if (!moved) d.Move(q[0]);
      moved = true;
      d.Cubic(q[1], q[2], q[3]);
      // A Bézier piece lies within the hull of its control points, so adding them covers the
      // curve. The box can come out somewhat larger than the curve itself.
      for (const P2& c : q) bounds.Add(c);
      continue;
    }
    // Rational or of a higher degree: halved until each chord is within the
    // tolerance of the curve at its middle, at most 2^12 pieces a span.
    const auto at = [&](double t) {
      double ts[8];
      for (std::size_t j = 0; j < p; ++j) ts[j] = t;
      return FromHomogeneous(Blossom(s, k, ts));
    };
    struct Piece {
      double t0, t1;
      P2 p0, p1;
      int depth;
    };
    std::vector<Piece> stack{{a, b, at(a), at(b), 0}};
    if (!moved) d.Move(stack.back().p0);
    moved = true;
    bounds.Add(stack.back().p0);
    while (!stack.empty()) {
      Piece piece = stack.back();
      stack.pop_back();
      const double tm = (piece.t0 + piece.t1) / 2;
      const P2 pm = at(tm);
      const P2 chordMid = 0.5 * (piece.p0 + piece.p1);
      // The first two halvings are unconditional, because an S-shaped piece can cross its chord
      // exactly at the middle and look flat to the test. The depth limit ends the halving when the
      // tolerance cannot be reached.
      if (piece.depth < 12 && (piece.depth < 2 || Norm(pm - chordMid) > kCurveTolerance * size)) {
        // The second half is pushed first so that the first half is popped next. The points then
        // leave the stack in the order of the parameter.
        stack.push_back({tm, piece.t1, pm, piece.p1, piece.depth + 1});
        stack.push_back({piece.t0, tm, piece.p0, pm, piece.depth + 1});
        continue;
      }
      d.LineTo(piece.p1);
      bounds.Add(piece.p1);
    }
  }
}

// ----- Text

void AppendUtf8(std::string& out, unsigned long c) {
  // Writes one code point as one to four bytes; a value of 0x110000 or more lies outside Unicode
  // and writes nothing. For 0xB0 the two-byte form gives 0xC0 | 2 and 0x80 | 0x30, that is C2 B0.
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x110000) {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The characters a line of TEXT shows: %%d, %%p, %%c and %%nnn as their
// characters, the toggles of %%u, %%o and %%k dropped, \U+XXXX as its code
// point.
std::string ShownText(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A code needs a character after the two percent signs, so a text that ends in %% keeps them
    // as they are.
    if (text[i] == '%' && i + 2 < text.size() && text[i + 1] == '%') {
      const char c = text[i + 2];
      const char lower = c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
      // The three replacements are already UTF-8: the degree sign, the plus-minus sign and the
      // diameter sign.
      if (lower == 'd') out += "\xC2\xB0";
      else if (lower == 'p') out += "\xC2\xB1";
      else if (lower == 'c') out += "\xE2\x8C\x80";
      else if (c == '%') out += '%';
      else if (c >= '0' && c <= '9') {
        // Reads at most three decimal digits, so %%065 shows the letter A and a fourth digit stays
        // ordinary text.
        unsigned long code = 0;
        std::size_t k = i + 2;
        while (k < text.size() && k < i + 5 && text[k] >= '0' && text[k] <= '9')
          code = code * 10 + static_cast<unsigned long>(text[k++] - '0');
        AppendUtf8(out, code);
        // Stops on the last digit consumed, since the loop's own increment moves past it.
        i = k - 1;
        continue;
      } else if (lower != 'u' && lower != 'o' && lower != 'k') {
        // An unknown code is shown unchanged, all three characters of it; only the toggles u, o
        // and k vanish.
        out.append(text.substr(i, 3));
      }
      i += 2;
      continue;
    }
    if (text[i] == '\\' && i + 6 < text.size() && (text[i + 1] == 'U' || text[i + 1] == 'u') &&
        text[i + 2] == '+') {
      unsigned long code = 0;
      std::size_t k = i + 3;
      while (k < text.size() && k < i + 7 && std::isxdigit(static_cast<unsigned char>(text[k]))) {
        const char h = text[k++];
        code = code * 16 + static_cast<unsigned long>(h <= '9' ? h - '0' : (h | 32) - 'a' + 10);
      }
      // Only a full group of four hexadecimal digits counts. With fewer, control falls through and
      // the backslash is shown as an ordinary character, followed by the rest.
      if (k == i + 7) {
        AppendUtf8(out, code);
        i = k - 1;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

// A text element whose glyph unit is the height: the frame's baseline and up
// vector (drawing units, y up) as the matrix, the local y of SVG's text
// pointing down, so against up.
std::string TextElement(P2 anchor, P2 baseline, P2 up, std::string_view anchorName, double y,
                        std::string_view text, std::string_view colour, double fitLength) {
  std::string s = "<text transform=\"matrix(";
  // A point (x, y) of the text lands at anchor + x baseline - y up. Upright text of height 5 at
  // (10, 20) has the matrix 5 0 0 -5 10 20; the picture's outer flip then cancels the negative
  // term and the letters stand upright.
  const double values[6] = {baseline.x, baseline.y, -up.x, -up.y, anchor.x, anchor.y};
  for (int k = 0; k < 6; ++k) {
    if (k > 0) s += ' ';
    AppendNumber(s, values[k]);
  }
  s += ")\" font-size=\"";
  s += kGlyphFontSize;
  s += "\" fill=\"";
  s += colour;
  s += '"';
  if (anchorName != "start") {
    s += " text-anchor=\"";
    s += anchorName;
    s += '"';
  }
  if (y != 0) {
    s += " y=\"";
    AppendNumber(s, y);
    s += '"';
  }
  // The length is in glyph units, like everything inside the matrix. The viewer then stretches
  // both glyphs and spacing to meet it.
  if (fitLength > 0) {
    s += " textLength=\"";
    AppendNumber(s, fitLength);
    s += "\" lengthAdjust=\"spacingAndGlyphs\"";
  }
  s += '>';
  // The codes are resolved before escaping, so that a character produced by a code, such as an
  // ampersand, is escaped as well.
  AppendEscaped(s, ShownText(text));
  s += "</text>";
  return s;
}

// The box a line of text of n characters roughly covers, for the view.
void AddTextBounds(Bounds& bounds, P2 anchor, P2 baseline, P2 up, double startAt, std::size_t n) {
  // Takes a character as 0.7 of the height wide. Ten characters span 7 units: from 0 to 7 when
  // startAt is 0, from -3.5 to 3.5 when it is -0.5, and from -7 to 0 when it is -1.
  const double length = 0.7 * static_cast<double>(n);
  for (double gx : {startAt * length, (startAt + 1) * length}) {
    // From 0.3 below the baseline, for descenders, to the top of the capitals. All four corners
    // are added because the frame may be rotated or slanted.
    for (double gy : {-0.3, 1.0}) bounds.Add(anchor + gx * baseline + gy * up);
  }
}

// ----- The picture

class Picture {
 public:
  // Must come before the entities are added: Add resolves colour, weight and visibility at once,
  // and an entity whose layer is not yet known takes the defaults and is shown.
  void Layers(std::vector<std::pair<std::string, Layer>> layers) {
    for (auto& [name, layer] : layers) layers_.emplace_back(std::move(name), layer);
  }
  void PaperSpaceRecord(std::string handle) { paperSpace_ = std::move(handle); }

  // Decides whether the entity is shown, settles its colour and weight, and lets Draw make its
  // geometry. Entities filtered out in the first lines are counted neither as drawn nor as not
  // drawn.
  void Add(const Entity& e) {
    if (e.Int(67, 0) == 1) return;  // paper space
    // An entity can also belong to paper space through its owner: group 330 is compared with the
    // handle that Tables found for that block record.
    if (!paperSpace_.empty() && SameName(Stripped(e.Text(330)), paperSpace_)) return;
    if (e.Int(60, 0) == 1) return;  // invisible
    const std::string layerName(e.Has(8) ? Stripped(e.Text(8)) : std::string_view("0"));
    const Layer* layer = FindLayer(layerName);
    if (layer != nullptr && layer->hidden) return;
    Item item;
    item.layer = layerName;
    // 256 means by layer, and it is also what an absent group means.
    const long long aci = e.Int(62, 256);
    long trueColour = e.Has(420) ? static_cast<long>(e.Int(420, 0)) : -1;
    int colour = static_cast<int>(aci);
    // The layer's true colour is taken only if the entity has none of its own. An entity with its
    // own index from 0 to 255 ignores the layer's true colour, which would otherwise hide that
    // index.
    if (aci == 256 || aci < 0) {
      colour = layer != nullptr ? std::abs(layer->colour) : 7;
      if (trueColour < 0 && layer != nullptr) trueColour = layer->trueColour;
    }
    item.colour = ColourOf(colour, trueColour);
    long long weight = e.Int(370, -1);
    // -1 means by layer. Any weight still negative after this stands for the default.
    if (weight == -1) weight = layer != nullptr ? layer->weight : -3;
    // Weights are stored in hundredths of a millimetre: 50 becomes 0.5 mm, and 5 becomes 0.05 mm
    // and is raised to 0.1.
    item.weightMm = weight >= 0 ? std::max(static_cast<double>(weight) / 100, kThinnestWeight)
                                : kDefaultWeight;
    if (Draw(e, item)) {
      ++drawn_;
      items_.push_back(std::move(item));
    } else {
      ++notDrawn_[e.type];
    }
  }

  DrawingPictureOutcome Outcome() const {
    DrawingPictureOutcome o;
    o.drawn = drawn_;
    o.notDrawn = notDrawn_;
    return o;
  }

  // Called after the last Add, because the scale, and with it stroke widths and the clipping of
  // infinite lines, depends on the bounds of the whole drawing.
  std::string Finish() {
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    // Nothing gave a finite point, so there is no view to scale; the result is a blank upright
    // page.
    if (bounds_.Empty()) {
      out += "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"210mm\" "
             "height=\"297mm\" viewBox=\"0 0 210 297\">\n</svg>\n";
      return out;
    }
    P2 lo = bounds_.Min(), hi = bounds_.Max();
    double side = std::max(hi.x - lo.x, hi.y - lo.y);
    // Everything lies on one point. A size is taken from how far that point is from the origin,
    // and at least 1, so that the view does not shrink to nothing.
    if (!(side > 0)) side = std::max({std::fabs(lo.x), std::fabs(lo.y), 1.0});
    const double margin = kMargin * side + (hi.x - lo.x == 0 || hi.y - lo.y == 0 ? side / 2 : 0);
    lo = lo - P2{margin, margin};
    hi = hi + P2{margin, margin};
    const double w = hi.x - lo.x, h = hi.y - lo.y;
    const bool landscape = w >= h;
    const double pageW = landscape ? kPageLong : kPageShort;
    const double pageH = landscape ? kPageShort : kPageLong;
    // The smaller of the two scales fits both sides and keeps the proportions. A view of 204 by
    // 104 has the choice of 297 / 204 and 210 / 104, takes the first, about 1.456, and comes out
    // 297 mm wide and about 151.4 mm high.
    const double mmPerUnit = std::min(pageW / w, pageH / h);
    out += "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"";
    AppendRounded(out, w * mmPerUnit, 3);
    out += "mm\" height=\"";
    AppendRounded(out, h * mmPerUnit, 3);
    out += "mm\" viewBox=\"";
    AppendNumber(out, lo.x);
    out += ' ';
    // The view box is in SVG's axes, outside the flip, so its top edge is the drawing's highest y
    // negated.
    AppendNumber(out, -hi.y);
    out += ' ';
    AppendNumber(out, w);
    out += ' ';
    AppendNumber(out, h);
    out += "\">\n<rect";
    const auto attr = [&](std::string_view name, double v) {
      out += ' ';
      out += name;
      out += "=\"";
      AppendNumber(out, v);
      out += '"';
    };
    attr("x", lo.x);
    attr("y", -hi.y);
    attr("width", w);
    attr("height", h);
    out += " fill=\"#ffffff\"/>\n";
    // The drawing's own axes: y up, every coordinate inside a drawing unit.
    out += "<g transform=\"matrix(1 0 0 -1 0 0)\" fill=\"none\" stroke-linecap=\"round\" "
           "stroke-linejoin=\"round\">\n";
    const std::string* open = nullptr;
    for (const Item& item : items_) {
      // A new group opens only when the layer changes from one item to the next, so a layer may
      // have several groups. Sorting the items by layer would merge them but change which item
      // covers which.
      if (open == nullptr || *open != item.layer) {
        if (open != nullptr) out += "</g>\n";
        out += "<g data-layer=\"";
        AppendEscaped(out, item.layer);
        out += "\">\n";
        // Points into items_, which does not change while it is written out.
        open = &item.layer;
      }
      Write(out, item, mmPerUnit, lo, hi);
    }
    if (open != nullptr) out += "</g>\n";
    out += "</g>\n</svg>\n";
    return out;
  }

 private:
  // A linear search in which the first match wins. It returns null for a layer the tables do not
  // declare, and Add then falls back to defaults.
  const Layer* FindLayer(std::string_view name) const {
    for (const auto& [n, layer] : layers_) {
      if (SameName(n, name)) return &layer;
    }
    return nullptr;
  }

  void Write(std::string& out, const Item& item, double mmPerUnit, P2 lo, P2 hi) {
    const auto strokeWidth = [&](std::string& s) {
      s += " stroke-width=\"";
      // A polyline's own width is already in drawing units. A line weight is divided by the scale:
      // 0.25 mm at 0.5 mm per unit is a width of 0.5 units.
      AppendNumber(s, item.widthUnits > 0 ? item.widthUnits : item.weightMm / mmPerUnit);
      s += '"';
    };
    switch (item.kind) {
      case Kind::kText:
        out += item.body;
        out += '\n';
        return;
      // The boundary becomes a clip path and the dashes are stroked through it. The counter gives
      // each pattern its own id, since ids must be unique within a document.
      case Kind::kPattern: {
        const std::string id = "motivo-" + std::to_string(++patterns_);
        out += "<clipPath id=\"" + id + "\"><path d=\"";
        out += item.body;
        out += "\" clip-rule=\"evenodd\"/></clipPath>\n<path d=\"";
        out += item.pattern;
        // The tail closes the attribute, as it closes a path's data.
        out += "\" clip-path=\"url(#" + id + ")";
        break;
      }
      case Kind::kFill:
      case Kind::kLightFill:
        out += "<path d=\"";
        out += item.body;
        out += "\" fill=\"";
        out += item.colour;
        // With the even-odd rule an inner boundary cuts a hole whichever way round it is drawn, so
        // the direction of the loops need not be known.
        out += "\" fill-rule=\"evenodd\"";
        if (item.kind == Kind::kLightFill) {
          out += " fill-opacity=\"0.25\" stroke=\"";
          out += item.colour;
          out += '"';
          strokeWidth(out);
        }
        out += "/>\n";
        return;
      case Kind::kInfinite: {
        // Clipped to the view: from where it enters to where it leaves.
        const P2 d = item.direction;
        // A ray starts at its base; an XLINE runs both ways. Each axis then narrows the range of
        // the parameter to where the line lies between the view's two limits.
        double t0 = item.ray ? 0 : -1e300, t1 = 1e300;
        const double lows[2] = {lo.x, lo.y}, highs[2] = {hi.x, hi.y};
        const double base[2] = {item.base.x, item.base.y}, dir[2] = {d.x, d.y};
        for (int k = 0; k < 2; ++k) {
          // A line parallel to the limits never crosses them: it is either between them for its
          // whole length or not visible at all.
          if (dir[k] == 0) {
            if (base[k] < lows[k] || base[k] > highs[k]) return;
            continue;
          }
          double a = (lows[k] - base[k]) / dir[k], b = (highs[k] - base[k]) / dir[k];
          // A negative direction reaches the upper limit first, so the two are put in order. With
          // base (0, 5), direction (1, 1) and a view from 0 to 10, x allows 0 to 10 and y allows
          // -5 to 5, which leaves the segment from (0, 5) to (5, 10).
          if (a > b) std::swap(a, b);
          t0 = std::max(t0, a);
          t1 = std::min(t1, b);
        }
        if (!(t1 > t0)) return;
        PathData p;
        p.Move(item.base + t0 * d);
        p.LineTo(item.base + t1 * d);
        out += "<path d=\"";
        out += p.Text();
        break;
      }
      case Kind::kStroke:
        out += "<path d=\"";
        out += item.body;
        break;
    }
    // The common tail: the path data above is left with its quotation mark open, and this closes
    // it before adding the stroke. Kinds that return earlier have closed their own element.
    out += "\" stroke=\"";
    out += item.colour;
    out += '"';
    strokeWidth(out);
    out += "/>\n";
  }

  // Turns one entity into the item's body and widens the bounds. False means that it could not be
  // drawn, and Add counts it under its type. Branches that fall through leave their path in d,
  // which is moved into the item at the end; those that return have filled the item themselves.
  bool Draw(const Entity& e, Item& item) {
    const std::string& t = e.type;
    PathData d;
    if (t == "LINE") {
      d.Move(e.Point(10));
      d.LineTo(e.Point(11));
      bounds_.Add(e.Point(10));
      bounds_.Add(e.Point(11));
    } else if (t == "POINT") {
      d.Move(e.Point(10));
      // A move alone paints nothing. A line of no length with the round caps set on the outer
      // group paints a dot as wide as the stroke.
      d.Text() += "h0";
      bounds_.Add(e.Point(10));
    } else if (t == "3DFACE") {
      Face(e, d);
    } else if (t == "SOLID" || t == "TRACE") {
      // The format stores the last two corners crosswise, so the outline runs 10, 11, 13, 12; in
      // numeric order it would cross itself like a bow tie. Without a fourth corner the third is
      // used twice, which makes a triangle.
      const P2 c[4] = {e.Point(10), e.Point(11), e.Has(13) ? e.Point(13) : e.Point(12), e.Point(12)};
      d.Move(c[0]);
      for (int k = 1; k < 4; ++k) d.LineTo(c[k]);
      d.Close();
      for (const P2& p : c) bounds_.Add(p);
      item.kind = Kind::kFill;
    } else if (t == "LWPOLYLINE") {
      LwPolyline(e, d, item);
    } else if (t == "POLYLINE") {
      if (!Polyline(e, d)) return false;
    } else if (t == "ELLIPSE") {
      Ellipse(e, d);
    } else if (t == "CIRCLE" || t == "ARC") {
      const double r = e.Real(40, 0);
      Conic c{e.Point(10), {r, 0}, {0, r}};
      if (t == "ARC") {
        const double s = e.Real(50, 0) * kPi / 180;
        double span = std::fmod(e.Real(51, 0) * kPi / 180 - s, 2 * kPi);
        // The end angle may be numerically smaller than the start. From 350 to 10 degrees the
        // difference is -340, which becomes a span of 20; equal angles become a full turn.
        if (span <= 0) span += 2 * kPi;
        c.start = s;
        c.span = span;
      }
      AddConic(d, bounds_, c, true);
    } else if (t == "SPLINE") {
      AddSpline(d, bounds_, SplineOf(e));
    } else if (t == "LEADER") {
      bool first = true;
      for (std::size_t i = e.Find(10); i < e.groups.size(); i = e.Find(10, i + 1)) {
        // The y is taken only if it follows its x directly. Otherwise it is 0, so a vertex with a
        // missing y does not take the y of the next one.
        const P2 p{e.RealAt(i), i + 1 < e.groups.size() && e.groups[i + 1].code == 20
                                    ? e.RealAt(i + 1) : 0};
        if (first) d.Move(p); else d.LineTo(p);
        first = false;
        bounds_.Add(p);
      }
      if (first) return false;
    } else if (t == "XLINE" || t == "RAY") {
      item.kind = Kind::kInfinite;
      item.base = e.Point(10);
      item.direction = e.Point(11);
      item.ray = t == "RAY";
      // Only the base point widens the view, because the line itself has no end. Its visible part
      // is worked out in Write once the view is final.
      bounds_.Add(item.base);
      return Norm(item.direction) > 0;
    } else if (t == "HATCH") {
      return Hatch(e, item);
    } else if (t == "TEXT" || t == "ATTRIB") {
      item.kind = Kind::kText;
      item.body = LineText(e, item.colour);
      return true;
    } else if (t == "MTEXT") {
      item.kind = Kind::kText;
      item.body = MText(e, item.colour);
      return true;
    } else {
      return false;
    }
    item.body = std::move(d.Text());
    return true;
  }

  void Face(const Entity& e, PathData& d) {
    P2 c[4] = {e.Point(10), e.Point(11), e.Point(12), e.Has(13) ? e.Point(13) : e.Point(12)};
    const long long hidden = e.Int(70, 0);
    // All four corners count for the view, even where the edges between them are hidden.
    for (const P2& p : c) bounds_.Add(p);
    // The lowest four bits each hide one edge: bit k hides the edge from corner k to the next.
    // With none set, one closed path gives clean joins; otherwise each visible edge is its own
    // stroke. A value of 5 hides edges 0 and 2 and leaves 1 and 3.
    if ((hidden & 15) == 0) {
      d.Move(c[0]);
      for (int k = 1; k < 4; ++k) d.LineTo(c[k]);
      d.Close();
      return;
    }
    for (int k = 0; k < 4; ++k) {
      if (hidden & (1LL << k)) continue;
      d.Move(c[k]);
      d.LineTo(c[(k + 1) % 4]);
    }
  }

  void LwPolyline(const Entity& e, PathData& d, Item& item) {
    std::vector<P2> points;
    std::vector<double> bulges;
    double width = e.Real(43, 0);
    for (std::size_t i = 0; i < e.groups.size(); ++i) {
      const int code = e.groups[i].code;
      // Code 10 begins a new vertex, and the y, bulge and widths that follow belong to it until
      // the next 10. This is why the groups are walked in order and not looked up by code.
      if (code == 10) {
        points.push_back({e.RealAt(i), 0});
        bulges.push_back(0);
      } else if (code == 20 && !points.empty()) {
        points.back().y = e.RealAt(i);
      } else if (code == 42 && !bulges.empty()) {
        bulges.back() = e.RealAt(i);
      } else if ((code == 40 || code == 41) && !points.empty()) {
        // SVG has one width per path, so the largest of the constant width and all the starting
        // and ending widths is used for the whole polyline.
        width = std::max(width, e.RealAt(i));
      }
    }
    if (points.empty()) return;
    const bool closed = (e.Int(70, 0) & 1) != 0;
    d.Move(points[0]);
    bounds_.Add(points[0]);
    for (std::size_t k = 0; k + 1 < points.size(); ++k)
      AddBulge(d, bounds_, points[k], points[k + 1], bulges[k]);
    if (closed && points.size() > 1) {
      // The last vertex's bulge belongs to the segment that returns to the first. Close then joins
      // the two ends, which would otherwise show two round caps.
      AddBulge(d, bounds_, points.back(), points.front(), bulges.back());
      d.Close();
    }
    item.widthUnits = width;
  }

  bool Polyline(const Entity& e, PathData& d) {
    const long long flags = e.Int(70, 0);
    std::vector<P2> points;
    std::vector<double> bulges;
    std::vector<const Entity*> faces;
    for (const Entity& v : e.children) {
      if (v.type != "VERTEX") continue;
      const long long vf = v.Int(70, 0);
      // In a polyface mesh, a vertex record with bit 128 and without bit 64 describes a face by
      // vertex numbers and has no place of its own, so it must not enter points: that would shift
      // the numbering and stretch the bounds.
      if ((flags & 64) && (vf & 128) && !(vf & 64)) {
        faces.push_back(&v);
        continue;
      }
      points.push_back(v.Point(10));
      bulges.push_back(v.Real(42, 0));
      bounds_.Add(points.back());
    }
    if (points.empty()) return false;
    if (flags & 64) {
      // A polyface mesh: each face's visible edges.
      for (const Entity* f : faces) {
        long long index[4];
        int n = 0;
        for (int c = 71; c <= 74; ++c) {
          const long long i = f->Int(c, 0);
          // Zero means that the corner is absent, so a triangle leaves n at 3 and its last edge
          // returns to the first corner.
          if (i != 0) index[n++] = i;
        }
        for (int k = 0; k < n; ++k) {
          const long long a = index[k], b = index[(k + 1) % n];
          const std::size_t ia = static_cast<std::size_t>(std::llabs(a) - 1);
          const std::size_t ib = static_cast<std::size_t>(std::llabs(b) - 1);
          // Numbers count from 1, and a negative one hides the edge that starts there: 1, 2, -3, 4
          // draws 1-2, 2-3 and 4-1. An edge that refers to a vertex the mesh does not have is left
          // out.
          if (a < 0 || ia >= points.size() || ib >= points.size()) continue;
          d.Move(points[ia]);
          d.LineTo(points[ib]);
        }
      }
      return true;
    }
    if (flags & 16) {
      // A polygon mesh: its rows and its columns.
      const std::size_t m = static_cast<std::size_t>(std::max(1LL, e.Int(71, 1)));
      const std::size_t n = static_cast<std::size_t>(std::max(1LL, e.Int(72, 1)));
      // The vertices are stored row after row, vertex j of row i at i * n + j, so the two loops
      // below need all m * n of them.
      if (m * n > points.size()) return false;
      for (std::size_t i = 0; i < m; ++i) {
        d.Move(points[i * n]);
        for (std::size_t j = 1; j < n; ++j) d.LineTo(points[i * n + j]);
        // Bit 32 closes the mesh along each row, and bit 1, in the next loop, along each column.
        if (flags & 32) d.LineTo(points[i * n]);
      }
      for (std::size_t j = 0; j < n; ++j) {
        d.Move(points[j]);
        for (std::size_t i = 1; i < m; ++i) d.LineTo(points[i * n + j]);
        if (flags & 1) d.LineTo(points[j]);
      }
      return true;
    }
    d.Move(points[0]);
    for (std::size_t k = 0; k + 1 < points.size(); ++k)
      AddBulge(d, bounds_, points[k], points[k + 1], bulges[k]);
    if ((flags & 1) && points.size() > 1) {
      AddBulge(d, bounds_, points.back(), points.front(), bulges.back());
      d.Close();
    }
    return true;
  }

  void Ellipse(const Entity& e, PathData& d) {
    Conic c;
    c.centre = e.Point(10);
    c.major = e.Point(11);
    const double ratio = e.Real(40, 1);
    // The minor axis along normal x major; a flat drawing's normal is +Z.
    const double nz = e.Real(230, 1) < 0 ? -1 : 1;
    c.minor = ratio * P2{-nz * c.major.y, nz * c.major.x};
    c.start = e.Real(41, 0);
    double span = e.Real(42, 2 * kPi) - c.start;
    // Start and end are parameters in radians, and the end may lie past the turn's origin: from
    // 5.5 to 0.5 the difference of -5 becomes a span of about 1.283.
    if (span <= 0) span += 2 * kPi;
    // A span short of a full turn only by rounding is made exactly full. Otherwise AddConic would
    // draw a single arc between two almost coincident points.
    if (span >= 2 * kPi - 1e-12) span = 2 * kPi;
    c.span = span;
    AddConic(d, bounds_, c, true);
  }

  static Spline SplineOf(const Entity& e) {
    Spline s;
    s.degree = static_cast<int>(e.Int(71, 3));
    const bool rational = (e.Int(70, 0) & 4) != 0;
    for (std::size_t i = 0; i < e.groups.size(); ++i) {
      const int code = e.groups[i].code;
      if (code == 40) s.knots.push_back(e.RealAt(i));
      if (code == 41) s.weights.push_back(e.RealAt(i));
      if (code == 10) s.control.push_back({e.RealAt(i), 0});
      if (code == 20 && !s.control.empty()) s.control.back().y = e.RealAt(i);
      if (code == 11) s.fit.push_back({e.RealAt(i), 0});
      if (code == 21 && !s.fit.empty()) s.fit.back().y = e.RealAt(i);
    }
    // Weights given without the rational flag are still kept when they could matter, that is when
    // IsPolynomial says no. Otherwise they are equal and are dropped, since equal weights do not
    // change the curve.
    if (!rational && !s.weights.empty() && !IsPolynomial(s)) return s;
    if (!rational) s.weights.clear();
    return s;
  }

  // ----- Hatches: the boundary paths as one path, filled.

  class Cursor {
   public:
    // Reads a hatch's groups strictly forwards, because the same codes mean different things at
    // different places. It keeps a reference to the entity, which must outlive it.
    explicit Cursor(const Entity& e, std::size_t at) : e_(e), i_(at) {}
    bool Done() const { return i_ >= e_.groups.size(); }
    int Code() const { return Done() ? -1 : e_.groups[i_].code; }
    double Real(int code, double fallback = 0) {
      // A group with another code is not consumed, so an absent optional value yields the fallback
      // and the reader stays in step with what follows.
      if (Code() != code) return fallback;
      return e_.RealAt(i_++);
    }
    long long Int(int code, long long fallback = 0) {
      if (Code() != code) return fallback;
      long long v = 0;
      if (!entities::ParseInt(e_.groups[i_].value, v)) entities::ThrowBadNumber(e_.line, e_.groups[i_].value);
      ++i_;
      return v;
    }
    P2 Point(int code) {
      P2 p;
      p.x = Real(code);
      p.y = Real(code + 10);
      return p;
    }
    void Skip() { ++i_; }

   private:
    const Entity& e_;
    std::size_t i_;
  };

  bool Hatch(const Entity& e, Item& item) {
    const std::size_t paths = e.Find(91);
    if (paths == e.groups.size()) return false;
    // The boundary's own bounds, for the pattern, then the drawing's.
    const Bounds drawing = bounds_;
    bounds_ = Bounds{};
    const bool drawn = HatchBody(e, paths, item);
    const Bounds own = bounds_;
    bounds_ = drawing;
    if (!own.Empty()) {
      bounds_.Add(own.Min());
      bounds_.Add(own.Max());
    }
    if (drawn && item.kind == Kind::kLightFill && !own.Empty()) PatternLines(e, own, item);
    return drawn;
  }

  // One family of parallel lines. Each next line is displaced by offset, and along a line the
  // dashes repeat: positive is drawn, negative is a gap, and zero is a dot.
  struct PatternLine {
    double angle = 0;  // degrees
    P2 base, offset;
    std::vector<double> dashes;
  };

  // The pattern's lines as dashes over the boundary's box, clipped to the
  // boundary when drawn; a pattern of too many dashes stays a light fill.
  void PatternLines(const Entity& e, const Bounds& box, Item& item) {
    const std::size_t at = e.Find(78);
    if (at == e.groups.size()) return;
    Cursor c(e, at);
    const long long count = c.Int(78);
    std::vector<PatternLine> lines;
    for (long long k = 0; k < count && c.Code() == 53; ++k) {
      PatternLine line;
      line.angle = c.Real(53);
      // The two reads inside the braces happen from left to right, as the language guarantees for
      // a braced list. The cursor depends on that order.
      line.base = {c.Real(43), c.Real(44)};
      line.offset = {c.Real(45), c.Real(46)};
      const long long dashes = c.Int(79);
      for (long long j = 0; j < dashes && c.Code() == 49; ++j) line.dashes.push_back(c.Real(49));
      lines.push_back(std::move(line));
    }
    const P2 lo = box.Min(), hi = box.Max();
    const double size = Norm(hi - lo);
    const P2 corners[4] = {lo, {hi.x, lo.y}, hi, {lo.x, hi.y}};
    PathData d;
    std::size_t made = 0;
    for (const PatternLine& line : lines) {
      const double a = line.angle * kPi / 180;
      const P2 along{std::cos(a), std::sin(a)}, across{-std::sin(a), std::cos(a)};
      // The distance between neighbouring lines, measured across them. The part of the offset
      // along the lines only staggers the dashes from one line to the next.
      const double step = line.offset.x * across.x + line.offset.y * across.y;
      // Lines that do not move apart would fill no area, and the division by step below would
      // fail, so the family is skipped.
      if (!(std::fabs(step) > 1e-9 * size)) continue;
      double low = 1e300, high = -1e300;
      for (const P2& q : corners) {
        const double s = ((q.x - line.base.x) * across.x + (q.y - line.base.y) * across.y) / step;
        low = std::min(low, s);
        high = std::max(high, s);
      }
      // Returning before the item is changed leaves it a light fill; the same holds for the other
      // early returns in this method.
      if (high - low > static_cast<double>(kMostDashes)) return;
      double period = 0;
      for (double dash : line.dashes) period += std::fabs(dash);
      for (double k = std::ceil(low); k <= high; ++k) {
        const P2 origin = line.base + k * line.offset;
        double t0 = 1e300, t1 = -1e300;
        for (const P2& q : corners) {
          const double t = (q.x - origin.x) * along.x + (q.y - origin.y) * along.y;
          t0 = std::min(t0, t);
          t1 = std::max(t1, t);
        }
        const auto dash = [&](double from, double to) {
          d.Move(origin + from * along);
          // A dash of no length is a dot, painted by the round caps in the same way as a POINT.
          if (to > from) d.LineTo(origin + to * along); else d.Text() += "h0";
          ++made;
        };
        if (!(period > 1e-9 * size)) {
          dash(t0, t1);
        } else {
          // From the first whole period before the box, dash by dash.
          double t = std::floor(t0 / period) * period;
          // The second counter is needed because a pattern made only of gaps never raises made,
          // and without it the loop could run far longer than the limit on dashes intends.
          for (std::size_t turns = 0; t <= t1 && made <= kMostDashes; ++turns) {
            if (turns > kMostDashes) return;
            for (double piece : line.dashes) {
              const double length = std::fabs(piece);
              // Gaps only advance t. Dashes are cut to the box: with dashes 3 and -1 and a box
              // starting at 5, the period of 4 starts at 4, and the dash from 4 to 7 is drawn from
              // 5 to 7.
              if (piece >= 0 && t + length >= t0 && t <= t1)
                dash(std::max(t, t0), std::min(t + length, t1));
              t += length;
            }
          }
        }
        if (made > kMostDashes) return;
      }
    }
    if (made == 0) return;
    // The item changes only here, once all the families are done, so it is never left with half a
    // pattern.
    item.kind = Kind::kPattern;
    item.pattern = std::move(d.Text());
  }

  bool HatchBody(const Entity& e, std::size_t paths, Item& item) {
    Cursor c(e, paths);
    const long long count = c.Int(91);
    PathData d;
    for (long long loop = 0; loop < count && !c.Done(); ++loop) {
      const long long flags = c.Int(92);
      // Bit 2 marks a boundary given as a polyline. In that form code 72 says whether bulges
      // follow, whereas in the other form it begins an edge and gives its type.
      if (flags & 2) {
        const bool bulged = c.Int(72) != 0;
        c.Int(73);  // closed or not, a boundary closes
        const long long n = c.Int(93);
        std::vector<P2> points;
        std::vector<double> bulges;
        // Stops at the stated count or at the first group that is not a vertex, so a count that is
        // too large cannot run into the data after the boundary.
        for (long long k = 0; k < n && c.Code() == 10; ++k) {
          points.push_back(c.Point(10));
          bulges.push_back(bulged ? c.Real(42) : 0);
        }
        if (!points.empty()) {
          d.Move(points[0]);
          bounds_.Add(points[0]);
          for (std::size_t k = 0; k + 1 < points.size(); ++k)
            AddBulge(d, bounds_, points[k], points[k + 1], bulges[k]);
          AddBulge(d, bounds_, points.back(), points.front(), bulges.back());
          d.Close();
        }
      } else {
        const long long edges = c.Int(93);
        bool first = true;
        for (long long k = 0; k < edges && c.Code() == 72; ++k) Edge(c, d, first);
        if (!first) d.Close();
      }
      // The handles of the boundary's source objects are of no use to the picture, but they have
      // to be passed over for the next loop to start at its own 92.
      if (c.Code() == 97) {
        const long long sources = c.Int(97);
        for (long long k = 0; k < sources && c.Code() == 330; ++k) c.Skip();
      }
    }
    item.kind = e.Int(70, 0) & 1 ? Kind::kFill : Kind::kLightFill;
    item.body = std::move(d.Text());
    return !item.body.empty();
  }

  // One edge, joined to the path where it starts at the last point.
  void Edge(Cursor& c, PathData& d, bool& first) {
    const long long type = c.Int(72);
    const auto start = [&](P2 p) {
      // The first edge moves the pen. A later edge that begins elsewhere is reached with a line
      // and not a new move, so that the loop stays one subpath and fills as one area.
      if (first || Norm(p - d.At()) > 0) {
        if (!first && Norm(p - d.At()) > 0) d.LineTo(p);
        if (first) d.Move(p);
      }
      first = false;
      bounds_.Add(p);
    };
    if (type == 1) {
      const P2 a = c.Point(10), b = c.Point(11);
      start(a);
      d.LineTo(b);
      bounds_.Add(b);
      return;
    }
    if (type == 2 || type == 3) {
      Conic conic;
      conic.centre = c.Point(10);
      double ratio = 1;
      if (type == 2) {
        const double r = c.Real(40);
        conic.major = {r, 0};
      } else {
        conic.major = c.Point(11);
        ratio = c.Real(40, 1);
      }
      const double a0 = c.Real(50) * kPi / 180, a1 = c.Real(51) * kPi / 180;
      const bool ccw = c.Int(73, 1) != 0;
      // A clockwise edge has its angles in the mirrored frame (about -Z).
      const double side = ccw ? 1 : -1;
      // Mirroring the minor axis makes a positive span run clockwise, so the rest need not treat
      // the two directions apart. A clockwise circle edge of radius 1 from 0 to 90 degrees ends
      // one unit below its centre.
      conic.minor = ratio * P2{-side * conic.major.y, side * conic.major.x};
      const auto param = [&](double angle) {
        // An ellipse edge gives true angles from the major axis, while Conic wants the parameter.
        // With ratio 0.5, 45 degrees becomes about 63.4, and that parameter gives the point whose
        // true angle is 45. On a circle the two are the same.
        return type == 2 ? angle : std::atan2(std::sin(angle) / ratio, std::cos(angle));
      };
      const double t0 = param(a0);
      double span = std::fmod(param(a1) - t0, 2 * kPi);
      if (span <= 0) span += 2 * kPi;
      // Judged from the angles as given, because after the conversion and fmod a full turn can be
      // left with a tiny span instead of zero.
      if (std::fabs(a1 - a0) >= 2 * kPi - 1e-12) span = 2 * kPi;
      conic.start = t0;
      conic.span = span;
      start(conic.At(t0));
      AddConic(d, bounds_, conic, false);
      return;
    }
    if (type == 4) {
      Spline s;
      s.degree = static_cast<int>(c.Int(94, 3));
      const bool rational = c.Int(73) != 0;
      c.Int(74);
      const long long knots = c.Int(95);
      const long long controls = c.Int(96);
      for (long long k = 0; k < knots && c.Code() == 40; ++k) s.knots.push_back(c.Real(40));
      for (long long k = 0; k < controls && c.Code() == 10; ++k) {
        s.control.push_back(c.Point(10));
        if (c.Code() == 42) {
          const double w = c.Real(42);
          // The weight is read even when the flag says the spline is not rational, or the cursor
          // would stop on it and the remaining control points would be lost.
          if (rational) s.weights.push_back(w);
        }
      }
      if (c.Code() == 97) {
        const long long fits = c.Int(97);
        for (long long k = 0; k < fits && c.Code() == 11; ++k) s.fit.push_back(c.Point(11));
      }
      // The start and end tangents are not used, but they must be consumed so that the next edge
      // is found at its code 72.
      if (c.Code() == 12) c.Point(12);
      if (c.Code() == 13) c.Point(13);
      // The spline is drawn into a path and a box of its own, because AddSpline begins with a
      // move, and a move inside a boundary would split it into separate areas.
      PathData piece;
      Bounds b;
      AddSpline(piece, b, s);
      if (b.Empty()) return;
      // The piece's own first move becomes the join.
      std::string text = std::move(piece.Text());
      const std::size_t next = text.find_first_of("LC", 1);
      // A spline reduced to a single point has no drawing command after its move and adds no edge.
      if (next == std::string::npos) return;
      start(s.control.empty() ? s.fit.front() : FirstPoint(s));
      d.Text() += text.substr(next);
      bounds_.Add(b.Min());
      bounds_.Add(b.Max());
      return;
    }
    // An edge type no writer gives: the rest of the path cannot be trusted.
    c.Skip();
  }

  // The point at which AddSpline starts, found in the same way: the first control point of an
  // invalid spline, otherwise the curve at the start of the first span that has a length. The two
  // must agree, since the move that AddSpline writes is replaced by a join to this point.
  static P2 FirstPoint(const Spline& s) {
    if (!SplineIsValid(s)) return s.control.front();
    const std::size_t p = static_cast<std::size_t>(s.degree);
    for (std::size_t k = p; k + 1 < s.knots.size() && k < s.control.size(); ++k) {
      if (s.knots[k + 1] > s.knots[k]) {
        double ts[8];
        for (std::size_t j = 0; j < p; ++j) ts[j] = s.knots[k];
        return FromHomogeneous(Blossom(s, k, ts));
      }
    }
    return s.control.front();
  }

  // ----- Texts

  std::string LineText(const Entity& e, const std::string& colour) {
    const double h = e.Real(40, 1), w = e.Real(41, 1);
    const double rot = e.Real(50, 0) * kPi / 180, k = std::tan(e.Real(51, 0) * kPi / 180);
    const long long flags = e.Int(71, 0);
    // Bit 2 mirrors the text from left to right and bit 4 turns it upside down; the signs are
    // carried into the frame vectors below.
    const double sx = flags & 2 ? -1 : 1, sy = flags & 4 ? -1 : 1;
    const P2 along{std::cos(rot), std::sin(rot)}, across{-std::sin(rot), std::cos(rot)};
    const P2 baseline = (sx * h * w) * along;
    // The oblique angle tilts the up vector along the baseline, so the slant becomes part of the
    // matrix and needs no italic font. At 15 degrees the top shifts by about 0.268 of the
    // baseline's length.
    const P2 up = (sx * h * w * k) * along + (sy * h) * across;
    const long long horizontal = e.Int(72, 0);
    // The vertical justification has a different code in an ATTRIB, where it is 74 instead of 73.
    const long long vertical = e.Int(e.type == "ATTRIB" ? 74 : 73, 0);
    const std::string_view text = e.Text(1);
    P2 anchor = e.Point(10);
    std::string_view anchorName = "start";
    double y = 0, fit = 0, startAt = 0;
    const bool aligned = horizontal == 3 || horizontal == 5;
    // Justified text is placed by its second point. The aligned and fitted forms keep the first as
    // their anchor and use the second only for the length.
    if ((horizontal != 0 || vertical != 0) && !aligned && e.Has(11)) anchor = e.Point(11);
    if (horizontal == 1 || horizontal == 4) {
      anchorName = "middle";
      startAt = -0.5;
    } else if (horizontal == 2) {
      anchorName = "end";
      startAt = -1;
    }
    // In the text's own units, with y down and the capitals 1 high: 0.5 centres them on the
    // anchor, 1 hangs them below it, and -0.3 lifts the baseline so that descenders rest on it.
    if (horizontal == 4 || vertical == 2) y = 0.5;
    else if (vertical == 3) y = 1;
    else if (vertical == 1) y = -0.3;
    if (aligned && e.Has(11) && Norm(baseline) > 0) {
      // The distance between the two points in glyph units: 10 drawing units with a baseline
      // vector 2 long give a text length of 5.
      fit = Norm(e.Point(11) - e.Point(10)) / Norm(baseline);
    }
    AddTextBounds(bounds_, anchor, baseline, up, startAt, ShownText(text).size());
    return TextElement(anchor, baseline, up, anchorName, y, text, colour, fit);
  }

  std::string MText(const Entity& e, const std::string& colour) {
    const double h = e.Real(40, 1);
    P2 x{1, 0};
    // A direction vector takes precedence over the rotation angle when both are present.
    if (e.Has(11)) {
      x = e.Point(11);
    } else {
      const double angle = e.Real(50, 0) * kPi / 180;
      x = {std::cos(angle), std::sin(angle)};
    }
    const double n = Norm(x);
    // Only the direction counts, so the vector is brought to length 1; one of no length falls back
    // to horizontal.
    x = n > 0 ? (1 / n) * x : P2{1, 0};
    const P2 y{-x.y, x.x};
    std::string content;
    for (const Group& g : e.groups) {
      // Long contents are split: the pieces under code 3 come first, in order, and code 1 holds
      // the last.
      if (g.code == 3) content += g.value;
    }
    content += e.Text(1);
    const std::vector<std::string> lines = entities::MTextLines(content);
    const int attach = static_cast<int>(std::clamp(e.Int(71, 1), 1LL, 9LL));
    const int column = entities::MTextColumn(attach);
    const std::string_view anchorName = column == 0 ? "start" : column == 1 ? "middle" : "end";
    const P2 insert = e.Point(10);
    std::string out;
    for (std::size_t k = 0; k < lines.size(); ++k) {
      // An empty line has no element, but it still counts in k and in the number of lines, so the
      // lines after it keep their distance.
      if (lines[k].empty()) continue;
      const double drop = static_cast<double>(
          entities::MTextBaselineDrop(h, e.Real(44, 1), attach, lines.size(), k));
      const P2 anchor = insert - drop * y;
      if (!out.empty()) out += '\n';
      out += TextElement(anchor, h * x, h * y, anchorName, 0, lines[k], colour, 0);
      // Columns 0, 1 and 2 give starting fractions of 0, -0.5 and -1, matching the anchors start,
      // middle and end.
      AddTextBounds(bounds_, anchor, h * x, h * y, -0.5 * column, ShownText(lines[k]).size());
    }
    return out;
  }

  std::vector<std::pair<std::string, Layer>> layers_;
  std::string paperSpace_;
  // Kept in the order of the drawing, which is also the order of painting: later items cover
  // earlier ones.
  std::vector<Item> items_;
  // The extents of the drawing, except while Hatch has put the box of a single hatch in its place.
  Bounds bounds_;
  std::uint64_t drawn_ = 0;
  std::map<std::string, std::uint64_t> notDrawn_;
  int patterns_ = 0;
};

// ----- Reading the flat drawing

class Reader {
 public:
  explicit Reader(int fd) : reader_(fd) {}

  // Looks for a code 0 SECTION followed by its name and hands two kinds of section to their
  // readers. The others are passed over pair by pair, since nothing in them matches. TABLES has to
  // come before ENTITIES in the file for the layers to take effect.
  void Run(Picture& picture) {
    RawPair pair;
    while (Next(pair)) {
      if (pair.code != 0 || Stripped(pair.value) != "SECTION") continue;
      if (!Next(pair) || pair.code != 2) continue;
      const std::string name(Stripped(pair.value));
      if (name == "TABLES") {
        Tables(picture);
      } else if (name == "ENTITIES") {
        Entities(picture);
      }
    }
  }

 private:
  bool Next(RawPair& pair) {
    if (pending_) {
      pair = pendingPair_;
      pending_ = false;
      return true;
    }
    if (!reader_.Next(pair)) return false;
    // The reader keeps its own copy of the value, which the next call overwrites. Whoever needs a
    // value for longer copies it into a string, as ReadEntity does with every group.
    pendingValue_.assign(pair.value);
    pair.value = pendingValue_;
    return true;
  }
  // Holds a single pair: a second call before the next Next would replace the first. The value is
  // copied because the buffer behind the original is reused.
  void PushBack(const RawPair& pair) {
    pendingPair_ = pair;
    pendingCopy_ = std::string(pair.value);
    pendingPair_.value = pendingCopy_;
    pending_ = true;
  }

  // Reads the entity that the pair (code 0) begins; false at ENDSEC.
  bool ReadEntity(const RawPair& start, Entity& e) {
    e = Entity{};
    e.type = std::string(Stripped(start.value));
    e.line = start.line;
    // The end of the section is reported without reading on, so the pairs after it are left for
    // Run.
    if (e.type == "ENDSEC") return false;
    RawPair pair;
    while (Next(pair)) {
      if (pair.code == 0) {
        // The code 0 pair belongs to the next entity, so it is given back for the caller's loop to
        // find.
        PushBack(pair);
        break;
      }
      e.groups.push_back({pair.code, std::string(pair.value)});
    }
    return true;
  }

  void Tables(Picture& picture) {
    std::vector<std::pair<std::string, Layer>> layers;
    RawPair pair;
    Entity e;
    while (Next(pair)) {
      if (pair.code != 0) continue;
      if (!ReadEntity(pair, e)) break;
      if (e.type == "LAYER") {
        Layer layer;
        layer.colour = static_cast<int>(e.Int(62, 7));
        layer.trueColour = e.Has(420) ? static_cast<long>(e.Int(420, 0)) : -1;
        layer.weight = static_cast<int>(e.Int(370, -3));
        // A negative colour switches the layer off, and bit 1 of the flags freezes it. Either one
        // hides its entities.
        layer.hidden = layer.colour < 0 || (e.Int(70, 0) & 1) != 0;
        layers.emplace_back(std::string(Stripped(e.Text(2))), layer);
      } else if (e.type == "BLOCK_RECORD" && SameName(Stripped(e.Text(2)), "*Paper_Space")) {
        // The handle by which Add later recognises entities owned by paper space.
        picture.PaperSpaceRecord(std::string(Stripped(e.Text(5))));
      }
    }
    picture.Layers(std::move(layers));
  }

  void Entities(Picture& picture) {
    RawPair pair;
    Entity e;
    while (Next(pair)) {
      if (pair.code != 0) continue;
      if (!ReadEntity(pair, e)) return;
      if (e.type == "POLYLINE") {
        // Its VERTEXes up to the SEQEND.
        Entity v;
        while (Next(pair)) {
          if (pair.code != 0) continue;
          const std::string_view type = Stripped(pair.value);
          if (type != "VERTEX" && type != "SEQEND") {
            // A POLYLINE without its SEQEND: the pair that interrupts it starts another entity or
            // ends the section, so it is returned to the outer loop.
            PushBack(pair);
            break;
          }
          ReadEntity(pair, v);
          if (v.type == "SEQEND") break;
          // The vertex is moved out, which is harmless for the next round because ReadEntity
          // starts by resetting it.
          e.children.push_back(std::move(v));
        }
      } else if (e.type == "SEQEND" || e.type == "VERTEX") {
        // Vertices and end marks outside a POLYLINE have nothing to belong to. They are dropped
        // here so that they are not counted as not drawn.
        continue;
      }
      picture.Add(e);
    }
  }

  PairReader reader_;
  bool pending_ = false;
  RawPair pendingPair_;
  std::string pendingCopy_;
  std::string pendingValue_;
};

void WriteAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    // One call may accept only part of the text, so the loop continues from what has been written.
    // An interrupted call is repeated; any other error goes to ThrowSystem, which must not return,
    // because n is negative here.
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      entities::ThrowSystem(errno, "errore di scrittura dell'immagine SVG");
    }
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace

// Reads the flat drawing to its end, then writes the picture in one go. The picture is built in
// memory first, so an exception while reading leaves the output without a single byte written. The
// outcome is returned only after the whole text has been written.
DrawingPictureOutcome WriteDrawingPicture(int flatFd, int outputFd) {
  Picture picture;
  Reader reader(flatFd);
  reader.Run(picture);
  WriteAll(outputFd, picture.Finish());
  return picture.Outcome();
}

}  // namespace sarvin::pictures
