// The cost of the fit: one whole fit as the program runs it, configuration
// included, and one evaluation of its objective, of which a fit makes up to
// about 15,000.
#include <benchmark/benchmark.h>

#include "geometry/constants.h"
#include "projection/fit_configuration.h"
#include "solver/fit_error.h"
#include "solver/tripod.h"

namespace sarvin {
namespace {

void BM_WholeFit(benchmark::State& bench) {
  FitRequest request;
  request.angleZYDegrees = 120;
  request.angleZXDegrees = 120;
  for (auto _ : bench) {
    const FitOutcome outcome = FitConfiguration(request);
    benchmark::DoNotOptimize(outcome.configuration.params[1]);
  }
}
BENCHMARK(BM_WholeFit)->Unit(benchmark::kMillisecond);

void BM_FitError(benchmark::State& bench) {
  const FitProblem problem = SetUpFit(120 * kDegToRad, 120 * kDegToRad);
  const FitParams params = StartingParams({45, 45, 45, 45});
  for (auto _ : bench) {
    const long double error = FitError(problem, params);
    benchmark::DoNotOptimize(error);
  }
}
BENCHMARK(BM_FitError);

}  // namespace
}  // namespace sarvin

BENCHMARK_MAIN();
