// The cost of the fit: one whole fit as the program runs it, configuration
// included, and one evaluation of its objective, of which a fit makes up to
// about 15,000; and the fit of axes drawn at unequal lengths, by the closed
// form alone, beside the search's whole fit of the same run.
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

void BM_UnequalLengthsFit(benchmark::State& bench) {
  FitRequest request;
  request.angleZYDegrees = 90;
  request.angleZXDegrees = 135;
  request.ratios = {0.5L, 1, 1};
  for (auto _ : bench) {
    const FitOutcome outcome = FitConfiguration(request);
    benchmark::DoNotOptimize(outcome.configuration.params[1]);
  }
}
BENCHMARK(BM_UnequalLengthsFit)->Unit(benchmark::kMicrosecond);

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
