#include "projection/report.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <sstream>
#include <string>

#include "geometry/constants.h"
#include "projection/drawing_transform.h"
#include "solver/pattern_search.h"
#include "solver/tripod.h"

namespace sarvin {
namespace {

TEST(ReportLabel, FiftyFiveCharacters) {
  for (int line = 1; line <= kReportValueLines; ++line) {
    EXPECT_EQ(ReportLabel(line).size(), 55u) << line;
  }
  EXPECT_EQ(ReportLabel(1), "Angolo tra gli assi ZY proiettati                      ");
  EXPECT_EQ(ReportLabel(4), "Azimut direzione perpendicolare al piano di proiezione ");
  EXPECT_EQ(ReportLabel(9), "Angolo tra retta di proiezione e piano di proiezione   ");
  EXPECT_TRUE(ReportLabel(0).empty());
  EXPECT_TRUE(ReportLabel(10).empty());
}

TEST(ReportValue, DegreesAndTheUnitLength) {
  auto state = std::make_unique<ProgramState>();
  state->angleZY = 200 * kDegToRad;
  state->angleZX = 200 * kDegToRad;
  for (int k = 1; k <= 4; ++k)
    state->fitParams[k] = k * 0.25L;
  state->fitParams[5] = 1.25L;
  state->workAngle = -0.5L;
  EXPECT_EQ(ReportValue(*state, 1), state->angleZY * kRadToDeg);
  EXPECT_EQ(ReportValue(*state, 2), state->angleZX * kRadToDeg);
  // The third angle in the order written: the 2 pi first, then each angle.
  EXPECT_EQ(ReportValue(*state, 3), ((kTwoPi - state->angleZY) - state->angleZX) * kRadToDeg);
  EXPECT_NEAR(ReportValue(*state, 3), -40, 1e-15L);
  for (int line = 4; line <= 7; ++line) {
    EXPECT_EQ(ReportValue(*state, line), (line - 3) * 0.25L * kRadToDeg) << line;
  }
  EXPECT_EQ(ReportValue(*state, 8), 0.8L);
  EXPECT_EQ(ReportValue(*state, 9), -0.5L * kRadToDeg);
  state->fitParams[5] = 0;
  EXPECT_EQ(ReportValue(*state, 8), std::numeric_limits<long double>::infinity());
}

// Each test runs in a folder of its own, where the report is written.
class ReportFile : public testing::Test {
 protected:
  void SetUp() override {
    previous_ = std::filesystem::current_path();
    char pattern[] = "/tmp/sarvin-report-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
    std::filesystem::current_path(folder_);
  }
  void TearDown() override {
    std::filesystem::current_path(previous_);
    std::filesystem::remove_all(folder_);
  }

  static std::string Contents() {
    std::ifstream in("sarvin.txt", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // The report of a run with the given angles and every guess 45 degrees.
  static std::string Run(long double zyDegrees, long double zxDegrees) {
    auto state = std::make_unique<ProgramState>();
    state->angleZY = zyDegrees * kDegToRad;
    state->angleZX = zxDegrees * kDegToRad;
    for (int k = 1; k <= 4; ++k)
      state->fitParams[k] = 45;
    SetUpFit(*state);
    MinimiseFit(*state, 100);
    NormaliseAngles(*state);
    return WriteReport(*state);
  }

  static std::string WriteReport(ProgramState& state) {
    WriteResults(state);
    BuildProjectionGeometry(state);
    WriteProjectionAngle(state);
    ComposeDrawingMatrix(state);
    CloseReport(state);
    return Contents();
  }

  std::filesystem::path previous_;
  std::filesystem::path folder_;
};

std::string Lines(std::initializer_list<std::string_view> lines) {
  std::string text;
  for (std::string_view line : lines) {
    text += line;
    text += "\r\n";
  }
  return text;
}

TEST_F(ReportFile, IsometricRun) {
  EXPECT_EQ(Run(120, 120),
            Lines({
                "Angolo tra gli assi ZY proiettati                           120.000",
                "Angolo tra gli assi ZX proiettati                           120.000",
                "Angolo tra gli assi XY proiettati                           120.000",
                "Azimut direzione perpendicolare al piano di proiezione       45.000",
                "Zenit direzione perpendicolare al piano di proiezione        54.737",
                "Azimut direzione di proiezione                               45.000",
                "Zenit direzione di proiezione                                54.736",
                "Lunghezza dei versori unitari proiettati                      0.816",
                "Angolo tra retta di proiezione e piano di proiezione         89.999",
                "",
            }));
}

TEST_F(ReportFile, RightAngleRun) {
  EXPECT_EQ(Run(90, 135), Lines({
                              "Angolo tra gli assi ZY proiettati                            90.000",
                              "Angolo tra gli assi ZX proiettati                           135.000",
                              "Angolo tra gli assi XY proiettati                           135.000",
                              "Azimut direzione perpendicolare al piano di proiezione       90.000",
                              "Zenit direzione perpendicolare al piano di proiezione        45.000",
                              "Azimut direzione di proiezione                               35.264",
                              "Zenit direzione di proiezione                                60.000",
                              "Lunghezza dei versori unitari proiettati                      1.000",
                              "Angolo tra retta di proiezione e piano di proiezione         45.000",
                              "",
                          }));
}

TEST_F(ReportFile, ThirdAngleIsNotReduced) {
  const std::string report = Run(200, 200);
  EXPECT_NE(report.find("Angolo tra gli assi XY proiettati                           -40.000\r\n"),
            std::string::npos)
      << report;
}

TEST_F(ReportFile, ReplacesAnEarlierReport) {
  {
    std::ofstream old("sarvin.txt", std::ios::binary);
    old << std::string(5000, 'x');
  }
  const std::string report = Run(120, 120);
  EXPECT_EQ(report.size(), 9u * 69 + 2);
  EXPECT_EQ(report.find('x'), std::string::npos);
}

TEST_F(ReportFile, NonFiniteValuesAreSpelledOut) {
  // Values no fit gives, and a scale of 0: each line is still written whole.
  const long double inf = std::numeric_limits<long double>::infinity();
  auto state = std::make_unique<ProgramState>();
  state->angleZY = std::numeric_limits<long double>::quiet_NaN();
  state->angleZX = 1;
  SetUpFit(*state);
  state->fitParams[1] = inf;
  state->fitParams[2] = -inf;
  state->fitParams[5] = 0;
  const std::string report = WriteReport(*state);
  std::istringstream lines(report);
  std::string line;
  std::string values[10];
  for (int i = 0; i < 10 && std::getline(lines, line); ++i) {
    ASSERT_FALSE(line.empty());
    ASSERT_EQ(line.back(), '\r');
    values[i] = line.substr(0, line.size() - 1);
    if (i < 9) values[i] = values[i].substr(55);
  }
  EXPECT_EQ(values[0], "         Nan");
  EXPECT_EQ(values[2], "         Nan");
  EXPECT_EQ(values[3], "        +Inf");
  EXPECT_EQ(values[4], "        -Inf");
  EXPECT_EQ(values[7], "        +Inf");
  EXPECT_EQ(values[9], "");
}

TEST_F(ReportFile, NonFiniteAnglesRunToTheEnd) {
  // An angle typed beyond the range of the reals: the fit goes its full length
  // on errors that are not numbers and the report is still written.
  auto state = std::make_unique<ProgramState>();
  state->angleZY = std::numeric_limits<long double>::infinity();
  state->angleZX = 120 * kDegToRad;
  for (int k = 1; k <= 4; ++k)
    state->fitParams[k] = 45;
  SetUpFit(*state);
  MinimiseFit(*state, 100);
  NormaliseAngles(*state);
  const std::string report = WriteReport(*state);
  EXPECT_EQ(report.substr(55, 14), "        +Inf\r\n");
  EXPECT_EQ(report.substr(report.size() - 4), "\r\n\r\n");
}

}  // namespace
}  // namespace sarvin
