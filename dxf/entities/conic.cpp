#include "dxf/entities/conic.h"

namespace sarvin::entities {

Vec3 EllipsePoint(const SpaceEllipse& e, long double) { return e.centre; }
bool IsFullEllipse(const SpaceEllipse&) { return true; }
SpaceEllipse CircleToEllipse(Vec3 centreOcs, long double, long double, long double, Vec3) {
  SpaceEllipse e;
  e.centre = centreOcs;
  return e;
}
SpaceEllipse EllipseImage(const AffineMap&, const SpaceEllipse& e) { return e; }
SpaceEllipse BulgeToEllipse(Vec3 p1Ocs, Vec3, long double, Vec3) {
  SpaceEllipse e;
  e.centre = p1Ocs;
  return e;
}
std::vector<Vec3> FlattenEllipse(const SpaceEllipse& e, long double) { return {e.centre}; }

}  // namespace sarvin::entities
