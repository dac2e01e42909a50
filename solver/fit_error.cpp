/*
 * Scores a candidate by rebuilding its plane through the origin and its distant centre, projecting
 * the four model points and comparing the six distances between them with their targets.
 */
#include "solver/fit_error.h"

#include <cmath>

#include "geometry/vec3.h"
#include "projection/centre.h"

namespace sarvin {

long double FitError(const FitProblem& problem, const FitParams& p) {
  long double result = 0;
  const Vec3 origin{0, 0, 0};
  Vec3 normalPoint;
  Plane plane;
  SphericalPoint(p[1], p[2], kPointRadius, normalPoint);
  PlaneFromNormal(origin, normalPoint, origin, plane);
  // The direction point is pushed out along its own ray to the centre.
  Vec3 centre;
  SphericalPoint(p[3], p[4], kPointRadius, centre);
  PointAtDistance(origin, centre, kCentreDistance, centre);
  OneBased<Vec3, kModelPoints> projected;
  for (int i = 1; i <= kModelPoints; ++i)
    IntersectLinePlane(centre, problem.modelPoints[i], plane, projected[i]);
  for (int k = 1; k <= kTargetSegments; ++k) {
    const TargetSegment& segment = problem.segments[k];
    const long double d = Distance3(projected[segment.firstPoint], projected[segment.secondPoint]);
    long double e = d * p[5] - segment.targetLength;
    // Taken relative to the target, so short and long segments weigh alike; a target of zero would
    // divide by zero. With d = 0.8, scale 1.5 and target 1, e is 20.
    e = e * 100 / segment.targetLength;
    result = result + e * e;
  }
  return sqrtl(result / kTargetSegments);
}

}  // namespace sarvin
