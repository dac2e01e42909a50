// Not written yet.
#include "dxf/transformer.h"
namespace sarvin {
void TransformDxf(ProgramState&) {}
}  // namespace sarvin
