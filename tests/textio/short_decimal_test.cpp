/*
 * Checks two readers of short decimal tokens by comparison rather than by stored results.
 * ParseShortDecimal is held bit for bit against ParseReal and strtold, and ParseShortDecimalWord,
 * which reads from a buffer with a limit, is held against ParseShortDecimal. Fixed tables settle
 * which forms are taken or declined; random, halfway and power-of-ten sweeps then pass through the
 * shared helpers. The helpers use fatal assertions, which leave only the helper itself, so the
 * sweeps wrap them in ASSERT_NO_FATAL_FAILURE to stop at the first bad token. The generators have
 * fixed seeds, so a failing token comes back on the next run.
 */
#include "textio/short_decimal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "tests/textio/exact_reference.h"
#include "tests/textio/sweep_size.h"
#include "textio/number_reader.h"

namespace sarvin {
namespace {

using U128 = unsigned __int128;

// An x87 extended real fills 10 bytes and the rest of a long double is padding with no defined
// content, so only 10 are compared. Comparing bytes also tells -0 from 0, which == would not.
bool Identical(long double a, long double b) {
  return std::memcmp(&a, &b, 10) == 0;
}

std::string Show(long double v) {
  char text[64];
  // 21 significant digits are enough to tell two neighbouring 64-bit significands apart in a
  // failure message.
  std::snprintf(text, sizeof text, "%.21Lg", v);
  return text;
}

// The short reader against the general one and against the C library's
// correctly rounded conversion, which shares no code with either.
void ExpectAsGeneral(const std::string& token) {
  long double fast = 0;
  long double general = 0;
  const bool taken = ParseShortDecimal(token, fast);
  const bool readable = ParseReal(token, general);
  // Declining is no failure here; callers that require the token to be taken use ExpectTaken.
  if (!taken) return;
  ASSERT_TRUE(readable) << token;
  ASSERT_TRUE(Identical(fast, general))
      << token << " short " << Show(fast) << " general " << Show(general);
  const long double library = std::strtold(token.c_str(), nullptr);
  ASSERT_TRUE(Identical(fast, library))
      << token << " short " << Show(fast) << " strtold " << Show(library);
}

void ExpectTaken(const std::string& token) {
  long double value = 0;
  ASSERT_TRUE(ParseShortDecimal(token, value)) << token;
  ASSERT_NO_FATAL_FAILURE(ExpectAsGeneral(token));
}

TEST(ParseShortDecimal, TakesTheFormsOfCoordinateFiles) {
  struct Case {
    const char* token;
    long double value;
  };
  // 9999999999999999999 has 19 digits and lies below 2^64, so it fits a 64-bit significand
  // exactly; 0.1 and 1e-19 have to be rounded.
  const Case cases[] = {
      {"0", 0.0L},
      {"-0.000000", -0.0L},
      {"+1.5", 1.5L},
      {"12.", 12.0L},
      {".25", 0.25L},
      {"-1206.141067", -1206.141067L},
      {"0.1", 0.1L},
      {"9999999999999999999", 9999999999999999999.0L},
      {".0000000000000000001", 1e-19L},
      {"-.0000000000000000005", -5e-19L},
  };
  for (const Case& c : cases) {
    // Starts at 1 so that a reader that returned true without storing a value would fail on the
    // zero tokens too.
    long double value = 1;
    ASSERT_TRUE(ParseShortDecimal(c.token, value)) << c.token;
    EXPECT_TRUE(Identical(value, c.value)) << c.token << " gave " << Show(value);
    ExpectAsGeneral(c.token);
  }
}

TEST(ParseShortDecimal, LeavesEveryOtherTokenToTheGeneralReader) {
  // The last three have more than 19 digits. 12345678901234567890 would still fit in 64 bits, so
  // it is the number of digits that counts, not the value, and leading zeros count as digits.
  const char* const declined[] = {
      "",
      "-",
      "+",
      ".",
      "-.",
      "1e5",
      "1E-3",
      "2.5e0",
      "1..2",
      "1.2.3",
      "1,5",
      "--1",
      "+-1",
      "1-",
      "0x10",
      "inf",
      "nan",
      " 1",
      "1 ",
      "12345678901234567890",
      "0.00000000000000000001",
      "1234567890.1234567890",
  };
  for (const char* token : declined) {
    long double value = 0;
    EXPECT_FALSE(ParseShortDecimal(token, value)) << token;
  }
}

std::string RandomShortToken(std::mt19937_64& random) {
  const int digits = 1 + static_cast<int>(random() % 19);
  std::string text;
  const auto sign = random() % 8;
  if (sign == 0) text += '-';
  if (sign == 1) text += '+';
  // The point falls before the digit of this index: 0 gives ".123", 3 of 3 digits gives "123.",
  // and -1 matches no index, so the token has no point.
  const int point = static_cast<int>(random() % (digits + 2)) - 1;  // -1: none
  for (int i = 0; i < digits; ++i) {
    if (i == point) text += '.';
    // Runs of zeros and nines make the values near powers of ten.
    const auto kind = random() % 10;
    text += kind == 0 ? '0' : kind == 1 ? '9' : static_cast<char>('0' + random() % 10);
  }
  // The loop ends at index digits - 1, so a point after the last digit has to be added here.
  if (point == digits) text += '.';
  return text;
}

TEST(ParseShortDecimal, RandomTokensReadAsTheGeneralReaderReadsThem) {
  std::mt19937_64 random(20261222);
  const std::uint64_t cases = sweep::Cases(16000000);
  for (std::uint64_t i = 0; i < cases; ++i) {
    // These tokens have 1 to 19 digits and at most one sign and one point, so being declined is a
    // failure as well.
    ASSERT_NO_FATAL_FAILURE(ExpectTaken(RandomShortToken(random)));
  }
}

// mantissa / 10^fraction written with a point: "0.000123" for 123 and 6.
std::string WithPoint(std::uint64_t mantissa, long long fraction) {
  char digits[32];
  // The width of fraction + 1 pads with zeros so that at least one digit stands before the point:
  // 123 with 6 becomes "0000123", cut after 7 - 6 = 1 digit. The fraction must not be negative and
  // must leave the text within the buffer.
  const int count = std::snprintf(digits, sizeof digits, "%0*llu", static_cast<int>(fraction + 1),
                                  static_cast<unsigned long long>(mantissa));
  const std::string all(digits, static_cast<std::size_t>(count));
  const std::size_t point = all.size() - static_cast<std::size_t>(fraction);
  std::string text = all.substr(0, point);
  text += '.';
  text += all.substr(point);
  return text;
}

// The hardest tokens for the rounding: the first 19 digits of the point
// halfway between two neighbouring extended reals, and their neighbours one
// unit of the last digit away, written with the point where it belongs.
TEST(ParseShortDecimal, TokensNearHalfwayPointsRoundAsTheGeneralReader) {
  std::mt19937_64 random(4242);
  const std::uint64_t cases = sweep::Cases(1000000);
  for (std::uint64_t i = 0; i < cases; ++i) {
    const std::uint64_t m = random() | (std::uint64_t{1} << 63);
    const int e = -63 - static_cast<int>(random() % 100);  // 2^-100 to 2
    // (2m + 1) * 2^(e-1) is (m + 1/2) * 2^e, the middle between m and m + 1 at this exponent. It
    // takes 65 bits, hence the 128-bit type.
    const exact::Decimal half = exact::DyadicToDecimal((U128{m} << 1) | 1, e - 1);
    std::string digits = half.digits.substr(0, 19);
    // Each digit cut off raises the exponent by one: 60 digits with exponent -59, cut to 19, leave
    // -59 + 60 - 19 = -18.
    const long long exponent = half.exponent10 + static_cast<long long>(half.digits.size()) -
                               static_cast<long long>(digits.size());
    // WithPoint cannot append zeros for a positive exponent, and below -19 the token would have
    // more than 19 decimals. At -19 it writes "0." and 19 decimals, 20 digits in all, so the check
    // below lets the short reader decline.
    if (exponent > 0 || exponent < -19) continue;
    for (int step = -1; step <= 1; ++step) {
      std::uint64_t mantissa = std::strtoull(digits.c_str(), nullptr, 10);
      // A step of -1 becomes 2^64 - 1, and the unsigned sum wraps round to mantissa - 1.
      mantissa += static_cast<std::uint64_t>(static_cast<std::int64_t>(step));
      ASSERT_NO_FATAL_FAILURE(ExpectAsGeneral(WithPoint(mantissa, -exponent)));
    }
  }
}

TEST(ParseShortDecimal, NeighboursOfPowersOfTen) {
  for (int digits = 1; digits <= 19; ++digits) {
    for (int point = 0; point <= digits; ++point) {
      for (const char fill : {'9', '0'}) {
        // For three digits the fills give 999 and 101, just below and just above a power of ten,
        // and the point then moves through them: ".999", "9.99", "99.9", "999.". One digit with
        // fill '0' gives the power itself, 1.
        std::string text(static_cast<std::size_t>(digits), fill);
        if (fill == '0') text[0] = '1';
        if (fill == '0' && digits > 1) text.back() = '1';
        std::string token = text.substr(0, static_cast<std::size_t>(point));
        token += '.';
        token += text.substr(static_cast<std::size_t>(point));
        ASSERT_NO_FATAL_FAILURE(ExpectTaken(token));
        std::string negative = "-";
        negative += token;
        ASSERT_NO_FATAL_FAILURE(ExpectTaken(negative));
      }
    }
  }
}

// The word reader against the byte reader, on tokens followed by a byte at
// most 32 and by bytes of any kind, at every offset.
void ExpectWordAsBytes(const std::string& token, char end, std::mt19937_64& random) {
  char buffer[64];
  // The bytes after the token are random, so a reader that let them into its result would differ
  // from the byte reader. The token and its end byte must fit in the buffer.
  for (char& c : buffer)
    c = static_cast<char>(random());
  std::memcpy(buffer, token.data(), token.size());
  buffer[token.size()] = end;
  long double byWord = 0;
  const std::size_t length = ParseShortDecimalWord(buffer, buffer + sizeof buffer, byWord);
  long double byBytes = 0;
  const bool taken = ParseShortDecimal(token, byBytes);
  if (length == 0) {
    // Declined: only tokens the byte reader declines, or longer than 15.
    ASSERT_TRUE(!taken || token.size() > 15) << token;
    return;
  }
  ASSERT_TRUE(taken) << token;
  // The length counts the token alone, without the byte that ends it; 0 is kept for a declined
  // token.
  ASSERT_EQ(length, token.size()) << token;
  ASSERT_TRUE(Identical(byWord, byBytes)) << token << " " << Show(byWord) << " " << Show(byBytes);
  // The parts too, which the double path reads apart.
  ShortDecimal wordParts;
  ShortDecimal byteParts;
  ASSERT_EQ(ParseShortDecimalWord(buffer, buffer + sizeof buffer, wordParts), length);
  ASSERT_TRUE(ParseShortDecimal(token, byteParts));
  ASSERT_EQ(wordParts.mantissa, byteParts.mantissa) << token;
  ASSERT_EQ(wordParts.fraction, byteParts.fraction) << token;
  ASSERT_EQ(wordParts.negative, byteParts.negative) << token;
  // The byte that ends the token must lie before the limit.
  long double unused = 0;
  ASSERT_EQ(ParseShortDecimalWord(buffer, buffer + token.size(), unused), 0u) << token;
}

TEST(ParseShortDecimalWord, ReadsAsTheByteReader) {
  std::mt19937_64 random(8080);
  // "\xff" and "1" are separate literals because a hex escape would otherwise swallow the 1 as
  // another digit.
  const char* const fixed[] = {"0",
                               "-0.000000",
                               "+1.5",
                               "12.",
                               ".25",
                               "-1206.141067",
                               "999999999999999",
                               "9.99999999999999",
                               ".",
                               "-",
                               "+",
                               "1e5",
                               "1..2",
                               "1,5",
                               "--1",
                               "+-1",
                               "0x10",
                               "\xff"
                               "1",
                               "1\x7f",
                               "123456789012345",
                               "1234567890123456",
                               "-.5",
                               "5-"};
  for (const char* token : fixed) {
    for (const char end : {' ', '\n', '\r', '\t', '\0', '\x1a'}) {
      ASSERT_NO_FATAL_FAILURE(ExpectWordAsBytes(token, end, random));
    }
  }
  const std::uint64_t cases = sweep::Cases(8000000);
  for (std::uint64_t i = 0; i < cases; ++i) {
    std::string token = RandomShortToken(random);
    // One token in sixteen gets a stray byte from 33 to 126. It is above 32, so it spoils the
    // token without ending it early.
    if (i % 16 == 0) token[random() % token.size()] = static_cast<char>(33 + random() % 94);
    // A random token can reach 21 bytes: a sign, 19 digits and a point. Cut to 16, it still goes
    // one byte past the 15 up to which the word reader may not decline what the byte reader takes.
    if (token.size() > 16) token.resize(16);
    ASSERT_NO_FATAL_FAILURE(ExpectWordAsBytes(token, static_cast<char>(random() % 33), random));
  }
}

}  // namespace
}  // namespace sarvin
