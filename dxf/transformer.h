#ifndef SARVIN_DXF_TRANSFORMER_H_
#define SARVIN_DXF_TRANSFORMER_H_

#include <cstdint>
#include <string>

#include "dxf/parallel_transform.h"
#include "projection/configuration.h"

namespace sarvin {

// Copies the DXF file inputName into outputName (the console when empty) with
// every coordinate group after the ENTITIES line rewritten in the drawing
// coordinates of the configuration, the depth as z; the settings say how many
// threads may share the work. Returns the number of groups rewritten. A
// failure ends the run with its run-time error.
std::uint64_t TransformDxf(const Configuration& configuration, const std::string& inputName,
                           const std::string& outputName, const ParallelOptions& parallel);

}  // namespace sarvin

#endif  // SARVIN_DXF_TRANSFORMER_H_
