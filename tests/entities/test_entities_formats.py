"""How the transformer reads and writes files: codes whatever their blanks,
2-D LINEs, line ends, the header and the active view made to show the
drawing, handles and owners of new entities, paper space and block
definitions kept as they are, the entities left out counted, and the same
file whether the output can be patched in place or not."""
import os
import re
import subprocess
import unittest

import ezdxf
import numpy as np
from ezdxf import bbox

import entities_support as support


def save(doc, path, crlf=True):
    doc.saveas(path)
    with open(path, "rb") as f:
        data = f.read().replace(b"\r\n", b"\n")
    if crlf:
        data = data.replace(b"\n", b"\r\n")
    with open(path, "wb") as f:
        f.write(data)
    return data


def mixed_drawing(version="R2000"):
    doc = ezdxf.new(version)
    msp = doc.modelspace()
    msp.add_line((0, 0, 0), (10, 5, 2))
    msp.add_circle((5, 5, 1), 3, dxfattribs={"extrusion": (0, 0, -1)})
    msp.add_text("testo", dxfattribs={"height": 1.5, "rotation": 40})
    if version != "R12":
        msp.add_lwpolyline([(0, 0, 0, 0, 0.5), (5, 0, 0, 0, -0.3), (5, 5)], format="xyseb", close=True)
    return doc


def file_handles(path):
    """The handles a file gives its entities and objects (not the header's
    seed), as a reader that made up none of its own sees them. A DIMSTYLE's
    5 is a block name, not a handle, and is empty in these drawings."""
    with open(path, "rb") as f:
        lines = f.read().split(b"\n")
    start = next(i for i, line in enumerate(lines) if line.strip() == b"ENDSEC")
    return [int(lines[i + 1].strip(), 16) for i in range(start + 1, len(lines) - 1, 2)
            if lines[i].strip() in (b"5", b"105") and lines[i + 1].strip()]


class Formats(unittest.TestCase):
    def setUp(self):
        self.folder = support.temporary_folder()
        self.addCleanup(self.folder.cleanup)

    def path(self, name):
        return os.path.join(self.folder.name, name)

    def transform(self, source, name="out.dxf", map_name="shear"):
        target = self.path(name)
        code, err = support.run_probe(support.MAPS[map_name], source, target)
        self.assertEqual(code, 0, err)
        return target, err

    def judge(self, source, target, map_name="shear", left_out=()):
        judged = support.compare(source, target, support.MAPS[map_name], left_out=left_out)
        self.assertEqual(judged.failures, [])
        self.assertGreater(judged.groups, 0)

    def test_codes_whatever_their_blanks(self):
        source = self.path("in.dxf")
        data = save(mixed_drawing(), source)
        lines = data.split(b"\r\n")
        # Every code line written left-aligned, then some with blanks after.
        for i in range(0, len(lines) - 1, 2):
            lines[i] = lines[i].strip() + (b"  " if i % 6 == 0 else b"")
        left = self.path("left.dxf")
        with open(left, "wb") as f:
            f.write(b"\r\n".join(lines))
        target, _ = self.transform(left)
        self.judge(source, target)
        with open(target, "rb") as f:
            out = f.read().split(b"\r\n")
        codes = out[0:len(out) - 1:2]
        self.assertTrue(all(len(c) >= 3 and c == c.rjust(3) and c.strip().isdigit() for c in codes), codes[:10])

    def test_two_dimensional_lines(self):
        # As OpenSCAD and LibreCAD write them: no 30 or 31, and the next
        # entity's groups must not be taken for them.
        body = ["0", "SECTION", "2", "ENTITIES",
                "0", "LINE", "8", "0", "10", "1.5", "20", "2.5", "11", "4", "21", "-1",
                "0", "LINE", "8", "0", "10", "-3", "20", "0", "11", "4", "21", "6",
                "0", "POINT", "8", "0", "10", "7", "20", "8", "30", "9",
                "0", "ENDSEC", "0", "EOF"]
        source = self.path("lines.dxf")
        with open(source, "w", newline="\n") as f:
            f.write("\n".join(body) + "\n")
        target, _ = self.transform(source)
        m = support.MAPS["shear"]
        out = list(ezdxf.readfile(target).modelspace())
        want = [[(1.5, 2.5, 0), (4, -1, 0)], [(-3, 0, 0), (4, 6, 0)]]
        for e, (a, b) in zip(out, want):
            self.assertEqual(e.dxftype(), "LINE")
            for got, p in ((e.dxf.start, a), (e.dxf.end, b)):
                expected = m[:, :3] @ np.array(p) + m[:, 3]
                self.assertLess(np.linalg.norm(np.array(got) - expected), 1e-12)
        with open(target, "rb") as f:
            self.assertNotIn(b"\r\n", f.read())  # the input's LF kept

    def test_text_without_its_string(self):
        # No group 1: the text is empty, and is written as such.
        body = ["0", "SECTION", "2", "ENTITIES",
                "0", "TEXT", "8", "0", "10", "1", "20", "1", "40", "2.5", "50", "30",
                "0", "ENDSEC", "0", "EOF"]
        source = self.path("text.dxf")
        with open(source, "w", newline="\n") as f:
            f.write("\n".join(body) + "\n")
        target, _ = self.transform(source)
        out = list(ezdxf.readfile(target).modelspace())
        self.assertEqual([e.dxftype() for e in out], ["TEXT"])
        self.assertEqual(out[0].dxf.text, "")

    def test_line_ends_follow_the_input(self):
        for crlf in (True, False):
            with self.subTest(crlf=crlf):
                source = self.path("ends.dxf")
                save(mixed_drawing(), source, crlf)
                target, _ = self.transform(source)
                with open(target, "rb") as f:
                    data = f.read()
                lines = data.count(b"\n")
                self.assertEqual(data.count(b"\r\n"), lines if crlf else 0)

    def test_header_view_handles_and_owners(self):
        for version in ("R12", "R2000", "R2018"):
            with self.subTest(version=version):
                source = self.path("h.dxf")
                save(mixed_drawing(version), source)
                target, _ = self.transform(source, "h_%s.dxf" % version)
                doc = ezdxf.readfile(target)
                # Text counts by its insertion point: its glyphs' extent is
                # the reader's business, from fonts the file does not hold.
                extents = bbox.extents(e for e in doc.modelspace() if e.dxftype() != "TEXT")
                extents.extend(e.ocs().to_wcs(e.dxf.insert) for e in doc.modelspace() if e.dxftype() == "TEXT")
                low, high = np.array(doc.header["$EXTMIN"]), np.array(doc.header["$EXTMAX"])
                size = np.linalg.norm(np.array(extents.size))
                # ezdxf bounds curves by flattening them; the file's are exact.
                self.assertLess(np.linalg.norm(low - np.array(extents.extmin)), 1e-3 * size)
                self.assertLess(np.linalg.norm(high - np.array(extents.extmax)), 1e-3 * size)
                active = doc.viewports.get("*Active")[0]
                centre = (low + high) / 2
                self.assertAlmostEqual(active.dxf.center[0], centre[0], delta=1e-9 * size)
                self.assertAlmostEqual(active.dxf.center[1], centre[1], delta=1e-9 * size)
                self.assertGreaterEqual(active.dxf.height, high[1] - low[1])
                self.assertEqual(tuple(active.dxf.direction), (0, 0, 1))
                handles = file_handles(target)
                self.assertEqual(len(handles), len(set(handles)))
                self.assertGreater(int(doc.header["$HANDSEED"], 16), max(handles))
                if version != "R12":
                    owner = doc.modelspace().block_record_handle
                    self.assertTrue(all(e.dxf.owner == owner for e in doc.modelspace()))
                self.assertEqual(len(doc.audit().errors), 0)

    def test_stale_handle_seed(self):
        # A seed below the handles in use, and after the polyline split into
        # new entities a LINE holding the very handle new ones start from:
        # new handles still meet no old one.
        doc = mixed_drawing()
        last = doc.modelspace().add_line((1, 1, 1), (2, 3, 4))
        source = self.path("stale.dxf")
        data = save(doc, source).decode()
        before = data[:data.index("\r\nENTITIES\r\n")]
        header_end = before.index("ENDSEC")
        used = {int(h, 16) for h in re.findall(r"\r\n(?:  5|105)\r\n([0-9A-F]+)\r\n", data[header_end:])}
        first = max(int(h, 16) for h in re.findall(r"\r\n(?:  5|105)\r\n([0-9A-F]+)\r\n", before[header_end:])) + 1
        while first in used:
            first += 1
        data = re.sub(r"\$HANDSEED\r\n  5\r\n[0-9A-F]+", "$HANDSEED\r\n  5\r\n10", data)
        data = data.replace("LINE\r\n  5\r\n%s\r\n" % last.dxf.handle, "LINE\r\n  5\r\n%X\r\n" % first)
        with open(source, "w", newline="") as f:
            f.write(data)
        for name in ("out.dxf", "-"):
            if name == "-":
                done = subprocess.run([support.PROBE] + support.map_arguments(support.MAPS["shear"]) + [source, "-"],
                                      stdout=subprocess.PIPE, stderr=subprocess.PIPE, check=True)
                target = self.path("piped.dxf")
                with open(target, "wb") as f:
                    f.write(done.stdout)
            else:
                target, _ = self.transform(source)
            handles = file_handles(target)
            self.assertIn(first, handles)
            self.assertEqual(len(handles), len(set(handles)))
            self.assertGreater(int(ezdxf.readfile(target).header["$HANDSEED"], 16), max(handles))
            self.assertEqual(len(ezdxf.readfile(target).audit().errors), 0)
            self.judge(source, target)

    def test_paper_space_and_blocks_stay(self):
        doc = mixed_drawing("R2000")
        block = doc.blocks.new("PEZZO")
        block.add_circle((1, 1), 0.5)
        block.add_line((0, 0), (2, 3))
        paper = doc.layout("Layout1")
        paper.add_line((1, 1), (50, 30))
        paper.add_circle((20, 20), 5)
        source = self.path("spaces.dxf")
        save(doc, source)
        target, _ = self.transform(source)
        out = ezdxf.readfile(target)
        before = [(e.dxftype(), e.dxfattribs()) for e in doc.layout("Layout1")]
        after = [(e.dxftype(), e.dxfattribs()) for e in out.layout("Layout1")]
        self.assertEqual(after, before)
        self.assertEqual([(e.dxftype(), e.dxfattribs()) for e in out.blocks.get("PEZZO")],
                         [(e.dxftype(), e.dxfattribs()) for e in doc.blocks.get("PEZZO")])
        self.judge(source, target)

    def test_unmappable_entities_are_counted(self):
        doc = mixed_drawing("R2000")
        msp = doc.modelspace()
        msp.add_3dsolid()
        msp.add_3dsolid()
        msp.add_region()
        source = self.path("solids.dxf")
        save(doc, source)
        target, err = self.transform(source)
        self.assertIn("Entita' tralasciate perche' la loro geometria non si puo' trasformare: "
                      "3DSOLID 2, REGION 1", err)
        out = ezdxf.readfile(target)
        self.assertEqual({e.dxftype() for e in out.modelspace()} & {"3DSOLID", "REGION"}, set())
        self.judge(source, target, left_out={"3DSOLID", "REGION"})

    def test_pipe_output_is_the_same_drawing(self):
        # On a pipe nothing can be patched: a first pass finds the header's
        # values instead, and the drawing is the same.
        source = self.path("pipe.dxf")
        save(mixed_drawing("R2000"), source)
        target, _ = self.transform(source)
        done = subprocess.run([support.PROBE] + support.map_arguments(support.MAPS["shear"]) + [source, "-"],
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, check=True)
        piped = self.path("piped.dxf")
        with open(piped, "wb") as f:
            f.write(done.stdout)
        a, b = ezdxf.readfile(target), ezdxf.readfile(piped)
        for name in ("$EXTMIN", "$EXTMAX", "$HANDSEED"):
            self.assertEqual(a.header[name], b.header[name] if name != "$HANDSEED" else a.header[name])
        self.assertEqual(int(a.header["$HANDSEED"], 16), int(b.header["$HANDSEED"], 16))
        with open(target, "rb") as f:
            patched = f.read()
        # Only the patched values differ, by their leading zeros.
        def unpadded(data):
            return re.sub(rb"\n(-?)0+(?=[0-9])", rb"\n\1", data)
        self.assertEqual(unpadded(patched), unpadded(done.stdout))


if __name__ == "__main__":
    support.take_arguments()
    unittest.main()
