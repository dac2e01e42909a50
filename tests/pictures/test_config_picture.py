"""The picture of the configuration (--svg FILE) through the real program:
the drawn axes measured off the picture against the typed angles, their
lengths, the values against the report's, the page a plain SVG 1.1, and
FILE under the rules of every output."""
import math
import os
import unittest

import picture_support as support

SVG = support.SVG


def ccw_degrees(a, b):
    """The counter-clockwise angle from direction a to direction b."""
    d = math.degrees(math.atan2(b[1], b[0]) - math.atan2(a[1], a[0]))
    return d % 360


def texts(root, group_id):
    group = next(e for e in root.iter(SVG + "g") if e.get("id") == group_id)
    return ["".join(t.itertext()) for t in group.iter(SVG + "text")]


class ConfigurationPicture(unittest.TestCase):
    def test_the_axes_as_drawn(self):
        # (ZY, ZX): the isometric drawing, oblique ones, angles past 180 and a
        # mirrored tripod.
        for zy, zx in [(120, 120), (100, 140), (95, 110), (200, 100), (130, 97.5), (-120, -120)]:
            with support.temporary_folder() as folder, self.subTest(zy=zy, zx=zx):
                code, out, err = support.run(folder, "--svg", "conf.svg", str(zy), str(zx))
                self.assertEqual(code, 0, err)
                root = support.read_svg(os.path.join(folder, "conf.svg"))
                axes = {}
                for name in "xyz":
                    line = next(e for e in root.iter(SVG + "line") if e.get("id") == "asse-" + name)
                    x1, y1, x2, y2 = (float(line.get(k)) for k in ("x1", "y1", "x2", "y2"))
                    axes[name] = ((x1, y1), (x2 - x1, -(y2 - y1)))  # y up again
                origins = {axes[n][0] for n in "xyz"}
                self.assertEqual(len(origins), 1, "the axes start at one point")
                v = {n: axes[n][1] for n in "xyz"}
                # Y is Z turned clockwise by ZY, X counter-clockwise by ZX; the
                # fit holds lengths only, so a tripod typed mirrored (negative
                # angles) may be drawn, as the configuration draws it, the
                # other way round.
                got = [ccw_degrees(v["y"], v["z"]), ccw_degrees(v["z"], v["x"]), ccw_degrees(v["x"], v["y"])]
                want = [zy, zx, 360 - zy - zx]
                worst = [max(abs((g - sign * w + 180) % 360 - 180) for g, w in zip(got, want))
                         for sign in (1, -1)]
                self.assertLess(worst[0] if min(zy, zx) > 0 else min(worst), 0.01, (got, want))
                lengths = [math.hypot(*v[n]) for n in "xyz"]
                self.assertGreater(min(lengths), 20, "readable on the page")
                self.assertLess(max(lengths) / min(lengths) - 1, 1e-4, lengths)
                # The report's values, as the report writes them.
                with open(os.path.join(folder, "sarvin.txt"), encoding="ascii") as f:
                    report = [line.rstrip("\r\n") for line in f if line.strip()]
                table = texts(root, "valori")
                self.assertEqual(table[0::2], [line[:55].rstrip() for line in report])
                self.assertEqual(table[1::2], [line[55:].strip() for line in report])
                self.assertEqual(texts(root, "valori-angoli"),
                                 [line[55:].strip() + "\u00b0" for line in report[:3]])
                unit = report[7][55:].strip()
                self.assertEqual(texts(root, "lunghezze"), [unit] * 3)
                words = " ".join(root.itertext())
                for label in ("piano di proiezione", "normale al piano", "direzione di proiezione"):
                    self.assertIn(label, words)

    def test_axes_drawn_at_other_lengths(self):
        # (ratios, angles): the lengths of the drawn axes in the ratios asked,
        # each labelled with the report's length.
        for ratios, angles in [(("1", "0.5", "1"), ("120", "120")), (("0.9", "1", "0.7"), ("100", "140"))]:
            with support.temporary_folder() as folder, self.subTest(ratios=ratios):
                code, out, err = support.run(folder, "--svg", "conf.svg", "-r", *ratios, *angles)
                self.assertEqual(code, 0, err)
                root = support.read_svg(os.path.join(folder, "conf.svg"))
                lengths = []
                for name in "xyz":
                    line = next(e for e in root.iter(SVG + "line") if e.get("id") == "asse-" + name)
                    x1, y1, x2, y2 = (float(line.get(k)) for k in ("x1", "y1", "x2", "y2"))
                    lengths.append(math.hypot(x2 - x1, y2 - y1))
                with open(os.path.join(folder, "sarvin.txt"), encoding="ascii") as f:
                    report = [line.rstrip("\r\n") for line in f if line.strip()]
                drawn = [float(line[55:]) for line in report[7:10]]
                for length, want in zip(lengths, drawn):
                    self.assertLess(abs(length / lengths[2] - want / drawn[2]), 2e-3 * want / drawn[2])
                self.assertEqual(texts(root, "lunghezze"), [line[55:].strip() for line in report[7:10]])
                self.assertEqual(texts(root, "valori")[1::2], [line[55:].strip() for line in report])

    def test_plain_svg(self):
        with support.temporary_folder() as folder:
            code, _, err = support.run(folder, "-n", "-q", "--svg", "conf.svg", "105", "130")
            self.assertEqual((code, err), (0, ""))
            self.assertEqual(sorted(os.listdir(folder)), ["conf.svg"])
            root = support.read_svg(os.path.join(folder, "conf.svg"))
            self.assertEqual(root.tag, SVG + "svg")
            self.assertEqual(root.get("version"), "1.1")
            self.assertEqual((root.get("width"), root.get("height")), ("210mm", "297mm"))
            self.assertEqual(root.get("viewBox"), "0 0 210 297")
            for e in root.iter():
                self.assertNotEqual(e.tag, SVG + "script")
                self.assertNotEqual(e.tag, SVG + "foreignObject")
                for name in e.attrib:
                    self.assertFalse(name.lower().startswith("on"), name)
                    self.assertNotIn("href", name)

    def test_file_rules(self):
        usage = "Uso: sarvin [opzioni] ZY ZX  (sarvin --help per l'aiuto)"
        # (arguments, exit code, files left, a part of the first line told)
        cases = [
            (["--svg", "-"], 2, [], "vuole il nome di un file"),
            (["--svg", "out.dxf", "-t", "in.dxf", "out.dxf"], 2, [], "\"out.dxf\" e' gia'"),
            (["-t", "in.dxf", "out.dxf", "--svg", "out.dxf"], 2, [], "\"out.dxf\" e' gia'"),
            (["--svg", "in.dxf", "-t", "in.dxf", "out.dxf"], 32, [], "in.dxf"),
            (["-t", "in.dxf", "out.dxf", "--svg", "in.dxf"], 32, [], "in.dxf"),
            (["--svg", "a.svg", "--svg", "b.svg"], 2, [], "piu' di una volta"),
            (["--svg", "sarvin.txt"], 2, [], "sarvin.txt"),
            (["-d", "sub", "--svg", "sub/./sarvin.dxf"], 2, [], "sarvin.dxf"),
            (["-n", "--svg", "./out.dxf", "-t", "in.dxf", "out.dxf"], 2, [], "uscita di una trasformazione"),
            (["--svg", "link.svg", "-t", "in.dxf", "out.dxf"], 32, [], "link.svg"),
            (["--svg", "manca/conf.svg"], 3, [], "manca/conf.svg"),
            (["-n", "--svg", "old.svg"], 0, ["old.svg"], None),
        ]
        for arguments, code, left, told in cases:
            with support.temporary_folder() as folder, self.subTest(arguments=arguments):
                with open(os.path.join(folder, "in.dxf"), "w") as f:
                    f.write("  0\nSECTION\n  2\nENTITIES\n  0\nENDSEC\n  0\nEOF\n")
                with open(os.path.join(folder, "old.svg"), "w") as f:
                    f.write("old")
                os.mkdir(os.path.join(folder, "sub"))
                os.link(os.path.join(folder, "in.dxf"), os.path.join(folder, "link.svg"))
                before = sorted(os.listdir(folder))
                got, out, err = support.run(folder, "-q", *arguments, "120", "120")
                self.assertEqual(got, code, err)
                made = sorted(set(os.listdir(folder)) - set(before))
                self.assertEqual(made, [], "nothing new but the picture")
                with open(os.path.join(folder, "in.dxf")) as f:
                    self.assertIn("ENTITIES", f.read())
                if code == 0:
                    with open(os.path.join(folder, "old.svg")) as f:
                        self.assertTrue(f.read().startswith("<?xml"), "replaced whole")
                    self.assertEqual(err, "")
                    continue
                self.assertIn(told, err.splitlines()[0])
                self.assertEqual(err.splitlines()[-1] == usage, code == 2, err)


if __name__ == "__main__":
    support.take_arguments()
    unittest.main(verbosity=2)
