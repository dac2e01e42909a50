#include "projection/fit_configuration.h"

#include <cstdio>

#include "geometry/constants.h"
#include "geometry/vec3.h"
#include "projection/drawing_transform.h"
#include "solver/closed_form.h"
#include "solver/fit_error.h"
#include "solver/pattern_search.h"
#include "solver/tripod.h"

namespace sarvin {

namespace {

// Walk evaluations between two progress checks of the search.
constexpr int kCheckInterval = 100;

// A drawn axis end over the length of the model axis it draws: the unit vector
// the closed form takes, so that its scale is the fit's.
DrawnAxis UnitAxis(const FitProblem& problem, const DrawnPoint& end, int modelEnd) {
  const long double length = Distance3(problem.modelPoints[1], problem.modelPoints[modelEnd]);
  return DrawnAxis{end.u / length, end.v / length};
}

DrawnTripod DrawnUnitAxes(const FitProblem& problem) {
  return DrawnTripod{UnitAxis(problem, problem.drawnEndX, 2),
                     UnitAxis(problem, problem.drawnEndY, 3),
                     UnitAxis(problem, problem.drawnEndZ, 4)};
}

void TakeExact(const ExactConfiguration& exact, FitParams& params) {
  params[1] = exact.orientation.normalAzimuth;
  params[2] = exact.orientation.normalZenith;
  params[3] = exact.orientation.directionAzimuth;
  params[4] = exact.orientation.directionZenith;
  params[5] = exact.scale;
}

Orientation OrientationOf(const FitParams& params) {
  return Orientation{params[1], params[2], params[3], params[4]};
}

// Axes of unequal lengths: the search, which starts from a scale of 1 and
// equal lengths' targets, is not needed, as the closed form is exact. The
// drawing is set up with Z as long as the model's and X and Y in proportion,
// which the Z length scales back afterwards: the answer is the same whatever
// the unit of the ratios.
FitOutcome FitUnequalAxes(const FitRequest& request, long double angleZY, long double angleZX,
                          const FitParams& start) {
  FitOutcome outcome;
  const AxisRatios& r = request.ratios;
  const FitProblem problem = SetUpFit(angleZY, angleZX, {r[0] / r[2], r[1] / r[2], 1});
  const DrawnTripod drawn = DrawnUnitAxes(problem);
  if (DirectionGrazesPlane(drawn)) {
    // Told as the angles' fault when equal lengths would not be drawn either.
    outcome.refusal = DirectionGrazesPlane(DrawnUnitAxes(SetUpFit(angleZY, angleZX)))
                          ? FitRefusal::kDrawnAxesOnOneLine
                          : FitRefusal::kDirectionGrazesPlane;
    return outcome;
  }
  FitParams params = start;
  TakeExact(NearestExactConfiguration(drawn, OrientationOf(start)), params);
  NormaliseAngles(params);
  outcome.configuration = BuildConfiguration(problem, params, request.ratios);
  return outcome;
}

}  // namespace

FitOutcome FitConfiguration(const FitRequest& request) {
  FitOutcome outcome;
  const long double angleZY = request.angleZYDegrees * kDegToRad;
  const long double angleZX = request.angleZXDegrees * kDegToRad;
  std::array<long double, 4> guesses = request.guessDegrees;
  if (!request.guessesGiven) guesses.fill(kDefaultGuessDegrees);

  FitParams params = StartingParams(guesses);
  if (!EqualRatios(request.ratios)) return FitUnequalAxes(request, angleZY, angleZX, params);
  const FitProblem problem = SetUpFit(angleZY, angleZX);
  if (HasZeroTargetLength(problem)) {
    outcome.refusal = FitRefusal::kDrawnEndsCoincide;
    return outcome;
  }
  const FitParams start = params;
  MinimiseFit(problem, params, kCheckInterval);
  // The error alone, from the parameters as they are: a converged run goes on
  // exactly as it would without this look.
  outcome.residual = FitError(problem, params);
  // Not converged (or not a number): the search has stopped away from every
  // configuration. Starting it again from the exact one would walk away from
  // it (its first steps are a hundredth of each parameter), so the exact one
  // is taken as it is.
  if (!(outcome.residual <= kConvergedResidual)) {
    const DrawnTripod drawn = DrawnUnitAxes(problem);
    if (DirectionGrazesPlane(drawn)) {
      outcome.refusal = FitRefusal::kDrawnAxesOnOneLine;
      return outcome;
    }
    TakeExact(NearestExactConfiguration(drawn, OrientationOf(start)), params);
    outcome.rescued = true;
  }
  NormaliseAngles(params);
  outcome.configuration = BuildConfiguration(problem, params, request.ratios);
  return outcome;
}

std::string_view RefusalMessage(FitRefusal refusal) {
  switch (refusal) {
    case FitRefusal::kDrawnEndsCoincide:
      return "Angoli non validi: con questi valori le estremita' di due assi proiettati "
             "coincidono e la configurazione non si puo' calcolare.";
    case FitRefusal::kDrawnAxesOnOneLine:
      return "Angoli non validi: con questi valori i tre assi proiettati giacciono su una retta, "
             "o quasi, e nessuna configurazione li puo' disegnare.";
    case FitRefusal::kDirectionGrazesPlane:
      return "Lunghezze non valide: con questi angoli e questi coefficienti di riduzione la "
             "direzione di proiezione sarebbe quasi parallela al piano di proiezione e nessuna "
             "configurazione li puo' disegnare.";
    case FitRefusal::kNone:
      break;
  }
  return {};
}

std::string RescueMessage(long double residual) {
  char shown[64];
  std::snprintf(shown, sizeof shown, "%.3Le", residual);
  return std::string("Attenzione: la ricerca dagli angoli di partenza non converge (residuo ") +
         shown + " %); la configurazione e' stata calcolata direttamente.";
}

}  // namespace sarvin
