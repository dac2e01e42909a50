"""Bounds the transformer keeps before it writes anything: what block
references expand into (a tiny file can hold a MINSERT of 32767 x 32767
cells, nested blocks of 10^9 entities, a dimension block drawn again and
again), counted in arithmetic that cannot overflow and refused with error 27
naming the reference, its line and its count; and handles, which never wrap
nor repeat one of the file's, refused with error 75 when the file leaves too
little room for the new ones. The fixtures are written here by hand."""
import os
import re
import subprocess
import unittest

import ezdxf

import entities_support as support

TOO_BIG = 27
NO_HANDLES = 75
BAD_FILE = 74


def text(pairs):
    """Left-aligned codes, LF line ends: the smallest files a reader takes."""
    return "".join("%s\n%s\n" % (code, value) for code, value in pairs).encode()


def section(name, body):
    return [(0, "SECTION"), (2, name)] + body + [(0, "ENDSEC")]


def block(name, body):
    return [(0, "BLOCK"), (2, name), (70, 0), (10, 0), (20, 0)] + body + [(0, "ENDBLK")]


def insert(name, columns=None, rows=None):
    out = [(0, "INSERT"), (2, name), (10, 1), (20, 2)]
    if columns is not None:
        out += [(44, 1), (45, 1), (70, columns), (71, rows)]
    return out


def drawing(blocks, entities):
    return text(section("BLOCKS", blocks) + section("ENTITIES", entities) + [(0, "EOF")])


def line_of(data, needle, occurrence=1):
    """The line of the code before the value line `needle`."""
    at = -1
    for _ in range(occurrence):
        at = data.index(b"\n" + needle + b"\n", at + 1)
    return data[:at].count(b"\n") + 1


def minsert():
    cells = [(0, "INSERT"), (2, "B"), (44, 1), (45, 1), (70, 32767), (71, 32767)]
    return text(section("BLOCKS", [(0, "BLOCK"), (2, "B"), (0, "POINT"), (0, "ENDBLK")]) +
                section("ENTITIES", cells) + [(0, "EOF")])


def nested(levels, per_level):
    """Block L0 holds a point, L(k) per_level references to L(k-1); the
    model space one reference to the last: per_level ** levels points."""
    blocks = block("L0", [(0, "POINT"), (10, 0), (20, 0)])
    for k in range(1, levels + 1):
        blocks += block("L%d" % k, [p for _ in range(per_level) for p in insert("L%d" % (k - 1))])
    return drawing(blocks, insert("L%d" % levels))


def dimensions(lines, references):
    body = [p for k in range(lines) for p in
            [(0, "LINE"), (10, k), (20, 0), (11, k), (21, 1)]]
    entities = [p for k in range(references) for p in
                [(0, "DIMENSION"), (2, "*D1"), (10, k), (20, 0), (70, 0)]]
    return drawing(block("*D1", body), entities)


def big_text(columns, rows, size):
    """One TEXT of size bytes in a block drawn in columns x rows cells."""
    return drawing(block("T", [(0, "TEXT"), (10, 0), (20, 0), (40, 1), (1, "x" * size)]),
                   insert("T", columns, rows))


class ExplosionBounded(unittest.TestCase):
    def setUp(self):
        self.folder = support.temporary_folder()
        self.addCleanup(self.folder.cleanup)

    def run_on(self, data, max_entities=None):
        source = os.path.join(self.folder.name, "in.dxf")
        target = os.path.join(self.folder.name, "out.dxf")
        with open(source, "wb") as f:
            f.write(data)
        code, err = support.run_probe(support.MAPS["shear"], source, target, max_entities)
        return code, err, os.path.getsize(target)

    def test_refused_before_anything_is_written(self):
        size = 1 << 17
        cases = [
            # name, file, limit, the reference's line, its words
            ("minsert", minsert(), None, b"INSERT", 1,
             ['INSERT del blocco "B" (1073676289 celle) si espande in 1073676289 entita\'',
              "almeno 1073676289, oltre le 100000000 ammesse"]),
            ("nested", nested(9, 10), None, b"INSERT", 91,
             ['INSERT del blocco "L9" si espande in 1000000000 entita\'']),
            ("dimension", dimensions(1000, 200), 100000, b"DIMENSION", 101,
             ['DIMENSION del blocco "*D1" si espande in 1000 entita\'',
              "almeno 101000, oltre le 100000 ammesse"]),
            ("size", big_text(100, 120, size), None, b"INSERT", 1,
             ['INSERT del blocco "T" (12000 celle) si espande in 12000 entita\', circa 1574 MB',
              "supererebbe i 1003 MB ammessi (20 volte il file piu' 1000 MB)"]),
        ]
        for name, data, limit, kind, occurrence, words in cases:
            with self.subTest(name):
                code, err, written = self.run_on(data, limit)
                self.assertEqual(code, TOO_BIG, err)
                self.assertEqual(written, 0)
                self.assertIn("alla riga %d: " % line_of(data, kind, occurrence), err)
                for word in words:
                    self.assertIn(word, err)
                self.assertIn("--max-entities", err)
        self.assertLess(len(minsert()), 140)

    def test_the_limit_is_the_last_count_allowed(self):
        data = nested(3, 10)  # 1000 points
        code, err, _ = self.run_on(data, 999)
        self.assertEqual(code, TOO_BIG, err)
        self.assertIn("1000 entita'", err)
        code, err, written = self.run_on(data, 1000)
        self.assertEqual(code, 0, err)
        self.assertIn("entita' scritte: 1000", err)
        doc = ezdxf.readfile(os.path.join(self.folder.name, "out.dxf"))
        self.assertEqual(len(doc.modelspace()), 1000)

    def test_a_cycle_is_still_the_transformation_s_to_refuse(self):
        data = drawing(block("A", insert("B")) + block("B", insert("A")), insert("A"))
        code, err, _ = self.run_on(data)
        self.assertEqual(code, BAD_FILE, err)
        self.assertIn("se stesso", err)


def seeded(seed, handles_of=None):
    """An R2000 drawing with a block of ten lines inserted once, a polyline
    of four bulges and the seed given; handles_of renames one handle."""
    doc = ezdxf.new("R2000")
    pezzo = doc.blocks.new("PEZZO")
    for k in range(10):
        pezzo.add_line((k, 0), (k, 1))
    msp = doc.modelspace()
    msp.add_blockref("PEZZO", (5, 5))
    line = msp.add_line((0, 0), (3, 4))
    msp.add_lwpolyline([(0, 0, 0, 0, 0.5), (2, 0, 0, 0, 0.5), (2, 2, 0, 0, 0.5), (0, 2, 0, 0, 0.5)],
                       format="xyseb", close=True)
    with support.temporary_folder() as folder:
        path = os.path.join(folder, "d.dxf")
        doc.saveas(path)
        with open(path, "rb") as f:
            data = f.read().replace(b"\r\n", b"\n")
    data = re.sub(rb"\$HANDSEED\n  5\n[0-9A-Fa-f]+\n", b"$HANDSEED\n  5\n" + seed + b"\n", data)
    if handles_of:
        data = data.replace(b"\n  5\n%s\n" % line.dxf.handle.encode(), b"\n  5\n" + handles_of + b"\n")
    return data


def file_handles(data):
    lines = data.split(b"\n")
    start = lines.index(b"ENDSEC")
    return [int(lines[i + 1].strip(), 16) for i in range(start + 1, len(lines) - 1, 2)
            if lines[i].strip() in (b"5", b"105") and lines[i + 1].strip()]


class Handles(unittest.TestCase):
    def setUp(self):
        self.folder = support.temporary_folder()
        self.addCleanup(self.folder.cleanup)
        self.source = os.path.join(self.folder.name, "in.dxf")
        self.target = os.path.join(self.folder.name, "out.dxf")

    def run_on(self, data):
        with open(self.source, "wb") as f:
            f.write(data)
        return support.run_probe(support.MAPS["oblique"], self.source, self.target)

    def test_too_little_room_is_refused(self):
        cases = [
            # seed, renamed handle, what the message says
            (b"FFFFFFFFFFFFFFF8", None, ["da FFFFFFFFFFFFFFF8", "ne restano 7, le entita' dei "
                                        "blocchi esplosi ne vogliono 10"]),
            (b"10", b"FFFFFFFFFFFFFFFE", ["da FFFFFFFFFFFFFFFF", "ne restano 0,"]),
            # Room for the block's lines, not for the pieces of the polyline.
            (b"FFFFFFFFFFFFFFF4", None, ["da FFFFFFFFFFFFFFF4", "ne restano 11, e non bastano"]),
        ]
        for seed, renamed, words in cases:
            with self.subTest(seed=seed, renamed=renamed):
                code, err = self.run_on(seeded(seed, renamed))
                self.assertEqual(code, NO_HANDLES, err)
                self.assertIn("troppo pochi handle liberi per le nuove entita'", err)
                for word in words:
                    self.assertIn(word, err)

    def test_a_stale_seed_whatever_the_line_ends(self):
        # The survey finds the largest handle reading the lines as the reader
        # reads them: every line end, a byte order mark.
        data = seeded(b"10")
        old = set(file_handles(data))
        for ending in (b"\n", b"\r\n", b"\r"):
            for mark in (b"", b"\xef\xbb\xbf"):
                with self.subTest(ending=ending, mark=mark):
                    code, err = self.run_on(mark + data.replace(b"\n", ending))
                    self.assertEqual(code, 0, err)
                    with open(self.target, "rb") as f:
                        written = f.read().replace(b"\r\n", b"\n").replace(b"\r", b"\n")
                    handles = file_handles(written)
                    self.assertEqual(len(handles), len(set(handles)))
                    self.assertGreater(min(h for h in handles if h not in old), max(old))

    def test_new_handles_near_the_top_neither_wrap_nor_repeat(self):
        seed = 0xFFFFFFFFFFFFFF00
        data = seeded(b"%X" % seed)
        code, err = self.run_on(data)
        self.assertEqual(code, 0, err)
        with open(self.target, "rb") as f:
            written = f.read().replace(b"\r\n", b"\n")
        handles = file_handles(written)
        self.assertEqual(len(handles), len(set(handles)))
        old = set(file_handles(data))
        new = [h for h in handles if h not in old]
        self.assertGreaterEqual(len(new), 10)
        self.assertTrue(all(seed <= h < 0xFFFFFFFFFFFFFFFF for h in new))
        doc = ezdxf.readfile(self.target)
        self.assertGreater(int(doc.header["$HANDSEED"], 16), max(handles))
        self.assertEqual(len(doc.audit().errors), 0)


if __name__ == "__main__":
    support.take_arguments()
    unittest.main()
