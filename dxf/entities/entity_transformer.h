#ifndef SARVIN_DXF_ENTITIES_ENTITY_TRANSFORMER_H_
#define SARVIN_DXF_ENTITIES_ENTITY_TRANSFORMER_H_

// The entity-aware DXF transformer: every model-space entity is rewritten by
// its own geometry under one affine map.
//
// Layers, each of one concern: PairReader streams (code, value) pairs;
// Record holds one entity with the entities that belong to it (VERTEXes,
// ATTRIBs, SEQEND); the sections are walked here (entity_transformer.cpp);
// each family of entity types has a unit of its own (family_*.cpp) that
// reads a record's groups, maps them and writes the image through an
// EntitySink, which assigns handles and owners, writes the common part of
// each entity and keeps the extents.
//
// How a family unit plugs in:
// - write `void TransformXxx(const EntityContext&, const Record&, const
//   AffineMap&, EntitySink&)` in family_xxx.cpp, declared in families.h,
//   and add its type names to the table in family_table.cpp (and the source
//   to CMakeLists.txt);
// - build the head of each entity written with HeadOf(context, view): it
//   keeps the source's identity in model space and applies the inheritance
//   of the block reference being exploded (context.scope);
// - sink.Begin(type, head), sink.Marker("AcDbXxx"), the groups through
//   sink.Out(), sink.Extend(point) for each point written, sink.End(head);
// - a block reference explodes by looking its block up with
//   context.FindBlock(name), composing its own map with the map it was
//   given (ComposeMaps(blockToWorld, map)), and calling TransformRecord on
//   every entity of the block with a context whose scope is the reference.
//   Nested references compose again, to any depth (a cycle of blocks is
//   refused with EntityError).
// - a type that cannot be mapped is counted with sink.LeaveOut(type).

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "dxf/entities/entity_sink.h"
#include "dxf/entities/record.h"
#include "dxf/entities/survey.h"
#include "geometry/affine_map.h"

namespace sarvin::entities {

// What an exploded block reference imposes on the entities of its block (the
// format's inheritance: layer "0", BYBLOCK colour and linetype). The unit that
// explodes references derives from it; scopes nest as references do.
class BlockScope {
 public:
  explicit BlockScope(const BlockScope* parent) : parent_(parent) {}
  virtual ~BlockScope() = default;
  const BlockScope* Parent() const { return parent_; }
  // Sets the head's overrides for an entity of the block; the entity's own
  // values are in head.source.
  virtual void Apply(EntityHead& head) const = 0;
  // The block being exploded, to refuse a block that contains itself.
  virtual std::string_view BlockName() const = 0;

 private:
  const BlockScope* parent_;
};

using BlockTable = std::unordered_map<std::string, Block>;  // by upper-case name
class MlineStyles;

struct EntityContext {
  const DrawingFacts* facts = nullptr;
  const BlockTable* blocks = nullptr;
  const BlockScope* scope = nullptr;  // null in model space
  // Entity types defined by the drawing's CLASSES (application entities):
  // left out like proxies rather than refused as unknown.
  const std::vector<std::string>* classEntities = nullptr;
  // The drawing's MLINESTYLEs, read when an MLINE first asks for them.
  MlineStyles* mlineStyles = nullptr;

  const Block* FindBlock(std::string_view name) const;
  EntityContext Within(const BlockScope& inner) const {
    EntityContext c = *this;
    c.scope = &inner;
    return c;
  }
};

// The head for an entity written for the view: the source's identity kept in
// model space, the scopes' inheritance applied from the innermost out.
EntityHead HeadOf(const EntityContext& context, const View& source);

// Maps one record by the family its type belongs to; a type that cannot be
// mapped is left out and counted; a type no one defines throws EntityError.
void TransformRecord(const EntityContext& context, const Record& record, const AffineMap& map,
                     EntitySink& sink);

// The REPEAT ... ENDREP groups of R2.x files draw the entities between them
// in a pattern that later versions of the format dropped: the group is left
// out, its REPEAT and every entity in it counted by type (ENDREP is no
// entity). One of these follows a section's or a block's records in order.
class RepeatGroups {
 public:
  // True for a record left out so.
  bool LeavesOut(std::string_view type, EntitySink& sink) {
    if (type == "ENDREP") {
      inside_ = false;
      return true;
    }
    if (type == "REPEAT") inside_ = true;
    if (!inside_) return false;
    sink.LeaveOut(type);
    return true;
  }

 private:
  bool inside_ = false;
};

struct EntityOutcome {
  bool ok = false;
  int errorNumber = 0;
  std::uint64_t line = 0;
  std::string message;  // Italian, with the line when there is one; empty when ok
  bool whileWriting = false;  // the output failed, not the input
  std::uint64_t entitiesWritten = 0;
  std::vector<std::pair<std::string, std::uint64_t>> leftOut;  // by type
};

// Small enough that the workers share the section's end evenly and begin
// writing soon, big enough that a chunk costs far more than its handing over.
inline constexpr std::size_t kDefaultEntityChunk = std::size_t{256} << 10;

// How a transformation is asked for.
struct EntityOptions {
  // Curves as ELLIPSE entities in every version (DrawingFacts::ellipses).
  bool ellipses = false;
  // The most entities the drawing may expand into through its block
  // references (the estimated output may grow with it): a drawing above it
  // is refused before anything is written.
  std::uint64_t maxEntities = kDefaultMaxEntities;
  // Threads for the entity section (below 2, one): it is cut into chunks of
  // about chunkBytes of work (input, and what its references expand into),
  // mapped side by side and written in order, byte for byte as on one thread.
  unsigned threads = 1;
  std::size_t chunkBytes = kDefaultEntityChunk;
};

// Reads the DXF file on inputFd (a regular file: it is read more than once)
// and writes its image under the map on outputFd. When !ok the output holds
// nothing a reader should take for a drawing; the caller discards it. A flat
// map (IsFlatMap: FlatMap of the map) writes the drawing in the plane z = 0.
EntityOutcome TransformEntities(int inputFd, int outputFd, const AffineMap& map,
                                const EntityOptions& options = {});

// The standard-error line counting the entities left out, empty when none.
std::string LeftOutLine(const EntityOutcome& outcome);

}  // namespace sarvin::entities

#endif  // SARVIN_DXF_ENTITIES_ENTITY_TRANSFORMER_H_
