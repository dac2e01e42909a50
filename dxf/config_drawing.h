#ifndef SARVIN_DXF_CONFIG_DRAWING_H_
#define SARVIN_DXF_CONFIG_DRAWING_H_

#include <string>
#include <string_view>

#include "projection/configuration.h"

namespace sarvin {

inline constexpr std::string_view kConfigurationDrawingName = "sarvin.dxf";

// Writes the configuration in space as eleven LINE entities: the traces of the
// axes on Pi', the axes up to them, the normal, the projection ray and the
// projected axes.
void WriteConfigurationDxf(const Configuration& configuration, const std::string& fileName);

}  // namespace sarvin

#endif  // SARVIN_DXF_CONFIG_DRAWING_H_
