"""Polylines with width, in R12 and R2000, under maps with shear,
non-uniform scale, a mirror and an oblique axonometry: constant and varying
widths, sharp and nearly straight joints, a turn back, closed and open,
bulges both ways with constant and varying widths (one wider than its
diameter), a bulge of no width, light and 2-D polylines in tilted planes.

The reference is ezdxf's trace builder of the source polyline (the band a
CAD program fills), in world space and transformed by the Matrix44 of the
map. Each straight face must come out as a SOLID with the same corners; each
bulge's band as the outline of a solid HATCH (R12: a chain of SOLIDs from
the band's start to its end), which must lie on ezdxf's band built with
very many segments, and the band on it, within 1e-6 of the drawing's
extent; a bulge of no width as its curve."""
import os
import unittest

import ezdxf

import entities_support as support

def add_polylines(msp, version):
    tilted = {"extrusion": (0.3, -0.5, 0.8)}
    if version != "R12":
        # Constant width: a sharp turn, a turn of 1 degree (not mitred), a
        # turn back on itself, and a constant width over the vertices' own.
        msp.add_lwpolyline([(0, 0), (10, 0), (10, 6), (14, 6.07), (20, 6.1), (16, 6.1)],
                           dxfattribs={"const_width": 0.8})
        msp.add_lwpolyline([(0, 10, 2, 3), (8, 10, 0.5, 0.5), (4, 16, 0, 1)], format="xyse",
                           dxfattribs={"const_width": 0.4})
        # Varying widths, closed: mitred at the first vertex too.
        msp.add_lwpolyline([(0, 20, 0.5, 1.5), (9, 20, 1.5, 0.2), (12, 27, 0.2, 0.2), (2, 25, 1, 0.5)],
                           format="xyse", close=True, dxfattribs=dict(tilted, elevation=1.5))
        # Bulges both ways, constant and varying; one band wider than its
        # diameter, one exactly as wide; a bulge of no width between.
        msp.add_lwpolyline([(0, 40, 1, 1, 0.6), (8, 40, 1, 1, 0), (12, 44, 0.5, 2.5, -0.8), (16, 40, 0, 0, 0.5),
                            (20, 40, 6, 6, 0), (21, 40, 0.5, 0.5, 1), (23, 40, 2, 2, 0), (26, 42)],
                           format="xyseb")
        # Closed, bulges at both ends of the vertex list: the runs around the
        # first vertex stay apart; and closed with straight runs around it,
        # which become one run.
        msp.add_lwpolyline([(0, 60, 1, 0.5, 0.4), (10, 60, 0.5, 0.5, 0), (10, 66, 0.5, 1, -0.5)],
                           format="xyseb", close=True, dxfattribs={"extrusion": (0, 0, -1)})
        msp.add_lwpolyline([(0, 70, 1, 1, 0), (10, 70, 1, 1, 0.7), (10, 76, 1, 1, 0), (0, 76, 1, 1, 0)],
                           format="xyseb", close=True, dxfattribs={"extrusion": (1, 0, 0)})
    # 2-D polylines: default widths, some vertices with widths of their own.
    p = msp.add_polyline2d([(0, 80), (6, 80), (9, 85), (3, 88)],
                           dxfattribs=dict(tilted, default_start_width=0.6, default_end_width=0.2,
                                           elevation=(0, 0, -0.5)))
    p.vertices[1].dxf.start_width = 1.2
    p.vertices[1].dxf.end_width = 1.2
    p.vertices[1].dxf.bulge = 0.5
    p.vertices[2].dxf.bulge = -0.3
    p = msp.add_polyline2d([(20, 80), (26, 80), (26, 86)], close=True,
                           dxfattribs={"default_start_width": 0.5, "default_end_width": 0.5})
    p.vertices[2].dxf.bulge = 0.4


def drawing(version):
    doc = ezdxf.new(version)
    add_polylines(doc.modelspace(), version)
    return doc


class WidePolylines(unittest.TestCase):
    def judge(self, source, output, m):
        judged = support.compare(source, output, m)
        self.assertEqual(judged.failures, [])
        self.assertEqual(judged.groups, len(ezdxf.readfile(source).modelspace()))

    def test_bands_under_every_map(self):
        with support.temporary_folder() as folder:
            for version in ("R12", "R2000"):
                source = os.path.join(folder, "wide-%s.dxf" % version)
                drawing(version).saveas(source)
                for name, m in support.MAPS.items():
                    with self.subTest(version=version, map=name):
                        target = os.path.join(folder, "out-%s-%s.dxf" % (version, name))
                        support.transform_audited(self, m, source, target)
                        self.judge(source, target, m)


if __name__ == "__main__":
    support.take_arguments()
    unittest.main()
