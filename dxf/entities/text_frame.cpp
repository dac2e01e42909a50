#include "dxf/entities/text_frame.h"

#include <cmath>

#include "dxf/entities/ocs.h"
#include "dxf/entities/trig.h"
#include "geometry/angle_remainder.h"
#include "geometry/constants.h"
#include "geometry/vector_ops.h"

namespace sarvin::entities {

namespace {

// Below this |z| of the unit normal the mapped text stands in a plane parallel
// to Z, where neither side is "from above": the flags decide instead, so that
// rounding cannot flip them from one text to the next.
constexpr long double kUprightPlane = 1e-9L;
// A mapped frame whose turn from baseline to up is this small against the
// lengths of the two has no plane of its own.
constexpr long double kCollapsedFrame = 1e-30L;

int SignX(int flags) { return flags & kTextBackward ? -1 : 1; }
int SignY(int flags) { return flags & kTextUpsideDown ? -1 : 1; }

// Degrees in [0, 360).
long double ReducedDegrees(long double a) {
  long double r = AngleRemainder(a, 360.0L);
  if (r < 0) r += 360;
  if (r >= 360) r = 0;
  return r;
}

}  // namespace

TextFrame FrameOf(const TextPlacement& p) {
  const OcsAxes axes = ArbitraryAxes(p.extrusion);
  const long double r = p.rotationDeg * kDegToRad;
  const long double c = Cos(r);
  const long double s = Sin(r);
  const long double k = Tan(p.obliqueDeg * kDegToRad);
  const long double sx = SignX(p.mirrorFlags);
  const long double sy = SignY(p.mirrorFlags);
  const long double along = sx * p.height * p.widthFactor;
  const long double slant = along * k;
  const long double across = sy * p.height;
  TextFrame f;
  f.origin = OcsToWorld(axes, p.insertOcs);
  f.baseline = OcsToWorld(axes, Vec3{along * c, along * s, 0});
  f.up = OcsToWorld(axes, Vec3{slant * c - across * s, slant * s + across * c, 0});
  return f;
}

TextPlacement TextImage(const AffineMap& map, const TextPlacement& p) {
  const OcsAxes from = ArbitraryAxes(p.extrusion);
  const TextFrame frame = FrameOf(p);
  const Vec3 baseline = ApplyToVector(map, frame.baseline);
  const Vec3 up = ApplyToVector(map, frame.up);
  const int sourceHand = SignX(p.mirrorFlags) * SignY(p.mirrorFlags);

  // The plane of the mapped frame, its normal pointing to where the frame
  // turns counter-clockwise from baseline to up; the source's own extrusion
  // moved as a normal where the frame has collapsed.
  Vec3 n = Cross(baseline, up);
  long double nLength = Length(n);
  if (!(nLength > kCollapsedFrame * Length(baseline) * Length(up)) || !(nLength > 0)) {
    n = Scale(NormalImage(map, from.az), sourceHand);
    nLength = Length(n);
  }
  Vec3 extrusion = nLength > 0 ? Scale(n, 1 / nLength) : p.extrusion;
  if (extrusion.z < -kUprightPlane ||
      (fabsl(extrusion.z) <= kUprightPlane && sourceHand < 0)) {
    extrusion = Scale(extrusion, -1);
  }
  if (IsWorldExtrusion(extrusion)) extrusion = {0, 0, 1};
  const OcsAxes to = ArbitraryAxes(extrusion);

  TextPlacement out = p;
  out.extrusion = extrusion;
  out.insertOcs = WorldToOcs(to, ApplyToPoint(map, OcsToWorld(from, p.insertOcs)));
  out.alignOcs = WorldToOcs(to, ApplyToPoint(map, OcsToWorld(from, p.alignOcs)));

  const long double bx = Dot(baseline, to.ax);
  const long double by = Dot(baseline, to.ay);
  const long double ux = Dot(up, to.ax);
  const long double uy = Dot(up, to.ay);
  const long double turn = bx * uy - by * ux;
  const int sy = SignY(p.mirrorFlags);
  const int sx = turn > 0 ? sy : turn < 0 ? -sy : SignX(p.mirrorFlags);
  out.mirrorFlags = (p.mirrorFlags & ~kTextBackward) | (sx < 0 ? kTextBackward : 0);

  const long double baseLength = sqrtl(bx * bx + by * by);
  long double rotation;
  long double height;
  long double width = 1;
  long double slant = 0;
  if (baseLength > 0) {
    rotation = Atan2(sx * by, sx * bx);
    const long double dx = sx * bx / baseLength;
    const long double dy = sx * by / baseLength;
    height = sy * (uy * dx - ux * dy);
    if (height > 0) {
      slant = sx * (ux * dx + uy * dy) / baseLength;
      width = baseLength / height;
    } else {
      height = 0;
    }
  } else {
    // No baseline left: the up vector alone fixes the direction, as the one
    // a quarter turn clockwise from sy * up.
    const long double upLength = sqrtl(ux * ux + uy * uy);
    height = upLength;
    rotation = upLength > 0 ? Atan2(-sy * ux, sy * uy) : p.rotationDeg * kDegToRad;
    width = upLength > 0 ? 0 : 1;
  }
  out.height = height;
  out.widthFactor = width;
  out.rotationDeg = ReducedDegrees(rotation * kRadToDeg);
  out.obliqueDeg = ReducedDegrees(Atan(slant) * kRadToDeg);
  return out;
}

std::vector<std::string> MTextLines(std::string_view content) {
  std::vector<std::string> lines(1);
  for (std::size_t i = 0; i < content.size(); ++i) {
    const char c = content[i];
    if (c == '{' || c == '}') continue;
    if (c != '\\' || i + 1 == content.size()) {
      lines.back() += c;
      continue;
    }
    const char code = content[++i];
    switch (code) {
      case 'P': case 'N':
        lines.emplace_back();
        break;
      case '\\': case '{': case '}':
        lines.back() += code;
        break;
      case '~':
        lines.back() += ' ';
        break;
      case 'L': case 'l': case 'O': case 'o': case 'K': case 'k':
        break;
      case 'U': case 'M':
        lines.back() += '\\';
        lines.back() += code;
        break;
      case 'S': {
        const std::size_t stop = content.find(';', i + 1);
        const std::size_t last = stop == std::string_view::npos ? content.size() : stop;
        for (std::size_t k = i + 1; k < last; ++k) {
          const char s = content[k];
          lines.back() += s == '^' || s == '#' ? '/' : s;
        }
        i = last;
        break;
      }
      default: {
        // \f, \H, \W, \Q, \T, \A, \C, \p and the like, to their ';'.
        const std::size_t stop = content.find(';', i + 1);
        i = stop == std::string_view::npos ? content.size() : stop;
      }
    }
  }
  return lines;
}

long double MTextBaselineDrop(long double height, long double spacing, int attach,
                              std::size_t count, std::size_t k) {
  const long double pitch = height * 5 / 3 * spacing;
  const long double block = height + static_cast<long double>(count - 1) * pitch;
  const int row = (attach - 1) / 3;  // top, middle, bottom
  const long double top = row == 0 ? 0 : row == 1 ? block / 2 : block;
  return height + static_cast<long double>(k) * pitch - top;
}

}  // namespace sarvin::entities
