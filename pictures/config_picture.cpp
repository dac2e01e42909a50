#include "pictures/config_picture.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>
#include <vector>

#include "geometry/affine_map.h"
#include "pictures/svg_text.h"
#include "projection/parallel_map.h"
#include "projection/report.h"
#include "textio/fixed_format.h"

namespace sarvin::pictures {

namespace {

// Coordinates to a ten-thousandth of a millimetre: far below what shows, and
// fine enough that the drawn angles read back to a thousandth of a degree.
constexpr int kDecimals = 4;
constexpr double kPi = 3.14159265358979323846;

struct Box {
  double left, top, right, bottom;
};
constexpr Box kTripodBox{20, 36, 190, 128};
constexpr Box kSpaceBox{20, 146, 190, 230};
constexpr double kTableTop = 246;
constexpr double kRowHeight = 4.6;

struct P2 {
  double x = 0, y = 0;
};

struct V3 {
  double x = 0, y = 0, z = 0;
};

V3 Of(Vec3 v) {
  return {static_cast<double>(v.x), static_cast<double>(v.y), static_cast<double>(v.z)};
}
V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 operator*(double k, V3 a) { return {k * a.x, k * a.y, k * a.z}; }
double Dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V3 Cross(V3 a, V3 b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double Norm(V3 a) { return std::sqrt(Dot(a, a)); }
V3 Unit(V3 a, V3 fallback) {
  const double n = Norm(a);
  return n > 1e-12 && std::isfinite(n) ? (1 / n) * a : fallback;
}

// The colours of the axes, as the configuration drawing gives them (1 red,
// 3 green, 5 blue); the plane, its normal and the direction.
constexpr std::array<std::string_view, 3> kAxisColour = {"#d00000", "#008a00", "#0030d0"};
constexpr std::array<std::string_view, 3> kAxisName = {"X", "Y", "Z"};
constexpr std::array<std::string_view, 3> kAxisId = {"asse-x", "asse-y", "asse-z"};
constexpr std::string_view kPlaneColour = "#2b7bba";
constexpr std::string_view kNormalColour = "#a0009a";
constexpr std::string_view kDirectionColour = "#e06000";

class Svg {
 public:
  std::string& Text() { return out_; }
  void Raw(std::string_view s) { out_ += s; }
  void Num(double v) { AppendRounded(out_, v, kDecimals); }
  // Two numbers of a path or a list of points, with what stands between.
  void Pair(double a, double b, std::string_view between) {
    Num(a);
    out_ += between;
    Num(b);
  }
  void Attr(std::string_view name, double v) {
    out_ += ' ';
    out_ += name;
    out_ += "=\"";
    Num(v);
    out_ += '"';
  }
  void Attr(std::string_view name, std::string_view v) {
    out_ += ' ';
    out_ += name;
    out_ += "=\"";
    AppendEscaped(out_, v);
    out_ += '"';
  }
  void Line(P2 a, P2 b, std::string_view style, std::string_view id = {}) {
    out_ += "<line";
    if (!id.empty()) Attr("id", id);
    Attr("x1", a.x);
    Attr("y1", a.y);
    Attr("x2", b.x);
    Attr("y2", b.y);
    out_ += ' ';
    out_ += style;
    out_ += "/>\n";
  }
  void Label(P2 at, std::string_view text, std::string_view style) {
    out_ += "<text";
    Attr("x", at.x);
    Attr("y", at.y);
    out_ += ' ';
    out_ += style;
    out_ += '>';
    AppendEscaped(out_, text);
    out_ += "</text>\n";
  }

 private:
  std::string out_;
};

// Where points of a plane figure go in a box of the page: scaled alike in x
// and y to fill it within the margin, y turned downwards, centred.
class Fit {
 public:
  Fit(const std::vector<P2>& points, Box box, double margin) {
    double minX = points.front().x, maxX = minX, minY = points.front().y, maxY = minY;
    for (const P2& p : points) {
      minX = std::min(minX, p.x);
      maxX = std::max(maxX, p.x);
      minY = std::min(minY, p.y);
      maxY = std::max(maxY, p.y);
    }
    const double w = std::max(maxX - minX, 1e-9);
    const double h = std::max(maxY - minY, 1e-9);
    scale_ = std::min((box.right - box.left - 2 * margin) / w,
                      (box.bottom - box.top - 2 * margin) / h);
    centre_ = {(minX + maxX) / 2, (minY + maxY) / 2};
    page_ = {(box.left + box.right) / 2, (box.top + box.bottom) / 2};
  }
  P2 operator()(P2 p) const {
    return {page_.x + scale_ * (p.x - centre_.x), page_.y - scale_ * (p.y - centre_.y)};
  }
  double Scale() const { return scale_; }

 private:
  double scale_ = 1;
  P2 centre_, page_;
};

P2 Along(P2 from, P2 to, double distance) {
  const double dx = to.x - from.x, dy = to.y - from.y;
  const double n = std::hypot(dx, dy);
  if (!(n > 1e-12)) return {to.x, to.y - distance};
  return {to.x + distance * dx / n, to.y + distance * dy / n};
}

std::string Fixed(long double value) {
  std::string s;
  AppendFixed(s, value, 0, kReportDecimals);
  return s;
}

std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

void Tripod(Svg& svg, const Configuration& configuration) {
  const AffineMap map = ParallelMapOf(configuration);
  const OneBased<Vec3, kModelPoints>& model = configuration.problem.modelPoints;
  const Vec3 origin = ApplyToPoint(map, model[1]);
  std::array<P2, 3> ends;
  std::vector<P2> points{{0, 0}};
  for (int k = 0; k < 3; ++k) {
    const Vec3 end = ApplyToPoint(map, model[k + 2]);
    ends[k] = {static_cast<double>(end.x - origin.x), static_cast<double>(end.y - origin.y)};
    points.push_back(ends[k]);
  }
  const Fit fit(points, kTripodBox, 14);
  const P2 o = fit({0, 0});

  // The angle marks: for each pair the arc between its two axes on the side
  // away from the third, so each mark stands where its angle is drawn.
  double shortest = 1e300;
  std::array<double, 3> direction;
  for (int k = 0; k < 3; ++k) {
    direction[k] = std::atan2(ends[k].y, ends[k].x);
    shortest = std::min(shortest, std::hypot(ends[k].x, ends[k].y) * fit.Scale());
  }
  const double radius = std::clamp(0.3 * shortest, 4.0, 16.0);
  struct Mark {
    int from, to, third, line;
  };
  // Report lines 1 to 3: ZY, ZX, XY.
  constexpr Mark kMarks[] = {{2, 1, 0, 1}, {2, 0, 1, 2}, {0, 1, 2, 3}};
  svg.Raw("<g id=\"angoli\" fill=\"none\" stroke=\"#555555\" stroke-width=\"0.3\">\n");
  std::string labels;
  for (const Mark& m : kMarks) {
    const auto ccw = [&](int a, int b) {
      double s = std::fmod(direction[b] - direction[a], 2 * kPi);
      return s < 0 ? s + 2 * kPi : s;
    };
    double start = direction[m.from];
    double span = ccw(m.from, m.to);
    if (ccw(m.from, m.third) < span) {
      start = direction[m.to];
      span = 2 * kPi - span;
    }
    const P2 a{o.x + radius * std::cos(start), o.y - radius * std::sin(start)};
    const P2 b{o.x + radius * std::cos(start + span), o.y - radius * std::sin(start + span)};
    svg.Raw("<path d=\"M");
    svg.Pair(a.x, a.y, " ");
    svg.Raw("A");
    svg.Pair(radius, radius, " ");
    svg.Raw(span > kPi ? " 0 1 0 " : " 0 0 0 ");
    svg.Pair(b.x, b.y, " ");
    svg.Raw("\"/>\n");
    const double middle = start + span / 2;
    const double at = radius + 6;
    // A narrow angle's value stands beside its bisector, on its own side,
    // so that two narrow neighbours do not write over each other.
    const bool narrow = span < 0.6;
    const std::string anchor = !narrow ? "middle" : std::cos(middle) < 0 ? "end" : "start";
    Svg label;
    label.Label({o.x + at * std::cos(middle), o.y - at * std::sin(middle)},
                Fixed(ReportValue(configuration, m.line)) + "\xC2\xB0",
                "text-anchor=\"" + anchor + "\" dy=\"0.35em\"");
    labels += label.Text();
  }
  svg.Raw("</g>\n<g id=\"valori-angoli\" font-size=\"3.6\" fill=\"#333333\">\n");
  svg.Raw(labels);
  svg.Raw("</g>\n<g id=\"assi-proiettati\" stroke-width=\"0.8\" stroke-linecap=\"round\">\n");
  for (int k = 0; k < 3; ++k) {
    const std::string style = "stroke=\"" + std::string(kAxisColour[k]) + "\"";
    svg.Line(o, fit(ends[k]), style, kAxisId[k]);
  }
  svg.Raw("</g>\n<g font-size=\"5\" font-weight=\"bold\" text-anchor=\"middle\">\n");
  for (int k = 0; k < 3; ++k) {
    const std::string style = "fill=\"" + std::string(kAxisColour[k]) + "\" dy=\"0.35em\"";
    svg.Label(Along(o, fit(ends[k]), 4.5), kAxisName[k], style);
  }
  // The drawn length of a unit segment of each axis, as the report tells it
  // (its one projected length, or the three lengths), beside the middle of
  // the axis.
  const std::vector<int> values = ReportValuesOf(configuration);
  const bool equal = std::find(values.begin(), values.end(), 8) != values.end();
  svg.Raw("</g>\n<g id=\"lunghezze\" font-size=\"3.2\" text-anchor=\"middle\">\n");
  for (int k = 0; k < 3; ++k) {
    const P2 end = fit(ends[k]);
    const double dx = end.x - o.x, dy = end.y - o.y, n = std::hypot(dx, dy);
    if (!(n > 0)) continue;
    // At a different place along each axis, for axes drawn close together.
    const double along = 0.55 + 0.13 * k;
    const P2 at{o.x + along * dx + 3.5 * dy / n, o.y + along * dy - 3.5 * dx / n};
    svg.Label(at, Fixed(ReportValue(configuration, equal ? 8 : kReportLengthOfX + k)),
              "fill=\"" + std::string(kAxisColour[k]) + "\" dy=\"0.35em\"");
  }
  svg.Raw("</g>\n");
}

// The configuration in space, seen along a view direction from above chosen
// among a fixed set so that the plane, the direction and the axes are all as
// far from edge-on as can be: the worst of them decides.
V3 ViewDirection(V3 normal, V3 direction) {
  const V3 axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  V3 best{1, 1, 1};
  double bestScore = -1;
  for (int elevation = 20; elevation <= 65; elevation += 15) {
    for (int azimuth = 0; azimuth < 360; azimuth += 10) {
      const double e = elevation * kPi / 180, a = azimuth * kPi / 180;
      const V3 v{std::cos(e) * std::cos(a), std::cos(e) * std::sin(a), std::sin(e)};
      double score = std::fabs(Dot(v, normal));
      score = std::min(score, Norm(Cross(v, normal)));
      score = std::min(score, Norm(Cross(v, direction)));
      for (const V3& axis : axes) score = std::min(score, Norm(Cross(v, axis)));
      if (score > bestScore) {
        bestScore = score;
        best = v;
      }
    }
  }
  return best;
}

void Space(Svg& svg, const Configuration& c) {
  const V3 origin = Of(c.origin);
  const V3 normalPoint = Of(c.normalPoint);
  const V3 n = Unit(normalPoint - origin, {0, 0, 1});
  const V3 d = Unit(Of(c.directionPoint) - origin, {0, 0, 1});
  // Along the direction onto Pi'; the fit keeps the direction away from the
  // plane, and the guard keeps a picture finite whatever it is given.
  const auto onPlane = [&](V3 p) {
    double nd = Dot(n, d);
    if (std::fabs(nd) < 1e-9) nd = nd < 0 ? -1e-9 : 1e-9;
    return p + (Dot(n, normalPoint - p) / nd) * d;
  };
  const OneBased<Vec3, kModelPoints>& model = c.problem.modelPoints;
  std::array<V3, 3> ends, images;
  for (int k = 0; k < 3; ++k) {
    ends[k] = Of(model[k + 2]);
    images[k] = onPlane(ends[k]);
  }
  const V3 rayEnd = onPlane(origin);

  // The plane as a rectangle of Pi' holding the drawing that arises on it.
  const V3 u1 = Unit(Cross(n, {0, 0, 1}), Unit(Cross(n, {1, 0, 0}), {0, 1, 0}));
  const V3 u2 = Cross(n, u1);
  double minA = 0, maxA = 0, minB = 0, maxB = 0;
  for (const V3& p : {rayEnd, images[0], images[1], images[2]}) {
    const V3 r = p - normalPoint;
    minA = std::min(minA, Dot(r, u1));
    maxA = std::max(maxA, Dot(r, u1));
    minB = std::min(minB, Dot(r, u2));
    maxB = std::max(maxB, Dot(r, u2));
  }
  const double pad = 0.15 * std::max(maxA - minA, maxB - minB) + 1;
  const std::array<V3, 4> corners = {
      normalPoint + (minA - pad) * u1 + (minB - pad) * u2,
      normalPoint + (maxA + pad) * u1 + (minB - pad) * u2,
      normalPoint + (maxA + pad) * u1 + (maxB + pad) * u2,
      normalPoint + (minA - pad) * u1 + (maxB + pad) * u2};

  // The normal stands on the plane near a corner, apart from the direction,
  // which it may nearly repeat; the direction comes from behind the origin
  // so that its name stands clear of the drawing on the plane.
  const V3 foot = corners[0] + 0.22 * (corners[2] - corners[0]);
  const V3 normalTip = foot + (0.3 * std::max(Norm(corners[1] - corners[0]),
                                             Norm(corners[3] - corners[0]))) * n;
  const V3 tail = origin + 0.6 * (origin - rayEnd);

  const V3 view = ViewDirection(n, d);
  const V3 right = Unit(Cross({0, 0, 1}, view), {1, 0, 0});
  const V3 up = Cross(view, right);
  const auto flat = [&](V3 p) { return P2{Dot(p, right), Dot(p, up)}; };
  std::vector<P2> points{flat(origin), flat(rayEnd), flat(normalTip), flat(tail)};
  for (const V3& p : corners) points.push_back(flat(p));
  for (int k = 0; k < 3; ++k) {
    points.push_back(flat(ends[k]));
    points.push_back(flat(images[k]));
  }
  const Fit fit(points, kSpaceBox, 8);
  const auto page = [&](V3 p) { return fit(flat(p)); };

  svg.Raw("<g id=\"configurazione\" stroke-linecap=\"round\">\n<polygon id=\"piano\" points=\"");
  for (std::size_t k = 0; k < corners.size(); ++k) {
    const P2 p = page(corners[k]);
    if (k > 0) svg.Raw(" ");
    svg.Pair(p.x, p.y, ",");
  }
  svg.Raw("\" fill=\"");
  svg.Raw(kPlaneColour);
  svg.Raw("\" fill-opacity=\"0.18\" stroke=\"");
  svg.Raw(kPlaneColour);
  svg.Raw("\" stroke-width=\"0.3\"/>\n");
  // The drawing as it arises on the plane.
  for (int k = 0; k < 3; ++k) {
    svg.Line(page(rayEnd), page(images[k]),
             "stroke=\"" + std::string(kAxisColour[k]) + "\" stroke-width=\"0.4\" stroke-opacity=\"0.6\"");
  }
  const std::string dashed =
      "stroke=\"" + std::string(kDirectionColour) + "\" stroke-width=\"0.3\" stroke-dasharray=\"1.5 1\"";
  svg.Line(page(ends[2]), page(images[2]), dashed, "proiezione-z");
  svg.Line(page(foot), page(normalTip),
           "stroke=\"" + std::string(kNormalColour) + "\" stroke-width=\"0.5\" marker-end=\"url(#freccia-normale)\"",
           "normale");
  svg.Line(page(tail), page(rayEnd),
           "stroke=\"" + std::string(kDirectionColour) + "\" stroke-width=\"0.5\" marker-end=\"url(#freccia-direzione)\"",
           "direzione");
  for (int k = 0; k < 3; ++k) {
    svg.Line(page(origin), page(ends[k]),
             "stroke=\"" + std::string(kAxisColour[k]) + "\" stroke-width=\"0.6\"");
  }
  svg.Raw("<circle");
  svg.Attr("cx", page(images[2]).x);
  svg.Attr("cy", page(images[2]).y);
  svg.Raw(" r=\"0.7\" fill=\"");
  svg.Raw(kDirectionColour);
  svg.Raw("\"/>\n");

  svg.Raw("<g font-size=\"4.5\" font-weight=\"bold\" text-anchor=\"middle\">\n");
  for (int k = 0; k < 3; ++k) {
    svg.Label(Along(page(origin), page(ends[k]), 3.5), kAxisName[k],
              "fill=\"" + std::string(kAxisColour[k]) + "\" dy=\"0.35em\"");
  }
  svg.Raw("</g>\n<g font-size=\"3.4\">\n");
  // The plane's name by its lowest corner on the page, the others beyond the
  // ends of their lines.
  P2 lowest = page(corners[0]);
  for (const V3& p : corners) {
    if (page(p).y > lowest.y) lowest = page(p);
  }
  svg.Label({lowest.x, lowest.y + 4}, "piano di proiezione",
            "text-anchor=\"middle\" fill=\"" + std::string(kPlaneColour) + "\"");
  // A name beyond the end of its line, running away from the line.
  const auto beyond = [&](P2 from, P2 to, std::string_view text, std::string_view colour) {
    const std::string anchor = to.x >= from.x ? "start" : "end";
    svg.Label(Along(from, to, 2), text,
              "text-anchor=\"" + anchor + "\" dy=\"0.35em\" fill=\"" + std::string(colour) + "\"");
  };
  beyond(page(foot), page(normalTip), "normale al piano", kNormalColour);
  beyond(page(rayEnd), page(tail), "direzione di proiezione", kDirectionColour);
  svg.Raw("</g>\n</g>\n");
}

void Table(Svg& svg, const Configuration& configuration) {
  svg.Raw("<g id=\"valori\" font-size=\"3.4\">\n");
  const std::vector<int> values = ReportValuesOf(configuration);
  for (std::size_t row = 0; row < values.size(); ++row) {
    const int line = values[row];
    const double y = kTableTop + static_cast<double>(row) * kRowHeight;
    if (row % 2 == 0) {
      svg.Raw("<rect x=\"18\"");
      svg.Attr("y", y - 3.6);
      svg.Raw(" width=\"174\" height=\"4.6\" fill=\"#eef2f6\"/>\n");
    }
    svg.Label({20, y}, Trimmed(ReportLabel(line)), "fill=\"#222222\"");
    svg.Label({190, y}, Fixed(ReportValue(configuration, line)),
              "text-anchor=\"end\" fill=\"#222222\"");
  }
  svg.Raw("</g>\n");
}

void Marker(Svg& svg, std::string_view id, std::string_view colour) {
  svg.Raw("<marker id=\"");
  svg.Raw(id);
  svg.Raw("\" viewBox=\"0 0 10 10\" refX=\"9\" refY=\"5\" markerWidth=\"5\" "
          "markerHeight=\"5\" orient=\"auto\"><path d=\"M0 0L10 5L0 10z\" fill=\"");
  svg.Raw(colour);
  svg.Raw("\"/></marker>\n");
}

}  // namespace

std::string ConfigurationPicture(const Configuration& configuration) {
  Svg svg;
  svg.Raw("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
          "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\"");
  svg.Raw(" width=\"210mm\" height=\"297mm\"");
  svg.Raw(" viewBox=\"0 0 210 297\" font-family=\"DejaVu Sans, Arial, Helvetica, sans-serif\">\n");
  svg.Raw("<title>Configurazione dell'assonometria</title>\n<defs>\n");
  Marker(svg, "freccia-normale", kNormalColour);
  Marker(svg, "freccia-direzione", kDirectionColour);
  svg.Raw("</defs>\n<rect width=\"210\" height=\"297\" fill=\"#ffffff\"/>\n");
  svg.Raw("<text x=\"105\" y=\"18\" font-size=\"7\" text-anchor=\"middle\" fill=\"#111111\">"
          "Configurazione dell'assonometria</text>\n");
  svg.Raw("<text x=\"20\" y=\"32\" font-size=\"4.5\" fill=\"#111111\">Assi proiettati</text>\n");
  Tripod(svg, configuration);
  svg.Raw("<text x=\"20\" y=\"142\" font-size=\"4.5\" fill=\"#111111\">"
          "Configurazione nello spazio</text>\n");
  Space(svg, configuration);
  svg.Raw("<text x=\"20\" y=\"239\" font-size=\"4.5\" fill=\"#111111\">Valori</text>\n");
  Table(svg, configuration);
  svg.Raw("</svg>\n");
  return std::move(svg.Text());
}

}  // namespace sarvin::pictures
