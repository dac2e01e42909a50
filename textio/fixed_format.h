#ifndef SARVIN_TEXTIO_FIXED_FORMAT_H_
#define SARVIN_TEXTIO_FIXED_FORMAT_H_

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

#include "textio/short_fixed.h"

namespace sarvin {

// Appends value in fixed-point form with the given decimals, right-aligned in
// width and never cut: the exact binary value is first rounded to 17 places
// after the point (below 10) or to 18 significant digits (ties to even), and
// that decimal is then rounded on its first dropped digit. From 1e36 on, the
// exponent form with width - 8 significant digits (2 to 18) is used.
void AppendFixed(std::string& out, long double value, int width, int decimals);

// The text of AppendFixed, by the short writer where it can and by the exact
// one otherwise: the one choice between them. room(n) gives n writable bytes
// (kShortFixedRoom for the short writer, the text's length for the exact
// one); the text is at the bytes the last call gave. Returns its length.
template <typename Room>
std::size_t FormatFixed(long double value, int width, int decimals, Room&& room) {
  const std::size_t length =
      FormatShortFixed(room(kShortFixedRoom), BitsOf(value), width, decimals);
  if (length != 0) return length;
  std::string text;
  AppendFixed(text, value, width, decimals);
  std::memcpy(room(text.size()), text.data(), text.size());
  return text.size();
}

// Appends the decimal digits of value, right-aligned in width, never cut.
void AppendInt(std::string& out, long long value, int width);

}  // namespace sarvin

#endif  // SARVIN_TEXTIO_FIXED_FORMAT_H_
