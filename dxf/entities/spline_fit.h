#ifndef SARVIN_DXF_ENTITIES_SPLINE_FIT_H_
#define SARVIN_DXF_ENTITIES_SPLINE_FIT_H_

// The B-spline a CAD program draws through the fit points of a SPLINE that
// has no control points. Interpolation is not affine-invariant (the chord
// lengths it is parametrised by change under a shear), so such a spline is
// mapped through the control points of the curve it is: those go through
// the map exactly.

#include <vector>

#include "geometry/vec3.h"

namespace sarvin::entities {

struct ControlSpline {
  std::vector<Vec3> control;       // degree 3, not rational
  std::vector<long double> knots;  // clamped, from 0 to 1
};

// The cubic B-spline through the fit points as CAD programs (and ezdxf's
// fit_points_to_cad_cv) build it: parameters by chord length, "natural"
// knots (the inner parameters), the end derivatives along the given
// tangents or, without both, the tangents of a five-point estimate, each of
// the length of the whole chord polygon. False when the points make no
// curve: fewer than two, or two consecutive ones that coincide.
bool SplineThroughFitPoints(const std::vector<Vec3>& fit, const Vec3* startTangent,
                            const Vec3* endTangent, ControlSpline& out);

}  // namespace sarvin::entities

#endif  // SARVIN_DXF_ENTITIES_SPLINE_FIT_H_
