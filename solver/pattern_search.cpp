#include "solver/pattern_search.h"

#include "solver/fit_error.h"
#include "solver/pattern_search_core.h"

namespace sarvin {

void MinimiseFit(ProgramState& state, int checkInterval) {
  PatternSearch(state.fitParams, state.fitParamCount, checkInterval, [&state]() {
    long double error = 0;
    FitError(state, error);
    return error;
  });
}

}  // namespace sarvin
