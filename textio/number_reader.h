#ifndef SARVIN_TEXTIO_NUMBER_READER_H_
#define SARVIN_TEXTIO_NUMBER_READER_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace sarvin {

// A number token is an optional sign, decimal digits with at most one point
// (either side may be empty), and an optional exponent: E or e, an optional
// sign and at least one digit. A token with no mantissa digits is 0; a sign
// alone is not a number. The value is the extended real nearest to the token.
// Returns false for a token of another form, or whose value lies beyond the
// range of the extended type; values that underflow give 0 or a denormal.
bool ParseReal(std::string_view token, long double& value);

// Takes a token of any length piece by piece, as it is read, keeping only the
// digits that can decide the nearest extended value.
class RealScanner {
 public:
  void Add(std::string_view piece);
  // False when the whole token is not a number (see ParseReal).
  bool Finish(long double& value) const;

 private:
  enum class Part {
    kStart,
    kSign,
    kMantissa,
    kFraction,
    kExponentLetter,
    kExponentSign,
    kExponent,
    kInvalid
  };

  void AddMantissaDigit(char digit, bool fraction);

  Part part_ = Part::kStart;
  bool negative_ = false;
  bool negativeExponent_ = false;
  // The significant digits (no leading zeros); beyond the cap only whether a
  // dropped digit was non-zero counts.
  std::string digits_;
  bool droppedNonZero_ = false;
  // value = digits_ x 10^(scale_ + exponent), exponent signed.
  std::int64_t scale_ = 0;
  std::int64_t exponent_ = 0;
};

}  // namespace sarvin

#endif  // SARVIN_TEXTIO_NUMBER_READER_H_
