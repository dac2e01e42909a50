#ifndef SARVIN_PICTURES_CONFIG_PICTURE_H_
#define SARVIN_PICTURES_CONFIG_PICTURE_H_

#include <string>

#include "projection/configuration.h"

namespace sarvin::pictures {

// The configuration as a picture for an A4 page (SVG 1.1, millimetres as user
// units, no script): the tripod as it is drawn, with its angles; the
// configuration in space in an axonometric view in which neither the
// projection plane nor the projection direction is seen edge-on; the report's
// values. The axes of the tripod are the lines with ids asse-x, asse-y and
// asse-z, from the origin to each axis's end.
std::string ConfigurationPicture(const Configuration& configuration);

}  // namespace sarvin::pictures

#endif  // SARVIN_PICTURES_CONFIG_PICTURE_H_
