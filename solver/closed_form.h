#ifndef SARVIN_SOLVER_CLOSED_FORM_H_
#define SARVIN_SOLVER_CLOSED_FORM_H_

#include <array>

namespace sarvin {

// The drawing of a unit segment of an axis: u across, v up. Its length is the
// axis's foreshortening in the drawing, the same for all three axes when they
// are drawn equally long.
struct DrawnAxis {
  long double u = 0;
  long double v = 0;
};

// The drawings of the three unit axis vectors, X, Y and Z.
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
// their squared lengths across it, 0 when they lie on one line (at most 1.5
// for axes drawn unit long). It is also the square of the scale of every exact
// configuration.
long double AxisSpread(const DrawnTripod& drawn);

// The squared sine of the angle between the projection direction of every
// exact configuration and its plane: the spread over the squared length of
// the drawn axes along their best line. It depends on the shape of the drawing
// alone, not on its size: 0 when the axes lie on one line, or when one of
// them is so long beside the others that the direction must all but lie in
// the plane to draw it; 1 for a projection at right angles.
long double GrazingSquaredSine(const DrawnTripod& drawn);

// True when no configuration draws the axes within the fit's own precision:
// they lie (as good as) on one line, or the projection direction would graze
// the plane so closely that the centre at 1e10 no longer stands for the
// parallel projection. Also true for axes that are not finite.
bool DirectionGrazesPlane(const DrawnTripod& drawn);

// Every parallel projection of the unit tripod onto a plane through the origin
// that, multiplied by its scale, is congruent to the drawing: the two mirror
// images, each with both signs of the normal and both signs of the direction.
// Meaningless when DirectionGrazesPlane.
std::array<ExactConfiguration, 8> ExactConfigurations(const DrawnTripod& drawn);

// The exact configuration nearest to the starting point of the fit: the one
// whose unit normal and unit direction have the largest sum of dot products
// with the normal and the direction of `start`; the first of them in
// ExactConfigurations' order on a tie. Meaningless when DirectionGrazesPlane.
ExactConfiguration NearestExactConfiguration(const DrawnTripod& drawn, const Orientation& start);

}  // namespace sarvin

#endif  // SARVIN_SOLVER_CLOSED_FORM_H_
