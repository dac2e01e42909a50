#include "dxf/transformer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>

#include "dxf/diagnosis.h"
#include "dxf/direct_chunk.h"
#include "dxf/direct_groups.h"
#include "dxf/parallel_transform.h"
#include "textio/direct_buffer.h"
#include "textio/direct_lines.h"
#include "textio/text_file.h"

namespace sarvin {

namespace {

using dxf_direct::IsCoordinateCode;
using dxf_direct::kCentreDistance;
using dxf_direct::kValueDecimals;
using dxf_direct::kValueWidth;
using dxf_direct::Projection;

// The output of a big DXF file is buffered in blocks this large; nothing else
// is written while it fills, and a run-time error keeps the same bytes on disk.
constexpr std::size_t kOutputBlock = std::size_t{1} << 20;

void Ask(std::string_view prompt, std::string& answer) {
  WritePrompt(prompt);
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
  WriteFixedLine(out, value, kValueWidth, kValueDecimals);
}

// Reads the five lines after a coordinate code line into dxfPointIn, dxfLine2
// and dxfLine3. False when the input ends before them: no point can be formed.
bool ReadCoordinateGroup(ProgramState& state, const DxfDiagnosis& diagnosis) {
  // The end of the input (also a byte 26 at the start of a line) ends the
  // transformation where it stands, inside a group too: nothing after it is read.
  TextFile& in = state.reportFile;
  if (AtEnd(in)) return false;
  state.dxfPointIn.x = ReadValue(in, diagnosis);
  if (AtEnd(in)) return false;
  ReadCodeLine(in, state.dxfLine2);
  if (AtEnd(in)) return false;
  state.dxfPointIn.y = ReadValue(in, diagnosis);
  if (AtEnd(in)) return false;
  ReadCodeLine(in, state.dxfLine3);
  if (AtEnd(in)) return false;
  state.dxfPointIn.z = ReadValue(in, diagnosis);
  return !in.numberMetEnd;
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
  WriteTextLine(out, state.dxfLine2);
  WriteValue(out, state.dxfPointOut.y);
  WriteTextLine(out, state.dxfLine3);
  WriteValue(out, state.dxfPointOut.z);
}

// ----- The direct path
//
// Nearly every line of a drawing lies wholly inside the read-ahead, ends in LF
// (or CR LF) and holds no other CR and no byte 26. Such lines are read
// straight from the buffer (textio/direct_lines.h, direct_buffer.h): those of
// the header here, those after ENTITIES by the chunk kernel of the threads
// (dxf/direct_chunk.h), with the results of the text operations. Any other
// line goes through the text operations above, from the point where the
// direct path stopped, so the result is the same byte for byte, counters and
// line numbers included.

// Writes a line and its line end into the output buffer; a line too long for
// its room goes through the text operations.
void PutLine(TextFile& out, std::string_view line) {
  if (line.size() + 2 > kDirectRoom) return WriteTextLine(out, line);
  char* p = OutputSpace(out);
  std::memcpy(p, line.data(), line.size());
  p[line.size()] = '\r';
  p[line.size() + 1] = '\n';
  if (CommitOutput(out, line.size() + 2)) CheckIo();
}

// After a coordinate code line: the group read and rewritten through the text
// operations.
void TransformGroupInGeneral(ProgramState& state, DxfDiagnosis& diagnosis,
                             std::uint64_t lineNumber) {
  // A group cut short by the end of the input is not written: the input
  // ended before it held a point.
  if (!ReadCoordinateGroup(state, diagnosis)) return;
  if (!InnerCodesMatch(state.dxfLine, state.dxfLine2, state.dxfLine3)) {
    NoteMismatchedGroup(diagnosis, lineNumber, state.dxfLine, state.dxfLine2, state.dxfLine3);
  }
  RewriteCoordinateGroup(state);
  ++diagnosis.groupsRewritten;
}

// Copies the header up to and including the first ENTITIES line; false when
// the input ends first.
bool CopyHeader(ProgramState& state, bool direct) {
  TextFile& in = state.reportFile;
  TextFile& out = state.dxfOutFile;
  for (;;) {
    std::string_view line;
    std::size_t length = 0;
    if (direct && TakeLine(ReadAhead(in), line, length)) {
      PassOver(in, length, 1);
      PutLine(out, line);
      if (line == "ENTITIES") return true;
      continue;
    }
    if (AtEnd(in)) return false;
    CopyLine(in, out, state.dxfLine);
    if (state.dxfLine == "ENTITIES") return true;
  }
}

void TransformBody(ProgramState& state, DxfDiagnosis& diagnosis, bool direct) {
  TextFile& in = state.reportFile;
  TextFile& out = state.dxfOutFile;
  const Projection projection{state.projectionCentre, state.projectionPlane, state.drawingMatrix};
  // The threads take over wherever they can; after a line they leave to the
  // text operations, they are called again once these have passed a chunk's
  // worth of lines.
  const ParallelOptions parallel = ParallelOptionsFromEnvironment();
  const std::uint64_t resumeLines = std::max<std::uint64_t>(8, parallel.chunkBytes / 16);
  bool threaded = direct && parallel.workers >= 2;
  std::uint64_t resumeAt = 0;
  dxf_direct::ChunkResult ahead;
  for (;;) {
    if (threaded && in.linesPassed >= resumeAt) {
      threaded = TransformInParallel(in, out, projection, diagnosis, parallel);
      resumeAt = in.linesPassed + resumeLines;
    }
    if (direct) {
      // The lines wholly in the read-ahead, as a chunk of its own.
      const std::string_view bytes = ReadAhead(in);
      ahead.Clear();
      dxf_direct::TransformChunk(projection, bytes, 0, dxf_direct::kNowhere, bytes.size(), ahead);
      if (ahead.end > 0) {
        if (!dxf_direct::CommitChunk(ahead, in.linesPassed, out, diagnosis)) CheckIo();
        PassOver(in, ahead.end, ahead.lines);
        continue;
      }
    }
    const std::uint64_t lineNumber = in.linesPassed + 1;
    if (AtEnd(in)) return;
    CopyLine(in, out, state.dxfLine);
    if (!IsCoordinateCode(state.dxfLine)) {
      if (IsOtherFormOfCoordinateCode(state.dxfLine)) NoteOtherCodeLine(diagnosis, lineNumber);
      continue;
    }
    TransformGroupInGeneral(state, diagnosis, lineNumber);
  }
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
  // is; an input without one is copied whole. The direct path is for disk
  // files on both sides: console output has rules of its own.
  const bool direct = HasDirectBuffer(in) && HasDirectBuffer(out);
  if (CopyHeader(state, direct)) TransformBody(state, diagnosis, direct);

  CloseTextFile(in);
  CheckIo();
  CloseTextFile(out);
  CheckIo();
  ReportAtEnd(diagnosis);
}

}  // namespace sarvin
