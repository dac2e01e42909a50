/*
 * Appends numbers and text to a caller's string in a form that can stand in SVG markup. Both
 * number writers put 0 for infinities and NaN and never leave a negative zero. The text writer
 * walks the bytes once, copying a multibyte sequence whole only if a strict UTF-8 check accepts
 * it. No state is kept between calls.
 */
#include "pictures/svg_text.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace sarvin::pictures {

void AppendNumber(std::string& out, double value) {
  if (!std::isfinite(value) || value == 0) {
    out += '0';
    return;
  }
  // The shortest round-trip form of a double takes at most 24 characters, so the conversion cannot
  // run out of room.
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ptr);
}

void AppendRounded(std::string& out, double value, int decimals) {
  char buffer[64];
  const int length = std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
  // snprintf returns the length it needed, so a result cut short by the buffer is caught here and
  // written as 0.
  if (length <= 0 || length >= static_cast<int>(sizeof buffer) || !std::isfinite(value)) {
    out += '0';
    return;
  }
  std::string_view text(buffer, static_cast<std::size_t>(length));
  // Without a point the zeros are significant: 100 at no decimals must stay 100, while 12.500
  // becomes 12.5 and 3.000 becomes 3.
  if (text.find('.') != std::string_view::npos) {
    while (text.back() == '0') text.remove_suffix(1);
    if (text.back() == '.') text.remove_suffix(1);
  }
  // A small negative such as -0.001 at two decimals has been trimmed from -0.00 to -0 by now.
  if (text == "-0") text = "0";
  out += text;
}

namespace {

// The length of the UTF-8 sequence starting at text[i], or 0 when it is not
// a valid one.
std::size_t Utf8Length(std::string_view text, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  std::size_t length = 0;
  if (lead >= 0xC2 && lead <= 0xDF) length = 2;
  else if (lead >= 0xE0 && lead <= 0xEF) length = 3;
  else if (lead >= 0xF0 && lead <= 0xF4) length = 4;
  if (length == 0 || i + length > text.size()) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
  }
  // Overlong forms, surrogates and values past U+10FFFF.
  if (lead == 0xE0 && byte(i + 1) < 0xA0) return 0;
  if (lead == 0xED && byte(i + 1) >= 0xA0) return 0;
  if (lead == 0xF0 && byte(i + 1) < 0x90) return 0;
  if (lead == 0xF4 && byte(i + 1) >= 0x90) return 0;
  return length;
}

}  // namespace

void AppendEscaped(std::string& out, std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      const std::size_t length = Utf8Length(text, i);
      if (length == 0) {
        out += '?';
        // Only one byte is skipped, so an ASCII character after a broken lead byte is still read
        // and escaped.
        ++i;
      } else {
        out.append(text.substr(i, length));
        i += length;
      }
      continue;
    }
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += (c < 0x20 && c != '\t') || c == 0x7F ? '?' : static_cast<char>(c);
    }
    ++i;
  }
}

}  // namespace sarvin::pictures
