#include "projection/parallel_map.h"

#include <cmath>

namespace sarvin {

namespace {

// A direction (nearly) within the plane has no projection onto it. The line
// rule gives every point one fixed point there; the map keeps the division
// finite instead, at the same threshold as the intersection of a line with a
// plane.
constexpr long double kParallelThreshold = 1e-7L;

}  // namespace

AffineMap ParallelMapOf(const Configuration& configuration) {
  const Plane& plane = configuration.parallelPlane;
  const Vec3& u = configuration.directionUnit;
  const long double n[3] = {plane.a, plane.b, plane.c};
  const long double dir[3] = {u.x, u.y, u.z};
  long double nu = plane.a * u.x + plane.b * u.y + plane.c * u.z;
  if (fabsl(nu) < kParallelThreshold) nu = nu < 0 ? -kParallelThreshold : kParallelThreshold;

  // The projection onto Pi' along u: P = I - u n^T / (n.u), t = (-d / (n.u)) u.
  long double projection[3][4];
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c)
      projection[r][c] = (r == c ? 1 : 0) - dir[r] * n[c] / nu;
    projection[r][3] = -plane.d / nu * dir[r];
  }

  // Rows 1 and 2 of the drawing matrix after it; its weight row is (0 0 0 1)
  // for every configuration, which makes the drawing affine.
  const Mat4& m = configuration.drawingMatrix;
  AffineMap map;
  for (int r = 0; r < 2; ++r) {
    for (int c = 0; c < 4; ++c) {
      long double sum = c == 3 ? m(r + 1, 4) : 0;
      for (int k = 0; k < 3; ++k)
        sum += m(r + 1, k + 1) * projection[k][c];
      map.m[r][c] = sum;
    }
  }
  for (int c = 0; c < 3; ++c)
    map.m[2][c] = dir[c];
  map.m[2][3] = 0;
  return map;
}

std::array<long double, 3> DrawnUnitLengths(const Configuration& configuration) {
  const AffineMap map = ParallelMapOf(configuration);
  std::array<long double, 3> lengths{};
  for (int axis = 0; axis < 3; ++axis)
    lengths[static_cast<std::size_t>(axis)] = hypotl(map.m[0][axis], map.m[1][axis]);
  return lengths;
}

}  // namespace sarvin
