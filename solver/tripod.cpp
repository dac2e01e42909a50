// Not written yet.
#include "solver/tripod.h"
namespace sarvin {
void SetUpFit(ProgramState&) {}
bool HasZeroTargetLength(const ProgramState&) { return false; }
void NormaliseAngles(ProgramState&) {}
}  // namespace sarvin
