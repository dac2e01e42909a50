#ifndef SARVIN_DXF_DIRECT_GROUPS_H_
#define SARVIN_DXF_DIRECT_GROUPS_H_

#include <cstddef>
#include <string_view>

#include "dxf/diagnosis.h"
#include "dxf/line_rule.h"
#include "textio/direct_lines.h"

// The pieces of the transformer's direct path that work on bytes alone, with
// no file behind them, whether the bytes are a read-ahead or a worker's chunk.
namespace sarvin::dxf_direct {

inline constexpr int kValueWidth = 7;
inline constexpr int kValueDecimals = 6;
// The five lines after a coordinate code line, read ahead in full. The values
// are kept as read, not yet divided: most groups need only their doubles
// (fast_point_map.h), and the extended reals are made for the others. Left
// without initial values: TakeGroup sets every field it is used for, and
// clearing the record for every group costs more than reading the group.
struct DirectGroup {
  ShortDecimal x;
  ShortDecimal y;
  ShortDecimal z;
  std::string_view second;
  std::string_view third;
  std::size_t length;
};

// Reads the five lines of a group from [p, end) without consuming them.
// False when one of them has to go through the text operations; the whole
// group then does.
[[gnu::always_inline]] inline bool TakeGroup(const char* p, const char* end, DirectGroup& group) {
  const char* at = p;
  std::size_t length = 0;
  if (!TakeValueLine(at, end, group.x, length)) return false;
  at += length;
  if (!TakeLine(at, end, group.second, length)) return false;
  at += length;
  if (!TakeValueLine(at, end, group.y, length)) return false;
  at += length;
  if (!TakeLine(at, end, group.third, length)) return false;
  at += length;
  if (!TakeValueLine(at, end, group.z, length)) return false;
  group.length = static_cast<std::size_t>(at - p) + length;
  return true;
}

inline bool TakeGroup(std::string_view bytes, DirectGroup& group) {
  return TakeGroup(bytes.data(), bytes.data() + bytes.size(), group);
}

// The mismatch test of the diagnosis for a group, at once for the codes as
// CAD programs write them.
inline bool CodesMatch(std::string_view code, std::string_view second, std::string_view third) {
  if (second.size() == 3 && third.size() == 3 && second[0] == ' ' && third[0] == ' ' &&
      second[1] == '2' && third[1] == '3' && second[2] == code[2] && third[2] == code[2]) {
    return true;
  }
  return InnerCodesMatch(code, second, third);
}

// Only a line whose first byte other than a blank or tab is a 1 can be a code
// 10 to 17 in another form; this spares the diagnosis nearly every line.
inline bool MayBeOtherFormOfCode(std::string_view line) {
  // The commonest lines outside groups are right-aligned codes of one digit.
  if (line.size() == 3 && line[0] == ' ' && line[1] == ' ') {
    return line[2] == '1' && IsOtherFormOfCoordinateCode(line);
  }
  for (const char c : line) {
    if (c != ' ' && c != '\t') return c == '1' && IsOtherFormOfCoordinateCode(line);
  }
  return false;
}

}  // namespace sarvin::dxf_direct

#endif  // SARVIN_DXF_DIRECT_GROUPS_H_
