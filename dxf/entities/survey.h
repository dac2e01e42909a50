#ifndef SARVIN_DXF_ENTITIES_SURVEY_H_
#define SARVIN_DXF_ENTITIES_SURVEY_H_

// A quick look at the whole file before anything is written: what its block
// references expand into (a tiny file can hold a MINSERT of 32767 x 32767
// cells, or blocks nested into 10^9 entities), its largest handle and its
// handle seed. It reads the lines the pair reader reads, with none of the
// work of a record; a file it cannot follow to the end (one the pair reader
// refuses) is left to the transformation to refuse with its own words.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sarvin::entities {

// The bounds a transformation keeps to: the entities the drawing may expand
// into, and the estimated bytes of the output (20 times the input, plus an
// allowance that grows with the entity limit: 1 GB at the default).
inline constexpr std::uint64_t kDefaultMaxEntities = 100'000'000;
inline constexpr std::uint64_t kOutputPerInput = 20;
inline constexpr std::uint64_t kAllowanceBytes = 1'000'000'000;
std::uint64_t OutputAllowance(std::uint64_t inputBytes, std::uint64_t maxEntities);

// The version of a $ACADVER value: its digits (1009 is R12, 1015 R2000), 1009
// for anything else.
int VersionOf(std::string_view acadver);

struct SurveyLimits {
  std::uint64_t maxEntities = kDefaultMaxEntities;
  std::uint64_t inputBytes = 0;
  // The work of each chunk the entities are cut into for threads (bytes of
  // input plus the bytes its references expand into); 0 cuts none.
  std::uint64_t chunkBytes = 0;
};

// Where a chunk of the entity section begins: the pair of a record that
// belongs to no record before it, or the section's first pair.
struct ChunkCut {
  std::uint64_t offset = 0;
  std::uint64_t line = 0;  // of its first code line
  // A chunk of one record that is far more than a chunk's work, itself or
  // what it expands into (a reference to a big block), which the one writing
  // the output transforms straight into it, so that no worker holds its
  // image.
  bool heavy = false;
};

// The chunks of the first ENTITIES section: each runs from its cut to the
// next, the last to the section's ENDSEC.
struct EntityChunks {
  bool usable = false;  // the file was read to its end, with no REPEAT group
  std::vector<ChunkCut> cuts;
  ChunkCut end;         // the ENDSEC pair
};

struct Survey {
  bool complete = false;          // read to its EOF
  int version = 1009;             // the digits of $ACADVER
  bool hasHandSeed = false;
  std::uint64_t handSeed = 0;
  std::uint64_t maxHandle = 0;    // the largest 5 or 105 outside the header
  // The model space with every reference expanded (saturating at 2^64 - 1):
  // its entities, those that come from block references (each of them a new
  // entity with a new handle), and the estimated bytes of the output.
  std::uint64_t entities = 0;
  std::uint64_t exploded = 0;
  std::uint64_t outputBytes = 0;
  EntityChunks chunks;  // when asked for (SurveyLimits::chunkBytes)
};

// Reads the file on fd from its start (and leaves it wherever it ends).
// Throws EntityError (kTooBigError) naming the reference, its line and its
// count as soon as the drawing is seen to pass a bound.
Survey SurveyDrawing(int fd, const SurveyLimits& limits);

}  // namespace sarvin::entities

#endif  // SARVIN_DXF_ENTITIES_SURVEY_H_
