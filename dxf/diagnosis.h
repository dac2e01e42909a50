#ifndef SARVIN_DXF_DIAGNOSIS_H_
#define SARVIN_DXF_DIAGNOSIS_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "dxf/line_rule.h"

namespace sarvin {

// What the DXF transformer tells on the standard error about an input that its
// line rule does not fit. Nothing of it reaches the standard output or the
// files, and nothing is written for an input that fits.
struct DxfDiagnosis {
  std::uint64_t groupsRewritten = 0;
  // Lines after ENTITIES that read as a code 10 to 17 written another way.
  std::uint64_t otherCodeLines = 0;
  std::uint64_t firstOtherCodeLine = 0;
  // Groups whose inner code lines are not the 2n and 3n of their 1n.
  std::uint64_t mismatchedGroups = 0;
  // What the rule read otherwise than its writer meant: a binary DXF read as
  // text (its first line), CRs that end no line for it, and bytes 26, which
  // end its input: the first line one cut short, and the line where the
  // input ended at one before its last byte.
  bool binary = false;
  std::uint64_t loneCarriageReturns = 0;
  std::uint64_t firstLoneCarriageReturnLine = 0;
  std::uint64_t firstCutLine = 0;
  std::uint64_t endedBeforeLastByteLine = 0;
  // Values written that a DXF reader cannot take: not finite, or beyond the
  // range of a double. The first is told with its line and text.
  std::uint64_t valuesOutOfRange = 0;
  std::uint64_t firstValueOutOfRangeLine = 0;
  std::string firstValueOutOfRange;
};

// Mismatched groups told one by one; the rest are counted.
inline constexpr std::size_t kMismatchedGroupsTold = 5;

// From this call on, every line of the diagnosis begins with prefix: a
// command-line run names the file each line is about. The dialogue's lines
// begin with no prefix.
void PrefixDiagnosisLines(std::string prefix);

void NoteOtherCodeLine(DxfDiagnosis& diagnosis, std::uint64_t lineNumber);
// A value written on the line: counted when a DXF reader cannot take it.
void NoteValueWritten(DxfDiagnosis& diagnosis, std::uint64_t lineNumber, long double value);
// Tells of one mismatched group, or only counts it once a few have been told.
void NoteMismatchedGroup(DxfDiagnosis& diagnosis, std::uint64_t lineNumber, std::string_view code,
                         std::string_view second, std::string_view third);
// The closing lines: how the input was misread (a binary file, CR line
// ends, bytes 26), the values out of range, the mismatched groups not told
// one by one, and a copy in which nothing was rewritten although codes were
// there in another form.
void ReportAtEnd(const DxfDiagnosis& diagnosis);
// Before the run-time error of a value line that is not a number: the
// mismatched groups not told one by one, and the line.
void ReportNotANumber(const DxfDiagnosis& diagnosis, std::uint64_t lineNumber,
                      std::string_view text);

}  // namespace sarvin

#endif  // SARVIN_DXF_DIAGNOSIS_H_
