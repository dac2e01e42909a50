#ifndef SARVIN_DXF_ENTITIES_ENTITY_SINK_H_
#define SARVIN_DXF_ENTITIES_ENTITY_SINK_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <iterator>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "dxf/entities/conic.h"
#include "dxf/entities/pair_writer.h"
#include "dxf/entities/record.h"
#include "geometry/vec3.h"

namespace sarvin::entities {

// What the whole drawing tells every family: the version decides which
// entities may be written, the block records who owns what.
struct DrawingFacts {
  int version = 1009;             // the digits of $ACADVER: 1009 is R12, 1015 R2000
  bool Markers() const { return version >= 1012; }       // subclass markers and owners (R13)
  bool HasEllipse() const { return version >= 1012 || ellipses; }  // ELLIPSE and SPLINE (R13)
  bool HasLwPolyline() const { return version >= 1014; }  // LWPOLYLINE (R14)
  bool handles = false;           // entities carry handles (5)
  std::string modelSpaceRecord;   // handle of the *Model_Space block record, or empty
  std::string paperSpaceRecord;   // handle of the *Paper_Space block record, or empty
  // The map is flat (IsFlatMap): every image is written in z = 0 with the
  // extrusion (0,0,1), and an entity the map collapses as what is left of it.
  bool flat = false;
  // ELLIPSE written whatever the version, for an output that only this
  // program reads back (the pictures), where curves stay exact.
  bool ellipses = false;
  // Where curves are flattened (no ELLIPSE): how far the chords may stray
  // from them, a part of the drawing's extent measured by a first pass
  // (measuring); 0 where the extent is not known.
  long double chordTolerance = 0;
  bool measuring = false;
};

// A block definition from the BLOCKS section, parsed for the explosion of the
// references to it (the section itself is written out as it was read).
struct Block {
  std::string name;
  Vec3 base;                      // 10/20/30
  int flags = 0;                  // 70
  std::uint64_t line = 0;         // of its BLOCK entity
  // Each with its VERTEXes, ATTRIBs, SEQEND; a deque, which never moves what
  // it holds, so that a big block never needs room for itself twice.
  std::deque<Record> entities;
};

// The fields of the common part of an entity: in files with subclass markers
// everything before the first marker that is not AcDbEntity; without them,
// the codes only the common part uses, wherever they stand.
bool IsHeadCode(int code);

// The common groups a reader takes from wherever they stand in an entity, as
// some writers (dxflib among them) put them after the entity's own subclass
// marker: layer, linetype, colour, space, lineweight, linetype scale,
// visibility, true colour, colour name, transparency, shadow, material,
// visual style, plot style. The first of each counts; it is written once, in
// the common part.
inline constexpr int kCommonCodes[] = {8,   6,   62,  67,  370, 48,  60, 420,
                                       430, 440, 284, 347, 348, 380, 390};
inline constexpr std::size_t kCommonCount = std::size(kCommonCodes);
// The place of a code in kCommonCodes, or -1.
int CommonSlot(int code);

inline constexpr std::uint32_t kNoField = static_cast<std::uint32_t>(-1);

struct EntityParts {
  std::size_t bodyBegin = 0;      // first field of the family's own groups
  std::size_t xdataBegin = 0;     // first 1001 group, or the view's end
  // Where the common groups stop being looked for: an embedded object
  // (101), or a subclass that uses their codes for its own groups.
  std::size_t commonEnd = 0;
  bool markers = false;           // the entity has subclass markers
  // The slots (bits by CommonSlot) whose first field stands in the body.
  std::uint32_t commonInBody = 0;
  // The first field of each common group (by CommonSlot), counted from the
  // view's begin, or kNoField.
  std::array<std::uint32_t, kCommonCount> common{};
  std::size_t CommonField(int slot, std::size_t begin) const {
    return common[slot] == kNoField ? static_cast<std::size_t>(-1) : begin + common[slot];
  }
};
EntityParts PartsOf(const View& v);
// True for a field of the body (between bodyBegin and xdataBegin) that
// belongs to the family, not to the common part or a subclass marker.
bool IsBodyField(const View& v, const EntityParts& parts, std::size_t i);
// The value of a common group (one of kCommonCodes), or empty.
std::string_view CommonValue(const View& v, const EntityParts& parts, int code);

// The common part of an entity (handle, owner, layer, colour, linetype, ...)
// as the sink writes it in front of a family's own groups: taken from a
// source entity, with the values an exploded block reference imposes put in
// place of the source's. A head without a source is a new entity on layer 0.
struct EntityHead {
  View source;                    // record null: no source
  // The source's handle, persistent groups (102) and extended data go with
  // the first entity written for it, and only in model space; every other
  // entity is new and gets a new handle.
  bool keepIdentity = false;
  // Overrides: empty keeps the source's value (or leaves it out).
  std::string_view layer;         // 8
  std::string_view linetype;      // 6
  std::string_view colour;        // 62
  std::string_view lineweight;    // 370
  std::string_view trueColour;    // 420, "-" removes the source's
  // An entity written as part of another (a VERTEX of a POLYLINE): not
  // counted as one of the section's, and owned by ownerHandle when that is
  // not 0 (a new POLYLINE); otherwise by the model space.
  bool child = false;
  std::uint64_t ownerHandle = 0;
  // Where the source's common part, body and extended data lie, found once
  // (HeadOf finds it) for the pieces written from one source.
  bool partsKnown = false;
  EntityParts parts;
};

// The largest handle: a new one stays below it, so that the seed after the
// last new one is a handle too.
inline constexpr std::uint64_t kLastHandle = ~std::uint64_t{0};

// What a sink has counted and kept, to be taken in by another (a chunk's,
// by the sink of the whole output).
struct SinkTally {
  std::uint64_t newHandles = 0;
  bool hasExtents = false;
  Vec3 min, max;
  std::map<std::string, std::uint64_t> leftOut;
  std::uint64_t written = 0;
};

// Where the families write: it opens each entity with its type and head
// (assigning handles and owners), closes it (with the source's extended data
// when it keeps its identity), counts what was written and what was left out,
// and keeps the extents of everything written in model space.
class EntitySink {
 public:
  EntitySink(PairWriter& writer, const DrawingFacts& facts, std::uint64_t firstNewHandle);
  // A sink of a chunk transformed on a thread of its own: its new handles
  // are deferred (kDeferredHandle on), numbered by the writer of the output.
  struct DeferredHandles {};
  EntitySink(PairWriter& writer, const DrawingFacts& facts, DeferredHandles);

  SinkTally Tally() const;
  // Takes in what the sink of the next chunk found, as if this one had
  // written the chunk: its new handles (refused where they would pass the
  // last handle, as Begin refuses), its extents, its counts. The extents are
  // taken as Extend takes points, so they come out as one sink's would.
  void Absorb(const SinkTally& chunk);
  // Refuses the new handles a chunk took before it failed, when they would
  // have passed the last handle first.
  void CheckHandles(std::uint64_t newHandles) const;

  PairWriter& Out() { return writer_; }
  const DrawingFacts& Facts() const { return facts_; }

  // Writes 0 type and the head; returns the handle the entity has (0 when
  // the drawing has no handles or the source's handle is kept unreadable).
  std::uint64_t Begin(std::string_view type, const EntityHead& head);
  // A subclass marker, written only where the version has them.
  void Marker(std::string_view name);
  void End(const EntityHead& head);

  // An entity copied as it was read (paper space): every field of the view.
  void Copy(const View& v);

  void Extend(Vec3 p);
  void ExtendEllipse(const SpaceEllipse& e);
  bool HasExtents() const { return hasExtents_; }
  Vec3 ExtentMin() const { return min_; }
  Vec3 ExtentMax() const { return max_; }

  void LeaveOut(std::string_view type);
  const std::map<std::string, std::uint64_t>& LeftOut() const { return leftOut_; }
  // Entities begun that are not children: those at the top of the section.
  std::uint64_t Written() const { return written_; }
  std::uint64_t NextHandle() const { return nextHandle_; }

 private:
  bool InsideExtents(const SpaceEllipse& e) const;

  PairWriter& writer_;
  const DrawingFacts& facts_;
  std::uint64_t firstNewHandle_;
  std::uint64_t nextHandle_;
  bool hasExtents_ = false;
  Vec3 min_, max_;
  std::map<std::string, std::uint64_t> leftOut_;
  std::uint64_t written_ = 0;
};

}  // namespace sarvin::entities

#endif  // SARVIN_DXF_ENTITIES_ENTITY_SINK_H_
