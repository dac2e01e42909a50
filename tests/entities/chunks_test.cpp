// The entity section cut for threads: where the survey cuts it (only where a
// record begins that belongs to none before it, on the line it says, a
// reference to a big block alone in a chunk), and the transformation on
// threads writing what one thread writes.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "dxf/entities/entity_transformer.h"
#include "dxf/entities/survey.h"
#include "geometry/affine_map.h"

namespace sarvin::entities {
namespace {

// Builds small DXF drawings in memory, puts them in temporary files, and checks how the entity
// section is cut into chunks and what the transformer writes from them. Pair makes one group, Line
// and Drawing assemble groups into records and sections, and File exposes the bytes through a
// descriptor. The survey tests compare cut offsets with positions found in the same text, so they
// depend on the exact spacing Pair writes. The transformer tests run the same input first with
// default options, then with several threads, and compare bytes or errors.
class File {
 public:
  explicit File(const std::string& bytes) : file_(std::tmpfile()) {
    std::fwrite(bytes.data(), 1, bytes.size(), file_);
    // The code under test reads through the descriptor, so bytes still in the stdio buffer would
    // be missing from what it sees.
    std::fflush(file_);
  }
  // Closing a tmpfile stream also deletes the file, so the descriptor from fd() must not be used
  // after this.
  ~File() { std::fclose(file_); }
  int fd() const { return fileno(file_); }
  // Reads by explicit offset, so the result does not depend on where the transformer left the file
  // position. A read error ends the loop like the end of the file does, and returns what was read
  // so far.
  std::string Read() const {
    std::string out;
    char buffer[4096];
    for (off_t at = 0;;) {
      const ssize_t got = pread(fd(), buffer, sizeof buffer, at);
      if (got <= 0) return out;
      out.append(buffer, static_cast<std::size_t>(got));
      at += got;
    }
  }

 private:
  std::FILE* file_;
};

// The code is padded to three columns: Pair(5, "200") gives "  5\n200\n". The searches in the
// tests spell out these spaces.
std::string Pair(int code, std::string_view value) {
  char text[8];
  std::snprintf(text, sizeof text, "%3d", code);
  return std::string(text) + "\n" + std::string(value) + "\n";
}

// A segment from (k, 1.5, 0) to (k+2, -3.25, 1). An empty handle leaves group 5 out altogether.
std::string Line(int k, std::string_view handle = {}) {
  std::string s = Pair(0, "LINE");
  if (!handle.empty()) s += Pair(5, handle);
  return s + Pair(8, "0") + Pair(10, std::to_string(k)) + Pair(20, "1.5") + Pair(30, "0") +
         Pair(11, std::to_string(k + 2)) + Pair(21, "-3.25") + Pair(31, "1");
}

// R2000 groups enough for the transformer, with a block drawn by an INSERT
// that has attributes, a polyline with its vertices, and an ARC whose image
// is split into new entities; `extra` goes before the section's end.
std::string Drawing(std::string_view extra = {}, bool withEof = true) {
  std::string s = Pair(0, "SECTION") + Pair(2, "HEADER") + Pair(9, "$ACADVER") +
                  Pair(1, "AC1015") + Pair(9, "$HANDSEED") + Pair(5, "FFF") + Pair(0, "ENDSEC");
  s += Pair(0, "SECTION") + Pair(2, "BLOCKS") + Pair(0, "BLOCK") + Pair(5, "20") + Pair(8, "0") +
       Pair(2, "B") + Pair(70, "0") + Pair(10, "0") + Pair(20, "0") + Pair(30, "0") + Pair(3, "B");
  // Handles tell the runs of lines apart: 100 to 139 in the block, 200 to 229 and 500 to 519 in
  // the entities. With a three-digit handle a LINE takes at least 65 bytes, so these forty make
  // the block far larger than a 64-byte chunk.
  for (int k = 0; k < 40; ++k) s += Line(k, std::to_string(100 + k));
  s += Pair(0, "ENDBLK") + Pair(5, "21") + Pair(8, "0") + Pair(0, "ENDSEC");
  s += Pair(0, "SECTION") + Pair(2, "ENTITIES");
  for (int k = 0; k < 30; ++k) s += Line(k, std::to_string(200 + k));
  s += Pair(0, "POLYLINE") + Pair(5, "300") + Pair(8, "0") + Pair(66, "1") + Pair(70, "8");
  for (int k = 0; k < 3; ++k) {
    s += Pair(0, "VERTEX") + Pair(5, std::to_string(301 + k)) + Pair(8, "0") +
         Pair(10, std::to_string(k)) + Pair(20, "2") + Pair(30, "1") + Pair(70, "32");
  }
  s += Pair(0, "SEQEND") + Pair(5, "305") + Pair(8, "0");
  s += Pair(0, "INSERT") + Pair(5, "400") + Pair(8, "0") + Pair(66, "1") + Pair(2, "B") +
       Pair(10, "5") + Pair(20, "6") + Pair(30, "0");
  for (int k = 0; k < 2; ++k) {
    s += Pair(0, "ATTRIB") + Pair(5, std::to_string(401 + k)) + Pair(8, "0") + Pair(10, "1") +
         Pair(20, "1") + Pair(30, "0") + Pair(40, "0.5") + Pair(1, "v") + Pair(2, "T");
  }
  s += Pair(0, "SEQEND") + Pair(5, "405") + Pair(8, "0");
  s += Pair(0, "ARC") + Pair(5, "410") + Pair(8, "0") + Pair(10, "1") + Pair(20, "2") +
       Pair(30, "0") + Pair(40, "3") + Pair(50, "10") + Pair(51, "250");
  for (int k = 0; k < 20; ++k) s += Line(k, std::to_string(500 + k));
  s += extra;
  s += Pair(0, "ENDSEC");
  if (withEof) s += Pair(0, "EOF");
  return s;
}

Survey SurveyOf(const File& f, std::uint64_t chunkBytes) {
  SurveyLimits limits;
  limits.chunkBytes = chunkBytes;
  return SurveyDrawing(f.fd(), limits);
}

TEST(EntityChunks, BeginWhereARecordOfItsOwnBeginsOnTheLineTheyTell) {
  const std::string text = Drawing();
  const File f(text);
  const Survey survey = SurveyOf(f, 64);
  const EntityChunks& chunks = survey.chunks;
  ASSERT_TRUE(chunks.usable);
  ASSERT_GT(chunks.cuts.size(), 40u);
  // Handle 200 belongs to the first record of ENTITIES; searching for LINE alone would stop at the
  // block's first line.
  EXPECT_EQ(chunks.cuts[0].offset, text.find("  0\nLINE\n  5\n200\n"));
  EXPECT_EQ(chunks.end.offset, text.rfind("  0\nENDSEC\n"));
  std::uint64_t before = 0;
  for (const ChunkCut& cut : chunks.cuts) {
    if (before != 0) {
      ASSERT_LT(before, cut.offset);
    }
    before = cut.offset;
    const std::string_view at = std::string_view(text).substr(cut.offset);
    ASSERT_TRUE(at.starts_with("  0\n")) << cut.offset;
    // Skips the four bytes of "  0\n" and takes the record's name up to its newline.
    const std::string_view type = at.substr(4, at.find('\n', 4) - 4);
    EXPECT_NE(type, "VERTEX");
    EXPECT_NE(type, "ATTRIB");
    EXPECT_NE(type, "SEQEND");
    // Lines count from one: the newlines before the cut, plus one.
    std::uint64_t line = 1;
    for (std::size_t i = 0; i < cut.offset; ++i) line += text[i] == '\n';
    EXPECT_EQ(cut.line, line);
  }
  // The reference expands into far more than a chunk: a chunk of its own,
  // its attributes and SEQEND with it.
  const std::uint64_t insert = text.find("  0\nINSERT\n");
  std::size_t heavy = 0;
  for (std::size_t i = 0; i < chunks.cuts.size(); ++i) {
    if (!chunks.cuts[i].heavy) continue;
    ++heavy;
    EXPECT_EQ(chunks.cuts[i].offset, insert);
    ASSERT_LT(i + 1, chunks.cuts.size());
    // The next cut falling on the ARC shows that both ATTRIBs and the SEQEND stayed in the
    // INSERT's chunk.
    EXPECT_EQ(chunks.cuts[i + 1].offset, text.find("  0\nARC\n"));
  }
  EXPECT_EQ(heavy, 1u);  // a LINE is no heavier than a few chunks
}

TEST(EntityChunks, KeepABigRecordAloneForTheWriter) {
  // A polyline far bigger than a chunk, among small records.
  std::string polyline = Pair(0, "LWPOLYLINE") + Pair(5, "900") + Pair(8, "0") + Pair(90, "200");
  // The vertices alone take 3090 bytes, so here the record's own length makes it heavy, not a
  // block it refers to.
  for (int k = 0; k < 200; ++k) polyline += Pair(10, std::to_string(k)) + Pair(20, "0.5");
  const std::string text = Drawing(polyline + Line(7, "901"));
  const File f(text);
  const EntityChunks chunks = SurveyOf(f, 64).chunks;
  std::size_t at = 0;
  while (at < chunks.cuts.size() && chunks.cuts[at].offset != text.find("  0\nLWPOLYLINE\n")) ++at;
  // Fails both when no cut falls on the polyline, as the search then stops at the size, and when
  // no cut follows it.
  ASSERT_LT(at + 1, chunks.cuts.size());
  EXPECT_TRUE(chunks.cuts[at].heavy);
  EXPECT_EQ(chunks.cuts[at + 1].offset, text.find("  0\nLINE\n  5\n901\n"));
  EXPECT_FALSE(chunks.cuts[at + 1].heavy);
}

TEST(EntityChunks, AreNotCutWhereTheSectionCannotBe) {
  const File plain(Drawing());
  // A chunk size of zero asks for no cuts.
  EXPECT_TRUE(SurveyOf(plain, 0).chunks.cuts.empty());
  // A group of R2.x spans records; a file cut before its EOF is refused later.
  const File repeat(Drawing(Pair(0, "REPEAT") + Pair(8, "0") + Line(1) + Pair(0, "ENDREP")));
  EXPECT_FALSE(SurveyOf(repeat, 64).chunks.usable);
  EXPECT_TRUE(SurveyOf(repeat, 64).chunks.cuts.empty());
  const File cut(Drawing({}, false));
  EXPECT_FALSE(SurveyOf(cut, 64).chunks.usable);
}

// Not quite a rotation: the images of X and Y have squared lengths of about 1.027 and 0.969, so a
// circle in the XY plane becomes an ellipse.
AffineMap Oblique() {
  AffineMap m;
  const long double rows[3][4] = {{0.7071L, -0.7071L, 0, 1.5L},
                                  {-0.4082L, -0.4082L, 0.8165L, -2},
                                  {0.6L, 0.55L, 0.58L, 0.25L}};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) m.m[r][c] = rows[r][c];
  return m;
}

TEST(EntityChunks, OnThreadsWriteWhatOneThreadWrites) {
  // With a line longer than a worker's reader holds at first.
  const std::string longText = Pair(0, "TEXT") + Pair(5, "950") + Pair(8, "0") + Pair(10, "1") +
                               Pair(20, "2") + Pair(30, "0") + Pair(40, "0.5") +
                               Pair(1, std::string(300000, 'x'));
  const std::string text = Drawing(longText + Line(3, "951"));
  // The sizes run from less than one LINE to more than the whole drawing; the long text line
  // exceeds the first three.
  for (const std::uint64_t chunk : {64u, 300u, 5000u, 1000000u}) {
    const File in(text);
    // New outputs each time round, so nothing written for one chunk size can be compared with
    // another.
    const File one(""), many("");
    EntityOptions options;
    ASSERT_TRUE(TransformEntities(in.fd(), one.fd(), Oblique(), options).ok);
    options.threads = 4;
    options.chunkBytes = chunk;
    const EntityOutcome outcome = TransformEntities(in.fd(), many.fd(), Oblique(), options);
    ASSERT_TRUE(outcome.ok) << outcome.message;
    EXPECT_EQ(many.Read(), one.Read()) << chunk;
  }
}

TEST(EntityChunks, OnThreadsTellTheFirstBadNumber) {
  std::string text = Drawing();
  const std::size_t early = text.find("\n-3.25\n", text.find("  5\n210\n"));
  const std::size_t late = text.find("\n-3.25\n", text.find("  5\n515\n"));
  // The replacement is as long as "-3.25", so the offsets found above stay valid; the added one
  // skips the newline that begins the match.
  text.replace(late + 1, 5, "2,500");
  text.replace(early + 1, 5, "1,500");
  const File in(text);
  const File one(""), many("");
  EntityOptions options;
  const EntityOutcome reference = TransformEntities(in.fd(), one.fd(), Oblique(), options);
  options.threads = 3;
  // At this size the two bad numbers lie in different chunks, so a thread may meet the later one
  // first; the outcome must still be that of the earlier.
  options.chunkBytes = 64;
  const EntityOutcome outcome = TransformEntities(in.fd(), many.fd(), Oblique(), options);
  EXPECT_FALSE(outcome.ok);
  EXPECT_EQ(outcome.errorNumber, reference.errorNumber);
  EXPECT_EQ(outcome.message, reference.message);
  EXPECT_NE(outcome.message.find("1,500"), std::string::npos);
}

}  // namespace
}  // namespace sarvin::entities
