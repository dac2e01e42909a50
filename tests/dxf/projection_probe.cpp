// Test tooling: the solved configuration for two axis angles, without the
// dialogue and without writing any file, printed with the 21 significant digits
// that an 80-bit value needs, so that scripts can predict every coordinate the
// DXF transformer writes.
//
// Usage: projection_probe ANGLE_ZY ANGLE_ZX [AZ_NORMAL ZE_NORMAL AZ_DIR ZE_DIR]
// (degrees; the four guesses default to 45 each, as the answer "N" gives).

#include <cstdio>
#include <cstdlib>

#include "app/program_state.h"
#include "geometry/constants.h"
#include "geometry/vec3.h"
#include "projection/drawing_transform.h"
#include "solver/fit_error.h"
#include "solver/pattern_search.h"
#include "solver/tripod.h"

namespace {

constexpr int kCheckInterval = 100;
constexpr long double kDefaultGuessDegrees = 45;

bool ParseDegrees(const char* text, long double& value) {
  char* end = nullptr;
  value = std::strtold(text, &end);
  return end != text && *end == '\0';
}

void PrintValues(const char* name, const long double* values, int count) {
  std::printf("%s", name);
  for (int i = 0; i < count; ++i)
    std::printf(" %.21Lg", values[i]);
  std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 7) {
    std::fprintf(stderr,
                 "usage: %s ANGLE_ZY ANGLE_ZX [AZ_NORMAL ZE_NORMAL AZ_DIR ZE_DIR] (degrees)\n",
                 argv[0]);
    return 2;
  }
  long double given[6] = {
      0, 0, kDefaultGuessDegrees, kDefaultGuessDegrees, kDefaultGuessDegrees, kDefaultGuessDegrees};
  for (int i = 1; i < argc; ++i) {
    if (!ParseDegrees(argv[i], given[i - 1])) {
      std::fprintf(stderr, "not a number: %s\n", argv[i]);
      return 2;
    }
  }

  // The state is too large for the stack; static storage also starts it at zero.
  static sarvin::ProgramState state;
  state.angleZY = given[0] * sarvin::kDegToRad;
  state.angleZX = given[1] * sarvin::kDegToRad;
  for (int k = 1; k <= 4; ++k)
    state.fitParams[k] = given[k + 1];

  sarvin::SetUpFit(state);
  if (sarvin::HasZeroTargetLength(state)) {
    std::fprintf(stderr, "a target length is zero: no configuration to fit\n");
    return 1;
  }
  sarvin::MinimiseFit(state, kCheckInterval);
  sarvin::NormaliseAngles(state);
  sarvin::BuildProjectionGeometry(state);
  sarvin::ComposeDrawingMatrix(state);

  // The plane the configuration drawing leaves for the transformer: parallel to
  // the projection plane, through the normal point.
  sarvin::Plane shifted;
  sarvin::PlaneFromNormal(state.origin, state.normalPoint, state.normalPoint, shifted);

  PrintValues("drawingMatrix", state.drawingMatrix.e, 16);
  const long double centre[3] = {state.projectionCentre.x, state.projectionCentre.y,
                                 state.projectionCentre.z};
  PrintValues("projectionCentre", centre, 3);
  const long double plane[4] = {shifted.a, shifted.b, shifted.c, shifted.d};
  PrintValues("shiftedPlane", plane, 4);
  const long double normal[3] = {state.normalPoint.x, state.normalPoint.y, state.normalPoint.z};
  PrintValues("normalPoint", normal, 3);
  PrintValues("fitParams", &state.fitParams[1], 5);
  // Last, as it overwrites the working fields of the geometry printed above.
  long double error = 0;
  sarvin::FitError(state, error);
  PrintValues("fitError", &error, 1);
  return 0;
}
