#ifndef SARVIN_PROJECTION_CENTRE_H_
#define SARVIN_PROJECTION_CENTRE_H_

// The parallel projection of the axonometry is computed as a central
// projection from a very distant centre. The fit, the configuration and the
// point map of the transformer all use these two distances: the tripod the
// drawing shows is then the one the fit measured.
namespace sarvin {

// The distance from the origin of the normal point and of the direction
// point, which fix the normal to the projection plane and the projection
// direction; the parallel plane Pi' stands this far from the origin too.
inline constexpr long double kPointRadius = 10;

// Far enough for the central projection to stand for the parallel one, near
// enough for the 64-bit significand to keep the projected points to about
// 1e-9. The depth of a point is its distance from the centre less this.
inline constexpr long double kCentreDistance = 1e10L;

}  // namespace sarvin

#endif  // SARVIN_PROJECTION_CENTRE_H_
