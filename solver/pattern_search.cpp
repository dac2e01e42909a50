// Not written yet.
#include "solver/pattern_search.h"
namespace sarvin {
void MinimiseFit(ProgramState&, int) {}
}  // namespace sarvin
