#ifndef SARVIN_GEOMETRY_CONSTANTS_H_
#define SARVIN_GEOMETRY_CONSTANTS_H_

#include <limits>

// Every result of the program is a chain of 80-bit operations printed to the
// last decimal: the x87 extended type is a requirement, not a preference.
static_assert(std::numeric_limits<long double>::digits == 64,
              "long double must be the x87 80-bit extended type");

namespace sarvin {

// Each constant is the extended value nearest to the digits written.
inline constexpr long double kPi = 3.14159265358979323846264338327950288L;
inline constexpr long double kHalfPi = 1.57079632679489661923132169163975144L;
inline constexpr long double kThreeHalvesPi = 4.71238898038468985769396507491925432L;
inline constexpr long double kTwoPi = 6.283185307179586477L;
inline constexpr long double kDegToRad = 0.017453292519943295769L;
inline constexpr long double kRadToDeg = 57.295779513082320877L;

}  // namespace sarvin

#endif  // SARVIN_GEOMETRY_CONSTANTS_H_
