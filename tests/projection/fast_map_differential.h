#ifndef SARVIN_TESTS_PROJECTION_FAST_MAP_DIFFERENTIAL_H_
#define SARVIN_TESTS_PROJECTION_FAST_MAP_DIFFERENTIAL_H_

// The double path of the point map against the 80-bit chain, text against
// text, over points written as a drawing writes them: random decimals of
// every length and exponent the short reader takes, zeros of both signs,
// coordinates about the limit, and points moved onto the rounding
// boundaries of their x, y or depth. Shared by the test and by the
// benchmark that runs it over 10^9 points.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "projection/fit_configuration.h"
#include "projection/point_map.h"
#include "textio/fixed_format.h"
#include "textio/short_decimal.h"
#include "textio/short_fixed.h"

namespace sarvin::fast_map_check {

inline constexpr int kWidth = 7;
inline constexpr int kDecimals = 6;

// What a run of comparisons found.
struct Tally {
  std::uint64_t points = 0;
  std::uint64_t fastPoints = 0;   // taken by FastProject
  std::uint64_t accepted[3] = {};  // values whose text the double path decided
  std::uint64_t mismatches = 0;
  // Over the accepted values: the least distance from the double value to a
  // rounding boundary (or to 0 where it rounds to 0), in bounds; at least 1
  // by construction.
  double leastMargin = std::numeric_limits<double>::infinity();
  // Over every value FastProject gave: the largest distance from the
  // chain's value, in bounds; at most 1 if the bounds hold.
  double largestError = 0;
  std::string firstMismatch;

  void Add(const Tally& other) {
    points += other.points;
    fastPoints += other.fastPoints;
    for (int i = 0; i < 3; ++i)
      accepted[i] += other.accepted[i];
    mismatches += other.mismatches;
    leastMargin = std::min(leastMargin, other.leastMargin);
    largestError = std::max(largestError, other.largestError);
    if (firstMismatch.empty()) firstMismatch = other.firstMismatch;
  }
};

// A value's text through the chain's writer.
inline std::size_t ChainText(long double value, char* out) {
  char* at = nullptr;
  std::string spill;
  const std::size_t length = FormatFixed(value, kWidth, kDecimals, [&](std::size_t room) {
    spill.resize(room);
    return at = spill.data();
  });
  std::memcpy(out, at, length);
  return length;
}

// Distance of value from the nearest place where its six-decimal text
// changes: a half unit of the last place, and 0 where it rounds to 0.
inline double BoundaryDistance(double value) {
  const double scaled = std::fabs(value) * 1e6;
  const double nearest = std::nearbyint(scaled);
  double distance = (0.5 - std::fabs(scaled - nearest)) / 1e6;
  if (nearest == 0) distance = std::min(distance, std::fabs(value));
  return distance;
}

// Compares one point given as three decimal texts, as the reader of the
// transformer's chunks reads them.
inline void Compare(const PointMap& map, const FastPointMap& fast, const char* const texts[3],
                    Tally& tally) {
  ShortDecimal decimals[3];
  for (int i = 0; i < 3; ++i) {
    if (!ParseShortDecimal(texts[i], decimals[i])) return;
  }
  ++tally.points;
  double point[3];
  double values[3];
  double bounds[3];
  for (int i = 0; i < 3; ++i) {
    if (!FastValueOf(decimals[i], point[i])) return;
  }
  if (!FastProject(fast, point, values, bounds)) return;
  ++tally.fastPoints;
  long double chain[3];
  ProjectPoint(map, Vec3{ValueOf(decimals[0]), ValueOf(decimals[1]), ValueOf(decimals[2])},
               chain[0], chain[1], chain[2]);
  for (int i = 0; i < 3; ++i) {
    const long double error = fabsl(static_cast<long double>(values[i]) - chain[i]);
    tally.largestError =
        std::max(tally.largestError, static_cast<double>(error / bounds[i]));
    char fastText[kShortFixedRoom];
    const std::size_t fastLength =
        FormatFixedWithin(fastText, values[i], bounds[i], kWidth, kDecimals);
    if (fastLength == 0) continue;
    ++tally.accepted[i];
    tally.leastMargin = std::min(tally.leastMargin, BoundaryDistance(values[i]) / bounds[i]);
    char chainText[64];
    const std::size_t chainLength = ChainText(chain[i], chainText);
    if (fastLength != chainLength || std::memcmp(fastText, chainText, fastLength) != 0) {
      ++tally.mismatches;
      if (tally.firstMismatch.empty()) {
        char shown[400];
        std::snprintf(shown, sizeof shown,
                      "(%s, %s, %s) value %d: double %.17g within %.3g gives \"%.*s\", the "
                      "chain %.21Lg gives \"%.*s\"",
                      texts[0], texts[1], texts[2], i, values[i], bounds[i],
                      static_cast<int>(fastLength), fastText, chain[i],
                      static_cast<int>(chainLength), chainText);
        tally.firstMismatch = shown;
      }
    }
  }
}

// The configurations compared: the usual isometric one, the benchmark's,
// lopsided ones, nearly flat ones, and any pairs drawn at random.
inline std::vector<PointMap> Maps(std::mt19937_64& random, int drawn) {
  std::vector<std::pair<long double, long double>> angles = {
      {120, 120}, {100, 130}, {150, 100}, {95, 170}, {179, 179}, {-120, -120}, {135, 90.5L},
      {60, 200}};
  std::uniform_real_distribution<double> angle(5, 175);
  for (int i = 0; i < drawn; ++i)
    angles.emplace_back(angle(random), angle(random));
  std::vector<PointMap> maps;
  for (const auto& [zy, zx] : angles) {
    const FitOutcome outcome = FitConfiguration(FitRequest{zy, zx, false, {}});
    if (outcome.Refused()) continue;
    maps.push_back(PointMapOf(outcome.configuration));
  }
  return maps;
}

// A decimal as the short reader takes it: an optional sign, up to 19
// digits (beyond 2^53 the double path declines them), a point anywhere (or
// none), for magnitudes from 1e-19 to beyond the double path's limit.
inline std::string RandomDecimal(std::mt19937_64& random) {
  static const char* const kSigns[] = {"", "-", "+", "-"};
  std::string text = kSigns[random() % 4];
  const int digits = 1 + static_cast<int>(random() % 19);
  std::string body;
  // Leading zeros now and then: they make the tiny values.
  const int zeros = random() % 4 == 0 ? static_cast<int>(random() % std::min(digits, 12)) : 0;
  for (int i = 0; i < digits; ++i)
    body += i < zeros ? '0' : static_cast<char>('0' + random() % 10);
  const int point = static_cast<int>(random() % (digits + 2)) - 1;  // -1: no point
  if (point >= 0) body.insert(body.begin() + std::min<int>(point, digits), '.');
  if (body == ".") body = "0";
  return text + body;
}

inline std::string Decimal(long double value, int places) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*Lf", places, value);
  return text;
}

// Points whose x, y or depth falls within a few bounds of a rounding
// boundary: a random point of drawing size is moved along the direction in
// which the value changes (for the depth, towards the centre), by the
// value's distance from the boundary and an offset drawn from [-spread,
// spread] bounds, and written back with 11 decimals.
inline void AdversarialPoint(const PointMap& map, std::mt19937_64& random, int which,
                             std::string texts[3], long double spread = 3) {
  std::uniform_real_distribution<long double> coordinate(-1000, 1000);
  std::uniform_real_distribution<long double> offset(-spread, spread);
  Vec3 p{coordinate(random), coordinate(random), coordinate(random)};
  long double value[3];
  ProjectPoint(map, p, value[0], value[1], value[2]);
  // The gradient of the value, by differences over 1e-3.
  long double gradient[3];
  for (int k = 0; k < 3; ++k) {
    Vec3 q = p;
    (k == 0 ? q.x : k == 1 ? q.y : q.z) += 1e-3L;
    long double moved[3];
    ProjectPoint(map, q, moved[0], moved[1], moved[2]);
    gradient[k] = (moved[which] - value[which]) / 1e-3L;
  }
  const long double norm2 =
      gradient[0] * gradient[0] + gradient[1] * gradient[1] + gradient[2] * gradient[2];
  double point[3] = {static_cast<double>(p.x), static_cast<double>(p.y),
                     static_cast<double>(p.z)};
  double fastValues[3];
  double bounds[3];
  long double bound = 1e-12L;
  if (FastProject(map.fast, point, fastValues, bounds)) bound = bounds[which];
  const long double v = value[which];
  const long double boundary =
      (floorl(fabsl(v) * 1e6L) + 0.5L) / 1e6L * (v < 0 ? -1 : 1);
  const long double target = boundary + offset(random) * bound;
  const long double step = (target - v) / norm2;
  p.x += step * gradient[0];
  p.y += step * gradient[1];
  p.z += step * gradient[2];
  texts[0] = Decimal(p.x, 11);
  texts[1] = Decimal(p.y, 11);
  texts[2] = Decimal(p.z, 11);
}

// count points of each kind for the map: random decimals, zeros and
// coordinates about the limit, and points at the boundaries of x, y and
// depth.
inline void CompareMany(const PointMap& map, const FastPointMap& fast, std::mt19937_64& random,
                        std::uint64_t count, Tally& tally) {
  static const char* const kSpecial[] = {"0", "-0", "+0", "0.0", "-0.000000", "1048576",
                                         "-1048576", "1048576.000001", "999999.9999995",
                                         "-0.0000005", "0.0000005", "0.00000049999999999"};
  std::string texts[3];
  const char* pointers[3];
  for (std::uint64_t n = 0; n < count; ++n) {
    const int kind = static_cast<int>(n % 6);
    if (kind == 0 || kind == 5) {
      for (auto& text : texts)
        text = RandomDecimal(random);
    } else if (kind == 1) {
      for (auto& text : texts) {
        text = random() % 2 == 0 ? kSpecial[random() % std::size(kSpecial)]
                                 : RandomDecimal(random);
      }
    } else {
      AdversarialPoint(map, random, kind - 2, texts);
    }
    for (int i = 0; i < 3; ++i)
      pointers[i] = texts[i].c_str();
    Compare(map, fast, pointers, tally);
  }
}

// The same map with its bounds scaled.
inline FastPointMap Scaled(FastPointMap fast, double factor) {
  for (int i = 0; i < 3; ++i) {
    fast.e0[i] *= factor;
    fast.e1[i] *= factor;
  }
  return fast;
}

}  // namespace sarvin::fast_map_check

#endif  // SARVIN_TESTS_PROJECTION_FAST_MAP_DIFFERENTIAL_H_
