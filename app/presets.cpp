#include "app/presets.h"

namespace sarvin {

namespace {

constexpr AxonometryPreset kPresets[] = {
    // Cabinet: Y across, Z up, X receding at 45 degrees below the horizontal,
    // drawn at half its length.
    {"cavaliera", 90, 135, {0.5L, 1, 1}},
    // Cavalier: the same with X whole.
    {"cavaliera-intera", 90, 135, {1, 1, 1}},
    // The standard dimetric: Y 7 degrees below the horizontal, X 42 degrees
    // below it on the other side, drawn at half its length.
    {"dimetrica", 97, 132, {0.5L, 1, 1}},
    // Military: the plan true, X and Y at a right angle turned by 30 degrees,
    // Z up.
    {"militare", 150, 120, {1, 1, 1}},
    {"isometrica", 120, 120, {1, 1, 1}},
};

}  // namespace

std::span<const AxonometryPreset> AxonometryPresets() {
  return kPresets;
}

const AxonometryPreset* FindAxonometryPreset(std::string_view name) {
  for (const AxonometryPreset& preset : kPresets) {
    if (preset.name == name) return &preset;
  }
  return nullptr;
}

}  // namespace sarvin
