#include "projection/fit_configuration.h"

#include "geometry/constants.h"
#include "projection/drawing_transform.h"
#include "solver/pattern_search.h"
#include "solver/tripod.h"

namespace sarvin {

namespace {

// Walk evaluations between two progress checks of the search.
constexpr int kCheckInterval = 100;

}  // namespace

FitOutcome FitConfiguration(const FitRequest& request) {
  FitOutcome outcome;
  const long double angleZY = request.angleZYDegrees * kDegToRad;
  const long double angleZX = request.angleZXDegrees * kDegToRad;
  std::array<long double, 4> guesses = request.guessDegrees;
  if (!request.guessesGiven) guesses.fill(kDefaultGuessDegrees);

  FitParams params = StartingParams(guesses);
  const FitProblem problem = SetUpFit(angleZY, angleZX);
  if (HasZeroTargetLength(problem)) {
    outcome.refusal = FitRefusal::kDrawnEndsCoincide;
    return outcome;
  }
  MinimiseFit(problem, params, kCheckInterval);
  NormaliseAngles(params);
  outcome.configuration = BuildConfiguration(problem, params);
  return outcome;
}

std::string_view RefusalMessage(FitRefusal refusal) {
  switch (refusal) {
    case FitRefusal::kDrawnEndsCoincide:
      return "Angoli non validi: con questi valori le estremita' di due assi proiettati "
             "coincidono e la configurazione non si puo' calcolare.";
    case FitRefusal::kNone:
      break;
  }
  return {};
}

}  // namespace sarvin
