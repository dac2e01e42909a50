// Test tooling: the solved configuration for two axis angles, without the
// dialogue and without writing any file, printed with the 21 significant digits
// that an 80-bit value needs, so that scripts can predict every coordinate the
// DXF transformer writes.
//
// Usage: projection_probe ANGLE_ZY ANGLE_ZX [AZ_NORMAL ZE_NORMAL AZ_DIR ZE_DIR]
// (degrees; the four guesses default to 45 each, as the answer "N" gives).

#include <cstdio>
#include <cstdlib>

#include "projection/fit_configuration.h"
#include "solver/fit_error.h"

namespace {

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
  long double given[6] = {};
  for (int i = 1; i < argc; ++i) {
    if (!ParseDegrees(argv[i], given[i - 1])) {
      std::fprintf(stderr, "not a number: %s\n", argv[i]);
      return 2;
    }
  }

  sarvin::FitRequest request;
  request.angleZYDegrees = given[0];
  request.angleZXDegrees = given[1];
  request.guessesGiven = argc == 7;
  for (int k = 0; k < 4; ++k)
    request.guessDegrees[static_cast<std::size_t>(k)] = given[k + 2];
  const sarvin::FitOutcome outcome = sarvin::FitConfiguration(request);
  if (outcome.Refused()) {
    std::fprintf(stderr, "a target length is zero: no configuration to fit\n");
    return 1;
  }
  const sarvin::Configuration& c = outcome.configuration;

  PrintValues("drawingMatrix", c.drawingMatrix.e, 16);
  const long double centre[3] = {c.projectionCentre.x, c.projectionCentre.y, c.projectionCentre.z};
  PrintValues("projectionCentre", centre, 3);
  const long double plane[4] = {c.parallelPlane.a, c.parallelPlane.b, c.parallelPlane.c,
                                c.parallelPlane.d};
  PrintValues("shiftedPlane", plane, 4);
  const long double normal[3] = {c.normalPoint.x, c.normalPoint.y, c.normalPoint.z};
  PrintValues("normalPoint", normal, 3);
  PrintValues("fitParams", &c.params[1], 5);
  const long double error = sarvin::FitError(c.problem, c.params);
  PrintValues("fitError", &error, 1);
  return 0;
}
