#ifndef SARVIN_TESTS_TEXTIO_SWEEP_SIZE_H_
#define SARVIN_TESTS_TEXTIO_SWEEP_SIZE_H_

#include <cstdint>
#include <cstdlib>

namespace sarvin::sweep {

// The number of cases of a random sweep: the given count in a plain build, a
// twentieth under the sanitizers (which run every case some twenty times
// slower), times SARVIN_SWEEP_SCALE when it is set (the benchmark runs the
// sweeps ten times larger).
inline std::uint64_t Cases(std::uint64_t count) {
#if defined(__SANITIZE_ADDRESS__)
  count /= 20;
#endif
  if (const char* scale = std::getenv("SARVIN_SWEEP_SCALE")) {
    const long factor = std::strtol(scale, nullptr, 10);
    if (factor > 0) count *= static_cast<std::uint64_t>(factor);
  }
  return count;
}

}  // namespace sarvin::sweep

#endif  // SARVIN_TESTS_TEXTIO_SWEEP_SIZE_H_
