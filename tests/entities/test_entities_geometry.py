"""Drawings built with ezdxf in R12, R2000 and R2018, holding every entity
type the transformer maps, in world and object coordinates, transformed by
maps with shear, non-uniform scale and a mirror: the output's geometry is
ezdxf's own image of the input, and ezdxf reads the output strictly."""
import math
import os
import unittest

import ezdxf

import entities_support as support

EXTRUSIONS = [(0, 0, 1), (0, 0, -1), (1, 0, 0), (0.3, -0.5, 0.8)]


def add_planar(msp, version, extrusion, offset):
    """Circles, arcs, polylines with bulges, solids and text in one OCS."""
    ox = offset
    attribs = {"extrusion": extrusion}
    msp.add_circle((ox, 2, 1.5), 3, dxfattribs=attribs)
    msp.add_arc((ox + 1, -2, 0.5), 2.5, 30, 250, dxfattribs=attribs)
    msp.add_arc((ox - 1, 4, 0), 1.2, 300, 40, dxfattribs=attribs)  # through 0 degrees
    msp.add_solid([(ox, 0, 2), (ox + 2, 0, 2), (ox, 3, 2), (ox + 2.5, 3.5, 2)], dxfattribs=attribs)
    msp.add_trace([(ox, 5), (ox + 1, 5), (ox, 6), (ox + 1, 6.5)], dxfattribs=attribs)
    points = [(ox, 0, 0, 0, 0.4), (ox + 4, 0, 0, 0, 0), (ox + 4, 3, 0, 0, -1.5), (ox + 1, 4, 0, 0, 0),
              (ox, 3, 0, 0, 0.2)]
    if version != "R12":
        msp.add_lwpolyline(points, format="xyseb", close=True,
                           dxfattribs=dict(attribs, elevation=1.25))
        msp.add_lwpolyline([(ox, -5), (ox + 3, -6), (ox + 5, -4)], dxfattribs=attribs)
    poly = msp.add_polyline2d([(p[0], p[1]) for p in points], dxfattribs=dict(attribs, elevation=(0, 0, -0.5)))
    for vertex, p in zip(poly.vertices, points):
        vertex.dxf.bulge = p[4]
    msp.add_polyline2d([(ox, 8), (ox + 2, 9), (ox + 3, 8)], close=True, dxfattribs=attribs)
    # Text: rotated, oblique, stretched, mirrored both ways, aligned.
    cases = [
        dict(rotation=30, height=1.5),
        dict(rotation=200, height=0.8, oblique=20, width=1.4),
        dict(rotation=-45, height=1, text_generation_flag=2),
        dict(rotation=10, height=2, text_generation_flag=4, oblique=-15),
        dict(rotation=0, height=1.2, text_generation_flag=6, width=0.7),
    ]
    for k, case in enumerate(cases):
        t = msp.add_text("Sarvin %d" % k, dxfattribs=dict(attribs, **case))
        t.dxf.insert = (ox + k, 10 + 2 * k, 0.75)
    aligned = msp.add_text("centrata", dxfattribs=dict(attribs, height=1, rotation=15))
    aligned.set_pos((ox, 22, 0.75), (ox + 6, 23, 0.75), align="ALIGNED")
    middle = msp.add_text("in mezzo", dxfattribs=dict(attribs, height=1, rotation=75, oblique=10))
    middle.set_pos((ox + 2, 25, 0.75), align="MIDDLE_CENTER")


def add_world(msp, version):
    """Entities in world coordinates."""
    msp.add_line((0, 0, 0), (10, 5, 2))
    msp.add_line((1, 1, 1), (-3, 2, 8), dxfattribs={"thickness": 2, "extrusion": (0.2, 0.3, 0.9)})
    msp.add_point((1, 2, 3))
    msp.add_point((4, -2, 1), dxfattribs={"thickness": 1.5, "extrusion": (1, 0, 0)})
    msp.add_3dface([(0, 0, 0), (1, 0, 0), (1, 1, 1), (0, 1, 1)])
    msp.add_polyline3d([(0, 0, 0), (1, 2, 3), (4, 1, -2), (5, 5, 5)])
    msp.add_polyline3d([(10, 0, 0), (11, 2, 3), (14, 1, -2)], close=True)
    mesh = msp.add_polymesh((3, 4))
    for m in range(3):
        for n in range(4):
            mesh.set_mesh_vertex((m, n), (m * 2, n * 1.5, math.sin(m + n)))
    face = msp.add_polyface()
    face.append_face([(0, 0, 0), (2, 0, 0), (2, 2, 1)])
    face.append_face([(0, 0, 0), (2, 2, 1), (0, 2, 1), (-1, 1, 0)])
    if version == "R12":
        return
    msp.add_xline((1, 1, 1), (1, 2, 0.5))
    msp.add_ray((-1, 0, 2), (0, -1, 1))
    msp.add_ellipse((1, 1, 1), (3, 1, 0), 0.5, 0.3, 4)
    msp.add_ellipse((-4, 2, 0), (0, 2, 1), 0.25, dxfattribs={"extrusion": (1, 0, 0)})
    msp.add_spline([(0, 0), (3, 4, 1), (6, 1, -1), (9, 5, 2)])
    fit = msp.add_spline_control_frame([(0, 0, 0), (2, 3, 1), (5, 1, 0), (8, 4, 2)])
    fit.dxf.start_tangent = (1, 1, 0)
    fit.dxf.end_tangent = (0, 1, 1)
    msp.add_open_spline([(0, 0, 5), (2, 2, 5), (4, 0, 6), (6, 3, 5), (7, 7, 7)], degree=3)
    msp.add_mtext("Testo\\Psu due righe", dxfattribs={"char_height": 1.5, "insert": (2, 8, 1),
                                                      "rotation": 20, "width": 12})
    msp.add_mtext("Inclinato", dxfattribs={"char_height": 0.7, "insert": (-3, 1, 2),
                                           "text_direction": (0.6, 0.8, 0), "extrusion": (0, 0, 1)})
    msp.add_leader([(0, 0, 0), (3, 2, 1), (6, 2, 1)])
    mesh = msp.add_mesh()
    with mesh.edit_data() as data:
        data.vertices = [(0, 0, 0), (2, 0, 0), (2, 2, 1), (0, 2, 1), (1, 1, 3)]
        data.faces = [(0, 1, 2, 3), (0, 1, 4), (1, 2, 4)]


def build(version, path):
    doc = ezdxf.new(version)
    msp = doc.modelspace()
    add_world(msp, version)
    for k, extrusion in enumerate(EXTRUSIONS):
        add_planar(msp, version, extrusion, 30 * k)
    doc.saveas(path)
    return doc


class Geometry(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = support.temporary_folder()
        cls.inputs = {}
        for version in ("R12", "R2000", "R2018"):
            path = os.path.join(cls.folder.name, "in_%s.dxf" % version)
            build(version, path)
            cls.inputs[version] = path

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()

    def check(self, version, map_name):
        source = self.inputs[version]
        target = os.path.join(self.folder.name, "out_%s_%s.dxf" % (version, map_name))
        m = support.MAPS[map_name]
        _, out = support.transform_audited(self, m, source, target)
        self.assertEqual(out.dxfversion, ezdxf.readfile(source).dxfversion)
        # R12 has no ELLIPSE: its curves are flattened, within the same part
        # of the extent.
        tolerance = support.CURVE_TOLERANCE
        judged = support.compare(source, target, m, tolerance)
        self.assertEqual(judged.failures, [])
        self.assertGreater(judged.groups, 40)
        if version == "R12":
            self.assertNotIn("ELLIPSE", {e.dxftype() for e in out.modelspace()})

    def test_every_version_under_every_map(self):
        for version in ("R12", "R2000", "R2018"):
            for map_name in support.MAPS:
                with self.subTest(version=version, map=map_name):
                    self.check(version, map_name)


if __name__ == "__main__":
    support.take_arguments()
    unittest.main()
