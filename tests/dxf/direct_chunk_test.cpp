#include "dxf/direct_chunk.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "projection/fit_configuration.h"
#include "tests/projection/fast_map_differential.h"
#include "textio/text_file.h"

namespace sarvin::dxf_direct {
namespace {

// The projection onto z = 0 from far above, drawn as it is.
PointMap FromAbove() {
  PointMap projection{Vec3{0, 0, 1e10L}, Plane{0, 0, 1, 0}, Mat4{}, {}};
  for (int i = 0; i < 4; ++i)
    projection.matrix.e[i * 5] = 1;
  return projection;
}

// A drawing's entity section: LINE and 3DFACE entities with right-aligned
// codes, and now and then a layer or a value that looks like a code line.
std::string Entities(std::mt19937_64& random, std::size_t bytes) {
  std::string text;
  while (text.size() < bytes) {
    const bool face = random() % 2 == 0;
    text += face ? "  0\n3DFACE\n  8\n" : "  0\nLINE\n  8\n";
    text += random() % 10 == 0 ? " 10\n" : "0\n";  // a layer named " 10"
    for (int n = 0; n < (face ? 4 : 2); ++n) {
      for (const char axis : {'1', '2', '3'}) {
        text += std::string(" ") + axis + static_cast<char>('0' + n) + "\n";
        text += random() % 20 == 0 ? " 11" : std::to_string(random() % 100000) + ".25";
        text += "\n";
      }
    }
  }
  return text;
}

// The line starts that the transformer passes outside any coordinate group,
// reading from the start as it does.
std::vector<bool> OutsideGroups(const std::string& text) {
  std::vector<bool> outside(text.size() + 1, false);
  std::size_t at = 0;
  std::size_t left = 0;
  while (at < text.size()) {
    const std::size_t end = text.find('\n', at);
    if (end == std::string::npos) break;
    if (left == 0) {
      outside[at] = true;
      if (IsCoordinateCode(std::string_view(text).substr(at, end - at))) left = kLinesInGroup;
    } else {
      --left;
    }
    at = end + 1;
  }
  return outside;
}

// Wherever a boundary falls, the line where the next chunk takes over is one
// the transformer passes outside any group, and it lies close after the
// boundary: the chunks of a drawing join.
TEST(JoinPoint, FindsALineOutsideAnyGroupSoonAfterTheBoundary) {
  std::mt19937_64 random(77);
  std::string text = Entities(random, 200000);
  const std::vector<bool> outside = OutsideGroups(text);
  const std::size_t size = text.size();
  text.append(kReadAheadRoom, '\0');
  int found = 0;
  for (std::size_t boundary = 1; boundary + 4096 < size; boundary += 1 + random() % 97) {
    const std::string_view window = std::string_view(text).substr(boundary - 1, 4097);
    const std::size_t join = JoinPoint(window);
    if (join == kNowhere) continue;
    ++found;
    const std::size_t at = boundary - 1 + join;
    ASSERT_GE(at, boundary);
    ASSERT_TRUE(outside[at]) << "boundary " << boundary << " join " << at;
    ASSERT_LT(at - boundary, 200u) << "boundary " << boundary;
  }
  EXPECT_GT(found, 1500);
}

TEST(JoinPoint, FindsNoneWhereTheStatesDoNotMeet) {
  struct Case {
    const char* window;
  };
  const Case cases[] = {
      {"x"},                       // no line end
      {"\n 10\n 10\n 10\n 10\n"},  // runs out of lines before the states meet
      {"\n1\n\x1a\n"},             // a byte 26 that every state meets
  };
  for (const Case& c : cases) {
    std::string window = c.window;
    const std::size_t size = window.size();
    window.append(kReadAheadRoom, '\0');
    EXPECT_EQ(JoinPoint(std::string_view(window).substr(0, size)), kNowhere) << c.window;
  }
}

// The kernel over a whole section: every line, every group, and the
// diagnosis of the chunk, as the transformer counts them.
TEST(TransformChunk, TransformsAWholeSectionAndCountsAsTheTransformerDoes) {
  const std::string section =
      "  0\nLINE\n  8\n0\n"
      " 10\n1.5\n 20\n2.5\n 30\n3.5\n"
      " 11\n4.5\n 21\n5.5\n 31\n6.5\n"
      " 12\n1\n 22\n2\n 39\n3\n"  // mismatched: 39
      "10\n7\n";                  // a code written another way
  std::string bytes = section;
  bytes.append(kReadAheadRoom, '\0');
  ChunkResult result;
  TransformChunk(FromAbove(), std::string_view(bytes).substr(0, section.size()), 0, section.size(),
                 kNowhere, result);
  EXPECT_TRUE(result.complete);
  EXPECT_EQ(result.end, section.size());
  EXPECT_EQ(result.lines, 24u);
  EXPECT_EQ(result.groups, 3u);
  EXPECT_EQ(result.mismatches, 1u);
  ASSERT_EQ(result.told.size(), 1u);
  EXPECT_EQ(result.told[0].line, 17u);
  EXPECT_EQ(result.told[0].third, " 39");
  EXPECT_EQ(result.otherCodeLines, 1u);
  EXPECT_EQ(result.firstOtherCodeLine, 23u);
  const std::string output(result.output.data(), result.output.size());
  const std::string start = "  0\r\nLINE\r\n  8\r\n0\r\n 10\r\n1.500000\r\n 20\r\n";
  EXPECT_EQ(output.substr(0, start.size()), start);
}

// A line the direct path leaves to the text operations stops the chunk just
// before it, outside any group, with nothing of it written.
TEST(TransformChunk, StopsBeforeALineForTheTextOperations) {
  struct Case {
    const char* section;
    std::size_t end;
  };
  const Case cases[] = {
      {"  0\nLINE\n 10\n1e3\n 20\n2\n 30\n3\n", 9},  // an exponent: the group's code line
      {"  0\nLI\rNE\n", 4},                          // a lone CR
      {"  0\n\x1a\n", 4},                            // the end of the input
      {"  0\n 10\n1\n 20\n", 4},                     // a group cut short
  };
  for (const Case& c : cases) {
    std::string bytes = c.section;
    const std::size_t size = bytes.size();
    bytes.append(kReadAheadRoom, '\0');
    ChunkResult result;
    TransformChunk(FromAbove(), std::string_view(bytes).substr(0, size), 0, size, kNowhere, result);
    EXPECT_FALSE(result.complete) << c.section;
    EXPECT_EQ(result.end, c.end) << c.section;
    EXPECT_EQ(result.output.size(), c.end + result.lines) << c.section;  // LF became CR LF
  }
}

// The chunk kernel with the double path gives the bytes of the kernel with
// the chain alone, on a drawing whose values lie at the rounding boundaries
// of x, y and depth, among random decimals of every length: the values the
// double path leaves to the chain are written among those it decides.
TEST(TransformChunk, WritesTheChainsTextsWithTheDoublePath) {
  std::mt19937_64 random(2026122503);
  const PointMap map = PointMapOf(FitConfiguration(FitRequest{120, 120, false, {}}).configuration);
  ASSERT_TRUE(map.fast.usable);
  std::string section;
  std::string texts[3];
  int groups = 0;
  for (int n = 0; n < 6000; ++n) {
    section += n % 3 == 0 ? "  0\nLINE\n  8\n0\n" : "";
    for (auto& text : texts)
      text = fast_map_check::RandomDecimal(random);
    if (n % 2 == 0) {
      fast_map_check::AdversarialPoint(map, random, n % 3, texts);
    }
    const char digit = static_cast<char>('0' + n % 8);
    section += std::string(" 1") + digit + "\n" + texts[0] + "\n 2" + digit + "\n" + texts[1] +
               "\n 3" + digit + "\n" + texts[2] + "\n";
    ++groups;
  }
  std::string bytes = section;
  bytes.append(kReadAheadRoom, '\0');
  const std::string_view view = std::string_view(bytes).substr(0, section.size());
  PointMap chainOnly = map;
  chainOnly.fast = FastPointMap{};
  ChunkResult withDouble;
  ChunkResult chain;
  TransformChunk(map, view, 0, section.size(), kNowhere, withDouble);
  TransformChunk(chainOnly, view, 0, section.size(), kNowhere, chain);
  ASSERT_TRUE(withDouble.complete);
  ASSERT_TRUE(chain.complete);
  EXPECT_EQ(withDouble.groups, static_cast<std::uint64_t>(groups));
  const std::string got(withDouble.output.data(), withDouble.output.size());
  const std::string expected(chain.output.data(), chain.output.size());
  if (got != expected) {
    std::size_t at = 0;
    while (got[at] == expected[at])
      ++at;
    const std::size_t from = at > 60 ? at - 60 : 0;
    FAIL() << "at byte " << at << ": chain \"" << expected.substr(from, 120) << "\", double \""
           << got.substr(from, 120) << "\"";
  }
}

}  // namespace
}  // namespace sarvin::dxf_direct
