"""IMAGE, WIPEOUT and ACAD_TABLE in R2010 under maps with shear,
non-uniform scale, a mirror and an oblique axonometry: an image turned in
its plane with a clip polygon, one on vectors that are neither
perpendicular nor of one length, a wipeout, the same inside a block
inserted twice, and a table drawn by its anonymous block (written by hand:
ezdxf builds no tables).

The reference is ezdxf's: an image transformed by the Matrix44 (insertion
point, u and v; the clip boundary in pixels unchanged), a block reference
and a table exploded by ezdxf itself. Nothing is left out, the output holds
the exploded entities in order, and ezdxf's audit of the output finds no
more errors than in the input's: the picture's IMAGEDEF is the one each
image names, and its reactors stay consistent."""
import os
import unittest

import ezdxf
import numpy as np
from ezdxf.math import OCS

import entities_support as support


def table_entity(handle, owner, block_record):
    """An ACAD_TABLE drawn by the block *T1, as CAD programs write it."""
    groups = [(0, "ACAD_TABLE"), (5, handle), (330, owner), (100, "AcDbEntity"), (8, "TAVOLA"),
              (100, "AcDbBlockReference"), (2, "*T1"), (10, 5.0), (20, 6.0), (30, 0.5),
              (100, "AcDbTable"), (280, 0), (342, "0"), (343, block_record), (11, 1.0), (21, 0.0),
              (31, 0.0), (90, 22), (91, 2), (92, 2), (93, 0), (94, 0), (95, 0), (96, 0),
              (141, 1.5), (141, 1.5), (142, 4.0), (142, 3.0)]
    return "".join("%3d\n%s\n" % (code, value) for code, value in groups)


def build(folder):
    doc = ezdxf.new("R2010")
    msp = doc.modelspace()
    picture = doc.add_image_def("foto.png", size_in_pixel=(640, 360))
    image = msp.add_image(picture, insert=(2, 3, 1), size_in_units=(6.4, 3.6), rotation=30)
    image.set_boundary_path([(50, 50), (600, 40), (320, 300)])
    skew = msp.add_image(picture, insert=(-4, 1, 0), size_in_units=(3.2, 1.8))
    skew.dxf.u_pixel = (0.01, 0.002, 0.003)
    skew.dxf.v_pixel = (-0.004, 0.008, 0.001)
    msp.add_wipeout([(0, -5), (4, -5), (2, -2)])

    part = doc.blocks.new("QUADRO", base_point=(1, 1, 0))
    part.add_image(picture, insert=(0, 0), size_in_units=(3.2, 1.8), rotation=-15)
    part.add_wipeout([(0, 0), (1, 0), (1, 1), (0, 1)])
    part.add_line((0, 0), (3, 2))
    msp.add_blockref("QUADRO", (10, 0, 2), dxfattribs={"xscale": 1.5, "yscale": -0.8, "rotation": 40})
    msp.add_blockref("QUADRO", (-10, 4, 0), dxfattribs={"extrusion": (0.3, -0.5, 0.8)})

    cells = doc.blocks.new_anonymous_block(type_char="T")
    for y in (0, -1.5, -3):
        cells.add_line((0, y), (7, y))
    for x in (0, 4, 7):
        cells.add_line((x, 0), (x, -3))
    cells.add_text("voce", dxfattribs={"insert": (0.2, -1.2), "height": 0.8})
    handle = doc.entitydb.next_handle()
    owner = msp.block_record_handle
    record = cells.block_record_handle
    path = os.path.join(folder, "immagini.dxf")
    doc.saveas(path)
    with open(path) as f:
        text = f.read()
    start = text.index("ENTITIES\n")
    end = text.index("  0\nENDSEC\n", start)
    text = text[:end] + table_entity(handle, owner, record) + text[end:]
    with open(path, "w") as f:
        f.write(text)
    return path


def expected(source, m44):
    """The reference entities in the order the output must hold them."""
    out = []
    for e in source.modelspace():
        t = e.dxftype()
        if t == "INSERT":
            pieces = list(e.virtual_entities())
        elif t == "ACAD_TABLE":
            pieces = list(e.__virtual_entities__())
        else:
            pieces = [e.copy()]
        for p in pieces:
            if p.dxftype() == "TEXT":
                # ezdxf's own transformation of a text moves it wrongly under a
                # mirror; only its insertion point is judged here.
                p.dxf.insert = m44.transform(OCS(p.dxf.extrusion).to_wcs(p.dxf.insert))
                p.dxf.discard("extrusion")
            else:
                p.transform(m44)
            out.append(p)
    return out


def features(e):
    d = e.dxf
    t = e.dxftype()
    if t in ("IMAGE", "WIPEOUT"):
        return np.array([d.insert, d.u_pixel, d.v_pixel]), (
            [tuple(v) for v in e.boundary_path], tuple(d.image_size), d.get("image_def_handle"))
    if t == "LINE":
        return np.array([d.start, d.end]), None
    if t == "TEXT":
        return np.array([OCS(d.extrusion).to_wcs(d.insert)]), (e.dxf.text,)
    raise AssertionError("unexpected " + t)


class Images(unittest.TestCase):
    def test_images_wipeouts_and_tables(self):
        with support.temporary_folder() as folder:
            source = build(folder)
            for name, m in support.MAPS.items():
                with self.subTest(map=name):
                    target = os.path.join(folder, "out-%s.dxf" % name)
                    src, out = support.transform_audited(self, m, source, target)
                    want = expected(src, support.matrix44(m))
                    got = list(out.modelspace())
                    self.assertEqual([g.dxftype() for g in got], [w.dxftype() for w in want])
                    points = np.vstack([features(w)[0] for w in want])
                    tolerance = support.CURVE_TOLERANCE * support.drawing_extent(points)
                    for k, (g, w) in enumerate(zip(got, want)):
                        gp, gk = features(g)
                        wp, wk = features(w)
                        self.assertLess(float(np.max(np.linalg.norm(gp - wp, axis=1))), tolerance,
                                        "%s #%d" % (g.dxftype(), k))
                        if g.dxftype() in ("IMAGE", "WIPEOUT"):
                            self.assertEqual(gk[0], wk[0])  # the clip boundary, in pixels
                            self.assertEqual(gk[1:], wk[1:])
                        else:
                            self.assertEqual(gk, wk)
                    # An image that kept its handle keeps its reactor; a copy has its own or none.
                    reactors = [g.dxf.get("image_def_reactor_handle") for g in got if g.dxftype() == "IMAGE"]
                    self.assertEqual(len(reactors), len(set(reactors)))


if __name__ == "__main__":
    support.take_arguments()
    unittest.main()
