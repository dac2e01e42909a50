#ifndef SARVIN_PROJECTION_FIT_CONFIGURATION_H_
#define SARVIN_PROJECTION_FIT_CONFIGURATION_H_

#include <array>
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
};

inline constexpr long double kDefaultGuessDegrees = 45;

// Why no configuration was fitted.
enum class FitRefusal {
  kNone,
  // Two drawn axis ends on one point give a target length of zero, which the
  // fit error divides by.
  kDrawnEndsCoincide,
};

// A configuration, or the reason there is none.
struct FitOutcome {
  FitRefusal refusal = FitRefusal::kNone;
  Configuration configuration;  // only when not refused

  bool Refused() const { return refusal != FitRefusal::kNone; }
};

// The fit of the request and the configuration it gives.
FitOutcome FitConfiguration(const FitRequest& request);

// The line the console shows for a refusal.
std::string_view RefusalMessage(FitRefusal refusal);

}  // namespace sarvin

#endif  // SARVIN_PROJECTION_FIT_CONFIGURATION_H_
