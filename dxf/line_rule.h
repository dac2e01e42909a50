#ifndef SARVIN_DXF_LINE_RULE_H_
#define SARVIN_DXF_LINE_RULE_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

// The line rule of the DXF transformer, the one statement of which lines it
// rewrites. Everything up to and including the first line that is exactly
// ENTITIES is copied. After it, a line that is exactly one of " 10" to " 17"
// starts a coordinate group: it and the five lines after it, which hold the
// x, a code line, the y, a code line and the z. The three values are
// rewritten; every other line is copied.
namespace sarvin {

// The line after which groups are rewritten.
inline constexpr std::string_view kEntitiesLine = "ENTITIES";

// The lines of a group after its code line.
inline constexpr std::size_t kLinesInGroup = 5;

// True for the lines of a group that hold a value: the first, third and fifth
// after its code line (counted from 1).
inline constexpr bool IsValueLineOfGroup(std::size_t lineAfterCode) {
  return lineAfterCode % 2 == 1;
}

// The group codes of the x of a point, 10 to 17, as right-aligned code lines.
inline bool IsCoordinateCode(std::string_view line) {
  return line.size() == 3 && line[0] == ' ' && line[1] == '1' && line[2] >= '0' && line[2] <= '7';
}

// The rule reads no more than this; what the diagnosis tells of the lines
// that it would read otherwise:

// True for a line such as "10", "  17" or " 12 ", but not for the exact " 1n":
// a code 10 to 17 written in another form, which starts no group.
bool IsOtherFormOfCoordinateCode(std::string_view line);
// True when the inner code lines of the group started by code (" 1n") are the
// codes 2n and 3n, however they are written.
bool InnerCodesMatch(std::string_view code, std::string_view second, std::string_view third);

}  // namespace sarvin

#endif  // SARVIN_DXF_LINE_RULE_H_
