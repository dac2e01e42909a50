#ifndef SARVIN_SOLVER_FIT_ERROR_H_
#define SARVIN_SOLVER_FIT_ERROR_H_

#include "solver/fit_problem.h"

namespace sarvin {

// Root mean square of the percentage errors of the scaled projected segments
// against their targets, for the candidate params[1..5].
long double FitError(const FitProblem& problem, const FitParams& params);

}  // namespace sarvin

#endif  // SARVIN_SOLVER_FIT_ERROR_H_
