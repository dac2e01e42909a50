#ifndef SARVIN_TEXTIO_OPAQUE_CONSTANT_H_
#define SARVIN_TEXTIO_OPAQUE_CONSTANT_H_

#include <emmintrin.h>

namespace sarvin {

// A constant the compiler takes as unknown: it would otherwise write a
// multiplication of 16-bit lanes by a small constant as a chain of shifts and
// additions, longer than the one multiplication.
inline __m128i OpaqueConstant(__m128i constant) {
  __asm__("" : "+x"(constant));
  return constant;
}

}  // namespace sarvin

#endif  // SARVIN_TEXTIO_OPAQUE_CONSTANT_H_
