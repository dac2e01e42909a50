#include "solver/pattern_search_core.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace sarvin {
namespace {

// An objective that answers a script, one value per evaluation, and then a
// fixed value; it records parameter 1 at every evaluation.
struct Scripted {
  FitParams& params;
  std::vector<long double> script;
  long double afterwards;
  std::vector<long double> seen;
  std::vector<long double> seenSecond;

  long double operator()() {
    seen.push_back(params[1]);
    seenSecond.push_back(params[2]);
    const std::size_t n = seen.size() - 1;
    return n < script.size() ? script[n] : afterwards;
  }
};

FitParams Start(long double first, long double second = 1) {
  FitParams params;
  params[1] = first;
  params[2] = second;
  return params;
}

TEST(PatternSearch, OneStepWalkLandsOnParabolaVertex) {
  FitParams params = Start(1);
  const long double step = 1.0L / 100;
  // Errors 3, 1, 2 at start - step, start, start + step of the walk.
  Scripted error{params, {3, 1, 2}, 0.5L, {}, {}};
  PatternSearch(params, 1, 100, error);
  ASSERT_GE(error.seen.size(), 5u);
  EXPECT_EQ(error.seen[1], 1 + step);
  EXPECT_EQ(error.seen[2], (1 + step) + step);
  const long double vertex = error.seen[2] - step * (1 / 3.0L + 0.5L);
  EXPECT_EQ(error.seen[3], vertex);
  EXPECT_NEAR(vertex, 1 + step + step / 6, 1e-18L);
  // The step shrinks to a fifth after a one-step walk.
  EXPECT_EQ(error.seen[4], vertex + step * 1 / 5);
}

TEST(PatternSearch, EqualProbeErrorReverses) {
  FitParams params = Start(2);
  const long double step = 2.0L / 100;
  Scripted error{params, {5, 5, 6}, 0.5L, {}, {}};
  PatternSearch(params, 1, 100, error);
  ASSERT_GE(error.seen.size(), 4u);
  EXPECT_EQ(error.seen[1], 2 + step);
  const long double back = (2 + step) - step;
  EXPECT_EQ(error.seen[2], back - step);
  // r = 1 after the swap: the parameter moves back by one and a half steps.
  EXPECT_EQ(error.seen[3], error.seen[2] - (-step) * (1 / 1.0L + 0.5L));
}

TEST(PatternSearch, TenStepsNoneWorseWidenTheStepTenfold) {
  FitParams params = Start(1);
  const long double step = 1.0L / 100;
  // A probe that improves, then ten steps equal to or better than the start.
  Scripted error{
      params, {5, 4, 4, 3, 4, 2, 4, 4, 1, 4, 4, 4, /* new probe */ 9, 8, 9}, 0.5L, {}, {}};
  PatternSearch(params, 1, 100, error);
  ASSERT_GE(error.seen.size(), 15u);
  long double x = 1 + step;
  for (int i = 2; i <= 11; ++i) {
    x = x + step;
    EXPECT_EQ(error.seen[i], x) << i;
  }
  // A new walk from the point reached: errBehind there, then a probe of ten steps.
  EXPECT_EQ(error.seen[12], x);
  EXPECT_EQ(error.seen[13], x + step * 10);
  EXPECT_EQ(error.seen[14], (x + step * 10) + step * 10);
}

TEST(PatternSearch, ChecksDecideTheEnd) {
  struct Case {
    const char* name;
    long double (*error)(long n);
    int interval;
    int checks;
    long walkEvaluations;
    bool byProgress;
  };
  const Case cases[] = {
      // The second check sees the error of the first: diff 0 stops.
      {"flat", [](long) { return 7.0L; }, 3, 2, 6, true},
      {"flat, interval 100", [](long) { return 7.0L; }, 100, 2, 200, true},
      // Always higher: never progress, every check but the last lets it go on.
      {"rising", [](long n) { return static_cast<long double>(n); }, 100, 102, 10200, false},
      {"rising, interval 1", [](long n) { return static_cast<long double>(n); }, 1, 102, 102,
       false},
      // Falling by more than 1e-10 between checks: progress until the limit.
      {"falling fast", [](long n) { return 1000 - n * 1e-3L; }, 100, 102, 10200, false},
      // Falling by less than 1e-10 between checks: stops at the second check.
      {"falling slowly", [](long n) { return 1000 - n * 1e-16L; }, 100, 2, 200, true},
      {"not a number", [](long) { return std::nanl(""); }, 100, 102, 10200, false},
  };
  for (const Case& c : cases) {
    FitParams params = Start(3, -2);
    long n = 0;
    const SearchOutcome outcome =
        PatternSearch(params, 2, c.interval, [&]() { return c.error(n++); });
    EXPECT_EQ(outcome.checks, c.checks) << c.name;
    EXPECT_EQ(outcome.walkEvaluations, c.walkEvaluations) << c.name;
    EXPECT_EQ(outcome.stoppedByProgress, c.byProgress) << c.name;
    EXPECT_EQ(outcome.evaluations, n) << c.name;
  }
}

TEST(PatternSearch, StopLeavesTheParameterAtTheLastPoint) {
  FitParams params = Start(1);
  // Walk 1: the check at its second step records 9, then it overshoots.
  // Walk 2: its first step is worse than its start but equal to the recorded
  // 9, and the check there stops the search before any correction.
  Scripted error{params, {10, 9, 9, 9, 12, 1, 0.5L, 9}, 100, {}, {}};
  const SearchOutcome outcome = PatternSearch(params, 1, 2, error);
  EXPECT_EQ(outcome.checks, 2);
  EXPECT_TRUE(outcome.stoppedByProgress);
  ASSERT_EQ(error.seen.size(), 8u);
  EXPECT_EQ(params[1], error.seen[7]);
  // One step of the second walk, the step cut to 3/5 by the first walk's three steps.
  EXPECT_EQ(error.seen[7], error.seen[6] + 1.0L / 100 * 3 / 5);
}

TEST(PatternSearch, StepKeepsTheSignOfTheStartValue) {
  // A bowl on the positive side: the walks from a negative start go right,
  // against the step's sign, and the step itself stays negative.
  FitParams params = Start(-2);
  std::vector<long double> seen;
  const SearchOutcome outcome = PatternSearch(params, 1, 100, [&]() {
    seen.push_back(params[1]);
    return (params[1] - 5) * (params[1] - 5);
  });
  ASSERT_GE(seen.size(), 2u);
  EXPECT_EQ(seen[1], -2 + -2.0L / 100);
  EXPECT_NEAR(params[1], 5, 1e-3L);
  EXPECT_LT(outcome.paramStep[1], 0);
}

TEST(PatternSearch, ZeroStartValueKeepsAZeroStep) {
  FitParams params = Start(0, 1);
  Scripted error{params, {}, 4, {}, {}};
  const SearchOutcome outcome = PatternSearch(params, 2, 100, error);
  EXPECT_EQ(outcome.checks, 2);
  EXPECT_EQ(outcome.walkEvaluations, 200);
  for (std::size_t i = 0; i < error.seen.size(); ++i) {
    ASSERT_EQ(error.seen[i], 0) << i;
    // The search never gets past the first parameter.
    ASSERT_EQ(error.seenSecond[i], 1) << i;
  }
}

TEST(PatternSearch, BadArgumentsStillEnd) {
  FitParams params = Start(1, 1);
  long n = 0;
  auto count = [&]() { return static_cast<long double>(n++); };
  EXPECT_EQ(PatternSearch(params, 0, 100, count).evaluations, 0);
  EXPECT_EQ(PatternSearch(params, 2, 0, count).checks, 102);
  EXPECT_EQ(PatternSearch(params, 2, -5, count).checks, 102);
  EXPECT_EQ(PatternSearch(params, 25, 100, count).checks, 102);
}

}  // namespace
}  // namespace sarvin
