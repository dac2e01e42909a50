"""For plausible drawings: the configuration drawing "sarvin.dxf" as ezdxf and
the bytes show it, and the tripod transformed into the drawing, read back by
ezdxf, shows the axes that were typed."""
import math
import os
import re
import shutil
import sys
import tempfile
import unittest
from decimal import Decimal

import ezdxf

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import dxf_models  # noqa: E402
import dxf_support  # noqa: E402

DRAWINGS = [(120, 120), (100, 130), (90, 135), (110, 150)]

# The eleven entities of the configuration drawing: (first point, second
# point, layer, colour); O the origin, N the normal point, TX/TY/TZ the traces
# of the axes on Pi', D the projection ray's point on Pi'.
CONFIG_LINES = [
    ("TX", "TY", "2", 0), ("TY", "TZ", "2", 0), ("TX", "TZ", "2", 0),
    ("O", "TX", "1", 1), ("O", "TY", "1", 3), ("O", "TZ", "1", 4),
    ("O", "N", "3", 6), ("O", "D", "1", 2),
    ("TX", "D", "4", 20), ("TY", "D", "4", 80), ("TZ", "D", "4", 140),
]
COORDINATE_LINE = re.compile(rb" *-?[0-9]+\.[0-9]{11}")
COORDINATE_HALF_UNIT = Decimal("0.5e-11")
REPORT_VALUE = re.compile(rb".{55} *(-?[0-9]+\.[0-9]{3})")


class Run:
    """One run of sarvin for a drawing: the tripod transformed, the report and
    the configuration drawing kept."""

    def __init__(self, drawing):
        self.drawing = drawing
        self.cfg = dxf_support.Configuration(*drawing)
        self.folder = tempfile.mkdtemp(prefix="sarvin-dxf-")
        dxf_models.write_tripod(os.path.join(self.folder, "tripod.dxf"))
        self.done = dxf_support.run_sarvin(self.folder, *drawing, "tripod.dxf", "out.dxf")

    def path(self, name):
        return os.path.join(self.folder, name)

    def read(self, name):
        with open(self.path(name), "rb") as f:
            return f.read()


def config_points(cfg):
    """The points of the configuration drawing, from the solved configuration."""
    def on_plane(direction):
        # The line from the origin along direction, met with Pi'.
        return dxf_support.intersect_line_plane([Decimal(0)] * 3, direction, cfg.plane)

    length = sum(v * v for v in cfg.centre).sqrt()
    ray = [v / length * 10 for v in cfg.centre]
    return {
        "O": [Decimal(0)] * 3,
        "N": cfg.normal_point,
        "TX": on_plane([Decimal(10), Decimal(0), Decimal(0)]),
        "TY": on_plane([Decimal(0), Decimal(10), Decimal(0)]),
        "TZ": on_plane([Decimal(0), Decimal(0), Decimal(10)]),
        "D": on_plane(ray),
    }


def angle_between(u, v):
    dot = u[0] * v[0] + u[1] * v[1]
    cross = u[0] * v[1] - u[1] * v[0]
    return math.degrees(math.atan2(abs(cross), dot))


class Drawings(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.runs = [Run(drawing) for drawing in DRAWINGS]

    @classmethod
    def tearDownClass(cls):
        for run in cls.runs:
            shutil.rmtree(run.folder)

    def test_runs_end_normally(self):
        for run in self.runs:
            with self.subTest(drawing=run.drawing):
                self.assertEqual(run.done.returncode, 0, run.done.stdout[-300:])

    def test_configuration_drawing_bytes(self):
        for run in self.runs:
            with self.subTest(drawing=run.drawing):
                data = run.read("sarvin.dxf")
                self.assertTrue(data.endswith(b"\r\n"))
                lines = data[:-2].split(b"\r\n")
                self.assertEqual(len(lines), 206)
                self.assertFalse(any(b"\r" in line or b"\n" in line for line in lines))
                self.assertEqual(lines[:4], [b"  0", b"SECTION", b"  2", b"ENTITIES"])
                self.assertEqual(lines[202:], [b"  0", b"ENDSEC", b"  0", b"EOF"])
                points = config_points(run.cfg)
                for index, (first, second, layer, colour) in enumerate(CONFIG_LINES):
                    entity = lines[4 + 18 * index:4 + 18 * (index + 1)]
                    where = "entity %d" % (index + 1)
                    self.assertEqual(entity[:6], [b"  0", b"LINE", b"  8", layer.encode(),
                                                  b" 62", b"%6d" % colour], where)
                    self.assertEqual(entity[6::2], [b" 10", b" 20", b" 30",
                                                    b" 11", b" 21", b" 31"], where)
                    want = points[first] + points[second]
                    for got, value in zip(entity[7::2], want):
                        self.assertTrue(COORDINATE_LINE.fullmatch(got), (where, got))
                        self.assertTrue(len(got) == 16 or (len(got) > 16 and got[0] != 32),
                                        (where, got))
                        tol = COORDINATE_HALF_UNIT + Decimal("1e-14") + abs(value) * Decimal(
                            "1e-17")
                        self.assertLessEqual(abs(Decimal(got.decode()) - value), tol,
                                             (where, got, value))

    def test_configuration_drawing_read_by_ezdxf(self):
        for run in self.runs:
            with self.subTest(drawing=run.drawing):
                doc = ezdxf.readfile(run.path("sarvin.dxf"))
                self.assertEqual(doc.audit().errors, [])
                entities = list(doc.modelspace())
                self.assertEqual([e.dxftype() for e in entities], ["LINE"] * 11)
                self.assertEqual([e.dxf.layer for e in entities],
                                 [line[2] for line in CONFIG_LINES])
                self.assertEqual([e.dxf.color for e in entities],
                                 [line[3] for line in CONFIG_LINES])
                # The traces from the normal point, the end of entity 7.
                normal = entities[6].dxf.end
                self.assertEqual(tuple(entities[6].dxf.start), (0, 0, 0))
                self.assertAlmostEqual(normal.magnitude, 10, places=9)
                n = normal / 10
                # An axis (nearly) parallel to Pi' has no trace: the program's
                # NoIntersectionPoint stands for it.
                missing = (-999.999,) * 3
                traces = [missing if abs(n.x) <= 1e-7 else (10 / n.x, 0, 0),
                          missing if abs(n.y) <= 1e-7 else (0, 10 / n.y, 0),
                          missing if abs(n.z) <= 1e-7 else (0, 0, 10 / n.z)]
                for entity, trace in zip(entities[3:6], traces):
                    self.assertEqual(tuple(entity.dxf.start), (0, 0, 0))
                    for got, want in zip(entity.dxf.end, trace):
                        self.assertAlmostEqual(got, want, delta=1e-9 * max(1, abs(want)))
                self.assertTrue(entities[0].dxf.start.isclose(entities[3].dxf.end, abs_tol=1e-9))
                self.assertTrue(entities[0].dxf.end.isclose(entities[4].dxf.end, abs_tol=1e-9))
                self.assertTrue(entities[1].dxf.end.isclose(entities[5].dxf.end, abs_tol=1e-9))
                ray_end = entities[7].dxf.end
                # D' lies on Pi' (n.p = 10) along the projection direction.
                self.assertAlmostEqual(n.dot(ray_end), 10, places=8)
                centre = ezdxf.math.Vec3(*(float(v) for v in run.cfg.centre))
                self.assertTrue(ray_end.normalize().isclose(centre.normalize(), abs_tol=1e-12))
                for entity in entities[8:]:
                    self.assertTrue(entity.dxf.end.isclose(ray_end, abs_tol=1e-12))

    def test_tripod_drawn_as_typed(self):
        for run in self.runs:
            with self.subTest(drawing=run.drawing):
                angle_zy, angle_zx = run.drawing
                cfg = run.cfg
                doc = ezdxf.readfile(run.path("out.dxf"))
                self.assertEqual(doc.audit().errors, [])
                axes = list(doc.modelspace())
                self.assertEqual([e.dxftype() for e in axes], ["LINE"] * 3)
                start = axes[0].dxf.start
                for axis in axes:
                    self.assertTrue(axis.dxf.start.isclose(start, abs_tol=2e-6))
                # The depth of the origin is 0; that of an axis end its distance
                # from the plane through the origin across the projection.
                self.assertAlmostEqual(start.z, 0, delta=1e-6)
                length = sum(v * v for v in cfg.centre).sqrt()
                for axis, component in zip(axes, cfg.centre):
                    self.assertAlmostEqual(axis.dxf.end.z, abs(float(component / length * 10)),
                                           delta=2e-6)

                x, y, z = [(a.dxf.end.x - start.x, a.dxf.end.y - start.y) for a in axes]
                ends = [x, y, z]
                drawn = [math.hypot(*v) for v in ends]
                drawn += [math.hypot(p[0] - q[0], p[1] - q[1])
                          for p, q in ((x, y), (x, z), (y, z))]
                zy, zx = math.radians(angle_zy), math.radians(angle_zx)
                targets = [10, 10, 10, 20 * abs(math.sin((zx + zy) / 2)),
                           20 * abs(math.sin(zx / 2)), 20 * abs(math.sin(zy / 2))]
                # The drawn tripod carries the fit's own error: the six drawn
                # lengths against the targets give the error the fit reached.
                errors = [100 * (d - t) / t for d, t in zip(drawn, targets)]
                rms = math.sqrt(sum(e * e for e in errors) / 6)
                fit_error = float(cfg.fit_error)
                self.assertAlmostEqual(rms, fit_error, delta=5e-5)
                worst = max(abs(e) for e in errors) / 100
                for axis_length in drawn[:3]:
                    self.assertAlmostEqual(axis_length, 10, delta=10 * worst + 2e-6)

                # The Z axis is drawn upright; the angles between the drawn axes
                # are the two typed.
                self.assertAlmostEqual(z[0], 0, delta=10 * worst + 2e-6)
                self.assertGreater(z[1], 0)
                tol = 50 * worst + 1e-5
                self.assertAlmostEqual(angle_between(z, y), angle_zy, delta=math.degrees(tol))
                self.assertAlmostEqual(angle_between(z, x), angle_zx, delta=math.degrees(tol))

                # Line 8 of the report is the length of the projection of a unit
                # axis before the fitted scale: the drawn axes divided by it.
                report = run.read("sarvin.txt").split(b"\r\n")
                unit = float(REPORT_VALUE.fullmatch(report[7]).group(1))
                scale = float(cfg.scale)
                for axis_length in drawn[:3]:
                    self.assertAlmostEqual(axis_length / scale, 10 * unit,
                                           delta=10 * 0.0005 + 2e-6 / scale)


if __name__ == "__main__":
    dxf_support.main()
