#ifndef SARVIN_PROJECTION_CONFIGURATION_H_
#define SARVIN_PROJECTION_CONFIGURATION_H_

#include "geometry/mat4.h"
#include "geometry/vec3.h"
#include "solver/fit_problem.h"

namespace sarvin {

// The fitted configuration, as the report, the configuration drawing and the
// transformer read it. Built once (BuildConfiguration) and never changed.
struct Configuration {
  // The drawn angles and the model tripod the fit was held against.
  FitProblem problem;
  // The fitted parameters, the angles brought into [-360, 360] degrees.
  FitParams params;
  // The drawn length of a unit segment of the X, Y and Z axes, as asked; all 1
  // for the drawing of axes drawn unit long. The problem's drawn axes are in
  // proportion to them with Z as long as the model's, so the fitted scale
  // takes the projected tripod to a drawing whose Z is unit long, and the
  // drawing matrix scales by it times the Z length.
  AxisRatios ratios = kEqualRatios;

  Vec3 origin;
  // On the normal to the projection plane, kPointRadius from the origin.
  Vec3 normalPoint;
  // The projection plane, through the origin.
  Plane projectionPlane;
  // Pi': the plane parallel to the projection plane through the normal point.
  // The configuration drawing shows the traces on it, and the transformer
  // projects onto it.
  Plane parallelPlane;
  // On the projection direction, kPointRadius from the origin.
  Vec3 directionPoint;
  // The direction point pushed out to kCentreDistance.
  Vec3 projectionCentre;
  Vec3 directionUnit;
  // The angle between the projection direction and the projection plane
  // (radians): the last line of the report.
  long double projectionAngle = 0;
  // The turn about z that sets the drawn Z axis upright (radians).
  long double uprightTurn = 0;
  // From space to drawing coordinates: the projection plane laid onto z = 0,
  // turned by uprightTurn, scaled by the fitted scale and the Z length.
  Mat4 drawingMatrix;
};

}  // namespace sarvin

#endif  // SARVIN_PROJECTION_CONFIGURATION_H_
