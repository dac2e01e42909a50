/*
 * Shared helpers for geometry tests that work in long double. A seeded generator supplies
 * repeatable scalars and unit vectors, small inline functions do the vector arithmetic the tests
 * need, and macros compare vectors component by component, either exactly or within an absolute
 * tolerance. The draws of a generator depend on its seed and on the order of the calls, so
 * inserting a draw changes every later value.
 */
#ifndef SARVIN_TESTS_GEOMETRY_TEST_SUPPORT_H_
#define SARVIN_TESTS_GEOMETRY_TEST_SUPPORT_H_

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>

#include "geometry/mat4.h"
#include "geometry/vec3.h"
#include "geometry/vector_ops.h"

namespace sarvin::testing {

// Reproducible on every platform: the standard distributions are not.
class Random {
 public:
  explicit Random(std::uint64_t seed) : engine_(seed) {}
  // Uniform in [lo, hi).
  long double Uniform(long double lo, long double hi) {
    // The shift leaves a 53-bit integer, so unit runs from 0 up to 1 - 2^-53 and never reaches 1.
    const long double unit = static_cast<long double>(engine_() >> 11) * 0x1p-53L;
    return lo + (hi - lo) * unit;
  }
  // Uniform on the unit sphere.
  Vec3 UnitVector() {
    // Equal slices of height cut equal areas from a sphere, so a uniform z with a uniform phi
    // favours no region.
    const long double z = Uniform(-1, 1);
    const long double phi = Uniform(0, 2 * kPi);
    const long double r = sqrtl(1 - z * z);
    return Normalised(Vec3{r * cosl(phi), r * sinl(phi), z});
  }
  // The length must not be zero: a zero vector gives 0 / 0, which is NaN in each component.
  static Vec3 Normalised(Vec3 v) {
    const long double n = sqrtl(v.x * v.x + v.y * v.y + v.z * v.z);
    return Vec3{v.x / n, v.y / n, v.z / n};
  }

 private:
  std::mt19937_64 engine_;
};

inline Vec3 Scaled(long double s, Vec3 v) {
  return Vec3{s * v.x, s * v.y, s * v.z};
}
inline long double Norm(Vec3 v) {
  return sqrtl(Dot(v, v));
}

inline Vec3 Transformed(const Mat4& m, Vec3 p) {
  Vec3 r;
  TransformPoint(m, p, r);
  return r;
}

// Stricter than ==, which treats +0 and -0 as equal.
inline bool SameBits(long double a, long double b) {
  // The 80-bit value lives in the first ten bytes; the rest is padding.
  return std::memcmp(&a, &b, 10) == 0;
}

}  // namespace sarvin::testing

#define EXPECT_VEC_EQ(actual, expected)          \
  do {                                           \
    const ::sarvin::Vec3 actual_ = (actual);     \
    const ::sarvin::Vec3 expected_ = (expected); \
    EXPECT_EQ(actual_.x, expected_.x);           \
    EXPECT_EQ(actual_.y, expected_.y);           \
    EXPECT_EQ(actual_.z, expected_.z);           \
  } while (0)

// Absolute tolerance, worked out in extended precision.
#define EXPECT_LD_NEAR(actual, expected, tolerance) \
  EXPECT_LE(fabsl((actual) - (expected)), (tolerance)) << (actual) << " vs " << (expected)

#define EXPECT_VEC_NEAR(actual, expected, tolerance)             \
  do {                                                           \
    const ::sarvin::Vec3 actual_ = (actual);                     \
    const ::sarvin::Vec3 expected_ = (expected);                 \
    EXPECT_LD_NEAR(actual_.x, expected_.x, (tolerance)) << " x"; \
    EXPECT_LD_NEAR(actual_.y, expected_.y, (tolerance)) << " y"; \
    EXPECT_LD_NEAR(actual_.z, expected_.z, (tolerance)) << " z"; \
  } while (0)

#endif  // SARVIN_TESTS_GEOMETRY_TEST_SUPPORT_H_
