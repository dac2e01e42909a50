"""The common groups of an entity (layer, colour, linetype, lineweight, ...)
wherever the writer put them. dxflib (QCAD, LibreCAD, OpenSCAD) writes them
after the entity's own subclass marker, and its MTEXT writes one a second
time after its own groups; ezdxf's loader takes the first of each from
wherever it stands. The output holds each once, in the common part, with the
values ezdxf reads from the input, and exploded block entities inherit the
reference's."""
import os
import unittest

import ezdxf

import entities_support as support


def pairs_text(pairs):
    return "".join("%3d\n%s\n" % (code, value) for code, value in pairs)


def entity(kind, handle, own_marker, common, body, owner="1F", entity_marker=None):
    """One entity in dxflib's layout: AcDbEntity (and its second marker)
    first, the common groups after them."""
    out = [(0, kind), (5, handle), (330, owner), (100, "AcDbEntity")]
    if entity_marker is not None:
        out.append((100, entity_marker))
    out.append((100, own_marker))
    return out + common + body


def dxflib_drawing():
    """A small R2004 drawing written as dxflib writes one."""
    header = [(0, "SECTION"), (2, "HEADER"), (9, "$ACADVER"), (1, "AC1018"),
              (9, "$HANDSEED"), (5, "FFFF"), (0, "ENDSEC")]
    tables = [(0, "SECTION"), (2, "TABLES"),
              (0, "TABLE"), (2, "LTYPE"), (5, "5"), (330, "0"), (100, "AcDbSymbolTable"), (70, 2)]
    for handle, name, pattern in (("14", "CONTINUOUS", []), ("15", "DASHED", [0.5, -0.25])):
        tables += [(0, "LTYPE"), (5, handle), (330, "5"), (100, "AcDbSymbolTableRecord"),
                   (100, "AcDbLinetypeTableRecord"), (2, name), (70, 0), (3, ""), (72, 65),
                   (73, len(pattern)), (40, sum(abs(p) for p in pattern))]
        tables += [(49, p) for p in pattern]
    tables += [(0, "ENDTAB"), (0, "TABLE"), (2, "LAYER"), (5, "2"), (330, "0"),
               (100, "AcDbSymbolTable"), (70, 3)]
    for handle, name, colour in (("10", "0", 7), ("11", "Muri", 1), ("12", "Quote", 3)):
        tables += [(0, "LAYER"), (5, handle), (330, "2"), (100, "AcDbSymbolTableRecord"),
                   (100, "AcDbLayerTableRecord"), (2, name), (70, 0), (62, colour),
                   (6, "CONTINUOUS"), (370, -3), (390, "0")]
    tables += [(0, "ENDTAB"), (0, "TABLE"), (2, "BLOCK_RECORD"), (5, "1"), (330, "0"),
               (100, "AcDbSymbolTable"), (70, 3)]
    for handle, name in (("1F", "*Model_Space"), ("1B", "*Paper_Space"), ("20", "PEZZO")):
        tables += [(0, "BLOCK_RECORD"), (5, handle), (330, "1"), (100, "AcDbSymbolTableRecord"),
                   (100, "AcDbBlockTableRecord"), (2, name)]
    tables += [(0, "ENDTAB"), (0, "ENDSEC")]

    def block(name, handle, end_handle, record, contents):
        return ([(0, "BLOCK"), (5, handle), (330, record), (100, "AcDbEntity"), (8, "0"),
                 (100, "AcDbBlockBegin"), (2, name), (70, 0), (10, 0.0), (20, 0.0), (30, 0.0),
                 (3, name), (1, "")] + contents +
                [(0, "ENDBLK"), (5, end_handle), (330, record), (100, "AcDbEntity"), (8, "0"),
                 (100, "AcDbBlockEnd")])

    # In the block: layer "0" and BYBLOCK, which the reference decides.
    pezzo = (entity("LINE", "40", "AcDbLine", [(8, "0"), (62, 0), (6, "BYBLOCK"), (370, -2)],
                    [(10, -1.0), (20, 0.0), (30, 0.0), (11, 1.0), (21, 0.5), (31, 0.0)], owner="20") +
             entity("CIRCLE", "41", "AcDbCircle", [(8, "Quote"), (62, 5)],
                    [(10, 0.0), (20, 0.0), (30, 0.0), (40, 0.75)], owner="20"))
    blocks = ([(0, "SECTION"), (2, "BLOCKS")] + block("*Model_Space", "21", "22", "1F", []) +
              block("*Paper_Space", "1C", "1D", "1B", []) + block("PEZZO", "42", "43", "20", pezzo) +
              [(0, "ENDSEC")])

    entities = [(0, "SECTION"), (2, "ENTITIES")]
    entities += entity("INSERT", "55", "AcDbBlockReference",
                       [(8, "Muri"), (62, 1), (6, "DASHED"), (370, 70)],
                       [(2, "PEZZO"), (10, 8.0), (20, 2.0), (30, 0.0), (41, 2.0), (42, 1.5),
                        (50, 25.0)])
    entities += entity("LINE", "50", "AcDbLine",
                       [(8, "Muri"), (62, 7), (6, "DASHED"), (370, 35), (48, 2.5)],
                       [(10, 0.0), (20, 0.0), (30, 0.0), (11, 10.0), (21, 4.0), (31, 1.0)])
    entities += entity("CIRCLE", "51", "AcDbCircle",
                       [(8, "Quote"), (62, 3), (6, "DASHED"), (370, 50), (420, 0x123456)],
                       [(10, 5.0), (20, 5.0), (30, 0.0), (40, 2.0)])
    entities += entity("ARC", "52", "AcDbArc",
                       [(8, "Muri"), (62, 4), (370, 18), (440, 0x0200007F)],
                       [(10, 2.0), (20, 1.0), (30, 0.0), (40, 3.0), (50, 10.0), (51, 200.0)],
                       entity_marker="AcDbCircle")
    entities += entity("LWPOLYLINE", "53", "AcDbPolyline",
                       [(8, "Quote"), (62, 6), (6, "DASHED"), (60, 0)],
                       [(90, 3), (70, 1), (10, 0.0), (20, 0.0), (10, 4.0), (20, 0.0), (42, 0.5),
                        (10, 4.0), (20, 3.0)])
    # MTEXT: the layer once more after its own groups.
    entities += entity("MTEXT", "54", "AcDbMText", [(8, "Quote"), (62, 2), (370, 25)],
                       [(10, 1.0), (20, 2.0), (30, 0.0), (40, 0.5), (41, 6.0), (71, 1), (72, 1),
                        (1, "Quota"), (7, "Standard"), (50, 30.0), (8, "Quote")])
    entities += [(0, "ENDSEC")]
    objects = [(0, "SECTION"), (2, "OBJECTS"), (0, "DICTIONARY"), (5, "C"), (330, "0"),
               (100, "AcDbDictionary"), (281, 1), (0, "ENDSEC")]
    return pairs_text(header + tables + blocks + entities + objects + [(0, "EOF")])


# The common groups ezdxf reads, with the value a missing one has.
ATTRIBUTES = ("layer", "color", "linetype", "lineweight", "ltscale", "invisible", "true_color",
              "transparency")


def look(e):
    return {name: e.dxf.get(name) for name in ATTRIBUTES}


def entity_groups(path):
    """The groups of each model-space entity of a file, as (type, [(code, value)])."""
    with open(path, encoding="utf8") as f:
        lines = f.read().split("\n")
    pairs = [(int(lines[i]), lines[i + 1].strip()) for i in range(0, len(lines) - 1, 2)]
    start = pairs.index((2, "ENTITIES"))
    out = []
    for code, value in pairs[start + 1:]:
        if code == 0:
            if value == "ENDSEC":
                break
            out.append((value, []))
        else:
            out[-1][1].append((code, value))
    return out


class CommonGroups(unittest.TestCase):
    def setUp(self):
        self.folder = support.temporary_folder()
        self.addCleanup(self.folder.cleanup)
        self.source = os.path.join(self.folder.name, "dxflib.dxf")
        with open(self.source, "w", encoding="utf8", newline="\n") as f:
            f.write(dxflib_drawing())
        self.target = os.path.join(self.folder.name, "out.dxf")
        self.source_doc, self.output_doc = support.transform_audited(
            self, support.MAPS["shear"], self.source, self.target)

    def test_geometry_is_the_reference_image(self):
        judged = support.compare(self.source, self.target, support.MAPS["shear"],
                                 only={"LINE", "CIRCLE", "ARC", "LWPOLYLINE", "MTEXT"})
        self.assertEqual(judged.failures, [])
        self.assertEqual(judged.groups, 5)

    def test_each_entity_keeps_its_common_groups(self):
        output = {e.dxf.handle: e for e in self.output_doc.modelspace()}
        checked = 0
        for e in self.source_doc.modelspace():
            if e.dxftype() == "INSERT":
                continue
            with self.subTest(entity=e.dxftype()):
                self.assertIn(e.dxf.handle, output)
                want = look(e)
                self.assertEqual(want["layer"], {"50": "Muri", "51": "Quote", "52": "Muri",
                                                 "53": "Quote", "54": "Quote"}[e.dxf.handle],
                                 "ezdxf's own reading of the input")
                self.assertEqual(look(output[e.dxf.handle]), want)
                checked += 1
        self.assertEqual(checked, 5)

    def test_exploded_block_inherits_the_reference(self):
        reference = next(e for e in self.source_doc.modelspace() if e.dxftype() == "INSERT")
        # What comes before the first entity of the drawing's own.
        entities = list(self.output_doc.modelspace())
        pieces = entities[:next(i for i, e in enumerate(entities) if e.dxf.handle == "50")]
        self.assertEqual(sorted(e.dxftype() for e in pieces), ["ELLIPSE", "LINE"])
        for e in pieces:
            with self.subTest(entity=e.dxftype()):
                if e.dxftype() == "LINE":  # layer 0 and BYBLOCK: the reference's
                    self.assertEqual((e.dxf.layer, e.dxf.color, e.dxf.linetype, e.dxf.lineweight),
                                     (reference.dxf.layer, reference.dxf.color,
                                      reference.dxf.linetype, reference.dxf.lineweight))
                else:  # its own
                    self.assertEqual((e.dxf.layer, e.dxf.color), ("Quote", 5))

    def test_each_common_group_once_before_the_entity_own_groups(self):
        for kind, groups in entity_groups(self.target):
            with self.subTest(entity=kind):
                codes = [c for c, _ in groups]
                own = [i for i, (c, v) in enumerate(groups) if c == 100 and v != "AcDbEntity"]
                first_own = own[0] if own else len(groups)
                for code in (8, 6, 62, 370, 48, 60, 420, 440):
                    self.assertLessEqual(codes.count(code), 1, "code %d" % code)
                    if code in codes:
                        self.assertLess(codes.index(code), first_own, "code %d" % code)
                self.assertIn(8, codes)


if __name__ == "__main__":
    support.take_arguments()
    unittest.main()
