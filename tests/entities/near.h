/*
 * Compares two vectors by the length of their difference and returns a gtest result, so a failed
 * EXPECT_TRUE shows both vectors, the distance and the limit.
 */
#ifndef SARVIN_TESTS_ENTITIES_NEAR_H_
#define SARVIN_TESTS_ENTITIES_NEAR_H_

#include <gtest/gtest.h>

#include "geometry/vec3.h"
#include "geometry/vector_ops.h"

namespace sarvin::entities {

// |a - b| within tolerance * scale, with the vectors in the message.
inline ::testing::AssertionResult Near(Vec3 a, Vec3 b, long double scale,
                                       long double tolerance = 1e-12L) {
  const long double d = Length(Sub(a, b));
  // The limit grows with scale: 1000 at the default tolerance allows 1e-9. Equality passes, so
  // scale 0 still accepts identical vectors; a NaN distance fails.
  if (d <= tolerance * scale) return ::testing::AssertionSuccess();
  // Narrowed to double only for printing, after the long double comparison, so vectors that differ
  // by less than a double resolves can print alike.
  return ::testing::AssertionFailure()
         << "(" << static_cast<double>(a.x) << ", " << static_cast<double>(a.y) << ", "
         << static_cast<double>(a.z) << ") vs (" << static_cast<double>(b.x) << ", "
         << static_cast<double>(b.y) << ", " << static_cast<double>(b.z)
         << "): " << static_cast<double>(d) << " against "
         << static_cast<double>(tolerance * scale);
}

}  // namespace sarvin::entities

#endif  // SARVIN_TESTS_ENTITIES_NEAR_H_
