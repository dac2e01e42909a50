#ifndef SARVIN_TEXTIO_POWERS_OF_TEN_H_
#define SARVIN_TEXTIO_POWERS_OF_TEN_H_

#include <array>
#include <cstddef>
#include <cstdint>

// The powers of ten of the number reader and writer.
namespace sarvin {

// 10^0 to 10^19, all that fit in 64 bits.
inline constexpr std::array<std::uint64_t, 20> kPowerOfTen = [] {
  std::array<std::uint64_t, 20> table{};
  table[0] = 1;
  for (std::size_t k = 1; k < table.size(); ++k)
    table[k] = table[k - 1] * 10;
  return table;
}();

// 10^0 to 10^27 as extended reals: every one of them is exact in a 64-bit
// significand (5^27 < 2^64), so that a product or quotient with one of them
// is rounded once.
inline constexpr int kMaxExactPowerOfTen = 27;
inline constexpr std::array<long double, kMaxExactPowerOfTen + 1> kExactPowerOfTen = [] {
  std::array<long double, kMaxExactPowerOfTen + 1> table{};
  table[0] = 1;
  for (std::size_t k = 1; k < table.size(); ++k)
    table[k] = table[k - 1] * 10;
  return table;
}();

}  // namespace sarvin

#endif  // SARVIN_TEXTIO_POWERS_OF_TEN_H_
