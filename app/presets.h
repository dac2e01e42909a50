#ifndef SARVIN_APP_PRESETS_H_
#define SARVIN_APP_PRESETS_H_

#include <span>
#include <string_view>

#include "solver/fit_problem.h"

namespace sarvin {

// An axonometry drawn in schools and studios, by its Italian name: the two
// angles it draws between the projected axes (degrees) and the drawn length
// of a unit segment of the X, Y and Z axes.
struct AxonometryPreset {
  std::string_view name;
  long double angleZY;
  long double angleZX;
  AxisRatios ratios;
};

// Every preset, in the order the help lists them.
std::span<const AxonometryPreset> AxonometryPresets();

// The preset of that name, exactly as written; nullptr for none.
const AxonometryPreset* FindAxonometryPreset(std::string_view name);

}  // namespace sarvin

#endif  // SARVIN_APP_PRESETS_H_
