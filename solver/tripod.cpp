#include "solver/tripod.h"

#include <cmath>

#include "geometry/constants.h"
#include "geometry/vec3.h"

namespace sarvin {

namespace {

// Offset added to every start angle, so that a guess of 0 does not start the
// fit on a parameter whose step would be 0.
constexpr long double kStartOffset = 0.001123L;
constexpr long double kAxisLength = 10;
constexpr int kAngleCount = 4;

// Some tens of milliseconds of plain subtraction; beyond that the remainder is
// taken in one go.
constexpr long kMaxTurnSteps = 10'000'000;

bool OutsideFullTurn(long double angle) {
  return angle * kRadToDeg > 360 || angle * kRadToDeg < -360;
}

// Removes whole turns one at a time, as the angle is tested in degrees and
// reduced in radians. Where a turn no longer changes the value, or the turns are
// too many to remove one by one, fmodl takes the remainder and the plain
// reduction finishes from there.
void ReduceByTurns(long double& angle) {
  if (!std::isfinite(angle)) return;
  long steps = 0;
  bool remainderTaken = false;
  while (OutsideFullTurn(angle)) {
    bool stuck = false;
    if (angle * kRadToDeg > 360) {
      const long double turned = angle - kTwoPi;
      stuck = turned == angle;
      angle = turned;
    }
    if (angle * kRadToDeg < -360) {
      const long double turned = angle + kTwoPi;
      stuck = stuck || turned == angle;
      angle = turned;
    }
    ++steps;
    if (!remainderTaken && (stuck || steps >= kMaxTurnSteps)) {
      angle = fmodl(angle, kTwoPi);
      remainderTaken = true;
    }
  }
}

}  // namespace

FitProblem SetUpFit(long double angleZY, long double angleZX, const AxisRatios& ratios) {
  FitProblem problem;
  problem.angleZY = angleZY;
  problem.angleZX = angleZX;
  problem.modelPoints[1] = Vec3{0, 0, 0};
  problem.modelPoints[2] = Vec3{kAxisLength, 0, 0};
  problem.modelPoints[3] = Vec3{0, kAxisLength, 0};
  problem.modelPoints[4] = Vec3{0, 0, kAxisLength};

  // A ratio of 1 gives the axis length itself, exactly.
  problem.drawnEndZ = DrawnPoint{0, kAxisLength * ratios[2]};
  RotateVec2(0, kAxisLength * ratios[0], angleZX, problem.drawnEndX.u, problem.drawnEndX.v);
  RotateVec2(0, kAxisLength * ratios[1], -angleZY, problem.drawnEndY.u, problem.drawnEndY.v);

  const DrawnPoint origin{0, 0};
  const DrawnPoint ends[5] = {origin, origin, problem.drawnEndX, problem.drawnEndY,
                              problem.drawnEndZ};
  // Point numbers as in modelPoints: 1 the origin, 2, 3, 4 the X, Y, Z ends.
  constexpr int kPairs[kTargetSegments][2] = {{1, 2}, {1, 3}, {1, 4}, {2, 3}, {2, 4}, {3, 4}};
  for (int k = 1; k <= kTargetSegments; ++k) {
    TargetSegment& segment = problem.segments[k];
    segment.firstPoint = kPairs[k - 1][0];
    segment.secondPoint = kPairs[k - 1][1];
    const DrawnPoint& first = ends[segment.firstPoint];
    const DrawnPoint& second = ends[segment.secondPoint];
    segment.targetLength = Distance2(first.u, first.v, second.u, second.v);
  }
  return problem;
}

FitParams StartingParams(const std::array<long double, 4>& guessDegrees) {
  FitParams params;
  for (int k = 1; k <= kAngleCount; ++k)
    params[k] = guessDegrees[static_cast<std::size_t>(k - 1)] * kDegToRad + kStartOffset;
  params[5] = 1;
  return params;
}

bool HasZeroTargetLength(const FitProblem& problem) {
  for (int k = 1; k <= kTargetSegments; ++k) {
    if (problem.segments[k].targetLength == 0) return true;
  }
  return false;
}

void NormaliseAngles(FitParams& params) {
  for (int k = 1; k <= kAngleCount; ++k)
    ReduceByTurns(params[k]);
}

}  // namespace sarvin
