#ifndef SARVIN_GEOMETRY_ANGLE_REMAINDER_H_
#define SARVIN_GEOMETRY_ANGLE_REMAINDER_H_

#include <cmath>

namespace sarvin {

// fmodl(a, period) for a positive period, to the bit: an angle already within
// one period is its own remainder (fmod is exact), which spares the library
// call nearly every angle of a drawing would otherwise make.
inline long double AngleRemainder(long double a, long double period) {
  return fabsl(a) < period ? a : fmodl(a, period);
}

}  // namespace sarvin

#endif  // SARVIN_GEOMETRY_ANGLE_REMAINDER_H_
