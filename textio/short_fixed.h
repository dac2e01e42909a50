#ifndef SARVIN_TEXTIO_SHORT_FIXED_H_
#define SARVIN_TEXTIO_SHORT_FIXED_H_

#include <cstddef>
#include <cstdint>
#include <cstring>

// The fast fixed-point writer for the values of drawings.
namespace sarvin {

// The room FormatShortFixed needs at out.
inline constexpr std::size_t kShortFixedRoom = 64;

// The bits of an extended real: the significand with its integer bit, and the
// sign and biased exponent.
struct ExtendedBits {
  std::uint64_t significand = 0;
  std::uint16_t top = 0;
};

// The FPU stores an extended real as ten bytes that a later load of words
// cannot take straight from the store: it waits until the store is done. A
// writer of several values gets their bits at once, so that the waits overlap.
inline ExtendedBits BitsOf(long double value) {
  ExtendedBits bits;
  std::memcpy(&bits.significand, &value, sizeof bits.significand);
  std::memcpy(&bits.top, reinterpret_cast<const unsigned char*>(&value) + sizeof bits.significand,
              sizeof bits.top);
  return bits;
}

// The same text as AppendFixed, written at out, for the values of drawings:
// finite, |value| below 10^8 (precisely: an integer part of at most eight
// digits, and a first rounding that keeps all the places asked for), decimals
// up to 8 and width up to 24. Returns the length of the text, or 0 for a value
// or format outside that range, which the caller hands to AppendFixed. Bytes
// beyond the text, within the room, may be overwritten.
std::size_t FormatShortFixed(char* out, ExtendedBits value, int width, int decimals);
inline std::size_t FormatShortFixed(char* out, long double value, int width, int decimals) {
  return FormatShortFixed(out, BitsOf(value), width, decimals);
}

// The text AppendFixed gives every extended real v with |v - value| <= bound,
// written at out, where that text is the same for all of them (the sign
// included: a value whose bound reaches 0 and that rounds to zero is left
// out). Returns its length, or 0 where the text is not decided or the value
// or format is outside FormatShortFixed's range (then the caller asks for
// the real value and writes it with FormatFixed). The same room as
// FormatShortFixed.
std::size_t FormatFixedWithin(char* out, double value, double bound, int width, int decimals);

}  // namespace sarvin

#endif  // SARVIN_TEXTIO_SHORT_FIXED_H_
