#ifndef SARVIN_GEOMETRY_VECTOR_OPS_H_
#define SARVIN_GEOMETRY_VECTOR_OPS_H_

#include <cmath>

#include "geometry/vec3.h"

// Vector arithmetic returning values, for code that composes expressions
// rather than writing through references. Each is the plain formula, in the
// order written, so that two callers get the same bits.
namespace sarvin {

inline Vec3 Add(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 Sub(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 Scale(Vec3 a, long double k) { return {a.x * k, a.y * k, a.z * k}; }
inline long double Dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline long double Length(Vec3 a) { return sqrtl(Dot(a, a)); }
inline Vec3 Cross(Vec3 a, Vec3 b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

}  // namespace sarvin

#endif  // SARVIN_GEOMETRY_VECTOR_OPS_H_
