#ifndef SARVIN_PROJECTION_REPORT_H_
#define SARVIN_PROJECTION_REPORT_H_

#include <string_view>

#include "app/program_state.h"

namespace sarvin {

// Creates "sarvin.txt" and writes report lines 1 to 8 to it, then to the console.
void WriteResults(ProgramState& state);
// Line 9 (the angle in workAngle) and the empty line 10, to the file and the console.
void WriteProjectionAngle(ProgramState& state);
// Closes "sarvin.txt".
void CloseReport(ProgramState& state);

inline constexpr int kReportValueLines = 9;
inline constexpr int kReportValueWidth = 12;
inline constexpr int kReportDecimals = 3;

// The label of report line 1..9, blanks included.
std::string_view ReportLabel(int line);
// The value of report line 1..9 as it is written, from the state as it stands:
// degrees for the angles, 1/scale for line 8.
long double ReportValue(const ProgramState& state, int line);

}  // namespace sarvin

#endif  // SARVIN_PROJECTION_REPORT_H_
