#include "projection/report.h"

#include "geometry/constants.h"
#include "textio/replace_file.h"
#include "textio/text_file.h"

namespace sarvin {

namespace {

constexpr std::string_view kLabels[kReportValueLines] = {
    "Angolo tra gli assi ZY proiettati                      ",
    "Angolo tra gli assi ZX proiettati                      ",
    "Angolo tra gli assi XY proiettati                      ",
    "Azimut direzione perpendicolare al piano di proiezione ",
    "Zenit direzione perpendicolare al piano di proiezione  ",
    "Azimut direzione di proiezione                         ",
    "Zenit direzione di proiezione                          ",
    "Lunghezza dei versori unitari proiettati               ",
    "Angolo tra retta di proiezione e piano di proiezione   ",
};

void WriteLine(TextFile& file, const Configuration& configuration, int line) {
  WriteStr(file, ReportLabel(line));
  WriteFixed(file, ReportValue(configuration, line), kReportValueWidth, kReportDecimals);
  WriteLineEnd(file);
  CheckIo();
}

constexpr int kResultLines = 8;
constexpr int kAngleLine = 9;

}  // namespace

std::string_view ReportLabel(int line) {
  if (line < 1 || line > kReportValueLines) return {};
  return kLabels[line - 1];
}

long double ReportValue(const Configuration& configuration, int line) {
  const FitProblem& problem = configuration.problem;
  const FitParams& params = configuration.params;
  switch (line) {
    case 1:
      return problem.angleZY * kRadToDeg;
    case 2:
      return problem.angleZX * kRadToDeg;
    case 3:
      return ((kTwoPi - problem.angleZY) - problem.angleZX) * kRadToDeg;
    case 4:
    case 5:
    case 6:
    case 7:
      return params[line - 3] * kRadToDeg;
    case 8:
      // A scale of 0 gives +Inf, which the fixed-point writer spells out.
      return 1 / params[5];
    case 9:
      return configuration.projectionAngle * kRadToDeg;
    default:
      return 0;
  }
}

void WriteReport(const Configuration& configuration, const std::string& fileName,
                 bool toConsole) {
  // Written beside its place and put there whole, so that a failure leaves
  // the file of an earlier run as it was.
  TextFile file;
  Replacement replacement;
  CreateReplacing(file, replacement, fileName);
  CheckIo();
  for (int line = 1; line <= kResultLines; ++line)
    WriteLine(file, configuration, line);
  for (int line = 1; toConsole && line <= kResultLines; ++line)
    WriteLine(ConsoleOut(), configuration, line);
  WriteLine(file, configuration, kAngleLine);
  if (toConsole) WriteLine(ConsoleOut(), configuration, kAngleLine);
  WriteLineEnd(file);
  CheckIo();
  if (toConsole) {
    WriteLineEnd(ConsoleOut());
    CheckIo();
  }
  CloseReplacing(file, replacement, fileName);
  CheckIo();
}

}  // namespace sarvin
