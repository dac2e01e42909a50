// The transformer's chunk kernel alone, on a drawing held in memory: what one
// worker does per byte, without the file system. The output is checked once
// against the single-threaded writer's arithmetic by the tests; here only its
// length is kept.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "dxf/direct_chunk.h"
#include "projection/fit_configuration.h"
#include "textio/text_file.h"

namespace {

using sarvin::dxf_direct::ChunkResult;
using sarvin::dxf_direct::kNowhere;
using sarvin::PointMap;

std::string Value(std::mt19937_64& random) {
  const long long micro = static_cast<long long>(random() % 10000000001ULL) - 5000000000LL;
  char text[32];
  std::snprintf(text, sizeof text, "%s%lld.%06lld", micro < 0 ? "-" : "",
                (micro < 0 ? -micro : micro) / 1000000, (micro < 0 ? -micro : micro) % 1000000);
  return text;
}

// 3DFACE and LINE entities, as the transformer benchmark writes them.
std::string Drawing(std::size_t bytes) {
  std::mt19937_64 random(20261222);
  std::string text;
  while (text.size() < bytes) {
    const bool face = random() % 2 == 0;
    text += face ? "  0\n3DFACE\n  8\n0\n" : "  0\nLINE\n  8\n0\n";
    for (int n = 0; n < (face ? 4 : 2); ++n) {
      const char digit = static_cast<char>('0' + n);
      text += std::string(" 1") + digit + "\n" + Value(random) + "\n";
      text += std::string(" 2") + digit + "\n" + Value(random) + "\n";
      text += std::string(" 3") + digit + "\n" + Value(random) + "\n";
    }
  }
  return text;
}

// The map of the usual isometric drawing, as the program builds it.
PointMap SomeProjection() {
  const sarvin::FitOutcome outcome = sarvin::FitConfiguration(sarvin::FitRequest{120, 120, false, {}});
  return sarvin::PointMapOf(outcome.configuration);
}

void BM_TransformChunk(benchmark::State& state) {
  std::string drawing = Drawing(static_cast<std::size_t>(state.range(0)));
  const std::size_t size = drawing.size();
  drawing.append(sarvin::kReadAheadRoom, '\0');
  const std::string_view bytes(drawing.data(), size);
  const PointMap projection = SomeProjection();
  ChunkResult result;
  for (auto _ : state) {
    result.Clear();
    sarvin::dxf_direct::TransformChunk(projection, bytes, 0, size, kNowhere, result);
    benchmark::DoNotOptimize(result.output.size());
  }
  if (!result.complete) state.SkipWithError("the chunk was not transformed whole");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}
BENCHMARK(BM_TransformChunk)->Arg(64 * 1024)->Arg(1 << 20);

// The baseline of the same run: copying the drawing, as dd copies a file.
void BM_CopyChunk(benchmark::State& state) {
  const std::string drawing = Drawing(static_cast<std::size_t>(state.range(0)));
  std::string copy(drawing.size(), '\0');
  for (auto _ : state) {
    std::memcpy(copy.data(), drawing.data(), drawing.size());
    benchmark::DoNotOptimize(copy.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * drawing.size()));
}
BENCHMARK(BM_CopyChunk)->Arg(64 * 1024)->Arg(1 << 20);

}  // namespace

BENCHMARK_MAIN();
