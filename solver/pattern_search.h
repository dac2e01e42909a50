#ifndef SARVIN_SOLVER_PATTERN_SEARCH_H_
#define SARVIN_SOLVER_PATTERN_SEARCH_H_

#include "solver/fit_problem.h"

namespace sarvin {

// Improves params[1..5] against FitError; checkInterval walk evaluations pass
// between two progress checks.
void MinimiseFit(const FitProblem& problem, FitParams& params, int checkInterval);

}  // namespace sarvin

#endif  // SARVIN_SOLVER_PATTERN_SEARCH_H_
