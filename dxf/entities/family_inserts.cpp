// Block references. An INSERT is replaced by the images of the entities of
// its block under the insert's own map followed by the map given, cell by
// cell for a MINSERT (rows outer, columns inner; a zero spacing puts every
// cell of its row or column in one place, which is drawn once). Nested
// references compose their maps again; a block that contains itself, or a
// nesting deeper than any drawing needs, is refused.
//
// The format's inheritance: an entity of the block on layer "0" takes the
// reference's layer; colour BYBLOCK (62 = 0) takes the reference's colour
// (its true colour too, or none), linetype BYBLOCK the reference's linetype,
// lineweight BYBLOCK (-2) the reference's lineweight. A reference that has no
// value of its own passes BYLAYER on. Inner references resolve first, so an
// entity two levels down on layer "0" inside a reference on layer "0" ends
// on the outer reference's layer.
//
// Attributes. The ATTRIBs after an INSERT are already placed in the
// reference's coordinates: they go through the map given, not the insert's,
// and (as every cell of a MINSERT draws them) are moved with each cell. With
// their INSERT gone they have nothing to belong to, so each becomes the TEXT
// it draws: the attribute's own groups (tag, prompt, flags, field length,
// lock) are dropped and its vertical alignment (74) becomes TEXT's (73). The
// inheritance above applies to them as to the block's entities. Invisible
// attributes draw nothing and are not written. In a block, an ATTDEF is the
// template of the ATTRIBs and draws nothing, except a constant one (flag 2),
// which every reference shows as it stands and which becomes a TEXT likewise.
//
// A reference to a block the file does not define, or to an external
// reference (whose entities are in another file), is counted as left out; its
// attributes are still written.

#include "dxf/entities/family_inserts.h"

#include <cmath>
#include <string>

#include "dxf/entities/entity_error.h"
#include "dxf/entities/families.h"
#include "dxf/entities/family_support.h"
#include "dxf/entities/trig.h"
#include "geometry/constants.h"

namespace sarvin::entities {

namespace {

// Deeper than any drawing nests its blocks; a chain this long is a cycle
// through names that differ, or a file built to exhaust the reader.
constexpr int kMaxBlockDepth = 64;
// Columns and rows of a MINSERT are 16-bit integers in the format.
constexpr long long kMaxCells = 32767;

constexpr int kAttributeInvisible = 1;
constexpr int kAttributeConstant = 2;
constexpr int kBlockExternal = 4;

// A group of an entity's common part (layer, colour, ...), or empty.
std::string_view HeadValue(const View& v, const EntityParts& parts, int code) {
  return Stripped(CommonValue(v, parts, code));
}

bool IntIs(std::string_view text, long long value) {
  long long v = 0;
  return ParseInt(text, v) && v == value;
}

// What a reference (an INSERT or a DIMENSION) imposes on its block's entities.
class ReferenceScope final : public BlockScope {
 public:
  ReferenceScope(const BlockScope* parent, const View& reference, std::string_view block)
      : BlockScope(parent), block_(block) {
    const EntityParts parts = PartsOf(reference);
    auto own = [&](int code) { return HeadValue(reference, parts, code); };
    layer_ = own(8);
    if (layer_.empty()) layer_ = "0";
    colour_ = own(62);
    if (colour_.empty()) colour_ = "256";
    linetype_ = own(6);
    if (linetype_.empty()) linetype_ = "BYLAYER";
    lineweight_ = own(370);
    if (lineweight_.empty()) lineweight_ = "-1";
    trueColour_ = own(420);
    if (trueColour_.empty()) trueColour_ = "-";
  }

  void Apply(EntityHead& head) const override {
    const View& s = head.source;
    EntityParts found;
    if (s.record != nullptr && !head.partsKnown) found = PartsOf(s);
    const EntityParts& parts = head.partsKnown ? head.parts : found;
    auto current = [&](std::string_view override, int code, std::string_view fallback) {
      if (!override.empty()) return override;
      if (s.record == nullptr) return fallback;
      const std::string_view own = HeadValue(s, parts, code);
      return own.empty() ? fallback : own;
    };
    if (current(head.layer, 8, "0") == "0") head.layer = layer_;
    if (IntIs(current(head.colour, 62, "256"), 0)) {
      head.colour = colour_;
      head.trueColour = trueColour_;
    }
    if (SameName(current(head.linetype, 6, "BYLAYER"), "BYBLOCK")) head.linetype = linetype_;
    if (IntIs(current(head.lineweight, 370, "-1"), -2)) head.lineweight = lineweight_;
  }

  std::string_view BlockName() const override { return block_; }

 private:
  std::string_view block_;
  std::string_view layer_, colour_, linetype_, lineweight_, trueColour_;
};

AffineMap Translation(Vec3 t) {
  AffineMap m;
  m.m[0][3] = t.x;
  m.m[1][3] = t.y;
  m.m[2][3] = t.z;
  return m;
}

// The TEXT an attribute (ATTRIB, or a constant ATTDEF) draws, as a record the
// text family maps like any other.
void AttributeAsText(const View& v, Record& text) {
  text.Clear();
  text.Add(RawPair{0, "TEXT", v.Line()});
  const EntityParts parts = PartsOf(v);
  bool own = false;  // in the attribute's own subclass
  for (std::size_t i = v.begin + 1; i < v.end; ++i) {
    const int code = v.Code(i);
    // An embedded multi-line text follows its own rules; the single line
    // before it is what every reader draws.
    if (code == 101) break;
    if (code == 100 && i < parts.xdataBegin) {
      own = !IsEntityMarker(v.Value(i)) && !SameName(v.Value(i), "AcDbText");
      if (!own) text.Add(RawPair{code, v.Value(i), v.LineOf(i)});
      continue;
    }
    // The common groups, wherever the writer put them, stay with the text.
    if (CommonSlot(code) >= 0 && i < parts.commonEnd) {
      text.Add(RawPair{code, v.Value(i), v.LineOf(i)});
      continue;
    }
    const bool attributeGroup =
        i < parts.xdataBegin && (parts.markers ? own : IsBodyField(v, parts, i));
    if (attributeGroup) {
      if (code == 74) {
        text.Add(RawPair{73, v.Value(i), v.LineOf(i)});
        continue;
      }
      if (code == 2 || code == 3 || code == 70 || code == 73 || code == 280 || code == 340)
        continue;
      if (parts.markers) continue;  // the rest of the attribute's subclass
    }
    text.Add(RawPair{code, v.Value(i), v.LineOf(i)});
  }
}

void WriteAttribute(const EntityContext& context, const View& v, const AffineMap& map,
                    EntitySink& sink) {
  if ((v.Int(70, 0) & kAttributeInvisible) != 0) return;
  Record text;
  AttributeAsText(v, text);
  TransformRecord(context, text, map, sink);
}

// The entities of a block through blockMap then map, under the reference's scope.
void ExplodeBlock(const EntityContext& context, const View& reference, const Block& block,
                  const AffineMap& blockMap, const AffineMap& map, EntitySink& sink) {
  int depth = 0;
  for (const BlockScope* s = context.scope; s != nullptr; s = s->Parent()) {
    if (SameName(s->BlockName(), block.name)) {
      ThrowBadFile(reference.Line(), "il blocco \"" + block.name +
                                         "\" contiene un riferimento a se stesso (direttamente o "
                                         "attraverso altri blocchi)");
    }
    ++depth;
  }
  if (depth >= kMaxBlockDepth) {
    ThrowBadFile(reference.Line(), "blocchi annidati oltre " + std::to_string(kMaxBlockDepth) +
                                       " livelli (blocco \"" + block.name + "\")");
  }
  const ReferenceScope scope(context.scope, reference, block.name);
  const EntityContext inner = context.Within(scope);
  const AffineMap composed = ComposeMaps(blockMap, map);
  RepeatGroups repeats;
  for (const Record& r : block.entities) {
    if (repeats.LeavesOut(r.Type(), sink)) continue;
    if (r.Type() == "ATTDEF") {
      const View attdef(r, 0);
      if ((attdef.Int(70, 0) & kAttributeConstant) != 0)
        WriteAttribute(inner, attdef, composed, sink);
      continue;
    }
    TransformRecord(inner, r, composed, sink);
  }
}

long long CellCount(const View& v, int code) {
  const long long n = v.Int(code, 1);
  if (n > kMaxCells) {
    ThrowBadFile(v.LineOf(v.Find(code)), "MINSERT con " + std::to_string(n) +
                                             " colonne o righe: al piu' " +
                                             std::to_string(kMaxCells));
  }
  return n < 1 ? 1 : n;
}

}  // namespace

AffineMap InsertMap(const InsertPlacement& p, long double cellX, long double cellY) {
  const OcsAxes a = ArbitraryAxes(p.extrusion);
  const long double angle = p.rotationDeg * kDegToRad;
  const long double c = Cos(angle), s = Sin(angle);
  // The OCS axes turned by the rotation, then scaled: the linear part's columns.
  const Vec3 columns[3] = {Scale(Add(Scale(a.ax, c), Scale(a.ay, s)), p.scale.x),
                           Scale(Add(Scale(a.ax, -s), Scale(a.ay, c)), p.scale.y),
                           Scale(a.az, p.scale.z)};
  const Vec3 cell{c * cellX - s * cellY, s * cellX + c * cellY, 0};
  const Vec3 origin = OcsToWorld(a, Add(p.insertOcs, cell));
  AffineMap m;
  for (int r = 0; r < 3; ++r) {
    const long double col[3] = {r == 0   ? columns[0].x
                                : r == 1 ? columns[0].y
                                         : columns[0].z,
                                r == 0   ? columns[1].x
                                : r == 1 ? columns[1].y
                                         : columns[1].z,
                                r == 0   ? columns[2].x
                                : r == 1 ? columns[2].y
                                         : columns[2].z};
    const long double o = r == 0 ? origin.x : r == 1 ? origin.y : origin.z;
    m.m[r][0] = col[0];
    m.m[r][1] = col[1];
    m.m[r][2] = col[2];
    m.m[r][3] = o - (col[0] * p.base.x + col[1] * p.base.y + col[2] * p.base.z);
  }
  return m;
}

void TransformInserts(const EntityContext& context, const Record& record, const AffineMap& map,
                      EntitySink& sink) {
  const View v(record, 0);
  const std::string_view name = Stripped(v.Text(2));
  const Block* block = context.FindBlock(name);
  const bool drawn = block != nullptr && (block->flags & kBlockExternal) == 0;
  if (!drawn) sink.LeaveOut(v.Type());

  InsertPlacement p;
  p.insertOcs = v.PointOf(10, {});
  p.scale = {v.Real(41, 1), v.Real(42, 1), v.Real(43, 1)};
  p.rotationDeg = v.Real(50, 0);
  p.extrusion = v.Extrusion();
  if (block != nullptr) p.base = block->base;
  const long double columnSpacing = v.Real(44, 0), rowSpacing = v.Real(45, 0);
  const long long columns = columnSpacing == 0 ? 1 : CellCount(v, 70);
  const long long rows = rowSpacing == 0 ? 1 : CellCount(v, 71);

  // The attributes share the reference's scope, for the inheritance.
  const ReferenceScope scope(context.scope, v,
                             block != nullptr ? std::string_view(block->name) : name);
  const EntityContext attributes = context.Within(scope);
  const OcsAxes axes = ArbitraryAxes(p.extrusion);
  const long double angle = p.rotationDeg * kDegToRad;
  for (long long row = 0; row < rows; ++row) {
    for (long long column = 0; column < columns; ++column) {
      const long double cx = static_cast<long double>(column) * columnSpacing;
      const long double cy = static_cast<long double>(row) * rowSpacing;
      if (drawn) ExplodeBlock(context, v, *block, InsertMap(p, cx, cy), map, sink);
      if (record.Parts() < 2) continue;
      const Vec3 cell = OcsToWorld(
          axes, {Cos(angle) * cx - Sin(angle) * cy, Sin(angle) * cx + Cos(angle) * cy, 0});
      const AffineMap moved = ComposeMaps(Translation(cell), map);
      for (std::size_t part = 1; part < record.Parts(); ++part) {
        const View attrib(record, part);
        if (attrib.Type() == "ATTRIB") WriteAttribute(attributes, attrib, moved, sink);
      }
    }
  }
}

void TransformDimensions(const EntityContext& context, const Record& record, const AffineMap& map,
                         EntitySink& sink) {
  const View v(record, 0);
  const Block* block = context.FindBlock(Stripped(v.Text(2)));
  if (block == nullptr || Stripped(v.Text(2)).empty()) {
    sink.LeaveOut(v.Type());
    return;
  }
  // The block is drawn where it stands; a copied dimension may carry the
  // move of its copy as the clone insertion point (12, in its OCS).
  AffineMap place;
  if (v.Has(12)) place = Translation(OcsToWorld(ArbitraryAxes(v.Extrusion()), v.PointOf(12, {})));
  ExplodeBlock(context, v, *block, place, map, sink);
}

}  // namespace sarvin::entities
