#ifndef SARVIN_PROJECTION_REPORT_H_
#define SARVIN_PROJECTION_REPORT_H_

#include "app/program_state.h"

namespace sarvin {

// Creates "sarvin.txt" and writes report lines 1 to 8 to it, then to the console.
void WriteResults(ProgramState& state);
// Line 9 (the angle in workAngle) and the empty line 10, to the file and the console.
void WriteProjectionAngle(ProgramState& state);
// Closes "sarvin.txt".
void CloseReport(ProgramState& state);

}  // namespace sarvin

#endif  // SARVIN_PROJECTION_REPORT_H_
