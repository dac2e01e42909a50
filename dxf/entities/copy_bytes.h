#ifndef SARVIN_DXF_ENTITIES_COPY_BYTES_H_
#define SARVIN_DXF_ENTITIES_COPY_BYTES_H_

#include <cstddef>
#include <cstring>

namespace sarvin::entities {

// memcpy for the few bytes most DXF values have, without the call: two
// overlapping fixed-size copies cover any length up to sixteen, reading and
// writing nothing outside [in, in + n) and [out, out + n). Longer ones go to
// memcpy; n = 0 touches nothing (in may then be null).
inline void CopyBytes(char* out, const char* in, std::size_t n) {
  if (n >= 8) {
    if (n > 16) {
      std::memcpy(out, in, n);
      return;
    }
    std::memcpy(out, in, 8);
    std::memcpy(out + n - 8, in + n - 8, 8);
  } else if (n >= 4) {
    std::memcpy(out, in, 4);
    std::memcpy(out + n - 4, in + n - 4, 4);
  } else if (n > 0) {
    out[0] = in[0];
    out[n / 2] = in[n / 2];
    out[n - 1] = in[n - 1];
  }
}

}  // namespace sarvin::entities

#endif  // SARVIN_DXF_ENTITIES_COPY_BYTES_H_
