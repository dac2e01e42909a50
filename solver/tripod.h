#ifndef SARVIN_SOLVER_TRIPOD_H_
#define SARVIN_SOLVER_TRIPOD_H_

#include "app/program_state.h"

namespace sarvin {

// Starting point of the fit (the guesses, in degrees, to radians plus 0.001123;
// scale 1), the model tripod, the drawn axes and the six target segments.
void SetUpFit(ProgramState& state);

// True when a target length is exactly zero: two drawn axis ends coincide and
// the fit error would divide by zero.
bool HasZeroTargetLength(const ProgramState& state);

// Brings fitParams[1..4] into [-360, 360] degrees by whole turns.
void NormaliseAngles(ProgramState& state);

}  // namespace sarvin

#endif  // SARVIN_SOLVER_TRIPOD_H_
