/*
 * Turns a configuration into labelled fixed-point lines, written to a file and, if asked, to the
 * console. ReportValuesOf chooses the value numbers and their order, and WriteLine passes each
 * number to ReportLabel and ReportValue for its text and figure. WriteReport relies on the angle
 * line closing that list: it loops over the entries before it and writes the angle line
 * separately, after the result lines of both outputs.
 */
#include "projection/report.h"

#include "geometry/constants.h"
#include "projection/parallel_map.h"
#include "textio/replace_file.h"
#include "textio/text_file.h"

namespace sarvin {

namespace {

constexpr std::string_view kLabels[kReportLengthOfZ] = {
    "Angolo tra gli assi ZY proiettati                      ",
    "Angolo tra gli assi ZX proiettati                      ",
    "Angolo tra gli assi XY proiettati                      ",
    "Azimut direzione perpendicolare al piano di proiezione ",
    "Zenit direzione perpendicolare al piano di proiezione  ",
    "Azimut direzione di proiezione                         ",
    "Zenit direzione di proiezione                          ",
    "Lunghezza dei versori unitari proiettati               ",
    "Angolo tra retta di proiezione e piano di proiezione   ",
    "Lunghezza del versore X proiettato                     ",
    "Lunghezza del versore Y proiettato                     ",
    "Lunghezza del versore Z proiettato                     ",
};

void WriteLine(TextFile& file, const Configuration& configuration, int value) {
  WriteStr(file, ReportLabel(value));
  WriteFixed(file, ReportValue(configuration, value), kReportValueWidth, kReportDecimals);
  WriteLineEnd(file);
  CheckIo();
}

constexpr int kOneLengthLine = 8;
constexpr int kAngleLine = 9;

}  // namespace

// Equal ratios give 9 values, 1 to 9; unequal ones give 11, with 10, 11 and 12 between 7 and 9.
// Value 9 must stay last, because the loops of WriteReport leave out the last entry.
std::vector<int> ReportValuesOf(const Configuration& configuration) {
  std::vector<int> values;
  for (int value = 1; value < kOneLengthLine; ++value)
    values.push_back(value);
  if (EqualRatios(configuration.ratios)) {
    values.push_back(kOneLengthLine);
  } else {
    for (int value = kReportLengthOfX; value <= kReportLengthOfZ; ++value)
      values.push_back(value);
  }
  values.push_back(kAngleLine);
  return values;
}

std::string_view ReportLabel(int value) {
  // Guards the table index, which is value - 1; a number outside 1 to 12 gets an empty label.
  if (value < 1 || value > kReportLengthOfZ) return {};
  return kLabels[value - 1];
}

long double ReportValue(const Configuration& configuration, int value) {
  const FitProblem& problem = configuration.problem;
  const FitParams& params = configuration.params;
  switch (value) {
    case 1:
      return problem.angleZY * kRadToDeg;
    case 2:
      return problem.angleZX * kRadToDeg;
    case 3:
      // The three drawn angles fill one full turn, so XY is what ZY and ZX leave: 120 and 130
      // degrees give 110.
      return ((kTwoPi - problem.angleZY) - problem.angleZX) * kRadToDeg;
    case 4:
    case 5:
    case 6:
    case 7:
      // Values 4 to 7 are fit parameters 1 to 4, so value 6, the direction's azimuth, reads
      // params[3].
      return params[value - 3] * kRadToDeg;
    case 8:
      // A scale of 0 gives +Inf, which the fixed-point writer spells out.
      return 1 / params[5];
    case 9:
      return configuration.projectionAngle * kRadToDeg;
    case 10:
    case 11:
    case 12:
      // Values 10, 11 and 12 become indices 0, 1 and 2; each call computes all three lengths and
      // keeps one.
      return DrawnUnitLengths(configuration)[static_cast<std::size_t>(value - kReportLengthOfX)];
    default:
      return 0;
  }
}

void WriteReport(const Configuration& configuration, const std::string& fileName, bool toConsole) {
  const std::vector<int> values = ReportValuesOf(configuration);
  // Written beside its place and put there whole, so that a failure leaves
  // the file of an earlier run as it was.
  TextFile file;
  Replacement replacement;
  CreateReplacing(file, replacement, fileName);
  CheckIo();
  // Every value but the last, the angle line, is a result line.
  for (std::size_t k = 0; k + 1 < values.size(); ++k)
    WriteLine(file, configuration, values[k]);
  for (std::size_t k = 0; toConsole && k + 1 < values.size(); ++k)
    WriteLine(ConsoleOut(), configuration, values[k]);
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
