// The pair reader and writer on their own: what a code is, how lines end,
// what a cut or binary file gives, and reals written as the library's
// shortest text for the same double, byte for byte.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "dxf/entities/copy_bytes.h"
#include "dxf/entities/entity_error.h"
#include "dxf/entities/pair_reader.h"
#include "dxf/entities/pair_writer.h"
#include "dxf/entities/record.h"

namespace sarvin::entities {
namespace {

// A file holding the bytes, for the reader's descriptor.
class Input {
 public:
  explicit Input(const std::string& bytes) {
    file_ = std::tmpfile();
    std::fwrite(bytes.data(), 1, bytes.size(), file_);
    std::fflush(file_);
    lseek(fileno(file_), 0, SEEK_SET);
  }
  ~Input() { std::fclose(file_); }
  int fd() const { return fileno(file_); }

 private:
  std::FILE* file_;
};

struct Read {
  std::vector<std::pair<int, std::string>> pairs;
  std::vector<std::uint64_t> lines;
  LineEnd ending = LineEnd::kLf;
  int error = 0;
  std::uint64_t errorLine = 0;
};

Read ReadAll(const std::string& bytes) {
  Input in(bytes);
  PairReader reader(in.fd());
  Read r;
  try {
    r.ending = reader.Ending();
    RawPair p;
    while (reader.Next(p)) {
      r.pairs.emplace_back(p.code, std::string(p.value));
      r.lines.push_back(p.line);
    }
  } catch (const EntityError& e) {
    r.error = e.number;
    r.errorLine = e.line;
  }
  return r;
}

TEST(PairReader, CodesWhateverTheirBlanksAndEveryLineEnd) {
  const std::vector<std::pair<int, std::string>> want = {
      {0, "SECTION"}, {2, "ENTITIES"}, {10, " 1.5 "}, {-1, "x"}};
  struct Case {
    std::string bytes;
    LineEnd ending;
  };
  const Case cases[] = {
      {"  0\nSECTION\n  2\nENTITIES\n 10\n 1.5 \n-1\nx\n", LineEnd::kLf},
      {"0\r\nSECTION\r\n2  \r\nENTITIES\r\n\t10\r\n 1.5 \r\n -1\r\nx\r\n", LineEnd::kCrLf},
      {"  0\rSECTION\r  2\rENTITIES\r10\r 1.5 \r-1\rx\r", LineEnd::kCr},
      {"\xEF\xBB\xBF  0\nSECTION\n  2\nENTITIES\n 10\n 1.5 \n-1\nx",
       LineEnd::kLf},  // no end on the last line
  };
  for (const Case& c : cases) {
    const Read r = ReadAll(c.bytes);
    EXPECT_EQ(r.error, 0);
    EXPECT_EQ(r.pairs, want);
    EXPECT_EQ(r.ending, c.ending);
    EXPECT_EQ(r.lines, (std::vector<std::uint64_t>{1, 3, 5, 7}));
  }
}

TEST(PairReader, FillerAtTheEndIsTheEnd) {
  const Read r = ReadAll("  0\nEOF\n\n  \n\x1a");
  EXPECT_EQ(r.error, 0);
  EXPECT_EQ(r.pairs.size(), 1u);
}

TEST(PairReader, BadFilesAreToldWithTheirLine) {
  struct Case {
    std::string bytes;
    std::uint64_t line;
  };
  const Case cases[] = {
      {"AutoCAD Binary DXF\r\n\x1a\x00 more", 1},
      {"  0\nSECTION\n 1O\nx\n", 3},
      {"  0\nSECTION\n  2\n", 3},          // a code with no value: cut
      {"  0\nSECTION\n\n  2\nx\n", 3},     // a blank code line before more pairs
      {"  0\nSECTION\n12345678901\nx\n", 3},
  };
  for (const Case& c : cases) {
    const Read r = ReadAll(c.bytes);
    EXPECT_EQ(r.error, kBadFileError) << c.bytes;
    EXPECT_EQ(r.errorLine, c.line) << c.bytes;
  }
}

TEST(PairReader, LinesLongerThanTheBufferAreWhole) {
  const std::string value(3 << 20, 'x');
  const Read r = ReadAll("  1\n" + value + "\n  0\nEOF\n");
  ASSERT_EQ(r.error, 0);
  ASSERT_EQ(r.pairs.size(), 2u);
  EXPECT_EQ(r.pairs[0].second, value);
  EXPECT_EQ(r.lines[1], 3u);
}

// Every length, and nothing written outside the copy.
// A record keeps every value byte for byte, whatever its length (the short
// ones are copied another way than the long ones), and so does its copy.
TEST(Record, ValuesOfEveryLengthKept) {
  std::vector<std::string> values;
  for (std::size_t n = 0; n <= 70; ++n) {
    std::string v;
    for (std::size_t k = 0; k < n; ++k) v += static_cast<char>('A' + (n * 7 + k * 3) % 26);
    values.push_back(v);
  }
  Record r;
  r.Add(RawPair{0, "LINE", 1});
  for (std::size_t i = 0; i < values.size(); ++i) {
    r.Add(RawPair{static_cast<int>(i % 3 == 0 ? 1 : 10), values[i], 3 + 2 * i});
  }
  const Record copy = r;
  for (const Record* x : std::vector<const Record*>{&r, &copy}) {
    ASSERT_EQ(x->Size(), values.size() + 1);
    EXPECT_EQ(x->Type(), "LINE");
    for (std::size_t i = 0; i < values.size(); ++i) {
      EXPECT_EQ(x->Value(i + 1), values[i]) << i;
      EXPECT_EQ(x->LineOf(i + 1), 3 + 2 * i) << i;
    }
  }
  // Cleared, it takes new values in the room it keeps.
  r.Clear();
  r.Add(RawPair{0, "POINT", 9});
  r.Add(RawPair{10, values[40], 11});
  EXPECT_EQ(r.Size(), 2u);
  EXPECT_EQ(r.Value(1), values[40]);
  EXPECT_EQ(copy.Value(41), values[40]);
}

// Integers as writers put them, and what is none.
TEST(Numbers, IntegersAndWhatIsNone) {
  const std::vector<std::pair<std::string, long long>> good = {
      {"0", 0},        {"-0", 0},     {"7", 7},          {"-12", -12},
      {"007", 7},      {"+5", 5},     {" 42 ", 42},      {"\t-3", -3},
      {"1.0", 1},      {"1e3", 1000}, {"-256", -256},    {"999999999999999999", 999999999999999999},
      {"9223372036854775807", 9223372036854775807LL}, {"-9223372036854775807", -9223372036854775807LL}};
  for (const auto& [text, want] : good) {
    long long v = 1234;
    EXPECT_TRUE(ParseInt(text, v)) << text;
    EXPECT_EQ(v, want) << text;
  }
  for (const std::string& text : std::vector<std::string>{"", "-", "+", "12a", "1.5", "--1", "1 2", "nan", "0x10",
                                 "99999999999999999999"}) {
    long long v = 0;
    EXPECT_FALSE(ParseInt(text, v)) << text;
  }
}

TEST(CopyBytes, EveryLengthAndNothingBeside) {
  std::string source(40, ' ');
  for (std::size_t i = 0; i < source.size(); ++i) source[i] = static_cast<char>('a' + i % 26);
  for (std::size_t n = 0; n <= source.size(); ++n) {
    std::string target(48, '#');
    CopyBytes(target.data() + 4, source.data(), n);
    EXPECT_EQ(target, std::string(4, '#') + source.substr(0, n) + std::string(44 - n, '#')) << n;
  }
  CopyBytes(nullptr, nullptr, 0);  // an empty view may have no data
}

// Names compare without case, and only letters have a case.
TEST(Names, SameWithoutCaseOfLettersOnly) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  };
  const Case cases[] = {
      {"LINE", "line", true},          {"AcDbEntity", "ACDBENTITY", true},
      {"", "", true},                  {"LINE", "LINES", false},
      {"AcDbCircle", "AcDbEntity", false}, {"A@", "a`", false},
      {"[x]", "{x}", false},           {"3DFACE", "3dface", true},
      {"LINE\x01", "LINE!", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SameName(c.a, c.b), c.same) << c.a << " " << c.b;
    EXPECT_EQ(SameName(c.b, c.a), c.same) << c.b << " " << c.a;
  }
}

TEST(PairWriter, RealsReadBackAsTheSameDouble) {
  std::mt19937_64 rng(15);
  std::uniform_real_distribution<double> coordinate(-5000, 5000);
  for (int i = 0; i < 100000; ++i) {
    const long double v = static_cast<long double>(coordinate(rng)) / 3;  // a long double result
    char text[kShortestRoom];
    std::size_t size = 0;
    ASSERT_TRUE(FormatReal(v, text, size));
    double back = 0;
    std::from_chars(text, text + size, back);
    ASSERT_EQ(back, static_cast<double>(v)) << std::string(text, size);
  }
  char text[kShortestRoom];
  std::size_t size = 0;
  ASSERT_TRUE(FormatReal(-0.0L, text, size));
  EXPECT_EQ(std::string(text, size), "0");
  ASSERT_TRUE(FormatReal(-2.2250738585072014e-308L, text, size));
  EXPECT_EQ(size, kMaxRealChars);  // the longest there is
  EXPECT_FALSE(FormatReal(HUGE_VALL, text, size));
  EXPECT_FALSE(FormatReal(1e400L, text, size));  // beyond every double
}

TEST(PairWriter, CodesRightAlignedAndTheInputsLineEnds) {
  std::FILE* file = std::tmpfile();
  {
    PairWriter w(fileno(file), LineEnd::kCrLf);
    w.Text(0, "LINE");
    w.Int(70, 1);
    w.Real(10, 2.5L);
    w.Handle(5, 0x2ABu);
    w.Text(1000, "x");
    w.Flush();
  }
  std::string got(256, '\0');
  got.resize(pread(fileno(file), got.data(), got.size(), 0));
  std::fclose(file);
  EXPECT_EQ(got, "  0\r\nLINE\r\n 70\r\n1\r\n 10\r\n2.5\r\n  5\r\n2AB\r\n1000\r\nx\r\n");
}

// Every code, in the format's range and outside it, as printf's "%3d" writes
// it, with either line end; each code's text is followed by values of every
// kind and length (a real's text from the cache too), which must cover
// whatever the writing of the code put past its end.
TEST(PairWriter, EveryCodeAndValueAsPrintfWritesThem) {
  for (const LineEnd ending : {LineEnd::kLf, LineEnd::kCrLf}) {
    const std::string end = ending == LineEnd::kLf ? "\n" : "\r\n";
    std::vector<int> codes;
    for (int code = -1100; code <= 1100; ++code) codes.push_back(code);
    for (int code : {-2147483647, -100000, 9999, 10000, 123456, 2147483647 - 20}) codes.push_back(code);
    std::string expected;
    std::FILE* file = std::tmpfile();
    {
      PairWriter w(fileno(file), ending);
      const auto code = [&](int c) {
        char text[16];
        std::snprintf(text, sizeof text, "%3d", c);
        expected += text + end;
      };
      const auto real = [&](long double v) {
        char text[kShortestRoom];
        std::size_t size = 0;
        ASSERT_TRUE(FormatReal(v, text, size));
        expected += std::string(text, size) + end;
      };
      std::size_t k = 0;
      for (int c : codes) {
        const std::string value(k++ % 23, 'v');
        w.Text(c, value);
        code(c);
        expected += value + end;
        const long double v = c / 7.0L;
        w.Real(c, v);
        code(c);
        real(v);
        w.Point(c, Vec3{v, -v, 0});  // and again: from the cache
        code(c);
        real(v);
        code(c + 10);
        real(-v);
        code(c + 20);
        real(0);
        w.Int(c, -c);
        code(c);
        expected += std::to_string(-c) + end;
      }
      w.Flush();
    }
    std::string got(expected.size() + 1, '\0');
    got.resize(static_cast<std::size_t>(pread(fileno(file), got.data(), got.size(), 0)));
    std::fclose(file);
    const auto [g, e] = std::mismatch(got.begin(), got.end(), expected.begin(), expected.end());
    const std::size_t at = static_cast<std::size_t>(g - got.begin());
    ASSERT_TRUE(g == got.end() && e == expected.end())
        << "from byte " << at << ": \"" << got.substr(at > 40 ? at - 40 : 0, 80) << "\", not \""
        << expected.substr(at > 40 ? at - 40 : 0, 80) << "\"";
  }
}

TEST(PairWriter, AFullDeviceIsAnError) {
  const int fd = ::open("/dev/full", O_WRONLY);
  ASSERT_GE(fd, 0);
  int number = 0;
  try {
    PairWriter w(fd, LineEnd::kLf);
    w.Text(0, "EOF");
    w.Flush();
  } catch (const EntityError& e) {
    number = e.number;
  }
  ::close(fd);
  EXPECT_EQ(number, 28);
}

}  // namespace
}  // namespace sarvin::entities
