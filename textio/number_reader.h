#ifndef SARVIN_TEXTIO_NUMBER_READER_H_
#define SARVIN_TEXTIO_NUMBER_READER_H_

#include <string_view>

namespace sarvin {

// A number token is an optional sign, decimal digits with at most one point
// (either side may be empty), and an optional exponent: E or e, an optional
// sign and at least one digit. A token with no mantissa digits is 0; a sign
// alone is not a number. The value is the extended real nearest to the token.
// Returns false for a token of another form, or whose value lies beyond the
// range of the extended type; values that underflow give 0 or a denormal.
bool ParseReal(std::string_view token, long double& value);

}  // namespace sarvin

#endif  // SARVIN_TEXTIO_NUMBER_READER_H_
