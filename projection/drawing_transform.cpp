#include "projection/drawing_transform.h"

#include "geometry/constants.h"
#include "geometry/mat4.h"
#include "geometry/plane_alignment.h"
#include "geometry/vec3.h"

namespace sarvin {

namespace {

constexpr long double kPointRadius = 10;
// The same centre as the fit error's, so that the tripod drawn here is the one
// the fit measured.
constexpr long double kCentreDistance = 1e10L;

}  // namespace

void BuildProjectionGeometry(ProgramState& state) {
  const FitParams& p = state.fitParams;
  SphericalPoint(p[1], p[2], kPointRadius, state.normalPoint);
  PlaneFromNormal(state.origin, state.normalPoint, state.origin, state.projectionPlane);
  AlignPlaneToXY(state.projectionPlane, state.drawingMatrix);
  SphericalPoint(p[3], p[4], kPointRadius, state.directionPoint);
  PointAtDistance(state.origin, state.directionPoint, kCentreDistance, state.projectionCentre);
  Vec3 base;
  UnitDirection(state.origin, state.directionPoint, base, state.directionUnit);
  state.workAngle = LinePlaneAngle(state.directionUnit, state.projectionPlane);
}

void ComposeDrawingMatrix(ProgramState& state) {
  for (int i = 1; i <= state.modelPointCount; ++i) {
    IntersectLinePlane(state.projectionCentre, state.modelPoints[i], state.projectionPlane,
                       state.projectedPoints[i]);
  }
  // Where the aligned plane shows the projected origin and the end of the Z
  // axis: the turn about z that sets this axis upright.
  Vec3 origin;
  Vec3 endZ;
  TransformPoint(state.drawingMatrix, state.projectedPoints[1], origin);
  TransformPoint(state.drawingMatrix, state.projectedPoints[4], endZ);
  PolarAngle(origin.x, origin.y, endZ.x, endZ.y, state.workAngle);
  state.workAngle = -(state.workAngle - kHalfPi);

  MatRotationZ(state.workAngle, state.workMatrix);
  MatMultiply(state.drawingMatrix, state.workMatrix, state.drawingMatrix);
  MatScale(state.fitParams[5], state.workMatrix);
  MatMultiply(state.drawingMatrix, state.workMatrix, state.drawingMatrix);
}

}  // namespace sarvin
