#ifndef SARVIN_APP_DRIVER_H_
#define SARVIN_APP_DRIVER_H_

#include "dxf/parallel_transform.h"
#include "projection/configuration.h"

namespace sarvin {

// The whole run: banner, dialogue, fit, report, drawings and the optional DXF
// transformation. Returns the exit code of a run that was not ended by a
// run-time error.
int RunProgram();

// The last two questions of the dialogue, the DXF file to transform and the
// file to write, and the transformation they ask for; an empty first answer
// asks for none.
void AskAndTransformDxf(const Configuration& configuration, const ParallelOptions& parallel);

}  // namespace sarvin

#endif  // SARVIN_APP_DRIVER_H_
