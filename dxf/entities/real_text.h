#ifndef SARVIN_DXF_ENTITIES_REAL_TEXT_H_
#define SARVIN_DXF_ENTITIES_REAL_TEXT_H_

#include <cstddef>
#include <string_view>

namespace sarvin::entities {

// Text of doubles and doubles of text, byte for byte and bit for bit what
// std::to_chars and std::from_chars give, at a fraction of their cost: most of
// what the transformer reads and writes is reals. Both work on the leading
// 128 bits of the powers of ten; FormatShortest renders by the round-to-odd
// method of R. Giulietti ("The Schubfach way to render doubles"), ParseQuick
// reads by the method of M. Eisel and D. Lemire, leaving the rare cases it
// cannot decide to the caller.

// The most characters the text of a real takes.
inline constexpr std::size_t kMaxRealChars = 24;  // "-2.2250738585072014e-308"
// The room FormatShortest needs at out: it copies whole blocks, which may
// reach past the text's end.
inline constexpr std::size_t kShortestRoom = 48;

// The shortest text that reads back as d, as std::to_chars(out, end, d)
// writes it: fixed or scientific, whichever is shorter, fixed on a tie. d is
// finite; out has kShortestRoom bytes. Returns the characters written.
std::size_t FormatShortest(double d, char* out);

// A decimal number "[-]digits[.digits][(e|E)[+|-]digits]" with at most 19
// significant digits whose double is normal and can be decided from 128 bits
// of its power of ten: true, with the double std::from_chars reads. False for
// anything else, which then needs the general reader; that includes texts
// that are no number.
bool ParseQuick(std::string_view text, double& value);

}  // namespace sarvin::entities

#endif  // SARVIN_DXF_ENTITIES_REAL_TEXT_H_
