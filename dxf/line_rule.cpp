/*
 * Compares code lines with the spaces and tabs at their ends stripped, so that spellings the exact
 * rule passes over can still be recognised.
 */
#include "dxf/line_rule.h"

namespace sarvin {

namespace {

std::string_view Trimmed(std::string_view line) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!line.empty() && blank(line.front()))
    line.remove_prefix(1);
  while (!line.empty() && blank(line.back()))
    line.remove_suffix(1);
  return line;
}

}  // namespace

bool IsOtherFormOfCoordinateCode(std::string_view line) {
  const std::string_view code = Trimmed(line);
  if (code.size() != 2 || code[0] != '1' || code[1] < '0' || code[1] > '7') return false;
  // Exactly one blank is left in a line of three, so a leading space means the exact form; "10 "
  // and a tab before 10 still count as other forms.
  return line.size() != 3 || line[0] != ' ';
}

// The code must not be empty and must end in its digit, as it is not trimmed here: " 12" asks for
// 22 and 32.
bool InnerCodesMatch(std::string_view code, std::string_view second, std::string_view third) {
  const char n = code.back();
  const std::string_view y = Trimmed(second);
  const std::string_view z = Trimmed(third);
  return y.size() == 2 && y[0] == '2' && y[1] == n && z.size() == 2 && z[0] == '3' && z[1] == n;
}

}  // namespace sarvin
