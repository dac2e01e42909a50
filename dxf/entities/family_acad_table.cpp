// ACAD_TABLE: a table is drawn by an anonymous block of its own (its lines,
// texts and cell contents, placed by the table), which the table references
// as an INSERT does: its block reference part (the block's name, 2, and the
// insertion point, 10) is exploded as that INSERT, with the table's layer
// and look; the table's own data (rows, columns, cells, styles) describes
// what the block already draws and is not needed for the image.

#include "dxf/entities/families.h"
#include "dxf/entities/family_inserts.h"

namespace sarvin::entities {

void TransformAcadTable(const EntityContext& context, const Record& record, const AffineMap& map,
                        EntitySink& sink) {
  const View v(record, 0);
  const EntityParts parts = PartsOf(v);
  Record insert;
  insert.Add(RawPair{0, "INSERT", v.Line()});
  bool table = false;  // in the table's own subclass
  for (std::size_t i = v.begin + 1; i < v.end; ++i) {
    const int code = v.Code(i);
    if (i < parts.xdataBegin) {
      if (code == 100)
        table = table ||
                !(SameName(v.Value(i), "AcDbEntity") || SameName(v.Value(i), "AcDbBlockReference"));
      // The common groups, wherever the writer put them, stay with the reference.
      if (table && !(CommonSlot(code) >= 0 && i < parts.commonEnd)) continue;
    }
    insert.Add(RawPair{code, v.Value(i), v.LineOf(i)});
  }
  TransformInserts(context, insert, map, sink);
}

}  // namespace sarvin::entities
