#ifndef SARVIN_DXF_ENTITIES_TRIG_H_
#define SARVIN_DXF_ENTITIES_TRIG_H_

#include <cmath>

namespace sarvin::entities {

// The transformer's trigonometry, in double precision. Its results are held
// to 1e-6 of the drawing's extent and text frames to 1e-9 relative, far above
// the rounding of a double, while the 80-bit library functions cost several
// times as much and are most of the time of the angles a drawing is full of.
inline long double Sin(long double a) { return std::sin(static_cast<double>(a)); }
inline long double Cos(long double a) { return std::cos(static_cast<double>(a)); }
inline long double Tan(long double a) { return std::tan(static_cast<double>(a)); }
inline long double Atan(long double a) { return std::atan(static_cast<double>(a)); }
inline long double Acos(long double a) { return std::acos(static_cast<double>(a)); }
inline long double Atan2(long double y, long double x) {
  return std::atan2(static_cast<double>(y), static_cast<double>(x));
}

}  // namespace sarvin::entities

#endif  // SARVIN_DXF_ENTITIES_TRIG_H_
