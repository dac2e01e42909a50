"""MLINE in R2000 under maps with shear, non-uniform scale, a mirror and an
oblique axonometry: the standard style, and a style of four elements in
three colours with a fill, miters, square, round and inner-arc caps, open
and closed, straight and bent; an MLINE inside a block inserted twice.

The reference is ezdxf's own drawing of an MLINE (ezdxf.render.mline: the
LINEs, the ARCs of round caps and the fill HATCH its style defines), each
piece mapped by the Matrix44 (an arc as its image ellipse, the fill's
boundary with its half circles). The output holds the same pieces in the
same order, in the elements' colours, and nothing is left out. An MLINE
whose style is missing is left out and counted."""
import os
import unittest

import ezdxf
import numpy as np
from ezdxf.entities import Ellipse

import entities_support as support
from test_entities_hatch import reference_curves


def build(version="R2000"):
    doc = ezdxf.new(version, setup=True)
    msp = doc.modelspace()
    style = doc.mline_styles.new("QUATTRO")
    style.elements.append(0.5, 1)
    style.elements.append(0.2, 3, "DASHED")
    style.elements.append(-0.2, 3)
    style.elements.append(-0.5, 5)
    style.dxf.flags = 1 | 2 | 16 | 32 | 1024
    style.dxf.fill_color = 8
    msp.add_mline([(0, 0), (10, 0), (14, 6), (20, 6)], dxfattribs={"style_name": "QUATTRO", "layer": "MURI"})
    msp.add_mline([(0, 10), (8, 10), (8, 16), (0, 16)], close=True, dxfattribs={"style_name": "QUATTRO"})
    msp.add_mline([(0, 20, 1), (5, 25, 1), (12, 21, 1)], dxfattribs={"scale_factor": 2})
    same = doc.mline_styles.new("TONDA")
    same.elements.append(0.6, 2)
    same.elements.append(-0.6, 2)
    same.dxf.flags = 64 | 1024 | 1
    msp.add_mline([(30, 0), (36, 4)], dxfattribs={"style_name": "TONDA"})
    block = doc.blocks.new("PARETE")
    block.add_mline([(0, 0), (4, 0), (4, 3)], dxfattribs={"style_name": "QUATTRO", "color": 0})
    msp.add_blockref("PARETE", (40, 0, 0), dxfattribs={"rotation": 30, "xscale": 1.5, "color": 4})
    msp.add_blockref("PARETE", (50, 5, 0), dxfattribs={"yscale": -1})
    return doc


def pieces(src, m44):
    """ezdxf's pieces of every MLINE, each with the map that places it: an
    MLINE of a block is drawn in the block and its pieces placed by the
    reference (ezdxf's own transformation of an MLINE does not mirror its
    round caps' fill)."""
    out = []
    for e in src.modelspace():
        if e.dxftype() == "INSERT":
            placed = e.matrix44() * m44
            for q in src.blocks.get(e.dxf.name):
                out += [(p, placed) for p in q.virtual_entities()]
        elif e.dxftype() == "MLINE":
            out += [(p, m44) for p in e.virtual_entities()]
    return out


def curves(e, m44):
    """The mapped curves of a reference piece (m44) or an output entity (None)."""
    t = e.dxftype()
    if t == "HATCH":
        if m44 is None:
            return [c for path in support.hatch_edge_curves(e, 400) for _, c in path]
        return [c for path in reference_curves(e, m44, 400) for _, c in path]
    if m44 is None:
        return support.curve_polylines(e, 2000)
    if t == "ARC":
        return support.curve_polylines(Ellipse.from_arc(e).transform(m44), 2000)
    copy = e.copy()
    copy.transform(m44)
    return support.curve_polylines(copy, 2000)


class Mlines(unittest.TestCase):
    def test_pieces_of_the_style(self):
        def check(src, out, m44):
            placed = pieces(src, m44)
            want = [w for w, _ in placed]
            got = list(out.modelspace())
            kinds = {"ARC": "ELLIPSE"}
            self.assertEqual([g.dxftype() for g in got], [kinds.get(w.dxftype(), w.dxftype()) for w in want])
            expect = [curves(w, wm) for w, wm in placed]
            tolerance = support.CURVE_TOLERANCE * support.drawing_extent(np.vstack(sum(expect, [])))
            for k, (g, w, x) in enumerate(zip(got, want, expect)):
                self.assertEqual(g.dxf.get("color", 256), w.dxf.get("color", 256), "#%d" % k)
                self.assertEqual(g.dxf.get("linetype", "BYLAYER").upper(),
                                 w.dxf.get("linetype", "BYLAYER").upper(), "#%d" % k)
                have = curves(g, None)
                apart = max(support._worst(support._samples(x), have), support._worst(support._samples(have), x))
                self.assertLess(apart, tolerance, "#%d %s" % (k, g.dxftype()))

        support.check_each_map(self, build(), "mline.dxf", check)

    def test_missing_style_is_left_out(self):
        with support.temporary_folder() as folder:
            source = os.path.join(folder, "mline.dxf")
            build().saveas(source)
            with open(source) as f:
                text = f.read()
            # The MLINE of style TONDA names a style the file does not have.
            at = text.index("\nTONDA\n")
            handle = text.index("\n340\n", at) + 5
            end = text.index("\n", handle)
            text = text[:at] + "\nALTRA\n" + text[at + 7:handle] + "FFFFF" + text[end:]
            with open(source, "w") as f:
                f.write(text)
            code, err = support.run_probe(support.MAPS["shear"], source, os.path.join(folder, "out.dxf"))
            self.assertEqual(code, 0, err)
            self.assertIn("tralasciate perche' la loro geometria non si puo' trasformare: MLINE 1", err)


if __name__ == "__main__":
    support.take_arguments()
    unittest.main()
