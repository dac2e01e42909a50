"""The entity geometry against ezdxf's own: OCS axes, the drawn frame of a
TEXT, and images under random affine maps (mirrors and shears among them),
each drawn the way ezdxf draws the entity that holds it."""

import math
import random
import subprocess
import sys
import unittest

import ezdxf
from ezdxf.entities.text import text_transformation_matrix
from ezdxf.math import OCS, ConstructionEllipse, Matrix44, Vec3

PROBE = sys.argv.pop(1) if len(sys.argv) > 1 else None
EXTRUSIONS = [(0, 0, 1), (0, 0, -1), (1, 0, 0), (0.3, -0.5, 0.8), (0.01, 0.005, -1), (0.0157, 0, 1)]


def probe(lines):
    out = subprocess.run([PROBE], input="".join(l + "\n" for l in lines), capture_output=True,
                         text=True, check=True).stdout.splitlines()
    assert len(out) == len(lines)
    return [[float(v) for v in row.split()] for row in out]


def random_map(rng, kind):
    """Rows of a random affine map; every other one mirrors, every third shears."""
    m = Matrix44.axis_rotate(Vec3(rng.uniform(-1, 1), rng.uniform(-1, 1), 1).normalize(),
                             rng.uniform(-math.pi, math.pi))
    sx = rng.uniform(0.1, 10) * (-1 if kind % 2 else 1)
    m = m @ Matrix44.scale(sx, rng.uniform(0.1, 10), rng.uniform(0.1, 10))
    if kind % 3 == 0:
        m = m @ Matrix44([1, 0, 0, 0, rng.uniform(-3, 3), 1, 0, 0, rng.uniform(-3, 3), rng.uniform(-3, 3), 1, 0, 0, 0, 0, 1])
    m = m @ Matrix44.translate(rng.uniform(-100, 100), rng.uniform(-100, 100), rng.uniform(-100, 100))
    rows = [[m[c, r] for c in range(4)] for r in range(3)]  # ezdxf keeps row vectors
    return m, rows


def text_frame(doc, attribs):
    m = text_transformation_matrix(doc.modelspace().add_text("x", dxfattribs=attribs))
    h = attribs["height"]
    return m.transform((0, 0, 0)), m.transform_direction((h, 0, 0)), m.transform_direction((0, h, 0))


class GeometryAgainstEzdxf(unittest.TestCase):
    def test_ocs_axes(self):
        rng = random.Random(1)
        extrusions = EXTRUSIONS + [(rng.uniform(-1, 1), rng.uniform(-1, 1), rng.uniform(-1, 1)) for _ in range(200)]
        rows = probe(["O %r %r %r" % e for e in extrusions])
        for e, row in zip(extrusions, rows):
            ocs = OCS(e)
            for axis, got in zip((ocs.ux, ocs.uy, ocs.uz), (row[0:3], row[3:6], row[6:9])):
                self.assertLess((Vec3(got) - axis).magnitude, 1e-15, e)

    def test_ellipse_images(self):
        rng = random.Random(2)
        cases = []
        for i in range(300):
            m, rows = random_map(rng, i)
            normal = Vec3(rng.uniform(-1, 1), rng.uniform(-1, 1), rng.uniform(-1, 1)).normalize()
            major = normal.cross(Vec3(rng.uniform(-1, 1), rng.uniform(-1, 1), 1)).normalize(rng.uniform(1, 10))
            centre = Vec3(rng.uniform(-50, 50), rng.uniform(-50, 50), rng.uniform(-50, 50))
            ratio = rng.uniform(0.05, 1)
            start, end = (0, math.tau) if i % 3 == 0 else (rng.uniform(0, math.tau), rng.uniform(0, math.tau))
            cases.append((m, rows, centre, major, normal, ratio, start, end))
        lines = ["E " + " ".join(repr(v) for v in [*sum(rows, []), *centre, *major, *normal, ratio, start, end])
                 for m, rows, centre, major, normal, ratio, start, end in cases]
        for (m, rows, centre, major, normal, ratio, start, end), got in zip(cases, probe(lines)):
            source = ConstructionEllipse(center=centre, major_axis=major, extrusion=normal, ratio=ratio,
                                         start_param=start, end_param=end)
            reference = source.__copy__()
            reference.transform(m)
            image = ConstructionEllipse(center=got[0:3], major_axis=got[3:6], extrusion=got[6:9],
                                        ratio=got[9], start_param=got[10], end_param=got[11])
            size = 1 + m.transform(centre).magnitude + reference.major_axis.magnitude
            # ezdxf computes in doubles and through Rytz's construction: its
            # reference is good to about 1e-10.
            tolerance, theirs_tolerance = 1e-12 * size, 1e-9 * size
            self.assertAlmostEqual(image.param_span, source.param_span, delta=1e-12)
            mapped = [m.transform(p) for p in source.vertices(source.params(41))]
            if start == 0 and end == math.tau:
                # A full ellipse starts where it likes: every mapped point on both.
                for p in mapped:
                    self.assertLess(off_ellipse(image, p), tolerance)
                    self.assertLess(off_ellipse(reference, p), theirs_tolerance)
            else:
                # An arc: point for point, in order; ezdxf's may run the other way.
                drawn = list(image.vertices(image.params(41)))
                self.assertLess(max((a - b).magnitude for a, b in zip(mapped, drawn)), tolerance)
                theirs = list(reference.vertices(reference.params(41)))
                forward = max((a - b).magnitude for a, b in zip(mapped, theirs))
                backward = max((a - b).magnitude for a, b in zip(mapped, reversed(theirs)))
                self.assertLess(min(forward, backward), theirs_tolerance)

    def test_text_frames_and_images(self):
        rng = random.Random(3)
        doc = ezdxf.new("R2000")
        cases = []
        for i in range(500):
            m, rows = random_map(rng, i)
            attribs = dict(insert=(rng.uniform(-50, 50), rng.uniform(-50, 50), rng.uniform(-5, 5)),
                           height=rng.uniform(0.1, 5), width=rng.uniform(0.2, 3), rotation=rng.uniform(0, 360),
                           oblique=rng.uniform(-60, 60) if i % 2 else 0, text_generation_flag=rng.choice([0, 2, 4, 6]),
                           extrusion=rng.choice(EXTRUSIONS))
            cases.append((m, rows, attribs))
        lines = ["T " + " ".join(repr(v) for v in [*sum(rows, []), *a["insert"], a["height"], a["width"], a["rotation"],
                                                   a["oblique"]]) + " %d %r %r %r" % (a["text_generation_flag"], *a["extrusion"])
                 for m, rows, a in cases]
        for (m, rows, attribs), got in zip(cases, probe(lines)):
            origin, baseline, up = text_frame(doc, attribs)
            scale = attribs["height"] * (1 + attribs["width"] * (1 + abs(math.tan(math.radians(attribs["oblique"])))))
            for theirs, mine in ((origin, got[0:3]), (baseline, got[3:6]), (up, got[6:9])):
                self.assertLess((Vec3(mine) - theirs).magnitude, 1e-12 * (scale + origin.magnitude), attribs)
            image = dict(insert=tuple(got[9:12]), height=got[12], width=got[13], rotation=got[14], oblique=got[15],
                         text_generation_flag=int(got[16]), extrusion=tuple(got[17:20]))
            drawn = text_frame(doc, image)
            wanted = (m.transform(origin), m.transform_direction(baseline), m.transform_direction(up))
            size = wanted[1].magnitude + wanted[2].magnitude
            for a, b, s in zip(drawn, wanted, (1 + wanted[0].magnitude, size, size)):
                self.assertLess((a - b).magnitude, 1e-12 * s, (attribs, image))


def off_ellipse(e, p):
    """How far p is from the ellipse e, to first order."""
    major, minor, d = Vec3(e.major_axis), Vec3(e.minor_axis), Vec3(p) - Vec3(e.center)
    x, y = d.dot(major) / major.dot(major), d.dot(minor) / minor.dot(minor)
    return (d - major * x - minor * y).magnitude + abs(math.hypot(x, y) - 1) * major.magnitude


if __name__ == "__main__":
    unittest.main()
