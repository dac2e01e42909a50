#ifndef SARVIN_PROJECTION_REPORT_H_
#define SARVIN_PROJECTION_REPORT_H_

#include <string>
#include <string_view>
#include <vector>

#include "projection/configuration.h"

namespace sarvin {

inline constexpr std::string_view kReportFileName = "sarvin.txt";

// Creates the report file and writes its result lines to it, then to the
// console; then the angle line and the empty line to the file and to the
// console; closes the file. Without toConsole, only the file is written.
void WriteReport(const Configuration& configuration, const std::string& fileName,
                 bool toConsole = true);

// The values a report may show: 1 to 9 are the lines of the report of axes
// drawn equally long (8 their one projected length, 9 the angle between the
// projection direction and the plane); 10, 11 and 12 the drawn lengths of a
// unit segment of the X, Y and Z axes, which a report of unequal lengths
// shows in place of line 8.
inline constexpr int kReportValueLines = 9;
inline constexpr int kReportLengthOfX = 10;
inline constexpr int kReportLengthOfZ = 12;
inline constexpr int kReportValueWidth = 12;
inline constexpr int kReportDecimals = 3;

// The values of the report of the configuration, in the order of its lines
// (the empty last line aside): 1 to 9, or 1 to 7, 10 to 12 and 9.
std::vector<int> ReportValuesOf(const Configuration& configuration);

// The label of report value 1..12, blanks included.
std::string_view ReportLabel(int value);
// Report value 1..12 as it is written: degrees for the angles, 1/scale for
// value 8, the lengths of the drawing for 10 to 12.
long double ReportValue(const Configuration& configuration, int value);

}  // namespace sarvin

#endif  // SARVIN_PROJECTION_REPORT_H_
