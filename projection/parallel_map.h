#ifndef SARVIN_PROJECTION_PARALLEL_MAP_H_
#define SARVIN_PROJECTION_PARALLEL_MAP_H_

#include <array>

#include "geometry/affine_map.h"
#include "projection/configuration.h"

namespace sarvin {

// The transformer's point map in the limit of a centre at infinity, as one
// affine map of space: a point p goes along the unit projection direction u
// onto Pi' (n.p' + d = 0),
//   p' = p + ((-d - n.p) / (n.u)) u,
// then through the drawing matrix for x and y; z = u.p, the signed depth,
// positive towards the projection centre. Being affine, it maps lines to
// lines and conics to conics exactly, which the central projection does only
// nearly. Within a model of sensible size it agrees with the line rule's x
// and y, and its z is the line rule's depth up to the sign.
AffineMap ParallelMapOf(const Configuration& configuration);

// The drawn lengths of a unit segment of the X, Y and Z axes under that map:
// the configuration's ratios, up to the fit's precision.
std::array<long double, 3> DrawnUnitLengths(const Configuration& configuration);

}  // namespace sarvin

#endif  // SARVIN_PROJECTION_PARALLEL_MAP_H_
