"""Models written by ezdxf in DXF R12 and R2000 go through the real binary; the
output is read back by ezdxf's reader and auditor, and every point must be the
exact projection of the point written, to the six decimals of the output."""
import os
import sys
from decimal import Decimal

import ezdxf

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import dxf_models  # noqa: E402
import dxf_support  # noqa: E402
from dxf_support import FolderCase  # noqa: E402

# (angle ZY, angle ZX) of the drawings the models are transformed into.
DRAWINGS = [(120, 120), (100, 130)]
VERSIONS = ["R12", "R2000"]
# Entities whose points are written as x/y/z triples (codes 1n, 2n, 3n).
TRIPLE_TYPES = {"LINE", "3DFACE", "POLYLINE", "VERTEX", "POINT", "TEXT", "CIRCLE"}

_configurations = {}


def configuration(drawing):
    if drawing not in _configurations:
        _configurations[drawing] = dxf_support.Configuration(*drawing)
    return _configurations[drawing]


def flattened(msp):
    """The entities of the model space, each POLYLINE followed by its VERTEX
    entities, in file order."""
    for entity in msp:
        yield entity
        if entity.dxftype() == "POLYLINE":
            yield from entity.vertices


def point_attributes(entity):
    """Names of the attributes stored as coordinate groups 10 to 17."""
    names = []
    for name in entity.dxf.all_existing_dxf_attribs():
        definition = entity.DXFATTRIBS.get(name)
        if definition is not None and 10 <= definition.code <= 17:
            names.append(name)
    return sorted(names)


class ModelsThroughSarvin(FolderCase):
    def transform(self, drawing, version):
        source = self.path("model.dxf")
        dxf_models.write_scene(source, version)
        written = ezdxf.readfile(source)
        self.assertEqual(written.audit().errors, [], "the model as ezdxf wrote it")

        done = dxf_support.run_line_rule(self.folder, *drawing, "model.dxf", "out.dxf")
        self.assertEqual(done.returncode, 0, done.stdout[-300:])
        with open(source, "rb") as f:
            walk = dxf_support.Walk(f.read())
        self.assertIsNone(walk.stop)
        values = dxf_support.expected_values(configuration(drawing), walk)
        dxf_support.compare_output(self, walk, values, self.read("out.dxf"))
        return written, ezdxf.readfile(self.path("out.dxf"))

    def test_points_read_back_by_ezdxf(self):
        for drawing in DRAWINGS:
            cfg = configuration(drawing)
            for version in VERSIONS:
                with self.subTest(drawing=drawing, version=version):
                    written, read = self.transform(drawing, version)
                    self.assertEqual(read.dxfversion, written.dxfversion)
                    self.assertEqual(read.audit().errors, [])
                    before = list(flattened(written.modelspace()))
                    after = list(flattened(read.modelspace()))
                    self.assertEqual([e.dxftype() for e in after],
                                     [e.dxftype() for e in before])
                    compared = 0
                    for old, new in zip(before, after):
                        self.assertEqual(new.dxf.handle, old.dxf.handle)
                        kind = old.dxftype()
                        if kind not in TRIPLE_TYPES:
                            continue
                        names = point_attributes(old)
                        self.assertEqual(point_attributes(new), names, kind)
                        for name in names:
                            point = old.dxf.get(name)
                            want = dxf_support.expected_point(cfg, point)
                            got = new.dxf.get(name)
                            for axis in range(3):
                                diff = abs(Decimal(got[axis]) - want[axis])
                                self.assertLessEqual(
                                    diff, dxf_support.tolerance(want[axis], point),
                                    "%s %s %s axis %d: %r, expected %s"
                                    % (kind, old.dxf.handle, name, axis, got, want))
                            compared += 1
                        # Everything but the points is kept as it was.
                        others = {k: v for k, v in old.dxf.all_existing_dxf_attribs().items()
                                  if k not in names}
                        kept = {k: v for k, v in new.dxf.all_existing_dxf_attribs().items()
                                if k not in names}
                        self.assertEqual(kept, others, kind)
                    # 3 LINEs of 2 points, 6 + 60 faces of 4 corners, 49 vertices,
                    # the POLYLINE's own point, 5 POINTs, 3 text points, 1 centre.
                    self.assertEqual(compared, 6 + 24 + 240 + 49 + 1 + 5 + 3 + 1)

    def test_flat_polyline_survives(self):
        # Its x/y pairs are read as triples across two vertices: the values
        # change, but the file stays a drawing that ezdxf reads and audits clean.
        written, read = self.transform(DRAWINGS[0], "R2000")
        old = [e for e in written.modelspace() if e.dxftype() == "LWPOLYLINE"]
        new = [e for e in read.modelspace() if e.dxftype() == "LWPOLYLINE"]
        self.assertEqual(len(new), len(old))
        self.assertEqual(len(new[0]), len(old[0]))
        self.assertEqual(new[0].dxf.layer, "FLAT")
        self.assertEqual(read.audit().errors, [])


if __name__ == "__main__":
    dxf_support.main()
