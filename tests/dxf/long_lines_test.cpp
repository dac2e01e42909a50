#include "dxf/long_lines.h"

#include <gtest/gtest.h>

#include <string>

#include "dxf/line_rule.h"

namespace sarvin {
namespace {

// The stand-in of a line, fed in pieces of every size, answers each test of
// the rule as the line itself does, for lines longer than the rule
// recognises (blanks around them make them long).
TEST(TrimmedForm, StandsInForTheLineInEveryTestOfTheRule) {
  const std::string blanks(40, ' ');
  const std::string cores[] = {"10", "17", "18", "1", "20", "31", "2 0", "201", "x", "", "ENTITIES",
                               "\t21", "3\t1", "1 0"};
  for (const std::string& core : cores) {
    for (const std::string& line :
         {blanks + core, core + blanks, blanks + core + "\t" + blanks, "\t" + core + blanks}) {
      for (std::size_t piece : {1, 3, 1000}) {
        TrimmedForm form;
        for (std::size_t at = 0; at < line.size(); at += piece) {
          form.Add(std::string_view(line).substr(at, piece));
        }
        const std::string standIn = form.StandIn();
        EXPECT_LT(standIn.size(), 8u);
        EXPECT_FALSE(IsCoordinateCode(standIn));
        EXPECT_NE(standIn, kEntitiesLine);
        EXPECT_EQ(IsOtherFormOfCoordinateCode(standIn), IsOtherFormOfCoordinateCode(line))
            << "[" << line << "]";
        for (const std::string code : {" 10", " 11", " 17"}) {
          EXPECT_EQ(InnerCodesMatch(code, standIn, " 30"), InnerCodesMatch(code, line, " 30"))
              << "[" << line << "]";
          EXPECT_EQ(InnerCodesMatch(code, " 20", standIn), InnerCodesMatch(code, " 20", line))
              << "[" << line << "]";
        }
      }
    }
  }
}

}  // namespace
}  // namespace sarvin
