#ifndef SARVIN_PROJECTION_FIT_CONFIGURATION_H_
#define SARVIN_PROJECTION_FIT_CONFIGURATION_H_

#include <array>
#include <string>
#include <string_view>

#include "projection/configuration.h"

namespace sarvin {

// The dialogue's answers, as typed: degrees.
struct FitRequest {
  long double angleZYDegrees = 0;
  long double angleZXDegrees = 0;
  // Without guesses the fit starts from kDefaultGuessDegrees for each angle.
  bool guessesGiven = false;
  // Azimuth and zenith of the normal to the projection plane, azimuth and
  // zenith of the projection direction.
  std::array<long double, 4> guessDegrees{};
  // The drawn length of a unit segment of the X, Y and Z axes (the
  // foreshortening ratios), each above 0. Equal ratios are fitted by the
  // search as the dialogue fits them, the drawing scaled by their value;
  // unequal ones by the closed form, with the exact set nearest the start.
  AxisRatios ratios = kEqualRatios;
};

inline constexpr long double kDefaultGuessDegrees = 45;

// Why no configuration was fitted.
enum class FitRefusal {
  kNone,
  // Two drawn axis ends on one point give a target length of zero, which the
  // fit error divides by.
  kDrawnEndsCoincide,
  // The three drawn axes lie on one line, or so nearly that the projection
  // direction would graze the plane (DirectionGrazesPlane): no tripod is
  // drawn so. Found only when the search does not converge, or for unequal
  // ratios whose angles alone would be refused so.
  kDrawnAxesOnOneLine,
  // The angles are drawable, but the unequal ratios ask for an axis so long
  // beside the others that the projection direction would graze the plane.
  kDirectionGrazesPlane,
};

// Up to this fit error (percent) the search counts as converged and its
// parameters are taken as they are.
inline constexpr long double kConvergedResidual = 1e-4L;

// A configuration, or the reason there is none.
struct FitOutcome {
  FitRefusal refusal = FitRefusal::kNone;
  Configuration configuration;  // only when not refused
  // The fit error where the search stopped (percent); 0 when refused before
  // the search or fitted by the closed form alone.
  long double residual = 0;
  // The residual was above kConvergedResidual, and the configuration was
  // computed directly from the drawn axes.
  bool rescued = false;

  bool Refused() const { return refusal != FitRefusal::kNone; }
};

// The fit of the request and the configuration it gives.
FitOutcome FitConfiguration(const FitRequest& request);

// The line the console shows for a refusal.
std::string_view RefusalMessage(FitRefusal refusal);

// The line the standard error shows for a rescued fit, without its line end.
std::string RescueMessage(long double residual);

}  // namespace sarvin

#endif  // SARVIN_PROJECTION_FIT_CONFIGURATION_H_
