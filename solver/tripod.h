#ifndef SARVIN_SOLVER_TRIPOD_H_
#define SARVIN_SOLVER_TRIPOD_H_

#include <array>

#include "solver/fit_problem.h"

namespace sarvin {

// The model tripod, the drawn axes for the two angles (radians), each as long
// as the model's times its ratio, and the six target segments.
FitProblem SetUpFit(long double angleZY, long double angleZX,
                    const AxisRatios& ratios = kEqualRatios);

// Starting point of the fit: the four guesses, in degrees, to radians plus
// 0.001123; the scale 1.
FitParams StartingParams(const std::array<long double, 4>& guessDegrees);

// True when a target length is exactly zero: two drawn axis ends coincide and
// the fit error would divide by zero.
bool HasZeroTargetLength(const FitProblem& problem);

// Brings params[1..4] into [-360, 360] degrees by whole turns.
void NormaliseAngles(FitParams& params);

}  // namespace sarvin

#endif  // SARVIN_SOLVER_TRIPOD_H_
