#ifndef SARVIN_PICTURES_SVG_TEXT_H_
#define SARVIN_PICTURES_SVG_TEXT_H_

#include <string>
#include <string_view>

namespace sarvin::pictures {

// A number as an SVG attribute takes it: the shortest text that reads back
// as the same double, without an exponent where a plain decimal is short
// enough (every SVG reader takes both forms; -0 is written 0).
void AppendNumber(std::string& out, double value);
// The number rounded to the given decimals, trailing zeros dropped: for
// pictures whose coordinates are millimetres of a page.
void AppendRounded(std::string& out, double value, int decimals);
// Text for an element's content or an attribute's value: &, <, >, " and '
// escaped, control characters and invalid UTF-8 bytes replaced by '?'.
void AppendEscaped(std::string& out, std::string_view text);

}  // namespace sarvin::pictures

#endif  // SARVIN_PICTURES_SVG_TEXT_H_
