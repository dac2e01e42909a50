#ifndef SARVIN_SOLVER_PATTERN_SEARCH_CORE_H_
#define SARVIN_SOLVER_PATTERN_SEARCH_CORE_H_

#include <utility>

#include "solver/fit_problem.h"

namespace sarvin {

// What a search did, for those who study it; the fit itself needs none of it.
struct SearchOutcome {
  int checks = 0;                  // progress checks made, the first and the stopping one included
  long walkEvaluations = 0;        // evaluations in walks, the ones the checks are spaced by
  long evaluations = 0;            // every evaluation, the two of each walk start included
  bool stoppedByProgress = false;  // false: the limit of checks ended it
  FitParams paramStep;             // the steps as the search left them
};

// The coordinate pattern search on params[1..paramCount], error() giving the
// objective at the current params. It ends only through its progress checks,
// one every checkInterval walk evaluations; it returns at the stopping check
// and leaves the parameter being walked at the point just evaluated.
//
// The arithmetic follows the fit's own order of operations to the bit: every
// rounding of this chain of thousands of dependent evaluations shows in the
// report.
template <typename Objective>
SearchOutcome PatternSearch(FitParams& params, int paramCount, int checkInterval,
                            Objective&& error) {
  constexpr int kMaxChecksGoingOn = 100;
  constexpr int kStepsBeforeWidening = 10;
  constexpr long double kNoProgress = 1e-10L;

  SearchOutcome outcome;
  // No parameter to move would loop without ever reaching a check; an interval
  // below 1 would never reach one.
  if (paramCount < 1) return outcome;
  if (paramCount > kFitParamCount) paramCount = kFitParamCount;
  if (checkInterval < 1) checkInterval = 1;

  bool stopRequested = false;
  int evalsSinceCheck = 0;
  int checkCount = 0;
  bool firstCheckPending = true;
  long double refError = 0;
  FitParams& paramStep = outcome.paramStep;
  for (int k = 1; k <= paramCount; ++k)
    paramStep[k] = params[k] / 100;

  auto evaluate = [&]() -> long double {
    ++outcome.evaluations;
    return error();
  };

  auto checkProgress = [&](long double errLatest) {
    ++outcome.checks;
    if (firstCheckPending) {
      firstCheckPending = false;
      refError = errLatest;
      evalsSinceCheck = 0;
      return;
    }
    const long double diff = refError - errLatest;
    if (0 <= diff && diff < kNoProgress) {
      stopRequested = true;
      outcome.stoppedByProgress = true;
      return;
    }
    if (checkCount < kMaxChecksGoingOn) {
      if (errLatest < refError) refError = errLatest;
      evalsSinceCheck = 0;
      checkCount = checkCount + 1;
      return;
    }
    stopRequested = true;
  };

  for (;;) {
    for (int k = 1; k <= paramCount; ++k) {
      bool overshoot = false;
      long double walkStep = 0;
      long double errBehind = 0;
      long double errStart = 0;
      long double errLatest = 0;
      int walkSteps = 0;
      do {
        // Probe one step ahead; an equal error is no improvement.
        errBehind = evaluate();
        walkSteps = 0;
        walkStep = paramStep[k];
        params[k] = params[k] + walkStep;
        errStart = evaluate();
        if (!(errStart < errBehind)) {
          walkStep = -walkStep;
          params[k] = params[k] + walkStep;
          std::swap(errBehind, errStart);
        }
        // Every step is held against the walk's start, not the step before.
        for (;;) {
          walkSteps = walkSteps + 1;
          params[k] = params[k] + walkStep;
          errLatest = evaluate();
          ++outcome.walkEvaluations;
          evalsSinceCheck = evalsSinceCheck + 1;
          if (evalsSinceCheck == checkInterval) {
            checkProgress(errLatest);
            if (stopRequested) return outcome;
          }
          if (errLatest > errStart) {
            overshoot = true;
            break;
          }
          if (walkSteps >= kStepsBeforeWidening) {
            paramStep[k] = paramStep[k] * 10;
            break;
          }
        }
      } while (!overshoot);
      // The vertex of the parabola through the errors behind, at and past the
      // walk's start, measured back from the point that overshot.
      const long double r = (errBehind - errStart) / (errLatest - errStart) + 1;
      params[k] = params[k] - walkStep * (1 / r + 0.5L);
      paramStep[k] = paramStep[k] * walkSteps / 5;
    }
  }
}

}  // namespace sarvin

#endif  // SARVIN_SOLVER_PATTERN_SEARCH_CORE_H_
