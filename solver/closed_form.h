#ifndef SARVIN_SOLVER_CLOSED_FORM_H_
#define SARVIN_SOLVER_CLOSED_FORM_H_

#include <array>

namespace sarvin {

// A drawn axis as a unit vector of the drawing: u across, v up.
struct DrawnAxis {
  long double u = 0;
  long double v = 0;
};

// The three drawn unit axis vectors, X, Y and Z.
struct DrawnTripod {
  DrawnAxis x;
  DrawnAxis y;
  DrawnAxis z;
};

// Radians, in SphericalPoint's convention (x = sin ze cos az, y = sin ze sin az,
// z = cos ze): the normal to the projection plane and the projection direction,
// which points from the origin towards the projection centre.
struct Orientation {
  long double normalAzimuth = 0;
  long double normalZenith = 0;
  long double directionAzimuth = 0;
  long double directionZenith = 0;
};

// An orientation and the scale that takes the projected unit axes to the drawn
// ones, as the fit's parameters 1 to 5 hold them.
struct ExactConfiguration {
  Orientation orientation;
  long double scale = 0;
};

// The spread of the drawn axes about the line that fits them best: the sum of
// the squared sines of their angles from it, 0 when they lie on one line, at
// most 1.5. It is also the square of the scale of every exact configuration.
long double AxisSpread(const DrawnTripod& drawn);

// True when the drawn axes lie (as good as) on one line: no tripod projects to
// them, or the projection direction would graze the plane so closely that the
// centre at 1e10 no longer stands for the parallel projection.
bool DrawnAxesCollinear(const DrawnTripod& drawn);

// Every parallel projection of the unit tripod onto a plane through the origin
// that, multiplied by its scale, is congruent to the drawing: the two mirror
// images, each with both signs of the normal and both signs of the direction.
// Meaningless when DrawnAxesCollinear.
std::array<ExactConfiguration, 8> ExactConfigurations(const DrawnTripod& drawn);

// The exact configuration nearest to the starting point of the fit: the one
// whose unit normal and unit direction have the largest sum of dot products
// with the normal and the direction of `start`; the first of them in
// ExactConfigurations' order on a tie. Meaningless when DrawnAxesCollinear.
ExactConfiguration NearestExactConfiguration(const DrawnTripod& drawn, const Orientation& start);

}  // namespace sarvin

#endif  // SARVIN_SOLVER_CLOSED_FORM_H_
