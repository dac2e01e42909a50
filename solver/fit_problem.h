#ifndef SARVIN_SOLVER_FIT_PROBLEM_H_
#define SARVIN_SOLVER_FIT_PROBLEM_H_

#include <array>
#include <cstddef>
#include <cstdint>

#include "geometry/vec3.h"

namespace sarvin {

// A fixed-size array indexed from 1, as the geometry and the fit number their
// points, segments and parameters.
template <typename T, int N>
struct OneBased {
  std::array<T, N> items{};

  T& operator[](int i) { return items[static_cast<std::size_t>(i - 1)]; }
  const T& operator[](int i) const { return items[static_cast<std::size_t>(i - 1)]; }
};

// The parameters the fit moves: 1, 2 the azimuth and zenith of the normal to
// the projection plane; 3, 4 the azimuth and zenith of the projection
// direction (radians); 5 the scale.
inline constexpr int kFitParamCount = 5;
using FitParams = OneBased<long double, kFitParamCount>;

// The drawn length of a unit segment of each axis, X, Y and Z: the
// foreshortening ratios, or lengths in proportion to them.
using AxisRatios = std::array<long double, 3>;
inline constexpr AxisRatios kEqualRatios = {1, 1, 1};

// All three axes drawn equally long, whatever that length.
inline bool EqualRatios(const AxisRatios& r) {
  return r[0] == r[1] && r[1] == r[2];
}

// A point of the target drawing: u across, v up.
struct DrawnPoint {
  long double u = 0;
  long double v = 0;
};

// The model tripod: 1 the origin, 2, 3, 4 the ends of the X, Y and Z axes.
inline constexpr int kModelPoints = 4;
// Every pair of the four points.
inline constexpr int kTargetSegments = 6;

struct TargetSegment {
  std::int32_t firstPoint = 0;  // 1-based, into the model points
  std::int32_t secondPoint = 0;
  long double targetLength = 0;
};

// What the fit is held against: the two drawn angles, the model tripod and the
// lengths its six segments have in the drawing those angles give.
struct FitProblem {
  long double angleZY = 0;  // radians
  long double angleZX = 0;
  DrawnPoint drawnEndX;
  DrawnPoint drawnEndY;
  DrawnPoint drawnEndZ;
  OneBased<Vec3, kModelPoints> modelPoints;
  OneBased<TargetSegment, kTargetSegments> segments;
};

}  // namespace sarvin

#endif  // SARVIN_SOLVER_FIT_PROBLEM_H_
