"""The entity-aware transformer through the real program: `sarvin -q
--entities -t IN OUT ZY ZX` on a drawing of every mapped type. The map is
the program's own, so it is read off the output: the affine map that takes
the source's points (LINE ends, POINTs, 3DFACE corners, kept under their
handles) to the output's; every other entity (polylines with width among
them) must then be ezdxf's image under that same map, and the input is left
as it was.

Run as /usr/bin/python3 e2e_entities_binary.py ENTITIES_PROBE SARVIN."""
import os
import subprocess
import sys
import unittest

import ezdxf
import numpy as np

import entities_support as support
import test_entities_geometry as geometry
import test_entities_wide as wide

SARVIN = None


def recovered_map(source, output):
    """The least-squares affine map from the source's world points to the
    output's, and its worst residual."""
    before, after = [], []
    for e in source.modelspace():
        kind = e.dxftype()
        if kind not in ("LINE", "POINT", "3DFACE"):
            continue
        twin = output.entitydb.get(e.dxf.handle)
        assert twin is not None and twin.dxftype() == kind, (kind, e.dxf.handle)
        before.append(support.discrete_points(e) if kind != "LINE" else np.array([e.dxf.start, e.dxf.end]))
        after.append(support.discrete_points(twin) if kind != "LINE" else np.array([twin.dxf.start, twin.dxf.end]))
    p, q = np.vstack(before), np.vstack(after)
    design = np.hstack([p, np.ones((len(p), 1))])
    solution, *_ = np.linalg.lstsq(design, q, rcond=None)
    residual = float(np.max(np.linalg.norm(design @ solution - q, axis=1)))
    return solution.T, residual


class Binary(unittest.TestCase):
    def test_entities_through_the_program(self):
        for version in ("R12", "R2000"):
            with support.temporary_folder() as folder, self.subTest(version=version):
                source = os.path.join(folder, "casa.dxf")
                doc = geometry.build(version, source)
                wide.add_polylines(doc.modelspace(), version)
                doc.saveas(source)
                with open(source, "rb") as f:
                    original = f.read()
                done = subprocess.run([SARVIN, "-q", "--entities", "-t", "casa.dxf", "casa-asso.dxf", "120", "100"],
                                      cwd=folder, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=300)
                self.assertEqual(done.returncode, 0, done.stderr)
                with open(source, "rb") as f:
                    self.assertEqual(f.read(), original)
                target = os.path.join(folder, "casa-asso.dxf")
                before, _ = support.audit_errors(source)
                after, out = support.audit_errors(target)
                self.assertLessEqual(after, before)
                m, residual = recovered_map(ezdxf.readfile(source), out)
                extent = np.linalg.norm(np.array(out.header["$EXTMAX"]) - np.array(out.header["$EXTMIN"]))
                self.assertLess(residual, 1e-9 * extent)
                self.assertGreater(abs(np.linalg.det(m[:, :3])), 1e-6)  # a projection keeps depth as z
                judged = support.compare(source, target, m, support.CURVE_TOLERANCE)
                self.assertEqual(judged.failures, [])
                self.assertGreater(judged.groups, 40)


if __name__ == "__main__":
    support.take_arguments()
    SARVIN = os.path.abspath(sys.argv[1])
    del sys.argv[1]
    unittest.main()
