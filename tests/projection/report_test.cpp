/*
 * Pins the report down to the byte: label texts, column widths, line ends and the spelling of
 * values that are not finite. Typed angles go through the fit to a configuration, which is written
 * to a file in the current folder, read back whole and compared with literal text. One test skips
 * the fit and writes a configuration built from hand-set parameters, to reach values that a fit
 * refuses or does not give. The current folder belongs to the whole process, so the fixture must
 * enter its temporary folder before anything is written and leave it afterwards, and these tests
 * cannot share a process in parallel.
 */
#include "projection/report.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>
#include <string>

#include "projection/drawing_transform.h"
#include "projection/fit_configuration.h"
#include "solver/tripod.h"

namespace sarvin {
namespace {

// The fixed width lets the values line up in one column, and NonFiniteValuesAreSpelledOut cuts its
// lines at the same 55. Numbers just outside 1 to kReportLengthOfZ give an empty label rather than
// a failure.
TEST(ReportLabel, FiftyFiveCharacters) {
  for (int line = 1; line <= kReportLengthOfZ; ++line) {
    EXPECT_EQ(ReportLabel(line).size(), 55u) << line;
  }
  EXPECT_EQ(ReportLabel(1), "Angolo tra gli assi ZY proiettati                      ");
  EXPECT_EQ(ReportLabel(4), "Azimut direzione perpendicolare al piano di proiezione ");
  EXPECT_EQ(ReportLabel(9), "Angolo tra retta di proiezione e piano di proiezione   ");
  EXPECT_EQ(ReportLabel(kReportLengthOfX),
            "Lunghezza del versore X proiettato                     ");
  EXPECT_EQ(ReportLabel(kReportLengthOfZ),
            "Lunghezza del versore Z proiettato                     ");
  EXPECT_TRUE(ReportLabel(0).empty());
  EXPECT_TRUE(ReportLabel(kReportLengthOfZ + 1).empty());
}

// Each test runs in a folder of its own, where the report is written.
class ReportFile : public testing::Test {
 protected:
  void SetUp() override {
    // Saved before the step that can fail: googletest runs TearDown even after a fatal failure
    // here, and it needs a folder to return to.
    previous_ = std::filesystem::current_path();
    // A writable array, because mkdtemp replaces the six X characters in place with the name it
    // creates.
    char pattern[] = "/tmp/sarvin-report-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
    std::filesystem::current_path(folder_);
  }
  void TearDown() override {
    // The process leaves the folder before it is deleted. Otherwise it would stand in a folder
    // that no longer exists, and the next SetUp could not read its current path.
    std::filesystem::current_path(previous_);
    std::filesystem::remove_all(folder_);
  }

  static std::string Contents() {
    // Binary mode keeps the \r\n pairs as written. A file that cannot be opened reads as an empty
    // string, so a missing report shows up as a failed comparison.
    std::ifstream in("sarvin.txt", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // The report of a run with the given angles and every guess 45 degrees.
  static std::string Run(long double zyDegrees, long double zxDegrees,
                         AxisRatios ratios = kEqualRatios) {
    FitRequest request;
    request.angleZYDegrees = zyDegrees;
    request.angleZXDegrees = zxDegrees;
    request.ratios = ratios;
    const FitOutcome outcome = FitConfiguration(request);
    // EXPECT rather than ASSERT, since ASSERT returns without a value and this function returns a
    // string. A refused fit is recorded as a failure, and the writing still goes on.
    EXPECT_FALSE(outcome.Refused());
    return Written(outcome.configuration);
  }

  static std::string Written(const Configuration& configuration) {
    WriteReport(configuration, std::string(kReportFileName));
    return Contents();
  }

  std::filesystem::path previous_;
  std::filesystem::path folder_;
};

// Ends each line with \r\n, the last one too, so a closing "" in the list stands for the blank
// line that ends the report.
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

// The cabinet drawing: its three drawn lengths in place of line 8, the
// configuration the one nearest the default start.
TEST_F(ReportFile, UnequalLengthsRun) {
  EXPECT_EQ(Run(90, 135, {0.5L, 1, 1}),
            Lines({
                "Angolo tra gli assi ZY proiettati                            90.000",
                "Angolo tra gli assi ZX proiettati                           135.000",
                "Angolo tra gli assi XY proiettati                           135.000",
                "Azimut direzione perpendicolare al piano di proiezione       43.314",
                "Zenit direzione perpendicolare al piano di proiezione        55.550",
                "Azimut direzione di proiezione                               19.471",
                "Zenit direzione di proiezione                                71.565",
                "Lunghezza del versore X proiettato                            0.500",
                "Lunghezza del versore Y proiettato                            1.000",
                "Lunghezza del versore Z proiettato                            1.000",
                "Angolo tra retta di proiezione e piano di proiezione         63.435",
                "",
            }));
  // Equal lengths other than 1 give the report of equal lengths, the same
  // configuration as lengths of 1.
  EXPECT_EQ(Run(90, 135, {3, 3, 3}), Run(90, 135));
}

TEST_F(ReportFile, ThirdAngleIsNotReduced) {
  // The third angle is 360 - 200 - 200 = -40. It is printed with its sign, neither turned into 320
  // nor made positive.
  const std::string report = Run(200, 200);
  EXPECT_NE(report.find("Angolo tra gli assi XY proiettati                           -40.000\r\n"),
            std::string::npos)
      << report;
}

TEST_F(ReportFile, ReplacesAnEarlierReport) {
  {
    // Longer than the new report, so that writing over it without truncating would leave some x at
    // the end. The inner block closes the stream, which flushes the old text before the run
    // starts.
    std::ofstream old("sarvin.txt", std::ios::binary);
    old << std::string(5000, 'x');
  }
  const std::string report = Run(120, 120);
  // Nine lines of 69 bytes, each a label of 55, a value of 12 and \r\n, then the blank line's 2
  // bytes: 623 in all. No label holds a small x, so the search below can only find old text.
  EXPECT_EQ(report.size(), 9u * 69 + 2);
  EXPECT_EQ(report.find('x'), std::string::npos);
}

TEST_F(ReportFile, NonFiniteValuesAreSpelledOut) {
  // Values no fit gives, and a scale of 0: each line is still written whole.
  const long double inf = std::numeric_limits<long double>::infinity();
  FitParams params = StartingParams({0, 0, 0, 0});
  params[1] = inf;
  params[2] = -inf;
  params[5] = 0;
  const long double nan = std::numeric_limits<long double>::quiet_NaN();
  const std::string report = Written(BuildConfiguration(SetUpFit(nan, 1), params));
  std::istringstream lines(report);
  std::string line;
  std::string values[10];
  // getline splits at \n and leaves the \r, which is checked and then cut off. The tenth line is
  // the blank one: it keeps its whole text, as substr(55) would throw on a line that short.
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

TEST_F(ReportFile, NonFiniteAnglesAreRefused) {
  // An angle typed beyond the range of the reals: the fit goes its full length
  // on errors that are not numbers, and drawn axes that are not numbers lie on
  // no tripod. Nothing is written.
  FitRequest request;
  request.angleZYDegrees = std::numeric_limits<long double>::infinity();
  request.angleZXDegrees = 120;
  EXPECT_EQ(FitConfiguration(request).refusal, FitRefusal::kDrawnAxesOnOneLine);
  // The folder is new for each test, so a report found here could only come from the fit itself.
  EXPECT_FALSE(std::filesystem::exists("sarvin.txt"));
}

}  // namespace
}  // namespace sarvin
