// The cost of one real written by the entity-aware transformer's writer: a
// pair of code and shortest text into the writer's buffer, for values a map
// gives (sixteen and seventeen digits, each new, so the writer's cache of
// reals misses) and for values met again (a drawing's normals and zeros,
// which it keeps); then the shortest text alone, and the libraries' own
// shortest writers for the same doubles, the baseline of the same run.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <charconv>
#include <random>
#include <vector>

#include "dxf/entities/pair_writer.h"
#include "dxf/entities/real_text.h"

namespace sarvin::entities {
namespace {

// Coordinates through an oblique map: products of 80-bit arithmetic, whose
// doubles need sixteen or seventeen digits.
std::vector<long double> MappedValues(std::size_t count) {
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> coordinate(-5000, 5000);
  std::vector<long double> values(count);
  for (long double& v : values) {
    v = 0.7071067811865476L * coordinate(random) - 0.4082482904638631L * coordinate(random);
  }
  return values;
}

// What a writer into /dev/null does with the values, over and over.
void WriteReals(benchmark::State& bench, const std::vector<long double>& values) {
  const int fd = ::open("/dev/null", O_WRONLY);
  {
    PairWriter writer(fd, LineEnd::kLf);
    std::size_t i = 0;
    for (auto _ : bench) {
      writer.Real(10, values[i]);
      if (++i == values.size()) i = 0;
    }
    writer.Flush();
  }
  ::close(fd);
}

void BM_WriterNewReal(benchmark::State& bench) { WriteReals(bench, MappedValues(1 << 20)); }
BENCHMARK(BM_WriterNewReal);

void BM_WriterRealMetAgain(benchmark::State& bench) {
  std::vector<long double> values = MappedValues(16);
  values.insert(values.end(), {0.0L, 1.0L, 6.283185307179586L, -0.8152133857595862L});
  WriteReals(bench, values);
}
BENCHMARK(BM_WriterRealMetAgain);

void BM_FormatShortest(benchmark::State& bench) {
  const std::vector<long double> values = MappedValues(1 << 20);
  char text[kShortestRoom];
  std::size_t i = 0;
  for (auto _ : bench) {
    benchmark::DoNotOptimize(FormatShortest(static_cast<double>(values[i]), text));
    benchmark::ClobberMemory();
    if (++i == values.size()) i = 0;
  }
}
BENCHMARK(BM_FormatShortest);

void BM_LibraryFmtShortest(benchmark::State& bench) {
  const std::vector<long double> values = MappedValues(1 << 20);
  char text[64];
  std::size_t i = 0;
  for (auto _ : bench) {
    benchmark::DoNotOptimize(fmt::format_to(text, FMT_COMPILE("{}"), static_cast<double>(values[i])));
    benchmark::ClobberMemory();
    if (++i == values.size()) i = 0;
  }
}
BENCHMARK(BM_LibraryFmtShortest);

void BM_LibraryToChars(benchmark::State& bench) {
  const std::vector<long double> values = MappedValues(1 << 20);
  char text[64];
  std::size_t i = 0;
  for (auto _ : bench) {
    benchmark::DoNotOptimize(std::to_chars(text, text + sizeof text, static_cast<double>(values[i])));
    benchmark::ClobberMemory();
    if (++i == values.size()) i = 0;
  }
}
BENCHMARK(BM_LibraryToChars);

}  // namespace
}  // namespace sarvin::entities

BENCHMARK_MAIN();
