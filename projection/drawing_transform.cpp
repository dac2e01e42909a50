#include "projection/drawing_transform.h"

#include "geometry/constants.h"
#include "geometry/mat4.h"
#include "geometry/plane_alignment.h"
#include "geometry/vec3.h"
#include "projection/centre.h"

namespace sarvin {

namespace {

// The turn about z that sets the projected Z axis upright in the aligned
// plane, then the fitted scale times the Z length (exactly the fitted scale
// for a length of 1), after the alignment already in the matrix.
void ComposeDrawingMatrix(Configuration& c) {
  Vec3 projectedOrigin;
  Vec3 projectedEndZ;
  IntersectLinePlane(c.projectionCentre, c.problem.modelPoints[1], c.projectionPlane,
                     projectedOrigin);
  IntersectLinePlane(c.projectionCentre, c.problem.modelPoints[4], c.projectionPlane,
                     projectedEndZ);
  Vec3 origin;
  Vec3 endZ;
  TransformPoint(c.drawingMatrix, projectedOrigin, origin);
  TransformPoint(c.drawingMatrix, projectedEndZ, endZ);
  long double axisAngle = 0;
  PolarAngle(origin.x, origin.y, endZ.x, endZ.y, axisAngle);
  c.uprightTurn = -(axisAngle - kHalfPi);

  Mat4 step;
  MatRotationZ(c.uprightTurn, step);
  MatMultiply(c.drawingMatrix, step, c.drawingMatrix);
  MatScale(c.params[5] * c.ratios[2], step);
  MatMultiply(c.drawingMatrix, step, c.drawingMatrix);
}

}  // namespace

Configuration BuildConfiguration(const FitProblem& problem, const FitParams& params,
                                 const AxisRatios& ratios) {
  Configuration c;
  c.problem = problem;
  c.params = params;
  c.ratios = ratios;
  const FitParams& p = c.params;
  c.origin = Vec3{0, 0, 0};
  SphericalPoint(p[1], p[2], kPointRadius, c.normalPoint);
  PlaneFromNormal(c.origin, c.normalPoint, c.origin, c.projectionPlane);
  PlaneFromNormal(c.origin, c.normalPoint, c.normalPoint, c.parallelPlane);
  AlignPlaneToXY(c.projectionPlane, c.drawingMatrix);
  SphericalPoint(p[3], p[4], kPointRadius, c.directionPoint);
  PointAtDistance(c.origin, c.directionPoint, kCentreDistance, c.projectionCentre);
  Vec3 base;
  UnitDirection(c.origin, c.directionPoint, base, c.directionUnit);
  c.projectionAngle = LinePlaneAngle(c.directionUnit, c.projectionPlane);
  ComposeDrawingMatrix(c);
  return c;
}

}  // namespace sarvin
