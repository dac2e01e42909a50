#ifndef SARVIN_TESTS_TEXTIO_EXACT_REFERENCE_H_
#define SARVIN_TESTS_TEXTIO_EXACT_REFERENCE_H_

#include <cstdint>
#include <string>

// Slow and plain exact arithmetic that the fast conversions of the text layer
// are checked against: binary big integers for decimal-to-extended, decimal
// digit strings for extended-to-decimal.
namespace sarvin::exact {

// The extended real nearest to digits x 10^exponent10 (digits: decimal, no
// sign; ties to even; denormals as the hardware has them). False when it is
// beyond the largest extended real.
bool NearestExtended(const std::string& digits, long long exponent10, long double& magnitude);

// numerator x 2^exponent2 written exactly as significant digits x 10^exponent10
// (no leading or trailing zeros in digits; "0" for zero).
struct Decimal {
  std::string digits;
  long long exponent10 = 0;
};
Decimal DyadicToDecimal(unsigned __int128 numerator, int exponent2);

// |x| = significand x 2^exponent2 for a finite x, found with frexpl.
void Split(long double x, std::uint64_t& significand, int& exponent2);

// The text WriteFixed must give, worked out on the exact decimal expansion of
// the value with digit-string arithmetic.
std::string ReferenceFixed(long double value, int width, int decimals);

}  // namespace sarvin::exact

#endif  // SARVIN_TESTS_TEXTIO_EXACT_REFERENCE_H_
