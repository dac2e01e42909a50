#include "dxf/entities/real_text.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace sarvin::entities {
namespace {

double FromBits(std::uint64_t bits) {
  double d;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

std::uint64_t BitsOf(double d) {
  std::uint64_t bits;
  std::memcpy(&bits, &d, sizeof bits);
  return bits;
}

std::string Library(double d) {
  char text[64];
  const auto r = std::to_chars(text, text + sizeof text, d);
  return std::string(text, r.ptr);
}

std::string Ours(double d) {
  char text[kShortestRoom];
  return std::string(text, FormatShortest(d, text));
}

// The significant digits of a real's text: no sign, point, exponent or
// leading and trailing zeros.
std::string Digits(const std::string& text) {
  std::string digits;
  for (char c : text.substr(0, text.find_first_of("eE"))) {
    if (c >= '0' && c <= '9' && !(digits.empty() && c == '0')) digits += c;
  }
  while (!digits.empty() && digits.back() == '0') digits.pop_back();
  return digits;
}

// Doubles where the rendering has its edges: every binary exponent with its
// neighbours (the narrower interval below a power of two), powers of ten and
// their neighbours, the turns between fixed and scientific text, integers
// about 2^53, subnormals and the ends of the range; then random bits and the
// values a drawing holds.
const std::vector<double>& Doubles() {
  static const std::vector<double> doubles = [] {
    std::vector<double> v;
    for (int e = -1074; e <= 1023; ++e) {
      const double p = std::ldexp(1.0, e);
      for (double x : {p, std::nextafter(p, 0.0), std::nextafter(p, HUGE_VAL), 3 * p, 0.75 * p}) {
        if (std::isfinite(x)) v.push_back(x);
      }
    }
    for (int e = -325; e <= 308; ++e) {
      const double p = std::pow(10.0, e);
      for (double x :
           {p, std::nextafter(p, 0.0), std::nextafter(p, HUGE_VAL), 1.5 * p, 123456789 * p}) {
        if (std::isfinite(x)) v.push_back(x);
      }
    }
    for (double x : {0.0,
                     1.0,
                     0.5,
                     0.1,
                     90.0,
                     360.0,
                     1e-5,
                     1.5e-5,
                     1e-4,
                     1.25e-4,
                     123456789012345678.0,
                     1.2345678901234568e20,
                     1e21,
                     1e22,
                     1e23,
                     9007199254740991.0,
                     9007199254740993.0,
                     18014398509481986.0,
                     std::numeric_limits<double>::max(),
                     std::numeric_limits<double>::min(),
                     std::numeric_limits<double>::denorm_min()}) {
      v.push_back(x);
    }
    std::mt19937_64 rng(15);
    for (int i = 0; i < 200000; ++i) {
      const double x = FromBits(rng());
      if (std::isfinite(x)) v.push_back(x);
    }
    std::uniform_real_distribution<double> coordinate(-5000, 5000);
    for (int i = 0; i < 100000; ++i) {
      const long double x = static_cast<long double>(coordinate(rng)) / 7;
      v.push_back(static_cast<double>(x));
      v.push_back(std::round(coordinate(rng) * 1000) / 1000);  // typed by hand
      v.push_back(static_cast<double>(i));
    }
    const std::size_t n = v.size();
    for (std::size_t i = 0; i < n; ++i)
      v.push_back(-v[i]);
    return v;
  }();
  return doubles;
}

// Every text reads back as its double, and has no more significant digits
// than the library's shortest.
TEST(RealText, ShortestTextReadsBackAsTheSameDouble) {
  for (double d : Doubles()) {
    const std::string text = Ours(d);
    ASSERT_LE(text.size(), kMaxRealChars) << text;
    double back = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), back);
    ASSERT_TRUE(r.ec == std::errc() && r.ptr == text.data() + text.size()) << text;
    ASSERT_EQ(BitsOf(back), BitsOf(d)) << text;
    ASSERT_LE(Digits(text).size(), Digits(Library(d)).size()) << text << " " << Library(d);
  }
}

#ifndef SARVIN_REAL_TEXT_TO_CHARS
// The layout of Dragonbox's digits is {fmt}'s own, byte for byte: the text
// every output has been written with.
TEST(RealText, SameTextAsTheLibrarysShortestOutput) {
  std::vector<double> doubles = Doubles();
  doubles.push_back(-0.0);
  for (int e = -6; e <= 17; ++e) {  // the turns between the forms, with every digit count
    for (double x : {1.0, 1.5, 1.25, 1.125, 1.0625, 1.2345678901234567, 9.999999999999999}) {
      doubles.push_back(x * std::pow(10.0, e));
    }
  }
  for (double d : doubles) {
    char text[64];
    const std::string library(text, fmt::format_to(text, FMT_COMPILE("{}"), d));
    ASSERT_EQ(Ours(d), library) << BitsOf(d);
  }
}
#endif

TEST(RealText, ShortestTextOfEachForm) {
  struct Case {
    double value;
    const char* text;
  };
  const Case cases[] = {
      {0.0, "0"},
      {1.0, "1"},
      {-1.5, "-1.5"},
      {360.0, "360"},
      {1e5, "100000"},
      {1e15, "1000000000000000"},
      {1e16, "1e+16"},
      {123456789012345678.0, "1.2345678901234568e+17"},
      {0.0001, "0.0001"},
      {1e-5, "1e-05"},
      {0.1 + 0.2, "0.30000000000000004"},
      {-2.2250738585072014e-308, "-2.2250738585072014e-308"},
      {std::numeric_limits<double>::denorm_min(), "5e-324"},
      {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Ours(c.value), c.text);
  }
}

// What ParseDecimal takes, the library reads whole to the same bits; what it
// refuses, the library refuses too, or reads as no finite double, or is not
// a plain decimal.
void ExpectAsLibrary(const std::string& text) {
  double ours = 12345;
  const bool taken = ParseDecimal(text, ours);
  double library = 0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), library);
  const bool whole = r.ec == std::errc() && r.ptr == text.data() + text.size();
  const bool plain = !text.empty() && text.find_first_not_of("-.0123456789eE+") == std::string::npos &&
                     text[0] != '+';
  ASSERT_EQ(taken, whole && plain && std::isfinite(library)) << text;
  if (taken) {
    ASSERT_EQ(BitsOf(ours), BitsOf(library)) << text;
  } else {
    ASSERT_EQ(ours, 12345) << text;
  }
}

TEST(RealText, ReadingIsTheLibrarysBitForBit) {
  char text[64];
  std::size_t i = 0;
  for (double d : Doubles()) {
    ExpectAsLibrary(Library(d));
    ExpectAsLibrary(Ours(d));
    if (++i % 4 != 0) continue;  // other texts of the same doubles, on a share of them
    for (const char* format : {"%.17g", "%.15g", "%.19e", "%.3f", "%.12E"}) {
      std::snprintf(text, sizeof text, format, d);
      ExpectAsLibrary(text);
    }
  }

  // Random digit strings: lengths about and beyond 19 significant digits,
  // the point anywhere, exponents across the range and beyond it, halfway
  // cases included.
  std::mt19937_64 rng(6);
  for (int i = 0; i < 300000; ++i) {
    std::string s;
    if (rng() % 2) s += '-';
    const int digits = 1 + static_cast<int>(rng() % 24);
    const int point = static_cast<int>(rng() % (digits + 2)) - 1;
    for (int k = 0; k < digits; ++k) {
      if (k == point) s += '.';
      s += static_cast<char>('0' + (k == 0 && rng() % 4 == 0 ? 0 : rng() % 10));
    }
    if (rng() % 2) {
      s += 'e';
      s += std::to_string(static_cast<int>(rng() % 800) - 400);
    }
    ExpectAsLibrary(s);
  }
  for (int e = -330; e <= 310; ++e) {  // exactly halfway between two doubles
    for (const char* m : {"9007199254740993", "9007199254740995", "4503599627370497.5"}) {
      ExpectAsLibrary(std::string(m) + "e" + std::to_string(e));
    }
  }
}

TEST(RealText, ReadingOfEachForm) {
  struct Case {
    const char* text;
    bool taken;
    double value;
  };
  const Case cases[] = {
      {"1.", true, 1},
      {".5", true, 0.5},
      {"-.5", true, -0.5},
      {"-0", true, -0.0},
      {"0", true, 0},
      {"1e5", true, 1e5},
      {"1E+05", true, 1e5},
      {"00012", true, 12},
      {"2.5e-3", true, 2.5e-3},
      {"0.000", true, 0},
      {"0e-999", true, 0},
      {"4.9e-324", true, 4.9e-324},
      {"12345678901234567890", true, 12345678901234567890.0},
      {"1e", false, 0},
      {"1e+", false, 0},
      {"-", false, 0},
      {".", false, 0},
      {"", false, 0},
      {"1.2.3", false, 0},
      {"0x10", false, 0},
      {"1e99999", false, 0},
      {"1e-400", false, 0},
      {"-0.01e-330", false, 0},
      {"1e400", false, 0},
      {"+1", false, 0},
      {"1 ", false, 0},
      {" 1", false, 0},
      {"inf", false, 0},
      {"-infinity", false, 0},
      {"nan", false, 0},
  };
  for (const Case& c : cases) {
    double value = 99;
    EXPECT_EQ(ParseDecimal(c.text, value), c.taken) << c.text;
    if (c.taken) {
      EXPECT_EQ(BitsOf(value), BitsOf(c.value)) << c.text;
    }
    ExpectAsLibrary(c.text);
  }
}

}  // namespace
}  // namespace sarvin::entities
