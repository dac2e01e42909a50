/*
 * Runs the pattern search on all five fit parameters; the lambda holds params by reference, so
 * FitError sees each move.
 */
#include "solver/pattern_search.h"

#include "solver/fit_error.h"
#include "solver/pattern_search_core.h"

namespace sarvin {

void MinimiseFit(const FitProblem& problem, FitParams& params, int checkInterval) {
  PatternSearch(params, kFitParamCount, checkInterval,
                [&problem, &params]() { return FitError(problem, params); });
}

}  // namespace sarvin
