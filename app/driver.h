#ifndef SARVIN_APP_DRIVER_H_
#define SARVIN_APP_DRIVER_H_

namespace sarvin {

// The whole run: banner, dialogue, fit, report, drawings and the optional DXF
// transformation. Returns the exit code of a run that was not ended by a
// run-time error.
int RunProgram();

}  // namespace sarvin

#endif  // SARVIN_APP_DRIVER_H_
