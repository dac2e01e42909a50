#ifndef SARVIN_PROJECTION_DRAWING_TRANSFORM_H_
#define SARVIN_PROJECTION_DRAWING_TRANSFORM_H_

#include "projection/configuration.h"
#include "solver/fit_problem.h"

namespace sarvin {

// The configuration of the fitted parameters: the planes, the points and the
// centre of the projection, the angle of the direction to the plane and the
// drawing matrix, which draws a unit segment of each axis as long as its ratio.
Configuration BuildConfiguration(const FitProblem& problem, const FitParams& params,
                                 const AxisRatios& ratios = kEqualRatios);

}  // namespace sarvin

#endif  // SARVIN_PROJECTION_DRAWING_TRANSFORM_H_
