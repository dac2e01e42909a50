#include "solver/fit_error.h"

#include <cmath>

#include "geometry/vec3.h"

namespace sarvin {

namespace {

constexpr long double kPointRadius = 10;
// Far enough for the central projection to stand for the parallel one, near
// enough for the 64-bit significand to keep the projected points to about 1e-9.
constexpr long double kCentreDistance = 1e10L;

}  // namespace

void FitError(ProgramState& state, long double& result) {
  FitParams& p = state.fitParams;
  result = 0;
  SphericalPoint(p[1], p[2], kPointRadius, state.normalPoint);
  PlaneFromNormal(state.origin, state.normalPoint, state.origin, state.projectionPlane);
  // The direction point goes into projectionCentre, which is then pushed out
  // along its own ray.
  SphericalPoint(p[3], p[4], kPointRadius, state.projectionCentre);
  PointAtDistance(state.origin, state.projectionCentre, kCentreDistance, state.projectionCentre);
  for (int i = 1; i <= state.modelPointCount; ++i) {
    IntersectLinePlane(state.projectionCentre, state.modelPoints[i], state.projectionPlane,
                       state.projectedPoints[i]);
  }
  for (int k = 1; k <= state.segmentCount; ++k) {
    const TargetSegment& segment = state.segments[k];
    const long double d = Distance3(state.projectedPoints[segment.firstPoint],
                                    state.projectedPoints[segment.secondPoint]);
    long double e = d * p[5] - segment.targetLength;
    e = e * 100 / segment.targetLength;
    result = result + e * e;
  }
  result = sqrtl(result / state.segmentCount);
}

}  // namespace sarvin
