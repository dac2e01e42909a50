#ifndef SARVIN_DXF_DIRECT_GROUPS_H_
#define SARVIN_DXF_DIRECT_GROUPS_H_

#include <cmath>
#include <cstddef>
#include <string_view>

#include "dxf/diagnosis.h"
#include "geometry/mat4.h"
#include "geometry/vec3.h"
#include "textio/direct_lines.h"

// The pieces of the transformer's direct path that work on bytes alone, with
// no file behind them, whether the bytes are a read-ahead or a worker's chunk.
namespace sarvin::dxf_direct {

inline constexpr int kValueWidth = 7;
inline constexpr int kValueDecimals = 6;
// The projection centre stands this far from the origin; the depth of a point
// is its distance from the centre less this.
inline constexpr long double kCentreDistance = 1e10L;

inline constexpr std::size_t kLinesInGroup = 5;

// The group codes of the x of a point, 10 to 17, as right-aligned code lines.
inline bool IsCoordinateCode(std::string_view line) {
  return line.size() == 3 && line[0] == ' ' && line[1] == '1' && line[2] >= '0' && line[2] <= '7';
}

// The five lines after a coordinate code line, read ahead in full. Left
// without initial values: TakeGroup sets every field it is used for, and
// clearing the record for every group costs more than reading the group.
struct DirectGroup {
  long double x;
  long double y;
  long double z;
  std::string_view second;
  std::string_view third;
  std::size_t length;
};

// Reads the five lines of a group from bytes without consuming them. False
// when one of them has to go through the text operations; the whole group
// then does.
// The three divisions come last, next to each other, so that they overlap.
inline bool TakeGroup(std::string_view bytes, DirectGroup& group) {
  std::size_t at = 0;
  std::size_t length = 0;
  ShortDecimal x;
  ShortDecimal y;
  ShortDecimal z;
  if (!TakeValueLine(bytes, x, length)) return false;
  at += length;
  if (!TakeLine(bytes.substr(at), group.second, length)) return false;
  at += length;
  if (!TakeValueLine(bytes.substr(at), y, length)) return false;
  at += length;
  if (!TakeLine(bytes.substr(at), group.third, length)) return false;
  at += length;
  if (!TakeValueLine(bytes.substr(at), z, length)) return false;
  group.length = at + length;
  group.x = ValueOf(x);
  group.y = ValueOf(y);
  group.z = ValueOf(z);
  return true;
}

// The projection of the transformer, fixed for the run.
struct Projection {
  Vec3 centre;
  Plane plane;
  Mat4 matrix;
};

// The drawing coordinates and the depth of a point, to the bit what the
// transformer's general path computes with IntersectLinePlane, Distance3 and
// TransformPoint. Those are written out here with the same operations in the
// same order, which give the same extended results; the calls themselves,
// with their records passed by value, cost more than the arithmetic. Where a
// guard of those functions could apply (a point almost at the centre, a ray
// almost parallel to the plane, a weight other than exactly 1), the functions
// themselves are called. The depth reuses the distance to the centre found
// for the intersection: Distance3 takes the differences the other way round,
// which changes their signs, not their squares.
inline void ProjectPoint(const Projection& p, Vec3 in, long double& x, long double& y,
                         long double& depth) {
  const long double dx = p.centre.x - in.x;
  const long double dy = p.centre.y - in.y;
  const long double dz = p.centre.z - in.z;
  const long double length = sqrtl(dx * dx + dy * dy + dz * dz);
  bool plain = length >= 1;  // far above the floor of IntersectLinePlane
  long double ux = 0;
  long double uy = 0;
  long double uz = 0;
  long double den = 0;
  if (plain) {
    ux = dx / length;
    uy = dy / length;
    uz = dz / length;
    den = p.plane.a * ux + p.plane.b * uy + p.plane.c * uz;
    plain = fabsl(den) >= 1e-3L;  // far from its parallel threshold
  }
  long double qx = 0;
  long double qy = 0;
  long double w = 0;
  if (plain) {
    const long double num = p.plane.a * in.x + p.plane.b * in.y + p.plane.c * in.z + p.plane.d;
    const long double t = num / den;
    const Vec3 q{in.x - t * ux, in.y - t * uy, in.z - t * uz};
    const long double* m = p.matrix.e;
    long double sum = 0;
    sum = sum + m[0] * q.x;
    sum = sum + m[1] * q.y;
    sum = sum + m[2] * q.z;
    qx = sum + m[3] * 1;
    sum = 0;
    sum = sum + m[4] * q.x;
    sum = sum + m[5] * q.y;
    sum = sum + m[6] * q.z;
    qy = sum + m[7] * 1;
    sum = 0;
    sum = sum + m[12] * q.x;
    sum = sum + m[13] * q.y;
    sum = sum + m[14] * q.z;
    w = sum + m[15] * 1;
    // A weight of exactly 1 divides nothing and no guard applies to it.
    plain = w == 1;
  }
  if (plain) {
    x = qx;
    y = qy;
    depth = fabsl(length - kCentreDistance);
    return;
  }
  Vec3 out;
  IntersectLinePlane(in, p.centre, p.plane, out);
  depth = fabsl(Distance3(in, p.centre) - kCentreDistance);
  TransformPoint(p.matrix, out, out);
  x = out.x;
  y = out.y;
}

// The mismatch test of the diagnosis for a group, at once for the codes as
// CAD programs write them.
inline bool CodesMatch(std::string_view code, std::string_view second, std::string_view third) {
  if (second.size() == 3 && third.size() == 3 && second[0] == ' ' && third[0] == ' ' &&
      second[1] == '2' && third[1] == '3' && second[2] == code[2] && third[2] == code[2]) {
    return true;
  }
  return InnerCodesMatch(code, second, third);
}

// Only a line whose first byte other than a blank or tab is a 1 can be a code
// 10 to 17 in another form; this spares the diagnosis nearly every line.
inline bool MayBeOtherFormOfCode(std::string_view line) {
  for (const char c : line) {
    if (c != ' ' && c != '\t') return c == '1' && IsOtherFormOfCoordinateCode(line);
  }
  return false;
}

}  // namespace sarvin::dxf_direct

#endif  // SARVIN_DXF_DIRECT_GROUPS_H_
