// The number token reader and the fixed-point writer, against plain models.
//
// The input is a token. Each '~' in it, with the byte after it, stands for
// 3000 copies of that byte, so that short inputs reach the mantissas of more
// than 12000 digits where the reader keeps only a sticky digit.
//
// Properties:
// - ParseReal accepts exactly the tokens of the grammar (a sign alone is
//   refused) whose value is within the range of the extended type, and gives
//   the value that the C library's correctly rounded strtold gives, to the
//   bit; a token without mantissa digits reads as 0. A value accepted is
//   finite.
// - A finite value written with AppendFixed (20 decimals; width 0, and width
//   26 for 18 digits in the exponent form) reads back with the sign it had
//   and within the rounding that the written digits allow; a non-finite one is
//   written "Nan", "+Inf" or "-Inf", which are not numbers. This holds for the
//   token's value and for a value made of the first ten input bytes.
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "textio/fixed_format.h"
#include "textio/number_reader.h"

namespace sarvin::fuzz {
namespace {

constexpr std::size_t kRunLength = 3000;
constexpr int kMaxRuns = 5;

std::string Expand(std::string_view input) {
  std::string token;
  int runs = 0;
  for (std::size_t i = 0; i < input.size(); ++i) {
    if (input[i] == '~' && i + 1 < input.size() && runs < kMaxRuns) {
      token.append(kRunLength, input[i + 1]);
      ++runs;
      ++i;
    } else {
      token += input[i];
    }
  }
  return token;
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

struct Expected {
  bool readable = false;
  bool zero = false;  // no mantissa digits: 0, whatever its sign
  long double value = 0;
};

// The grammar spelt out, and the value from strtold.
Expected Model(const std::string& t) {
  Expected e;
  std::size_t i = 0;
  const std::size_t n = t.size();
  if (i < n && (t[i] == '+' || t[i] == '-')) ++i;
  std::size_t mantissaDigits = 0;
  bool point = false;
  while (i < n && (IsDigit(t[i]) || (t[i] == '.' && !point))) {
    if (t[i] == '.') {
      point = true;
    } else {
      ++mantissaDigits;
    }
    ++i;
  }
  if (i < n && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < n && (t[i] == '+' || t[i] == '-')) ++i;
    std::size_t exponentDigits = 0;
    while (i < n && IsDigit(t[i])) {
      ++i;
      ++exponentDigits;
    }
    if (exponentDigits == 0) return e;
  }
  if (i != n) return e;
  if (t == "+" || t == "-") return e;
  if (mantissaDigits == 0) {
    e.readable = true;
    e.zero = true;
    return e;
  }
  e.value = std::strtold(t.c_str(), nullptr);
  e.readable = std::isfinite(e.value);
  return e;
}

bool SameBits(long double a, long double b) {
  return std::memcmp(&a, &b, 10) == 0;
}

std::string Bits(long double v) {
  unsigned char b[16] = {};
  std::memcpy(b, &v, 10);
  char text[32];
  std::snprintf(text, sizeof text, "%02X%02X:%02X%02X%02X%02X%02X%02X%02X%02X", b[9], b[8], b[7],
                b[6], b[5], b[4], b[3], b[2], b[1], b[0]);
  return text;
}

void CheckParse(const std::string& token) {
  long double value = 0;
  const bool readable = ParseReal(token, value);
  const Expected e = Model(token);
  if (readable != e.readable) {
    Fail("ParseReal(\"%s\") readable=%d, expected %d", Shown(token).c_str(), readable, e.readable);
  }
  if (!readable) return;
  if (!std::isfinite(value)) Fail("ParseReal(\"%s\") is not finite", Shown(token).c_str());
  if (e.zero ? value != 0 : !SameBits(value, e.value)) {
    Fail("ParseReal(\"%s\") = %s, strtold gives %s", Shown(token).c_str(), Bits(value).c_str(),
         Bits(e.value).c_str());
  }
}

// The x87 encodings that arithmetic never makes (an integer bit that
// contradicts the exponent) are put right; they are not values.
long double ValueOfBytes(std::string_view input) {
  unsigned char b[16] = {};
  std::memcpy(b, input.data(), input.size() < 10 ? input.size() : 10);
  const bool denormal = (b[8] | ((b[9] & 0x7F) << 8)) == 0;
  if (denormal) {
    b[7] &= 0x7F;
  } else {
    b[7] |= 0x80;
  }
  long double v;
  std::memcpy(&v, b, sizeof v);
  return v;
}

// What the written text may differ from the value by, at most, for the text's
// own rounding (digits kept) and the rounding of reading it back.
long double Tolerance(long double v, int significantInExponentForm) {
  const long double a = fabsl(v);
  const long double reread = a * 0x1p-63L;
  if (a < 10) return 0.5e-17L * 1.001L + reread + LDBL_TRUE_MIN;
  if (a < 1e36L) return a * (5e-18L * 1.001L) + reread;
  const long double kept = 0.5L * powl(10, static_cast<long double>(1 - significantInExponentForm));
  return a * (kept + 5e-18L) * 1.001L + reread;
}

std::string WithoutBlanks(const std::string& text) {
  const std::size_t first = text.find_first_not_of(' ');
  return first == std::string::npos ? std::string() : text.substr(first);
}

void CheckRoundTrip(long double v) {
  for (const int width : {0, 26}) {
    std::string text;
    AppendFixed(text, v, width, 20);
    if (width > 0 && text.size() < static_cast<std::size_t>(width)) {
      Fail("AppendFixed(%s, %d) gives \"%s\", shorter than its width", Bits(v).c_str(), width,
           text.c_str());
    }
    const std::string shown = WithoutBlanks(text);
    long double back = 0;
    const bool readable = ParseReal(shown, back);
    if (!std::isfinite(v)) {
      const char* expected = std::isnan(v) ? "Nan" : v < 0 ? "-Inf" : "+Inf";
      if (shown != expected || readable) {
        Fail("AppendFixed(%s) gives \"%s\" (readable %d)", Bits(v).c_str(), text.c_str(), readable);
      }
      continue;
    }
    const int significant = width == 0 ? 2 : 18;
    if (!readable) {
      // Rounded up to fewer digits, the largest values can pass the largest
      // extended real.
      if (fabsl(v) > LDBL_MAX * (1 - Tolerance(1e40L, significant) / 1e40L)) continue;
      Fail("AppendFixed(%s, %d) gives \"%s\", which does not read back", Bits(v).c_str(), width,
           text.c_str());
    }
    if (std::signbit(back) != std::signbit(v) || fabsl(back - v) > Tolerance(v, significant)) {
      Fail("AppendFixed(%s, %d) gives \"%s\", which reads back as %s", Bits(v).c_str(), width,
           text.c_str(), Bits(back).c_str());
    }
  }
}

}  // namespace
}  // namespace sarvin::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace sarvin::fuzz;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::string token = Expand(input);
  CheckParse(token);
  long double value = 0;
  if (sarvin::ParseReal(token, value)) CheckRoundTrip(value);
  CheckRoundTrip(ValueOfBytes(input));
  return 0;
}
