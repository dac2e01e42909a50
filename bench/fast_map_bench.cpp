// The double path of the line rule's point map against the 80-bit chain over
// 10^9 points (or the count given): random decimals of every length and
// exponent the short reader takes, zeros, coordinates about the limit, and
// points moved onto the rounding boundaries of x, y and depth, over the
// usual configurations and random ones. Prints how many values the double
// path decided, how many of its texts differ from the chain's (0, or the
// bounds are wrong), the least margin it accepted and the largest distance
// from the chain's value, both in bounds; then the time per point of both
// paths, value and text, and their ratio.
//
// Usage: fast_map_bench [POINTS [THREADS]]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <thread>
#include <vector>

#include "tests/projection/fast_map_differential.h"

namespace {

using sarvin::PointMap;
using sarvin::fast_map_check::Tally;

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Both paths over the same points, value and text, in nanoseconds per point.
void TimeBothPaths(const PointMap& map) {
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> coordinate(-5000, 5000);
  constexpr int kPoints = 1 << 20;
  std::vector<double> points(3 * kPoints);
  for (double& p : points)
    p = coordinate(random);
  char text[sarvin::kShortFixedRoom];
  std::size_t written = 0;
  auto start = std::chrono::steady_clock::now();
  for (int n = 0; n < kPoints; ++n) {
    double values[3];
    double bounds[3];
    sarvin::FastProject(map.fast, &points[3 * n], values, bounds);
    for (int i = 0; i < 3; ++i)
      written += sarvin::FormatFixedWithin(text, values[i], bounds[i], 7, 6);
  }
  const double fast = Seconds(start) / kPoints * 1e9;
  start = std::chrono::steady_clock::now();
  for (int n = 0; n < kPoints; ++n) {
    long double values[3];
    sarvin::ProjectPoint(map, sarvin::Vec3{points[3 * n], points[3 * n + 1], points[3 * n + 2]},
                         values[0], values[1], values[2]);
    for (int i = 0; i < 3; ++i)
      written += sarvin::FormatShortFixed(text, values[i], 7, 6);
  }
  const double chain = Seconds(start) / kPoints * 1e9;
  std::printf("per point, map and three texts: double path %.1f ns, 80-bit chain %.1f ns, "
              "ratio %.2f (%zu bytes)\n",
              fast, chain, chain / fast, written);
}

}  // namespace

int main(int argc, char** argv) {
  const std::uint64_t points = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1000000000ULL;
  const unsigned threads =
      argc > 2 ? static_cast<unsigned>(std::atoi(argv[2])) : std::min(8u, std::thread::hardware_concurrency());
  std::mt19937_64 random(20261225);
  const std::vector<PointMap> maps = sarvin::fast_map_check::Maps(random, 24);
  TimeBothPaths(maps.front());

  const auto start = std::chrono::steady_clock::now();
  std::vector<Tally> tallies(threads);
  std::vector<std::thread> workers;
  constexpr std::uint64_t kBlock = 100000;
  const std::uint64_t blocks = (points + kBlock - 1) / kBlock;
  for (unsigned t = 0; t < threads; ++t) {
    workers.emplace_back([&, t] {
      std::mt19937_64 own(1000 + t);
      for (std::uint64_t b = t; b < blocks; b += threads) {
        const PointMap& map = maps[b % maps.size()];
        const std::uint64_t count = std::min(kBlock, points - b * kBlock);
        sarvin::fast_map_check::CompareMany(map, map.fast, own, count, tallies[t]);
      }
    });
  }
  for (std::thread& worker : workers)
    worker.join();
  Tally tally;
  for (const Tally& t : tallies)
    tally.Add(t);
  const double seconds = Seconds(start);
  const double taken = static_cast<double>(tally.fastPoints);
  std::printf("%llu points over %zu configurations in %.0f s (%u threads); %llu through the double "
              "path, its texts decided: x %.4f%%, y %.4f%%, depth %.4f%%\n",
              static_cast<unsigned long long>(tally.points), maps.size(), seconds, threads,
              static_cast<unsigned long long>(tally.fastPoints), 100 * tally.accepted[0] / taken,
              100 * tally.accepted[1] / taken, 100 * tally.accepted[2] / taken);
  std::printf("texts unlike the chain's: %llu; least margin accepted %.4f bounds; largest "
              "distance from the chain %.4f bounds\n",
              static_cast<unsigned long long>(tally.mismatches), tally.leastMargin,
              tally.largestError);
  if (tally.mismatches != 0) std::printf("first: %s\n", tally.firstMismatch.c_str());
  return tally.mismatches == 0 && tally.largestError <= 1 ? 0 : 1;
}
