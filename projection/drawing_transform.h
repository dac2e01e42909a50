#ifndef SARVIN_PROJECTION_DRAWING_TRANSFORM_H_
#define SARVIN_PROJECTION_DRAWING_TRANSFORM_H_

#include "app/program_state.h"

namespace sarvin {

// From the fitted parameters: normalPoint, projectionPlane, the alignment as the
// first factor of drawingMatrix, directionPoint, projectionCentre, directionUnit,
// and in workAngle the angle between the projection direction and the plane.
void BuildProjectionGeometry(ProgramState& state);

// Projects the model points and completes drawingMatrix with the rotation that
// sets the Z axis upright and the fitted scale.
void ComposeDrawingMatrix(ProgramState& state);

}  // namespace sarvin

#endif  // SARVIN_PROJECTION_DRAWING_TRANSFORM_H_
