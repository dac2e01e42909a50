#ifndef SARVIN_GEOMETRY_AFFINE_MAP_H_
#define SARVIN_GEOMETRY_AFFINE_MAP_H_

#include "geometry/vec3.h"

namespace sarvin {

// A 3-D affine map: out = L * in + t, with the linear part L in columns 0 to 2
// of each row and the translation t in column 3. Points take the translation,
// vectors (directions, axes, extrusions) only the linear part. Unlike Mat4 it
// has no homogeneous weight, so nothing divides and nothing needs a guard.
struct AffineMap {
  long double m[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
};

inline Vec3 ApplyToPoint(const AffineMap& map, Vec3 p) {
  const auto& m = map.m;
  return {m[0][0] * p.x + m[0][1] * p.y + m[0][2] * p.z + m[0][3],
          m[1][0] * p.x + m[1][1] * p.y + m[1][2] * p.z + m[1][3],
          m[2][0] * p.x + m[2][1] * p.y + m[2][2] * p.z + m[2][3]};
}

inline Vec3 ApplyToVector(const AffineMap& map, Vec3 v) {
  const auto& m = map.m;
  return {m[0][0] * v.x + m[0][1] * v.y + m[0][2] * v.z,
          m[1][0] * v.x + m[1][1] * v.y + m[1][2] * v.z,
          m[2][0] * v.x + m[2][1] * v.y + m[2][2] * v.z};
}

// The map that applies first, then second.
inline AffineMap ComposeMaps(const AffineMap& first, const AffineMap& second) {
  AffineMap out;
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 4; ++c) {
      long double sum = c == 3 ? second.m[r][3] : 0;
      for (int k = 0; k < 3; ++k) sum += second.m[r][k] * first.m[k][c];
      out.m[r][c] = sum;
    }
  }
  return out;
}

// The map followed by the drop of depth: every image lies in z = 0, as a
// drawing on paper has it.
inline AffineMap FlatMap(const AffineMap& map) {
  AffineMap out = map;
  for (long double& v : out.m[2]) v = 0;
  return out;
}

// True for a map whose depth row is zero: its images are plane figures of
// z = 0, read from +Z (a composition with it is flat too, exactly).
inline bool IsFlatMap(const AffineMap& map) {
  return map.m[2][0] == 0 && map.m[2][1] == 0 && map.m[2][2] == 0 && map.m[2][3] == 0;
}

// Determinant of the linear part: its sign tells whether the map mirrors.
inline long double LinearDeterminant(const AffineMap& map) {
  const auto& m = map.m;
  return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
         m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
         m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}

}  // namespace sarvin

#endif  // SARVIN_GEOMETRY_AFFINE_MAP_H_
