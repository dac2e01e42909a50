"""HATCH under maps with shear, non-uniform scale and a mirror, in R2000 and
R2018 (R12 has none): polyline paths straight and with bulges, line, arc,
ellipse and spline edges both ways round, in OCS planes of every kind; a
solid fill, a predefined and a user-defined dashed pattern, seed points.

The boundary reference is the source as ezdxf reads it (bulges turned into
arc edges, every edge sampled by ezdxf's own curve tools) with its points
mapped by the Matrix44 of the map. ezdxf's own transformation of a hatch is
not used: it misplaces clockwise edges and the edges of a hatch whose
extrusion is (0, 0, -1), and leaves the pattern and the seed points where
they were. Each edge is compared in world coordinates as it is traversed (its
start, its end, the points along it), so the representation (extrusion,
clockwise flag) may differ where the curve does not. A pattern line's
reference is its base point mapped, its direction and offset through the
linear part, its dashes stretched as its direction is."""
import math
import os
import unittest

import ezdxf
import numpy as np
from ezdxf.entities.boundary_paths import EdgePath, PolylinePath, LineEdge, ArcEdge, EllipseEdge, SplineEdge
from ezdxf.math import OCS, ConstructionArc, Matrix44, Vec3

import entities_support as support

SAMPLES = 64
DENSE = 4000


def build(version):
    doc = ezdxf.new(version)
    msp = doc.modelspace()

    # Solid, a straight outer polyline and a hole with bulges both ways.
    h = msp.add_hatch(color=1, dxfattribs={"elevation": (0, 0, 1.5)})
    h.paths.add_polyline_path([(0, 0), (8, 0), (8, 6), (0, 6)], is_closed=True, flags=1)
    h.paths.add_polyline_path([(2, 2, 0.5), (5, 2, 0), (5, 4, -0.7), (2, 4, 0)], is_closed=True, flags=16)
    h.set_seed_points([(1, 1), (3, 3)])

    # A predefined pattern; lines and arcs, one arc clockwise, upside down.
    h = msp.add_hatch(color=2, dxfattribs={"extrusion": (0, 0, -1), "elevation": (0, 0, -2)})
    h.set_pattern_fill("ANSI31", scale=0.5, angle=30)
    p = h.paths.add_edge_path()
    p.add_line((0, 0), (4, 0))
    p.add_arc((4, 1), 1, start_angle=270, end_angle=90, ccw=True)
    p.add_line((4, 2), (0, 2))
    p.add_arc((0, 1), 1, start_angle=270, end_angle=90, ccw=False)  # from 90 clockwise to 270

    # Ellipse edges: a whole one, half of one counter-clockwise and half of
    # one clockwise, each closed by a line; a dashed user pattern; tilted.
    h = msp.add_hatch(color=3, dxfattribs={"extrusion": (0.3, -0.5, 0.8), "elevation": (0, 0, 0.7)})
    h.set_pattern_fill("UTENTE", pattern_type=0, definition=[
        [45, (0, 0), (-0.35, 0.35), [0.3, -0.1, 0, -0.1]],
        [135, (0.5, 0.25), (0.2, 0.2), []]])
    h.paths.add_edge_path().add_ellipse((20, 0), (3, 1), 0.5, 0, 360)
    p = h.paths.add_edge_path(flags=16)
    p.add_ellipse((20, 10), (3, 1), 0.4, 0, 180, ccw=True)
    p.add_line((17, 9), (23, 11))
    p = h.paths.add_edge_path(flags=16)
    p.add_ellipse((30, 10), (-1, 2), 0.6, 180, 360, ccw=False)  # from 360 clockwise to 180
    p.add_line((31, 8), (29, 12))

    # Spline edges: by control points with weights, and through fit points
    # with tangents; in a plane facing X.
    h = msp.add_hatch(color=4, dxfattribs={"extrusion": (1, 0, 0), "elevation": (0, 0, 3)})
    p = h.paths.add_edge_path()
    p.add_spline(control_points=[(0, 0), (2, 3), (5, 3), (7, 0)], knot_values=[0, 0, 0, 0, 1, 1, 1, 1],
                 weights=[1, 0.5, 2, 1])
    p.add_line((7, 0), (0, 0))
    p = h.paths.add_edge_path(flags=16)
    fit = [(1, 0.5), (3, 1.5), (5, 0.5)]
    spline = p.add_spline(fit_points=fit, control_points=[(1, 0.5), (2, 2), (4, 2), (5, 0.5)],
                          knot_values=[0, 0, 0, 0, 1, 1, 1, 1], start_tangent=(1, 1), end_tangent=(1, -1))
    p.add_line((5, 0.5), (1, 0.5))
    # A spline last: the count of its fit points (written from R2010 on)
    # then stands next to the path's count of source objects.
    p = h.paths.add_edge_path(flags=16)
    p.add_line((7, -1), (0, -1))
    p.add_spline(control_points=[(0, -1), (2, -3), (5, -3), (7, -1)], knot_values=[0, 0, 0, 0, 1, 1, 1, 1])
    h.set_seed_points([(3, 1)])
    return doc


def reference_curves(hatch, m44, samples=SAMPLES):
    """edge_curves of the source, its bulges made arc edges, mapped."""
    copy = hatch.copy()
    copy.paths.polyline_to_edge_paths(just_with_bulge=True)
    return [[(kind, np.array([m44.transform(Vec3(*q)) for q in points])) for kind, points in path]
            for path in support.hatch_edge_curves(copy, samples)]


def pattern_lines(hatch):
    """Each pattern line in world coordinates: base, direction (unit),
    offset, dashes."""
    world = support.hatch_ocs_world(hatch)
    ocs = OCS(hatch.dxf.extrusion)
    out = []
    for line in hatch.pattern.lines if hatch.pattern else []:
        d = Vec3.from_deg_angle(line.angle)
        out.append((world(line.base_point), np.array(ocs.to_wcs(d)), np.array(ocs.to_wcs(Vec3(line.offset))),
                    np.array(line.dash_length_items, float)))
    return out


class HatchAgainstEzdxf(unittest.TestCase):
    def check(self, version, name, m):
        with support.temporary_folder() as folder:
            source = os.path.join(folder, "in.dxf")
            target = os.path.join(folder, "out.dxf")
            build(version).saveas(source)
            src, out = support.transform_audited(self, m, source, target)
            m44 = support.matrix44(m)
            linear = np.asarray(m, float)[:, :3]
            sources, outputs = list(src.modelspace()), list(out.modelspace())
            self.assertEqual([e.dxftype() for e in outputs], ["HATCH"] * len(sources))
            extent = support.drawing_extent(np.vstack(
                [p for h in sources for path in reference_curves(h, m44) for _, p in path]))
            tolerance = support.CURVE_TOLERANCE * extent
            for k, (s, g) in enumerate(zip(sources, outputs)):
                label = "%s %s hatch %d" % (version, name, k)
                self.assertEqual(g.dxf.handle, s.dxf.handle, label)
                self.assertEqual(g.dxf.solid_fill, s.dxf.solid_fill, label)
                self.assertEqual(g.dxf.pattern_name, s.dxf.pattern_name, label)
                self.assertEqual(g.dxf.associative, 0, label)
                self.assertTrue(all(not p.source_boundary_objects for p in g.paths), label)
                want, have = reference_curves(s, m44), support.hatch_edge_curves(g)
                want_dense, have_dense = reference_curves(s, m44, DENSE), support.hatch_edge_curves(g, DENSE)
                self.assertEqual([[kind for kind, _ in p] for p in have], [[kind for kind, _ in p] for p in want],
                                 label)
                for pk, (wp, hp) in enumerate(zip(want, have)):
                    for ek, ((kind, w), (_, h), (_, wd), (_, hd)) in enumerate(
                            zip(wp, hp, want_dense[pk], have_dense[pk])):
                        at = "%s path %d edge %d (%s)" % (label, pk, ek, kind)
                        # A whole ellipse has no start a reader could tell.
                        if np.linalg.norm(w[0] - w[-1]) > tolerance:
                            self.assertLessEqual(np.linalg.norm(h[0] - w[0]), tolerance, at + " start")
                            self.assertLessEqual(np.linalg.norm(h[-1] - w[-1]), tolerance, at + " end")
                        apart = max(support._worst(h, [wd]), support._worst(w, [hd]))
                        self.assertLessEqual(apart, tolerance, at)
                    # Each edge path is one loop, in its order.
                    for ek in range(len(hp)):
                        a, b = hp[ek][1][-1], hp[(ek + 1) % len(hp)][1][0]
                        self.assertLessEqual(np.linalg.norm(a - b), tolerance, "%s path %d joint %d" % (label, pk, ek))
                # Spline edges: control points exactly mapped, tangents as vectors.
                hsplines = [e for p in g.paths if isinstance(p, EdgePath) for e in p.edges if isinstance(e, SplineEdge)]
                ssplines = [e for p in s.paths if isinstance(p, EdgePath) for e in p.edges if isinstance(e, SplineEdge)]
                hworld, sworld = support.hatch_ocs_world(g), support.hatch_ocs_world(s)
                sdir, hdir = OCS(s.dxf.extrusion), OCS(g.dxf.extrusion)
                self.assertEqual(len(hsplines), len(ssplines), label)
                for se, he in zip(ssplines, hsplines):
                    self.assertEqual(he.knot_values, se.knot_values, label)
                    self.assertEqual(he.weights, se.weights, label)
                    self.assertEqual(len(he.control_points), len(se.control_points), label)
                    self.assertEqual(len(he.fit_points), len(se.fit_points), label)
                    for a, b in list(zip(he.control_points, se.control_points)) + list(zip(he.fit_points, se.fit_points)):
                        self.assertLessEqual(np.linalg.norm(hworld(a) - np.array(m44.transform(Vec3(*sworld(b))))),
                                             tolerance, label)
                    for a, b in ((he.start_tangent, se.start_tangent), (he.end_tangent, se.end_tangent)):
                        self.assertEqual(a is None, b is None, label)
                        if a is not None:
                            want_t = linear @ np.array(sdir.to_wcs(Vec3(b)))
                            self.assertLess(np.linalg.norm(np.array(hdir.to_wcs(Vec3(a))) - want_t),
                                            1e-9 * np.linalg.norm(want_t), label)
                # Seeds.
                self.assertEqual(len(g.seeds), len(s.seeds), label)
                for a, b in zip(g.seeds, s.seeds):
                    self.assertLessEqual(np.linalg.norm(hworld(a) - np.array(m44.transform(Vec3(*sworld(b))))),
                                         tolerance, label)
                # Pattern lines.
                slines, hlines = pattern_lines(s), pattern_lines(g)
                self.assertEqual(len(hlines), len(slines), label)
                for (sb, sd, so, sdash), (hb, hd, ho, hdash) in zip(slines, hlines):
                    mapped = linear @ sd
                    stretch = np.linalg.norm(mapped)
                    self.assertLessEqual(np.linalg.norm(hb - np.array(m44.transform(Vec3(*sb)))), tolerance, label)
                    self.assertLess(np.linalg.norm(hd - mapped / stretch), 1e-9, label + " pattern direction")
                    self.assertLessEqual(np.linalg.norm(ho - linear @ so), 1e-9 * extent, label + " pattern offset")
                    np.testing.assert_allclose(hdash, sdash * stretch, rtol=1e-9, atol=1e-12, err_msg=label)

    def test_every_map(self):
        for version in ("R2000", "R2018"):
            for name, m in support.MAPS.items():
                with self.subTest(version=version, map=name):
                    self.check(version, name, m)

    def test_collapsed_plane_is_counted(self):
        # A map that flattens the hatch's plane (Z to nothing) leaves no area.
        m = [[1, 0, 0, 0], [0, 1, 0, 0], [0, 0, 0, 0]]
        doc = ezdxf.new("R2000")
        h = doc.modelspace().add_hatch(dxfattribs={"extrusion": (1, 0, 0)})
        h.paths.add_polyline_path([(0, 0), (1, 0), (1, 1)])
        doc.modelspace().add_line((0, 0, 0), (1, 1, 1))
        with support.temporary_folder() as folder:
            source = os.path.join(folder, "in.dxf")
            target = os.path.join(folder, "out.dxf")
            doc.saveas(source)
            code, err = support.run_probe(m, source, target)
            self.assertEqual(code, 0, err)
            self.assertIn("HATCH 1", err)
            self.assertEqual([e.dxftype() for e in ezdxf.readfile(target).modelspace()], ["LINE"])

    def test_broken_boundary_is_refused_with_its_line(self):
        doc = ezdxf.new("R2000")
        h = doc.modelspace().add_hatch()
        h.paths.add_edge_path().add_line((0, 0), (1, 0))
        with support.temporary_folder() as folder:
            source = os.path.join(folder, "in.dxf")
            target = os.path.join(folder, "out.dxf")
            doc.saveas(source)
            with open(source, encoding="utf-8") as f:
                text = f.read()
            # The edge count says two edges where one follows.
            at = text.index("\n 93\n1\n", text.index("AcDbHatch"))
            text = text[:at] + "\n 93\n2\n" + text[at + len("\n 93\n1\n"):]
            with open(source, "w", encoding="utf-8") as f:
                f.write(text)
            code, err = support.run_probe(support.MAPS["shear"], source, target)
            self.assertEqual(code, 74, err)
            self.assertRegex(err, r"riga \d+: HATCH non valido")


if __name__ == "__main__":
    support.take_arguments()
    unittest.main()
