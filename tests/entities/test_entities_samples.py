"""The shared samples, written by real CAD programs: every one is transformed
with exit 0 or refused with a reason naming its line; ezdxf reads every
output and finds no more audit errors in it than in the input; the entities
the point, polyline, curve and text families map are ezdxf's own image.
Under CI=true a missing samples folder is a failure."""
import glob
import os
import re
import sys
import unittest

import ezdxf

import entities_support as support

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import shared_samples  # noqa: E402

SAMPLES = shared_samples.folder()
MAPPED = {"LINE", "POINT", "3DFACE", "SOLID", "TRACE", "XLINE", "RAY", "LWPOLYLINE", "POLYLINE", "CIRCLE",
          "ARC", "ELLIPSE", "SPLINE", "TEXT", "MTEXT", "LEADER", "MESH"}


def audit_errors(path):
    """ezdxf's audit errors, or None where its auditor itself gives up."""
    try:
        return len(ezdxf.readfile(path).audit().errors)
    except Exception:
        return None


class Samples(unittest.TestCase):
    def test_every_sample(self):
        paths = sorted(glob.glob(os.path.join(SAMPLES, "*.[dD][xX][fF]")))
        if not paths:
            if os.environ.get("CI") == "true":
                self.fail("no samples in " + SAMPLES)
            self.skipTest("no samples in " + SAMPLES)
        with support.temporary_folder() as folder:
            for path in paths:
                name = os.path.basename(path)
                with self.subTest(sample=name):
                    target = os.path.join(folder, name)
                    code, err = support.run_probe(support.MAPS["oblique"], path, target)
                    if code != 0:
                        self.assertIn(code, (74, 106), err)
                        self.assertRegex(err, r"riga \d+: \S")
                        continue
                    ezdxf.readfile(target)  # strictly: no recovery
                    self.assertEqual(self.version_of(target), self.version_of(path))
                    before, after = audit_errors(path), audit_errors(target)
                    if before is not None:
                        self.assertIsNotNone(after)
                        self.assertLessEqual(after, before)
                    try:
                        ezdxf.readfile(path)
                    except Exception:
                        continue  # ezdxf builds no reference for an input it cannot read
                    if not self.every_entity_has_a_handle(path):
                        continue  # ezdxf makes up handles of its own: no pairs to judge by
                    left = set(re.findall(r"([A-Z0-9_]+) \d+", err.split("\n")[0])) if "tralasciate" in err else set()
                    # R12 has no ELLIPSE: its curves are flattened within the
                    # same part of the drawing's extent.
                    tolerance = support.CURVE_TOLERANCE
                    judged = support.compare(path, target, support.MAPS["oblique"], tolerance, left_out=left,
                                             only=MAPPED, limit=150)
                    self.assertEqual(judged.failures, [])

    @staticmethod
    def every_entity_has_a_handle(path):
        """True when ezdxf reads every model-space entity under the handle the
        file gives it (it makes up handles where there are none, or where
        they meet its own), so that the output pairs up with the input."""
        with open(path, "rb") as f:
            lines = [line.strip() for line in f.read().split(b"\n")]
        written = {lines[i + 1].decode("latin-1").upper() for i in range(0, len(lines) - 1)
                   if lines[i] == b"5"}
        return all(e.dxf.handle.upper() in written for e in ezdxf.readfile(path).modelspace())

    @staticmethod
    def version_of(path):
        """The input's version as ezdxf sees it: an R12 or older file stays R12."""
        with open(path, "rb") as f:
            head = f.read(4096).decode("latin-1")
        found = re.search(r"\$ACADVER\s*\r?\n\s*1\s*\r?\n\s*(AC\d{4})", head)
        version = found.group(1) if found else "AC1009"
        return "AC1009" if version < "AC1009" else version


if __name__ == "__main__":
    shared_samples.skip_when_missing()
    support.take_arguments()
    unittest.main()
