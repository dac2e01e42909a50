#ifndef SARVIN_DXF_CONFIG_DRAWING_H_
#define SARVIN_DXF_CONFIG_DRAWING_H_

#include <string_view>

#include "app/program_state.h"

namespace sarvin {

// Writes "sarvin.dxf": eleven LINE entities showing the configuration in space.
// Leaves projectionPlane as the parallel plane through normalPoint.
void WriteConfigurationDxf(ProgramState& state);

void WriteDxfPoint(ProgramState& state, Vec3 point, int k);
void WriteDxfLine(ProgramState& state, Vec3 first, Vec3 second, std::string_view layer, int colour);

}  // namespace sarvin

#endif  // SARVIN_DXF_CONFIG_DRAWING_H_
