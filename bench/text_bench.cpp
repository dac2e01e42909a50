// The cost of one coordinate value through the text layer: read from its
// token and written with six decimals, by the short paths the transformer
// takes and by the general paths they stand in for.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "textio/fixed_format.h"
#include "textio/number_reader.h"
#include "textio/short_decimal.h"

namespace sarvin {
namespace {

constexpr int kWidth = 7;
constexpr int kDecimals = 6;

std::vector<long double> Coordinates() {
  std::mt19937_64 random(5);
  std::vector<long double> values(4096);
  for (long double& v : values)
    v = static_cast<long double>(static_cast<long long>(random() % 10000000000) - 5000000000) /
        1e6L;
  return values;
}

std::vector<std::string> Tokens() {
  std::vector<std::string> tokens;
  for (const long double v : Coordinates()) {
    char text[64];
    std::snprintf(text, sizeof text, "%.6Lf", v);
    tokens.emplace_back(text);
  }
  return tokens;
}

void BM_ReadShortDecimal(benchmark::State& bench) {
  const auto tokens = Tokens();
  std::size_t i = 0;
  for (auto _ : bench) {
    long double value = 0;
    benchmark::DoNotOptimize(ParseShortDecimal(tokens[i++ % tokens.size()], value));
    benchmark::DoNotOptimize(value);
  }
}
BENCHMARK(BM_ReadShortDecimal);

void BM_ReadShortDecimalWord(benchmark::State& bench) {
  // Each token followed by its line end and the room the word reader loads.
  std::vector<std::string> lines;
  for (const std::string& token : Tokens())
    lines.push_back(token + "\n" + std::string(kShortDecimalWordRoom, ' '));
  std::size_t i = 0;
  for (auto _ : bench) {
    const std::string& line = lines[i++ % lines.size()];
    long double value = 0;
    benchmark::DoNotOptimize(ParseShortDecimalWord(line.data(), line.data() + line.size(), value));
    benchmark::DoNotOptimize(value);
  }
}
BENCHMARK(BM_ReadShortDecimalWord);

void BM_ReadGeneral(benchmark::State& bench) {
  const auto tokens = Tokens();
  std::size_t i = 0;
  for (auto _ : bench) {
    long double value = 0;
    benchmark::DoNotOptimize(ParseReal(tokens[i++ % tokens.size()], value));
    benchmark::DoNotOptimize(value);
  }
}
BENCHMARK(BM_ReadGeneral);

void BM_WriteShortFixed(benchmark::State& bench) {
  const auto values = Coordinates();
  std::size_t i = 0;
  char room[kShortFixedRoom];
  for (auto _ : bench) {
    benchmark::DoNotOptimize(
        FormatShortFixed(room, values[i++ % values.size()], kWidth, kDecimals));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_WriteShortFixed);

void BM_WriteGeneral(benchmark::State& bench) {
  const auto values = Coordinates();
  std::size_t i = 0;
  std::string out;
  for (auto _ : bench) {
    out.clear();
    AppendFixed(out, values[i++ % values.size()], kWidth, kDecimals);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_WriteGeneral);

}  // namespace
}  // namespace sarvin

BENCHMARK_MAIN();
