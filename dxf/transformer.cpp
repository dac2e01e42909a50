#include "dxf/transformer.h"

#include <cmath>
#include <string_view>

#include "dxf/diagnosis.h"
#include "textio/text_file.h"

namespace sarvin {

namespace {

constexpr int kValueWidth = 7;
constexpr int kValueDecimals = 6;
// The projection centre stands this far from the origin; the depth of a point
// is its distance from the centre less this.
constexpr long double kCentreDistance = 1e10L;
// The output of a big DXF file is buffered in blocks this large; nothing else
// is written while it fills, and a run-time error keeps the same bytes on disk.
constexpr std::size_t kOutputBlock = 1 << 16;

// The group codes of the x of a point, 10 to 17, as right-aligned code lines.
bool IsCoordinateCode(std::string_view line) {
  return line.size() == 3 && line[0] == ' ' && line[1] == '1' && line[2] >= '0' && line[2] <= '7';
}

void Ask(std::string_view prompt, std::string& answer) {
  TextFile& out = ConsoleOut();
  WriteStr(out, prompt);
  FlushOutput(out);
  CheckIo();
  TextFile& in = ConsoleIn();
  ReadRestOfLine(in, answer);
  SkipLine(in);
  CheckIo();
}

bool AtEnd(TextFile& file) {
  const bool end = AtEndOfFile(file);
  CheckIo();
  return end;
}

void CopyLine(TextFile& in, TextFile& out, std::string& line) {
  ReadRestOfLine(in, line);
  SkipLine(in);
  CheckIo();
  WriteStr(out, line);
  WriteLineEnd(out);
  CheckIo();
}

long double ReadValue(TextFile& in, const DxfDiagnosis& diagnosis) {
  const long double value = ReadReal(in);
  if (PendingError() == kErrorInvalidNumber) {
    // The token has been read; the line it stands on is still current.
    const std::uint64_t lineNumber = in.linesPassed + 1;
    std::string rest;
    ReadRestOfLine(in, rest);
    ReportNotANumber(diagnosis, lineNumber, in.failedToken + rest);
  }
  SkipLine(in);
  CheckIo();
  return value;
}

void ReadCodeLine(TextFile& in, std::string& line) {
  ReadRestOfLine(in, line);
  SkipLine(in);
  CheckIo();
}

void WriteValue(TextFile& out, long double value) {
  WriteFixed(out, value, kValueWidth, kValueDecimals);
  WriteLineEnd(out);
  CheckIo();
}

void WriteCodeLine(TextFile& out, const std::string& line) {
  WriteStr(out, line);
  WriteLineEnd(out);
  CheckIo();
}

// Reads the five lines after a coordinate code line into dxfPointIn, dxfLine2
// and dxfLine3. False when the input ends before them: no point can be formed.
bool ReadCoordinateGroup(ProgramState& state, const DxfDiagnosis& diagnosis) {
  TextFile& in = state.reportFile;
  bool complete = !AtEnd(in);
  state.dxfPointIn.x = ReadValue(in, diagnosis);
  complete = complete && !AtEnd(in);
  ReadCodeLine(in, state.dxfLine2);
  complete = complete && !AtEnd(in);
  state.dxfPointIn.y = ReadValue(in, diagnosis);
  complete = complete && !AtEnd(in);
  ReadCodeLine(in, state.dxfLine3);
  complete = complete && !AtEnd(in);
  state.dxfPointIn.z = ReadValue(in, diagnosis);
  return complete;
}

void RewriteCoordinateGroup(ProgramState& state) {
  // The centre is so far away that this central projection onto Pi' is the
  // parallel projection of the axonometry for any model of sensible size.
  IntersectLinePlane(state.dxfPointIn, state.projectionCentre, state.projectionPlane,
                     state.dxfPointOut);
  state.dxfDepth = fabsl(Distance3(state.dxfPointIn, state.projectionCentre) - kCentreDistance);
  TransformPoint(state.drawingMatrix, state.dxfPointOut, state.dxfPointOut);
  state.dxfPointOut.z = state.dxfDepth;

  TextFile& out = state.dxfOutFile;
  WriteValue(out, state.dxfPointOut.x);
  WriteCodeLine(out, state.dxfLine2);
  WriteValue(out, state.dxfPointOut.y);
  WriteCodeLine(out, state.dxfLine3);
  WriteValue(out, state.dxfPointOut.z);
}

}  // namespace

void TransformDxf(ProgramState& state) {
  Ask("Immetti il nome completo del file DXF da trasformare <Invio per uscire> ",
      state.inputDxfName);
  if (state.inputDxfName.empty()) return;
  Ask("Immetti il nome completo del file DXF trasformato ", state.outputDxfName);

  TextFile& in = state.reportFile;
  TextFile& out = state.dxfOutFile;
  DxfDiagnosis diagnosis;
  OpenForReading(in, state.inputDxfName);
  CheckIo();
  out.outCapacity = kOutputBlock;
  CreateForWriting(out, state.outputDxfName);
  CheckIo();

  // Up to and including the first ENTITIES line, everything is copied as it
  // is; an input without one is copied whole.
  bool inBody = false;
  while (!inBody && !AtEnd(in)) {
    CopyLine(in, out, state.dxfLine);
    inBody = state.dxfLine == "ENTITIES";
  }
  while (inBody && !AtEnd(in)) {
    const std::uint64_t lineNumber = in.linesPassed + 1;
    CopyLine(in, out, state.dxfLine);
    if (!IsCoordinateCode(state.dxfLine)) {
      if (IsOtherFormOfCoordinateCode(state.dxfLine)) NoteOtherCodeLine(diagnosis, lineNumber);
      continue;
    }
    // A group cut short by the end of the input is not written: the input
    // ended before it held a point.
    if (!ReadCoordinateGroup(state, diagnosis)) continue;
    if (!InnerCodesMatch(state.dxfLine, state.dxfLine2, state.dxfLine3)) {
      NoteMismatchedGroup(diagnosis, lineNumber, state.dxfLine, state.dxfLine2, state.dxfLine3);
    }
    RewriteCoordinateGroup(state);
    ++diagnosis.groupsRewritten;
  }

  CloseTextFile(in);
  CheckIo();
  CloseTextFile(out);
  CheckIo();
  ReportAtEnd(diagnosis);
}

}  // namespace sarvin
