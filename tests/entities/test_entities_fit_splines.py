"""SPLINEs given by fit points alone, in R2000, under maps with shear,
non-uniform scale, a mirror and an oblique axonometry: through five points
in space with no tangents, four with their end tangents, two with tangents,
three in a tilted plane, many in a wave; and fit points that begin on a
straight line, where the tangent estimate has no turn to weigh.

The reference is ezdxf's fit_points_to_cad_cv (the control points CAD
programs compute from fit points) of the source spline, its control points
mapped by the Matrix44: the output must hold those control points and the
same knots, and its curve must pass through the mapped fit points. Mapping
the fit points and interpolating again would give another curve."""
import math
import unittest

import ezdxf
import numpy as np
from ezdxf.math import BSpline, Vec3

import entities_support as support

CASES = [
    ([(0, 0, 0), (3, 4, 1), (6, 1, -1), (9, 5, 2), (12, 0, 0)], None),
    ([(0, 10, 0), (2, 13, 1), (5, 11, 0), (8, 14, 2)], [(1, 1, 0), (0, 1, 1)]),
    ([(20, 0, 0), (25, 3, 1)], [(1, 0, 0), (0, 1, 0)]),
    ([(20, 10, 0), (23, 14, 0), (27, 10, 0)], None),
    ([(x, math.sin(x) * 2, 0.1 * x) for x in np.linspace(0, 12, 14)], None),
]
STRAIGHT_START = [(0, -10, 0), (2, -10, 0), (4, -10, 0), (6, -7, 1), (9, -9, 0)]


def build():
    doc = ezdxf.new("R2000")
    msp = doc.modelspace()
    for points, tangents in CASES:
        s = msp.add_spline(points)
        if tangents:
            s.dxf.start_tangent, s.dxf.end_tangent = tangents
    msp.add_spline(STRAIGHT_START)
    plane = msp.add_spline([(0, 0, 0), (1, 2, 0), (3, 1, 0)], dxfattribs={"extrusion": (0.3, -0.5, 0.8)})
    plane.dxf.flags = 8  # planar
    return doc


class FitSplines(unittest.TestCase):
    def test_control_points_of_the_fit(self):
        def check(src, out, m44):
            sources = list(src.modelspace())
            got = list(out.modelspace())
            self.assertEqual([g.dxftype() for g in got], ["SPLINE"] * len(sources))
            for k, (s, g) in enumerate(zip(sources, got)):
                self.assertEqual(g.dxf.handle, s.dxf.handle)
                self.assertEqual(g.fit_point_count(), 0)
                fit = np.array([m44.transform(Vec3(p)) for p in s.fit_points])
                extent = support.drawing_extent(fit) if len(fit) > 2 else np.linalg.norm(fit[1] - fit[0])
                tolerance = support.CURVE_TOLERANCE * max(extent, 10)
                curve = BSpline(list(g.control_points), order=g.dxf.degree + 1, knots=list(g.knots))
                line = np.array(list(curve.approximate(4000)))
                passing = support._worst(fit, [line])
                self.assertLess(passing, tolerance, "spline %d misses its fit points" % k)
                if s.fit_points[:3] == [Vec3(p) for p in STRAIGHT_START[:3]]:
                    continue  # ezdxf's estimate divides by zero there
                want = s.construction_tool()
                control = np.array([m44.transform(p) for p in want.control_points])
                self.assertEqual(len(g.control_points), len(control))
                apart = float(np.max(np.linalg.norm(np.array(g.control_points) - control, axis=1)))
                self.assertLess(apart, tolerance, "spline %d control points" % k)
                self.assertLess(float(np.max(np.abs(np.array(g.knots) - np.array(want.knots())))), 1e-12)

        support.check_each_map(self, build(), "fit.dxf", check)


if __name__ == "__main__":
    support.take_arguments()
    unittest.main()
