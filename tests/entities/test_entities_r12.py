"""What only old files hold. R12 has no ELLIPSE: its curves are flattened
to a chord error that is a part of the drawing's extent, the same for every
curve, so that a polyline of many tiny bulges stays about its size (by a part
of each arc's own size it grew a hundredfold) while a curve the size of the
drawing is still within the tolerance every image is held to. R10's 3DLINE
is the LINE it draws; R2.x's REPEAT ... ENDREP groups are left out and
counted."""
import os
import unittest

import ezdxf
import numpy as np

import entities_support as support


def tiny_bulges(path, big_curves=True):
    """A 100-unit drawing with a polyline of 300 bulged segments 1/1000
    long, and a circle and an arc of the drawing's size."""
    doc = ezdxf.new("R12")
    msp = doc.modelspace()
    msp.add_line((0, 0), (100, 0))
    points = [(10 + 0.001 * k, 50) for k in range(301)]
    poly = msp.add_polyline2d(points)
    for k, vertex in enumerate(poly.vertices):
        vertex.dxf.bulge = 0.5 if k % 2 == 0 else -0.8
    if big_curves:
        msp.add_circle((50, 40, 3), 40)
        msp.add_arc((60, 30), 35, 10, 300, dxfattribs={"extrusion": (0.3, -0.5, 0.8)})
    doc.saveas(path)


def count_pairs(path, code, value):
    with open(path, encoding="utf8") as f:
        lines = [line.strip() for line in f.read().split("\n")]
    return sum(1 for i in range(0, len(lines) - 1, 2) if lines[i] == str(code) and lines[i + 1] == value)


class R12(unittest.TestCase):
    def setUp(self):
        self.folder = support.temporary_folder()
        self.addCleanup(self.folder.cleanup)

    def path(self, name):
        return os.path.join(self.folder.name, name)

    def test_curves_flattened_to_the_drawing_s_extent(self):
        source, target = self.path("in.dxf"), self.path("out.dxf")
        tiny_bulges(source)
        for name in ("oblique", "shear"):
            with self.subTest(map=name):
                support.transform_audited(self, support.MAPS[name], source, target)
                judged = support.compare(source, target, support.MAPS[name])
                self.assertEqual(judged.failures, [])
                self.assertEqual(judged.groups, 4)

    def test_tiny_arcs_stay_few_points(self):
        source, target = self.path("in.dxf"), self.path("out.dxf")
        tiny_bulges(source, big_curves=False)
        support.transform_audited(self, support.MAPS["oblique"], source, target)
        # A few points for each arc, not the 200 an arc its own size gave.
        vertices = count_pairs(target, 0, "VERTEX")
        self.assertLess(vertices, 300 * 6)
        self.assertGreater(vertices, 300 * 2)
        self.assertLess(os.path.getsize(target), 8 * os.path.getsize(source))

    def test_3dline_and_repeat(self):
        source, target = self.path("in.dxf"), self.path("out.dxf")
        pairs = [(0, "SECTION"), (2, "ENTITIES"),
                 (0, "3DLINE"), (8, "Muri"), (62, 3), (10, 1), (20, 2), (30, 3), (11, 4), (21, 5),
                 (31, 6),
                 (0, "REPEAT"), (0, "LINE"), (10, 0), (20, 0), (11, 1), (21, 1),
                 (0, "CIRCLE"), (10, 0), (20, 0), (40, 1), (0, "ENDREP"),
                 (0, "LINE"), (8, "0"), (10, 7), (20, 8), (30, 9), (11, 1), (21, 1), (31, 1),
                 (0, "ENDSEC"), (0, "EOF")]
        with open(source, "w", encoding="utf8", newline="\n") as f:
            f.write("".join("%3d\n%s\n" % pair for pair in pairs))
        m = support.MAPS["shear"]
        code, err = support.run_probe(m, source, target)
        self.assertEqual(code, 0, err)
        self.assertIn("trasformare: CIRCLE 1, LINE 1, REPEAT 1\n", err)
        self.assertIn("entita' scritte: 2", err)
        lines = list(ezdxf.readfile(target).modelspace())
        self.assertEqual([e.dxftype() for e in lines], ["LINE", "LINE"])
        self.assertEqual((lines[0].dxf.layer, lines[0].dxf.color), ("Muri", 3))
        linear, shift = np.asarray(m)[:, :3], np.asarray(m)[:, 3]
        for e, (a, b) in zip(lines, [((1, 2, 3), (4, 5, 6)), ((7, 8, 9), (1, 1, 1))]):
            for got, want in ((e.dxf.start, a), (e.dxf.end, b)):
                self.assertLess(np.linalg.norm(np.array(got) - (linear @ want + shift)), 1e-12)


if __name__ == "__main__":
    support.take_arguments()
    unittest.main()
