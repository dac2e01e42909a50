// Not written yet.
#include "solver/fit_error.h"
namespace sarvin {
void FitError(ProgramState&, long double& result) { result = 0; }
}  // namespace sarvin
