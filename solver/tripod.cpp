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

void SetUpFit(ProgramState& state) {
  for (int k = 1; k <= kAngleCount; ++k) {
    state.fitParams[k] = state.fitParams[k] * kDegToRad + kStartOffset;
  }
  state.fitParams[5] = 1;

  state.origin = Vec3{0, 0, 0};
  state.modelPointCount = 4;
  state.modelPoints[1] = Vec3{0, 0, 0};
  state.modelPoints[2] = Vec3{kAxisLength, 0, 0};
  state.modelPoints[3] = Vec3{0, kAxisLength, 0};
  state.modelPoints[4] = Vec3{0, 0, kAxisLength};
  state.segmentCount = 6;

  state.drawnEndZ = DrawnPoint{0, kAxisLength};
  RotateVec2(0, kAxisLength, state.angleZX, state.drawnEndX.u, state.drawnEndX.v);
  RotateVec2(0, kAxisLength, -state.angleZY, state.drawnEndY.u, state.drawnEndY.v);

  const DrawnPoint origin{0, 0};
  const DrawnPoint ends[5] = {origin, origin, state.drawnEndX, state.drawnEndY, state.drawnEndZ};
  // Point numbers as in modelPoints: 1 the origin, 2, 3, 4 the X, Y, Z ends.
  constexpr int kPairs[6][2] = {{1, 2}, {1, 3}, {1, 4}, {2, 3}, {2, 4}, {3, 4}};
  for (int k = 1; k <= 6; ++k) {
    TargetSegment& segment = state.segments[k];
    segment.firstPoint = kPairs[k - 1][0];
    segment.secondPoint = kPairs[k - 1][1];
    const DrawnPoint& first = ends[segment.firstPoint];
    const DrawnPoint& second = ends[segment.secondPoint];
    segment.targetLength = Distance2(first.u, first.v, second.u, second.v);
  }

  state.fitParamCount = 5;
}

bool HasZeroTargetLength(const ProgramState& state) {
  for (int k = 1; k <= state.segmentCount; ++k) {
    if (state.segments[k].targetLength == 0) return true;
  }
  return false;
}

void NormaliseAngles(ProgramState& state) {
  for (int k = 1; k <= kAngleCount; ++k)
    ReduceByTurns(state.fitParams[k]);
}

}  // namespace sarvin
