#include "textio/direct_lines.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>

#include "tests/textio/sweep_size.h"
#include "textio/direct_buffer.h"
#include "textio/text_file.h"

namespace sarvin {
namespace {

bool Identical(long double a, long double b) {
  return std::memcmp(&a, &b, 10) == 0;
}

// Lines as drawings have them, and every kind of line the direct reads must
// decline: CR inside a line, byte 26, blank lines, tokens that are no short
// decimal, long lines across the end of the read-ahead.
std::string RandomText(std::mt19937_64& random, std::size_t size) {
  static const char* const pieces[] = {" 10",      "  0",
                                       "3DFACE",   "-1206.141067",
                                       "0.000000", "12.5 mm",
                                       "\t 7.25",  "",
                                       "1,5",      "1e5",
                                       ".",        "-",
                                       "+3.",      "99999999999999999999",
                                       "\r",       "a\rb",
                                       "   ",      "123456789012345.5"};
  // A byte 26 ends the input where a line starts with it, and so also after
  // a value or a line end before it: rarely, so that most texts go on.
  static const char* const ends[] = {"\x1a", " \x1a", "1\x1a", "ab\x1a", "2.5 \x1a"};
  std::string text;
  while (text.size() < size) {
    const auto kind = random() % 10;
    if (random() % 50000 == 0) {
      text += ends[random() % (sizeof ends / sizeof ends[0])];
    } else if (kind < 7) {
      text += pieces[random() % (sizeof pieces / sizeof pieces[0])];
    } else if (kind < 9) {
      char number[32];
      std::snprintf(
          number, sizeof number, "%.*f", static_cast<int>(random() % 9),
          static_cast<double>(static_cast<long long>(random() % 2000000001) - 1000000000) /
              static_cast<double>(1 + random() % 100000));
      text += number;
    } else {
      text.append(random() % 3000, static_cast<char>('a' + random() % 26));
    }
    text += random() % 4 == 0 ? "\r\n" : "\n";
  }
  return text;
}

struct Reader {
  TextFile file;
  explicit Reader(const std::string& path) { OpenForReading(file, path); }
  ~Reader() { CloseTextFile(file); }
};

// The readers over a pointer and an end, which the kernels use, against the
// same readers over a view: the same answer, line, length and decimal.
void ExpectPointerFormsAsViews(std::string_view ahead) {
  const char* const end = ahead.data() + ahead.size();
  std::string_view byView;
  std::string_view byPointer;
  std::size_t viewLength = 0;
  std::size_t pointerLength = 0;
  const bool line = TakeLine(ahead, byView, viewLength);
  ASSERT_EQ(TakeLine(ahead.data(), end, byPointer, pointerLength), line);
  if (line) {
    ASSERT_EQ(byPointer.data(), byView.data());
    ASSERT_EQ(byPointer.size(), byView.size());
    ASSERT_EQ(pointerLength, viewLength);
  }
  ShortDecimal viewValue;
  ShortDecimal pointerValue;
  const bool value = TakeValueLine(ahead, viewValue, viewLength);
  ASSERT_EQ(TakeValueLine(ahead.data(), end, pointerValue, pointerLength), value);
  if (value) {
    ASSERT_EQ(pointerLength, viewLength);
    ASSERT_EQ(pointerValue.mantissa, viewValue.mantissa);
    ASSERT_EQ(pointerValue.fraction, viewValue.fraction);
    ASSERT_EQ(pointerValue.negative, viewValue.negative);
  }
}

// Two readers of one text, the one taking lines directly wherever it can,
// the other through the text operations only, must stay in step: the same
// lines, the same values, the same positions and line counts.
TEST(DirectLines, ReadAsTheTextOperationsRead) {
  std::mt19937_64 random(2612);
  char path[] = "/tmp/direct-lines-XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  const std::uint64_t texts = sweep::Cases(1000);
  std::uint64_t direct = 0;
  for (std::uint64_t t = 0; t < texts; ++t) {
    {
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      out << RandomText(random, 50000 + random() % 150000);
    }
    ClearPendingError();
    Reader fast(path);
    Reader plain(path);
    ASSERT_EQ(PendingError(), 0);
    for (;;) {
      const bool end = AtEndOfFile(plain.file);
      ASSERT_EQ(AtEndOfFile(fast.file), end);
      if (end) break;
      ASSERT_NO_FATAL_FAILURE(ExpectPointerFormsAsViews(ReadAhead(fast.file)));
      if (random() % 2 == 0) {
        std::string expected;
        ReadRestOfLine(plain.file, expected);
        SkipLine(plain.file);
        std::string_view line;
        std::size_t length = 0;
        if (TakeLine(ReadAhead(fast.file), line, length)) {
          ++direct;
          ASSERT_EQ(line, expected);
          PassOver(fast.file, length, 1);
        } else {
          std::string got;
          ReadRestOfLine(fast.file, got);
          SkipLine(fast.file);
          ASSERT_EQ(got, expected);
        }
      } else {
        const long double expected = ReadReal(plain.file);
        const int error = PendingError();
        ClearPendingError();
        SkipLine(plain.file);
        long double value = 0;
        std::size_t length = 0;
        if (TakeValueLine(ReadAhead(fast.file), value, length)) {
          ++direct;
          ASSERT_EQ(error, 0);
          ASSERT_TRUE(Identical(value, expected));
          PassOver(fast.file, length, 1);
        } else {
          const long double got = ReadReal(fast.file);
          ASSERT_EQ(PendingError(), error);
          ClearPendingError();
          SkipLine(fast.file);
          if (error == 0) {
            ASSERT_TRUE(Identical(got, expected));
          }
        }
      }
      ASSERT_EQ(fast.file.linesPassed(), plain.file.linesPassed());
      // The same bytes left in the read-ahead: the same position in the input.
      ASSERT_EQ(ReadAhead(fast.file), ReadAhead(plain.file));
    }
  }
  std::remove(path);
  EXPECT_GT(direct, texts * 300);
}

}  // namespace
}  // namespace sarvin
