#include "dxf/transformer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>

#include "dxf/binary_dxf.h"
#include "dxf/diagnosis.h"
#include "dxf/direct_chunk.h"
#include "dxf/direct_groups.h"
#include "dxf/long_lines.h"
#include "dxf/parallel_transform.h"
#include "textio/direct_buffer.h"
#include "textio/direct_lines.h"
#include "textio/platform.h"
#include "textio/text_file.h"
#include "textio/text_file_access.h"

namespace sarvin {

namespace {

using dxf_direct::kValueDecimals;
using dxf_direct::kValueWidth;

// The output of a big DXF file is buffered in blocks this large; nothing else
// is written while it fills, and a run-time error keeps the same bytes on disk.
constexpr std::size_t kOutputBlock = std::size_t{1} << 20;

// One transformation: its files, its map and what it has read.
struct TransformRun {
  TextFile& in;
  TextFile& out;
  const PointMap& map;
  DxfDiagnosis diagnosis;
  // The line just copied, and the inner code lines of a group.
  std::string line;
  HeldLine secondCode;
  HeldLine thirdCode;
  Vec3 pointIn;
  FoldedChoice* fold;
  dxf_check::StretchChecks checks;
};

// CheckIo, after the choice on the way, if any, has had its say.
void Check(TransformRun& run) {
  if (run.fold != nullptr) run.fold->BeforeFailure();
  CheckIo();
}

// The line rule is about to leave the lines the checks see: the choice on
// the way, if any, is made now.
void DecideNow(TransformRun& run) {
  if (run.fold != nullptr && run.fold->Checking()) run.fold->Decide();
}

// The text operations end the run where writing the output out fails, so in
// the header, while the choice on the way is open, the choice comes first
// wherever the next line, of count bytes, may fill the output buffer.
bool MayWriteOut(const TextFile& out, std::uint64_t count) {
  const TextFileAccess::State& state = TextFileAccess::Of(out);
  return state.outFill + count + 2 >= state.outLimit;
}

// The same for the next line of in, looked at with pread where the
// read-ahead ends inside it: true also where its end is not near.
bool NextLineMayWriteOut(const TextFile& in, const TextFile& out) {
  std::uint64_t size = 0;
  std::uint64_t at = 0;
  if (!InputPosition(in, size, at) || at > size) return true;
  char bytes[kDirectRoom];
  const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(sizeof bytes, size - at));
  std::size_t got = 0;
  if (platform::ReadAt(InputDescriptor(in), at, bytes, wanted, got) != 0 || got != wanted) {
    return true;
  }
  const void* lineEnd = std::memchr(bytes, '\n', got);
  if (lineEnd == nullptr && at + got < size) return true;
  const std::size_t count =
      lineEnd != nullptr ? static_cast<std::size_t>(static_cast<const char*>(lineEnd) - bytes) : got;
  return MayWriteOut(out, count);
}

bool AtEnd(TextFile& file) {
  const bool end = AtEndOfFile(file);
  CheckIo();
  return end;
}

long double ReadValue(TextFile& in, const DxfDiagnosis& diagnosis) {
  const long double value = ReadReal(in);
  if (PendingError() == kErrorInvalidNumber) {
    // The token has been read; the line it stands on is still current.
    const std::uint64_t lineNumber = in.linesPassed() + 1;
    // Enough for the message, whatever the length of the line.
    std::string rest;
    ReadLinePart(in, rest, kUnreadTextKept);
    ReportNotANumber(diagnosis, lineNumber, PendingRunTimeError().unreadText + rest);
  }
  SkipLine(in);
  CheckIo();
  return value;
}

void WriteValue(TextFile& out, long double value) {
  WriteFixedLine(out, value, kValueWidth, kValueDecimals);
}

// Reads the five lines after a coordinate code line into pointIn, secondCode
// and thirdCode. False when the input ends before them: no point can be formed.
bool ReadCoordinateGroup(TransformRun& run) {
  // The end of the input (also a byte 26 at the start of a line) ends the
  // transformation where it stands, inside a group too: nothing after it is read.
  TextFile& in = run.in;
  if (AtEnd(in)) return false;
  run.pointIn.x = ReadValue(in, run.diagnosis);
  if (AtEnd(in)) return false;
  run.secondCode.Read(in, run.out.name());
  if (AtEnd(in)) return false;
  run.pointIn.y = ReadValue(in, run.diagnosis);
  if (AtEnd(in)) return false;
  run.thirdCode.Read(in, run.out.name());
  if (AtEnd(in)) return false;
  run.pointIn.z = ReadValue(in, run.diagnosis);
  return !in.numberMetEnd();
}

void RewriteCoordinateGroup(TransformRun& run, std::uint64_t lineNumber) {
  // The centre is so far away that this central projection onto Pi' is the
  // parallel projection of the axonometry for any model of sensible size.
  long double x = 0;
  long double y = 0;
  long double depth = 0;
  MapPointInGeneral(run.map, run.pointIn, x, y, depth);

  // Only values read here can have images out of range: the direct path takes
  // short plain decimals, below 10^19, whose images stay far inside it.
  NoteValueWritten(run.diagnosis, lineNumber + 1, x);
  NoteValueWritten(run.diagnosis, lineNumber + 3, y);
  NoteValueWritten(run.diagnosis, lineNumber + 5, depth);
  TextFile& out = run.out;
  WriteValue(out, x);
  run.secondCode.Write(out);
  WriteValue(out, y);
  run.thirdCode.Write(out);
  WriteValue(out, depth);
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
void PutLine(TransformRun& run, std::string_view line) {
  TextFile& out = run.out;
  if (line.size() + 2 > kDirectRoom) {
    if (run.fold != nullptr && run.fold->Checking() && MayWriteOut(out, line.size())) {
      run.fold->Decide();
    }
    return WriteTextLine(out, line);
  }
  char* p = OutputSpace(out);
  std::memcpy(p, line.data(), line.size());
  p[line.size()] = '\r';
  p[line.size() + 1] = '\n';
  if (CommitOutput(out, line.size() + 2)) Check(run);
}

// After a coordinate code line: the group read and rewritten through the text
// operations.
void TransformGroupInGeneral(TransformRun& run, std::uint64_t lineNumber) {
  // A group cut short by the end of the input is not written: the input
  // ended before it held a point.
  if (!ReadCoordinateGroup(run)) return;
  if (!InnerCodesMatch(run.line, run.secondCode.ForRule(), run.thirdCode.ForRule())) {
    NoteMismatchedGroup(run.diagnosis, lineNumber, run.line, run.secondCode.Head(),
                        run.thirdCode.Head());
  }
  RewriteCoordinateGroup(run, lineNumber);
  ++run.diagnosis.groupsRewritten;
}

// Copies the header up to and including the first ENTITIES line; false when
// the input ends first.
bool CopyHeader(TransformRun& run, bool direct) {
  TextFile& in = run.in;
  TextFile& out = run.out;
  for (;;) {
    std::string_view line;
    std::size_t length = 0;
    const bool first = in.linesPassed() == 0;
    if (direct && TakeLine(ReadAhead(in), line, length)) {
      PassOver(in, length, 1);
      PutLine(run, line);
      if (first && line == kBinaryDxfSentinel) run.diagnosis.binary = true;
      if (line == kEntitiesLine) return true;
      continue;
    }
    if (run.fold != nullptr && PendingError() != 0) run.fold->BeforeFailure();
    if (AtEnd(in)) return false;
    if (run.fold != nullptr && run.fold->Checking() && NextLineMayWriteOut(in, out)) {
      run.fold->Decide();
    }
    CopyLine(in, out, run.line);
    if (first && run.line == kBinaryDxfSentinel) run.diagnosis.binary = true;
    if (run.line == kEntitiesLine) return true;
  }
}

void TransformBody(TransformRun& run, bool direct, const ParallelOptions& parallel) {
  TextFile& in = run.in;
  TextFile& out = run.out;
  // The threads take over wherever they can; after a line they leave to the
  // text operations, they are called again once these have passed a chunk's
  // worth of lines.
  const std::uint64_t resumeLines = std::max<std::uint64_t>(8, parallel.chunkBytes / 16);
  bool threaded = direct && (parallel.workers >= 2 || run.fold != nullptr);
  std::uint64_t resumeAt = 0;
  dxf_direct::ChunkResult ahead;
  for (;;) {
    if (threaded && in.linesPassed() >= resumeAt) {
      threaded = TransformInParallel(in, out, run.map, run.diagnosis, parallel, run.fold);
      resumeAt = in.linesPassed() + resumeLines;
    }
    if (direct) {
      // The lines wholly in the read-ahead, as a chunk of its own.
      const std::string_view bytes = ReadAhead(in);
      ahead.Clear();
      dxf_check::StretchChecks* checks = nullptr;
      if (run.fold != nullptr && run.fold->Checking()) {
        run.checks.Known(run.fold->state());
        checks = &run.checks;
      }
      dxf_direct::TransformChunk(run.map, bytes, 0, dxf_direct::kNowhere, bytes.size(), ahead,
                                 checks);
      if (ahead.end > 0) {
        if (checks != nullptr) run.fold->Settle(*checks);
        if (!dxf_direct::CommitChunk(ahead, in.linesPassed(), out, run.diagnosis)) Check(run);
        PassOver(in, ahead.end, ahead.lines);
        continue;
      }
    }
    // The text operations take the next line, or the input ends.
    DecideNow(run);
    const std::uint64_t lineNumber = in.linesPassed() + 1;
    if (AtEnd(in)) return;
    CopyLine(in, out, run.line);
    if (!IsCoordinateCode(run.line)) {
      if (IsOtherFormOfCoordinateCode(run.line)) NoteOtherCodeLine(run.diagnosis, lineNumber);
      continue;
    }
    TransformGroupInGeneral(run, lineNumber);
  }
}

}  // namespace

void FoldedChoice::Settle(const dxf_check::StretchChecks& checks) {
  if (!Checking()) return;
  if (!checks.Settle(state_)) return Decide();
  if (state_.ended) mode_ = Mode::kConfirmed;
}

void FoldedChoice::Decide() {
  if (!Checking()) return;
  mode_ = Mode::kDecided;
  LineRuleChoice choice = ChooseTransformer(fd_, workers_);
  if (!choice.lineRule) throw LineRuleRefusal{std::move(choice)};
}

void FoldedChoice::BeforeFailure() {
  if (PendingError() != 0) Decide();
}

std::uint64_t TransformDxf(const Configuration& configuration, const std::string& inputName,
                           const std::string& outputName, const ParallelOptions& parallel,
                           FoldedChoice* fold) {
  TextFile in;
  TextFile out;
  const PointMap map = PointMapOf(configuration);
  TransformRun run{in, out, map, {}, {}, {}, {}, {}, fold, {}};
  try {
    OpenForReading(in, inputName);
    Check(run);
    out.SetOutputCapacity(kOutputBlock);
    CreateForWriting(out, outputName);
    Check(run);

    // Up to and including the first ENTITIES line, everything is copied as
    // it is; an input without one is copied whole. The direct path is for
    // disk files on both sides: console output has rules of its own.
    const bool direct = HasDirectBuffer(in) && HasDirectBuffer(out);
    if (CopyHeader(run, direct)) {
      // The checks start after the ENTITIES line the choice found.
      if (fold != nullptr && in.linesPassed() != fold->entitiesLine()) DecideNow(run);
      TransformBody(run, direct, parallel);
    }
    DecideNow(run);
  } catch (const LineRuleRefusal&) {
    // Nothing of this run is told: its output is thrown away.
    CloseTextFile(in);
    CloseTextFile(out);
    ClearPendingError();
    throw;
  }
  run.diagnosis.loneCarriageReturns = in.loneCarriageReturns();
  run.diagnosis.firstLoneCarriageReturnLine = in.firstLoneCarriageReturnLine();
  run.diagnosis.firstCutLine = in.firstCutLine();
  if (EndedBeforeItsLastByte(in)) run.diagnosis.endedBeforeLastByteLine = in.linesPassed() + 1;

  CloseTextFile(in);
  CheckIo();
  CloseTextFile(out);
  CheckIo();
  ReportAtEnd(run.diagnosis);
  return run.diagnosis.groupsRewritten;
}

}  // namespace sarvin
