// The choice of transformer on drawings in memory: a few conditions by
// name, then the same choice and reason, in stretches of every size on
// several threads, as on one, for drawings mutated at random; and the same
// choice made on the line rule's way through the drawing.
#include "dxf/line_rule_choice.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "dxf/transformer.h"
#include "projection/fit_configuration.h"

namespace sarvin {
namespace {

std::string Drawing(std::mt19937& random, int entities) {
  std::string text = "  0\nSECTION\n  2\nHEADER\n  9\n$ACADVER\n  1\nAC1009\n  0\nENDSEC\n"
                     "  0\nSECTION\n  2\nENTITIES\n";
  std::uniform_real_distribution<double> coordinate(-3000, 3000);
  auto point = [&](int n) {
    for (int axis = 1; axis <= 3; ++axis) {
      const char code[] = {' ', static_cast<char>('0' + axis), static_cast<char>('0' + n), '\n'};
      text.append(code, sizeof code);
      text.append(std::to_string(coordinate(random)));
      text.push_back('\n');
    }
  };
  for (int k = 0; k < entities; ++k) {
    switch (random() % 4) {
      case 0:
        text += "  0\nLINE\n  8\n0\n";
        point(0);
        point(1);
        break;
      case 1:
        text += "  0\n3DFACE\n  8\nMURI\n 62\n     1\n";
        for (int n = 0; n < 4; ++n) point(n);
        break;
      case 2:
        text += "  0\nPOINT\n  8\n0\n";
        point(0);
        break;
      default:
        text += "  0\nPOLYLINE\n  8\n0\n 66\n1\n";
        point(0);
        text += " 70\n" + std::to_string(8 | (random() % 2)) + "\n";
        for (int v = 0; v < 3; ++v) {
          text += "  0\nVERTEX\n  8\n0\n";
          point(0);
          text += " 70\n32\n";
        }
        text += "  0\nSEQEND\n  8\n0\n";
        break;
    }
  }
  return text + "  0\nENDSEC\n  0\nEOF\n";
}

// One change at a random line: each breaks a condition, or none.
std::string Mutated(std::string text, std::mt19937& random) {
  std::vector<std::size_t> starts{0};
  for (std::size_t k = 0; k < text.size(); ++k) {
    if (text[k] == '\n') starts.push_back(k + 1);
  }
  const std::size_t at = starts[random() % (starts.size() - 1)];
  static const std::vector<std::string> inserts = {
      " 39\n1.5\n", " 67\n1\n", " 20\n5\n", "  0\nCIRCLE\n", "10\n", "\r", "\x1a", " 10\n1\n",
      "  0\nVERTEX\n", "  0\nSEQEND\n", "  0\nPOLYLINE\n 70\n0\n", " 70\n0\n", "xyz\n", "",
      " 10\n1e9\n 20\n0\n 30\n0\n", "999\ncomment\n", "  0\nENDSEC\n"};
  text.insert(at, inserts[random() % inserts.size()]);
  return text;
}

TEST(LineRuleChoice, ConditionsByName) {
  std::mt19937 random(7);
  const std::string exact = Drawing(random, 20);
  struct Case {
    std::string text;
    bool lineRule;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {exact, true, ""},
      {"not a drawing\n", true, ""},
      {"", true, ""},
      {exact.substr(0, exact.size() - 4), false, "a meta' di una coppia"},
      {exact.substr(0, exact.size() - 5), false, "a meta' di una coppia"},
      {exact.substr(0, exact.size() - 8), false, "senza la coppia 0/EOF"},
      {"AutoCAD Binary DXF\r\n\x1a", false, "DXF binario"},
      {"  0\rSECTION\r  2\rENTITIES\r  0\rEOF\r", false, "CR non seguito da LF"},
  };
  for (const Case& c : cases) {
    const LineRuleChoice choice = ChooseTransformerForBytes(c.text);
    EXPECT_EQ(choice.lineRule, c.lineRule) << c.text.substr(0, 60);
    EXPECT_NE(choice.reason.find(c.reason), std::string::npos) << choice.reason;
  }
}

TEST(LineRuleChoice, StretchesOnThreadsChooseAsOneThread) {
  std::mt19937 random(20261225);
  int kept = 0;
  for (int round = 0; round < 300; ++round) {
    std::string text = Drawing(random, 40);
    const int changes = static_cast<int>(random() % 3);
    for (int k = 0; k < changes; ++k) text = Mutated(text, random);
    const LineRuleChoice single = ChooseTransformerForBytes(text, 1);
    kept += single.lineRule;
    for (const std::size_t stretch : {std::size_t{17}, std::size_t{64}, std::size_t{250},
                                      std::size_t{1000}, std::size_t{4096}}) {
      const LineRuleChoice threaded = ChooseTransformerForBytes(text, 4, stretch);
      ASSERT_EQ(threaded.lineRule, single.lineRule)
          << "round " << round << ", stretch " << stretch << ": " << threaded.reason;
      ASSERT_EQ(threaded.reason, single.reason) << "round " << round << ", stretch " << stretch;
    }
  }
  // Both kinds of verdict were met often.
  EXPECT_GT(kept, 50);
  EXPECT_LT(kept, 250);
}

std::string Contents(const std::string& name) {
  std::ifstream file(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The checks on the way confirm the line rule only where the choice made
// first keeps it; where they do not, the choice's own verdict and reason
// stand. The output is the line rule's byte for byte, on one thread, on two
// workers (the writing thread one of them) and on three, in chunks small
// enough that boundaries fall everywhere.
TEST(LineRuleChoice, ChecksOnTheWayConfirmOnlyWhatTheChoiceKeeps) {
  char folder[] = "/tmp/sarvin-check-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string input = std::string(folder) + "/in.dxf";
  const std::string plain = std::string(folder) + "/plain.dxf";
  const std::string folded = std::string(folder) + "/folded.dxf";
  const Configuration configuration = FitConfiguration(FitRequest{120, 120, false, {}}).configuration;
  std::mt19937 random(1225);
  int confirmed = 0;
  int refused = 0;
  for (int round = 0; round < 150; ++round) {
    std::string text = Drawing(random, 30);
    const int changes = static_cast<int>(random() % 3);
    for (int k = 0; k < changes; ++k) text = Mutated(text, random);
    if (random() % 4 == 0) {
      // CR LF line ends, which the kernel takes as well.
      std::string crlf;
      for (const char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
      text = crlf;
    }
    std::ofstream(input, std::ios::binary) << text;
    const LineRuleChoice expected = ChooseTransformerForBytes(text);
    std::string lineRuleOutput;
    if (expected.lineRule) {
      TransformDxf(configuration, input, plain, ParallelOptions{1, 64});
      lineRuleOutput = Contents(plain);
    }
    for (const unsigned workers : {1u, 2u, 3u}) {
      for (const std::size_t chunk : {std::size_t{64}, std::size_t{150}, std::size_t{1000}}) {
        const int fd = open(input.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        const ChoiceBeforeEntities start = ChooseBeforeEntities(fd);
        if (!start.open) {
          // Decided by the header (a change there).
          close(fd);
          EXPECT_EQ(start.decided.lineRule, expected.lineRule) << "round " << round;
          EXPECT_EQ(start.decided.reason, expected.reason) << "round " << round;
          continue;
        }
        FoldedChoice fold(fd, workers, start.entitiesLine);
        bool kept = true;
        try {
          TransformDxf(configuration, input, folded, ParallelOptions{workers, chunk}, &fold);
        } catch (const LineRuleRefusal& refusal) {
          kept = false;
          EXPECT_EQ(refusal.choice.reason, expected.reason) << "round " << round;
        }
        close(fd);
        ASSERT_EQ(kept, expected.lineRule)
            << "round " << round << ", " << workers << " workers, chunk " << chunk;
        if (kept) {
          EXPECT_EQ(Contents(folded), lineRuleOutput)
              << "round " << round << ", " << workers << " workers, chunk " << chunk;
        }
        confirmed += fold.ConfirmedAlone();
        refused += !kept;
      }
    }
  }
  std::remove(input.c_str());
  std::remove(plain.c_str());
  std::remove(folded.c_str());
  rmdir(folder);
  // The checks confirmed most kept drawings on their own, and refusals were met.
  EXPECT_GT(confirmed, 150);
  EXPECT_GT(refused, 150);
}

}  // namespace
}  // namespace sarvin
