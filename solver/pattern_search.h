#ifndef SARVIN_SOLVER_PATTERN_SEARCH_H_
#define SARVIN_SOLVER_PATTERN_SEARCH_H_

#include "app/program_state.h"

namespace sarvin {

// Improves fitParams[1..fitParamCount] against FitError; checkInterval walk
// evaluations pass between two progress checks.
void MinimiseFit(ProgramState& state, int checkInterval);

}  // namespace sarvin

#endif  // SARVIN_SOLVER_PATTERN_SEARCH_H_
