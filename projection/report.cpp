#include "projection/report.h"

#include "geometry/constants.h"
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

void WriteLine(TextFile& file, const ProgramState& state, int line) {
  WriteStr(file, ReportLabel(line));
  WriteFixed(file, ReportValue(state, line), kReportValueWidth, kReportDecimals);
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

long double ReportValue(const ProgramState& state, int line) {
  switch (line) {
    case 1:
      return state.angleZY * kRadToDeg;
    case 2:
      return state.angleZX * kRadToDeg;
    case 3:
      return ((kTwoPi - state.angleZY) - state.angleZX) * kRadToDeg;
    case 4:
    case 5:
    case 6:
    case 7:
      return state.fitParams[line - 3] * kRadToDeg;
    case 8:
      // A scale of 0 gives +Inf, which the fixed-point writer spells out.
      return 1 / state.fitParams[5];
    case 9:
      return state.workAngle * kRadToDeg;
    default:
      return 0;
  }
}

void WriteResults(ProgramState& state) {
  CreateForWriting(state.reportFile, "sarvin.txt");
  CheckIo();
  for (int line = 1; line <= kResultLines; ++line)
    WriteLine(state.reportFile, state, line);
  for (int line = 1; line <= kResultLines; ++line)
    WriteLine(ConsoleOut(), state, line);
}

void WriteProjectionAngle(ProgramState& state) {
  WriteLine(state.reportFile, state, kAngleLine);
  WriteLine(ConsoleOut(), state, kAngleLine);
  WriteLineEnd(state.reportFile);
  CheckIo();
  WriteLineEnd(ConsoleOut());
  CheckIo();
}

void CloseReport(ProgramState& state) {
  CloseTextFile(state.reportFile);
  CheckIo();
}

}  // namespace sarvin
