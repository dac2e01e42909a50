// Not written yet.
#include "projection/drawing_transform.h"
namespace sarvin {
void BuildProjectionGeometry(ProgramState&) {}
void ComposeDrawingMatrix(ProgramState&) {}
}  // namespace sarvin
