#ifndef SARVIN_TEXTIO_FIXED_FORMAT_H_
#define SARVIN_TEXTIO_FIXED_FORMAT_H_

#include <string>

namespace sarvin {

// Appends value in fixed-point form with the given decimals, right-aligned in
// width and never cut: the exact binary value is first rounded to 17 places
// after the point (below 10) or to 18 significant digits (ties to even), and
// that decimal is then rounded on its first dropped digit. From 1e36 on, the
// exponent form with width - 8 significant digits (2 to 18) is used.
void AppendFixed(std::string& out, long double value, int width, int decimals);

// Appends the decimal digits of value, right-aligned in width, never cut.
void AppendInt(std::string& out, long long value, int width);

}  // namespace sarvin

#endif  // SARVIN_TEXTIO_FIXED_FORMAT_H_
