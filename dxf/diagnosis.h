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
};

// Mismatched groups told one by one; the rest are counted.
inline constexpr std::size_t kMismatchedGroupsTold = 5;

// From this call on, every line of the diagnosis begins with prefix: a
// command-line run names the file each line is about. The dialogue's lines
// begin with no prefix.
void PrefixDiagnosisLines(std::string prefix);

void NoteOtherCodeLine(DxfDiagnosis& diagnosis, std::uint64_t lineNumber);
// Tells of one mismatched group, or only counts it once a few have been told.
void NoteMismatchedGroup(DxfDiagnosis& diagnosis, std::uint64_t lineNumber, std::string_view code,
                         std::string_view second, std::string_view third);
// The closing lines: the mismatched groups not told one by one, and a copy in
// which nothing was rewritten although codes were there in another form.
void ReportAtEnd(const DxfDiagnosis& diagnosis);
// Before the run-time error of a value line that is not a number: the
// mismatched groups not told one by one, and the line.
void ReportNotANumber(const DxfDiagnosis& diagnosis, std::uint64_t lineNumber,
                      std::string_view text);

}  // namespace sarvin

#endif  // SARVIN_DXF_DIAGNOSIS_H_
