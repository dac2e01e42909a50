#include "textio/number_reader.h"

#include <array>
#include <cmath>
#include <cstdlib>

#include "textio/powers_of_ten.h"

namespace sarvin {

namespace {

// The decimal value of every point halfway between two neighbouring extended
// reals (and of the overflow and underflow thresholds) has at most about 11520
// significant digits. Cut after more than that and marked as non-zero, a longer
// mantissa lies strictly between the same two such points, so it rounds alike.
constexpr std::size_t kMaxDigits = 12000;

// Beyond this an exponent only says "far too large" or "far too small".
constexpr std::int64_t kExponentCap = 1000000000000000;

// At most 19 digits fit a 64-bit mantissa; times or over an exact power of
// ten it is rounded once.
constexpr std::size_t kMaxFastDigits = 19;

// 10^4933 exceeds the largest extended real, 10^-4952 is below half the
// smallest denormal.
constexpr std::int64_t kMaxDecimalLead = 4933;
constexpr std::int64_t kMinDecimalLead = -4951;

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// The magnitude of digits x 10^scale, nearest extended value; false on overflow.
bool Convert(std::string_view digits, std::int64_t scale, long double& magnitude) {
  while (!digits.empty() && digits.back() == '0') {
    digits.remove_suffix(1);
    ++scale;
  }
  if (digits.empty()) {
    magnitude = 0;
    return true;
  }
  if (digits.size() <= kMaxFastDigits && scale >= -kMaxExactPowerOfTen &&
      scale <= kMaxExactPowerOfTen) {
    std::uint64_t mantissa = 0;
    for (const char c : digits)
      mantissa = mantissa * 10 + static_cast<std::uint64_t>(c - '0');
    const long double exact = static_cast<long double>(mantissa);
    const long double power =
        kExactPowerOfTen[static_cast<std::size_t>(scale < 0 ? -scale : scale)];
    magnitude = scale < 0 ? exact / power : exact * power;
    return true;
  }
  const std::int64_t lead = scale + static_cast<std::int64_t>(digits.size());
  if (lead > kMaxDecimalLead) return false;
  if (lead < kMinDecimalLead) {
    magnitude = 0;
    return true;
  }
  // The C library's conversion is correctly rounded; the text handed to it
  // has no decimal point, so no locale can change its meaning.
  std::string text(digits);
  text += 'e';
  text += std::to_string(scale);
  magnitude = std::strtold(text.c_str(), nullptr);
  return !std::isinf(magnitude);
}

}  // namespace

void RealScanner::AddMantissaDigit(char digit, bool fraction) {
  if (digits_.empty() && digit == '0') {
    if (fraction) --scale_;
    return;
  }
  if (digits_.size() < kMaxDigits) {
    digits_ += digit;
    if (fraction) --scale_;
    return;
  }
  if (digit != '0') droppedNonZero_ = true;
  if (!fraction) ++scale_;
}

void RealScanner::Add(std::string_view piece) {
  for (const char c : piece) {
    switch (part_) {
      case Part::kStart:
        if (c == '+' || c == '-') {
          negative_ = c == '-';
          part_ = Part::kSign;
          continue;
        }
        [[fallthrough]];
      case Part::kSign:
      case Part::kMantissa:
        if (IsDigit(c)) {
          AddMantissaDigit(c, false);
          part_ = Part::kMantissa;
        } else if (c == '.') {
          part_ = Part::kFraction;
        } else if (c == 'E' || c == 'e') {
          part_ = Part::kExponentLetter;
        } else {
          part_ = Part::kInvalid;
        }
        continue;
      case Part::kFraction:
        if (IsDigit(c)) {
          AddMantissaDigit(c, true);
        } else if (c == 'E' || c == 'e') {
          part_ = Part::kExponentLetter;
        } else {
          part_ = Part::kInvalid;
        }
        continue;
      case Part::kExponentLetter:
        if (c == '+' || c == '-') {
          negativeExponent_ = c == '-';
          part_ = Part::kExponentSign;
          continue;
        }
        [[fallthrough]];
      case Part::kExponentSign:
      case Part::kExponent:
        if (IsDigit(c)) {
          exponent_ = exponent_ * 10 + (c - '0');
          if (exponent_ > kExponentCap) exponent_ = kExponentCap;
          part_ = Part::kExponent;
        } else {
          part_ = Part::kInvalid;
        }
        continue;
      case Part::kInvalid:
        return;
    }
  }
}

bool RealScanner::Finish(long double& value) const {
  switch (part_) {
    case Part::kStart:
    case Part::kMantissa:
    case Part::kFraction:
    case Part::kExponent:
      break;
    default:
      return false;
  }
  std::int64_t scale = scale_ + (negativeExponent_ ? -exponent_ : exponent_);
  long double magnitude = 0;
  bool inRange = false;
  if (droppedNonZero_) {
    std::string marked = digits_;
    marked += '1';
    inRange = Convert(marked, scale - 1, magnitude);
  } else {
    inRange = Convert(digits_, scale, magnitude);
  }
  if (!inRange) return false;
  value = negative_ ? -magnitude : magnitude;
  return true;
}

bool ParseReal(std::string_view token, long double& value) {
  RealScanner scanner;
  scanner.Add(token);
  return scanner.Finish(value);
}

}  // namespace sarvin
