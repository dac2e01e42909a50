#ifndef SARVIN_PROJECTION_POINT_MAP_H_
#define SARVIN_PROJECTION_POINT_MAP_H_

#include <cmath>

#include "geometry/mat4.h"
#include "geometry/vec3.h"
#include "projection/centre.h"
#include "projection/fast_point_map.h"
#include "projection/configuration.h"

namespace sarvin {

// What the transformer does to a point of the model: the central projection
// from the far centre onto Pi', the drawing matrix, and the depth along the
// projection direction. Fixed for the run. fast is the same map in double
// with the bounds of its values (fast_point_map.h); left as it is built
// (not usable), every point goes through the 80-bit chain.
struct PointMap {
  Vec3 centre;
  Plane plane;
  Mat4 matrix;
  FastPointMap fast;
};

inline PointMap PointMapOf(const Configuration& configuration) {
  return PointMap{configuration.projectionCentre, configuration.parallelPlane,
                  configuration.drawingMatrix,
                  FastPointMapOf(configuration.projectionCentre, configuration.parallelPlane,
                                 configuration.drawingMatrix)};
}

// The drawing coordinates and the depth of a point through the geometry's
// primitives.
inline void MapPointInGeneral(const PointMap& map, Vec3 in, long double& x, long double& y,
                              long double& depth) {
  Vec3 out;
  IntersectLinePlane(in, map.centre, map.plane, out);
  depth = fabsl(Distance3(in, map.centre) - kCentreDistance);
  TransformPoint(map.matrix, out, out);
  x = out.x;
  y = out.y;
}

// The same as MapPointInGeneral to the bit. IntersectLinePlane, Distance3 and
// TransformPoint are written out here with the same operations in the same
// order, which give the same extended results; the calls themselves, with
// their records passed by value, cost more than the arithmetic. Where a guard
// of those functions could apply (a point almost at the centre, a ray almost
// parallel to the plane, a weight other than exactly 1), the functions
// themselves are called. The depth reuses the distance to the centre found
// for the intersection: Distance3 takes the differences the other way round,
// which changes their signs, not their squares.
inline void ProjectPoint(const PointMap& p, Vec3 in, long double& x, long double& y,
                         long double& depth) {
  const long double dx = p.centre.x - in.x;
  const long double dy = p.centre.y - in.y;
  const long double dz = p.centre.z - in.z;
  const long double length = sqrtl(dx * dx + dy * dy + dz * dz);
  bool plain = length >= 1;  // far above the floor of IntersectLinePlane
  long double ux = 0;
  long double uy = 0;
  long double uz = 0;
  long double den = 0;
  if (plain) {
    ux = dx / length;
    uy = dy / length;
    uz = dz / length;
    den = p.plane.a * ux + p.plane.b * uy + p.plane.c * uz;
    plain = fabsl(den) >= 1e-3L;  // far from its parallel threshold
  }
  long double qx = 0;
  long double qy = 0;
  long double w = 0;
  if (plain) {
    const long double num = p.plane.a * in.x + p.plane.b * in.y + p.plane.c * in.z + p.plane.d;
    const long double t = num / den;
    const Vec3 q{in.x - t * ux, in.y - t * uy, in.z - t * uz};
    const long double* m = p.matrix.e;
    long double sum = 0;
    sum = sum + m[0] * q.x;
    sum = sum + m[1] * q.y;
    sum = sum + m[2] * q.z;
    qx = sum + m[3] * 1;
    sum = 0;
    sum = sum + m[4] * q.x;
    sum = sum + m[5] * q.y;
    sum = sum + m[6] * q.z;
    qy = sum + m[7] * 1;
    sum = 0;
    sum = sum + m[12] * q.x;
    sum = sum + m[13] * q.y;
    sum = sum + m[14] * q.z;
    w = sum + m[15] * 1;
    // A weight of exactly 1 divides nothing and no guard applies to it.
    plain = w == 1;
  }
  if (plain) {
    x = qx;
    y = qy;
    depth = fabsl(length - kCentreDistance);
    return;
  }
  MapPointInGeneral(p, in, x, y, depth);
}

}  // namespace sarvin

#endif  // SARVIN_PROJECTION_POINT_MAP_H_
