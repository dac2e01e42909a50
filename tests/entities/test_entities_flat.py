"""The flat drawing (--flat): the maps of the other tests with their depth
row zero. Every entity lands in z = 0 with the extrusion (0,0,1) and is
ezdxf's image of its source under that same map; a circle seen edge-on
becomes its LINE, a text seen edge-on is left out and counted, an MTEXT the
map shears or mirrors becomes one TEXT per line with the exact frame; and
ezdxf's 2-D drawing add-on draws every text of the output."""
import math
import os
import unittest

import ezdxf
import numpy as np
from ezdxf.addons.drawing.debug_backend import BasicBackend
from ezdxf.addons.drawing.frontend import Frontend
from ezdxf.addons.drawing.properties import RenderContext
from ezdxf.math import OCS, Vec3

import entities_support as support
import test_entities_geometry as geometry


def flat(m):
    out = np.array(m, float)
    out[2, :] = 0
    return out


def depths(e):
    """The z values and extrusions of an entity's geometry in world terms."""
    t = e.dxftype()
    d = e.dxf
    zs = []
    if t == "LINE":
        zs = [d.start.z, d.end.z]
    elif t == "POINT":
        zs = [d.location.z]
    elif t == "3DFACE":
        zs = [v.z for v in (d.vtx0, d.vtx1, d.vtx2, d.vtx3)]
    elif t in ("SOLID", "TRACE"):
        zs = [v.z for v in e.wcs_vertices()]
    elif t == "ELLIPSE":
        zs = [d.center.z, d.major_axis.z]
    elif t == "SPLINE":
        zs = [p[2] for p in e.control_points] + [p[2] for p in e.fit_points]
    elif t == "LWPOLYLINE":
        zs = [d.get("elevation", 0.0)]
    elif t == "POLYLINE":
        zs = [v.dxf.location.z for v in e.vertices]
    elif t in ("TEXT", "ATTRIB", "MTEXT"):
        zs = [d.insert.z]
    elif t == "HATCH":
        zs = [d.elevation.z]
    elif t in ("XLINE", "RAY"):
        zs = [d.start.z, d.unit_vector.z]
    elif t == "LEADER":
        zs = [v[2] for v in e.vertices]
    elif t == "MESH":
        zs = [v[2] for v in e.vertices]
    extrusion = tuple(d.get("extrusion", (0, 0, 1))) if d.is_supported("extrusion") else (0, 0, 1)
    return zs, extrusion


class CountingFrontend(Frontend):
    def __init__(self, *args):
        super().__init__(*args)
        self.skipped = []

    def skip_entity(self, entity, msg):
        self.skipped.append((entity.dxftype(), msg))


class CountingBackend(BasicBackend):
    def __init__(self):
        super().__init__()
        self.texts = 0

    def draw_text(self, text, transform, properties, cap_height):
        self.texts += 1


def drawn_texts(doc):
    backend = CountingBackend()
    frontend = CountingFrontend(RenderContext(doc), backend)
    frontend.draw_layout(doc.modelspace(), finalize=True)
    return backend.texts, [s for s in frontend.skipped if "text" in s[1].lower()]


class Flat(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = support.temporary_folder()

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()

    def transform(self, m, source, name):
        target = os.path.join(self.folder.name, name)
        code, err = support.run_probe(m, source, target)
        self.assertEqual(code, 0, err)
        return target, err, ezdxf.readfile(target)

    def assert_flat(self, doc):
        for e in doc.modelspace():
            zs, extrusion = depths(e)
            self.assertTrue(all(z == 0 for z in zs), (e.dxftype(), zs))
            self.assertEqual(tuple(extrusion), (0, 0, 1), e.dxftype())

    def test_every_version_under_every_map(self):
        for version in ("R12", "R2000", "R2018"):
            source = os.path.join(self.folder.name, "in_%s.dxf" % version)
            geometry.build(version, source)
            for map_name, m in support.MAPS.items():
                with self.subTest(version=version, map=map_name):
                    m = flat(m)
                    target, err, out = self.transform(m, source, "flat_%s_%s.dxf" % (version, map_name))
                    self.assert_flat(out)
                    tolerance = 1e-5 if version == "R12" else support.CURVE_TOLERANCE
                    judged = support.compare(source, target, m, tolerance, left_out=("MTEXT",))
                    self.assertEqual(judged.failures, [])
                    self.assertGreater(judged.groups, 40)
                    self.check_mtext(ezdxf.readfile(source), out, m)
                    count, skipped = drawn_texts(out)
                    self.assertEqual(skipped, [])
                    texts = sum(1 for e in out.modelspace() if e.dxftype() in ("TEXT", "MTEXT"))
                    self.assertGreaterEqual(count, texts)
                    self.assertGreater(texts, 0)

    def check_mtext(self, source, out, m):
        """Each MTEXT as its lines: TEXTs (or an MTEXT where the frame stays a
        rotated square) with the mapped frame of each line."""
        linear = m[:, :3]
        output = {}
        for e in out.modelspace():
            output.setdefault(e.dxf.owner, None)
        groups = support.group_output({e.dxf.handle for e in source.modelspace()}, out)
        for e in source.modelspace():
            if e.dxftype() != "MTEXT":
                continue
            got = groups[e.dxf.handle]
            insert, x, up = support.mtext_frame(e)
            h = e.dxf.char_height
            lines = [line for line in e.plain_text().split("\n")]
            if got[0].dxftype() == "MTEXT":
                self.assertEqual(len(got), 1)
                continue
            self.assertEqual([g.dxftype() for g in got], ["TEXT"] * len(lines))
            pitch = h * 5 / 3 * e.dxf.get("line_spacing_factor", 1.0)
            y = up / np.linalg.norm(up)
            for k, (line, text) in enumerate(zip(lines, got)):
                self.assertEqual(text.dxf.text, line)
                origin, baseline, text_up, _ = support.text_frame(text)
                where = support._apply(support.matrix44(m), insert - (h + k * pitch) * y)
                size = np.linalg.norm(linear @ (h * x)) + np.linalg.norm(linear @ up)
                for want, have in [(where, origin), (linear @ (h * x), baseline), (linear @ up, text_up)]:
                    self.assertLess(np.linalg.norm(want - have), support.FRAME_TOLERANCE * (size + np.linalg.norm(want)))

    def test_seen_edge_on(self):
        # A map whose projection direction lies in the plane x = 0: circles,
        # arcs and texts in that plane collapse.
        m = flat(support.MAPS["oblique"])
        kernel = np.cross(m[0, :3], m[1, :3])
        kernel /= np.linalg.norm(kernel)
        normal = np.cross(kernel, [0.3, 0.1, 0.9])
        normal /= np.linalg.norm(normal)
        doc = ezdxf.new("R2018")
        msp = doc.modelspace()
        extrusion = tuple(normal)
        msp.add_circle((1, 2, 3), 2, dxfattribs={"extrusion": extrusion})
        msp.add_arc((0, 0, 0), 1.5, 20, 110, dxfattribs={"extrusion": extrusion})
        msp.add_text("di taglio", dxfattribs={"extrusion": extrusion, "height": 1})
        msp.add_mtext("di taglio\\Pdue", dxfattribs={"extrusion": extrusion, "char_height": 1,
                                                     "text_direction": tuple(np.cross(normal, kernel))})
        msp.add_line((0, 0, 0), (1, 1, 1))
        source = os.path.join(self.folder.name, "edge.dxf")
        doc.saveas(source)
        target, err, out = self.transform(m, source, "edge_flat.dxf")
        self.assertIn("MTEXT 1", err)
        self.assertIn("TEXT 1", err)
        self.assert_flat(out)
        kinds = [e.dxftype() for e in out.modelspace()]
        self.assertEqual(kinds, ["LINE", "LINE", "LINE"])
        m44 = support.matrix44(m)
        circle, arc, line = list(out.modelspace())
        source_doc = ezdxf.readfile(source)
        circle_src, arc_src = list(source_doc.modelspace())[:2]
        for got, src in ((circle, circle_src), (arc, arc_src)):
            ellipse = support.Ellipse.from_arc(src)
            points = np.array([support._apply(m44, p) for p in ellipse.vertices(np.linspace(
                ellipse.dxf.start_param, ellipse.dxf.end_param if ellipse.dxf.end_param > ellipse.dxf.start_param
                else ellipse.dxf.end_param + 2 * math.pi, 2001))])
            a, b = np.array(got.dxf.start), np.array(got.dxf.end)
            d = (b - a) / np.linalg.norm(b - a)
            along = (points - a) @ d
            # Every point of the curve's image on the segment, and its ends
            # where the samples reach (their spacing leaves 1e-6 or so).
            length = np.linalg.norm(b - a)
            self.assertGreater(along.min(), -1e-9 * length)
            self.assertLess(along.max(), length * (1 + 1e-9))
            self.assertLess(along.min(), 1e-5 * length)
            self.assertGreater(along.max(), length * (1 - 1e-5))
            across = np.linalg.norm((points - a) - np.outer(along, d), axis=1)
            self.assertLess(across.max(), 1e-9 * length)


if __name__ == "__main__":
    support.take_arguments()
    unittest.main()
