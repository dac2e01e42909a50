#ifndef SARVIN_PROJECTION_REPORT_H_
#define SARVIN_PROJECTION_REPORT_H_

#include <string>
#include <string_view>

#include "projection/configuration.h"

namespace sarvin {

inline constexpr std::string_view kReportFileName = "sarvin.txt";

// Creates the report file and writes report lines 1 to 8 to it, then to the
// console; then line 9 and the empty line 10 to the file and to the console;
// closes the file. Without toConsole, only the file is written.
void WriteReport(const Configuration& configuration, const std::string& fileName,
                 bool toConsole = true);

inline constexpr int kReportValueLines = 9;
inline constexpr int kReportValueWidth = 12;
inline constexpr int kReportDecimals = 3;

// The label of report line 1..9, blanks included.
std::string_view ReportLabel(int line);
// The value of report line 1..9 as it is written: degrees for the angles,
// 1/scale for line 8.
long double ReportValue(const Configuration& configuration, int line);

}  // namespace sarvin

#endif  // SARVIN_PROJECTION_REPORT_H_
