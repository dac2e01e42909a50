#ifndef SARVIN_DXF_TRANSFORMER_H_
#define SARVIN_DXF_TRANSFORMER_H_

#include "app/program_state.h"

namespace sarvin {

// Asks for a DXF file and an output name, and copies the first into the second
// with every coordinate group after the ENTITIES line rewritten in drawing
// coordinates, the depth as z. An empty first answer skips it.
void TransformDxf(ProgramState& state);

}  // namespace sarvin

#endif  // SARVIN_DXF_TRANSFORMER_H_
