// The cost of the fit: one whole fit as the program runs it, and one
// evaluation of its objective, of which a fit makes up to about 15,000.
#include <benchmark/benchmark.h>

#include <memory>

#include "app/program_state.h"
#include "geometry/constants.h"
#include "solver/fit_error.h"
#include "solver/pattern_search.h"
#include "solver/tripod.h"

namespace sarvin {
namespace {

std::unique_ptr<ProgramState> Isometric() {
  auto state = std::make_unique<ProgramState>();
  state->angleZY = 120 * kDegToRad;
  state->angleZX = 120 * kDegToRad;
  for (int k = 1; k <= 4; ++k)
    state->fitParams[k] = 45;
  return state;
}

void BM_WholeFit(benchmark::State& bench) {
  const auto start = Isometric();
  auto state = std::make_unique<ProgramState>();
  for (auto _ : bench) {
    *state = *start;
    SetUpFit(*state);
    MinimiseFit(*state, 100);
    NormaliseAngles(*state);
    benchmark::DoNotOptimize(state->fitParams[1]);
  }
}
BENCHMARK(BM_WholeFit)->Unit(benchmark::kMillisecond);

void BM_FitError(benchmark::State& bench) {
  auto state = Isometric();
  SetUpFit(*state);
  for (auto _ : bench) {
    long double error = 0;
    FitError(*state, error);
    benchmark::DoNotOptimize(error);
  }
}
BENCHMARK(BM_FitError);

}  // namespace
}  // namespace sarvin

BENCHMARK_MAIN();
