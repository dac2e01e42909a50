#ifndef SARVIN_SOLVER_FIT_ERROR_H_
#define SARVIN_SOLVER_FIT_ERROR_H_

#include "app/program_state.h"

namespace sarvin {

// Root mean square of the percentage errors of the scaled projected segments
// against their targets, for the candidate in fitParams. Overwrites
// normalPoint, projectionPlane, projectionCentre and projectedPoints.
void FitError(ProgramState& state, long double& result);

}  // namespace sarvin

#endif  // SARVIN_SOLVER_FIT_ERROR_H_
