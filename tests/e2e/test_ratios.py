"""Axes drawn at any lengths, through the real binary: -r and --preset.

A table of drawings (the presets, unequal lengths on each axis, ratios in
other units, a long axis on either side of the grazing limit) is run with a
tripod of unit LINEs to transform. Each accepted run must show its report
(thirteen lines for unequal lengths, ten for equal ones) on the standard
output and in sarvin.txt, write the eleven LINEs of sarvin.dxf, and draw the
tripod at the typed angles and lengths, its depth the unit projection
direction the report gives. Equal ratios are the equal-length run itself;
refusals write nothing.
"""
import math
import os

import ezdxf

import sarvin_run
from sarvin_run import CRLF, LABELS
from test_command_line import USAGE_LINE, CommandLineCase

TRIPOD = (b"  0\nSECTION\n  2\nENTITIES\n"
          b"  0\nLINE\n  8\nX\n 10\n0.0\n 20\n0.0\n 30\n0.0\n 11\n1.0\n 21\n0.0\n 31\n0.0\n"
          b"  0\nLINE\n  8\nY\n 10\n0.0\n 20\n0.0\n 30\n0.0\n 11\n0.0\n 21\n1.0\n 31\n0.0\n"
          b"  0\nLINE\n  8\nZ\n 10\n0.0\n 20\n0.0\n 30\n0.0\n 11\n0.0\n 21\n0.0\n 31\n1.0\n"
          b"  0\nENDSEC\n  0\nEOF\n")

LENGTH_LABELS = [b"Lunghezza del versore %s proiettato                     " % axis
                 for axis in (b"X", b"Y", b"Z")]
GRAZING = (b"Lunghezze non valide: con questi angoli e questi coefficienti di riduzione la "
           b"direzione di proiezione sarebbe quasi parallela al piano di proiezione e nessuna "
           b"configurazione li puo' disegnare.\r\n")
ON_A_LINE = (b"Angoli non validi: con questi valori i tre assi proiettati giacciono su una retta, "
             b"o quasi, e nessuna configurazione li puo' disegnare.\r\n")

ANGLE_TOLERANCE = 0.002  # degrees
CLOSED_FORM_LENGTHS = 1e-9  # relative
SEARCH_LENGTHS = 1e-5  # relative: a converged search
DIRECTION_TOLERANCE = 2e-5  # radians: the report's three decimals of a degree

# name, arguments, the drawing's angles ZY and ZX, its ratios.
DRAWINGS = [
    ("cabinet", ["--preset", "cavaliera"], 90, 135, (0.5, 1, 1)),
    ("cavalier", ["--preset", "cavaliera-intera"], 90, 135, (1, 1, 1)),
    ("dimetric", ["--preset", "dimetrica"], 97, 132, (0.5, 1, 1)),
    ("military", ["--preset", "militare"], 150, 120, (1, 1, 1)),
    ("military, height at 2/3", ["--preset", "militare", "-r", "1", "1", "0.6666667"],
     150, 120, (1, 1, 0.6666667)),
    ("isometric", ["--preset", "isometrica"], 120, 120, (1, 1, 1)),
    ("X short", ["-r", "0.7", "1", "1", "120", "120"], 120, 120, (0.7, 1, 1)),
    ("Y short", ["-r", "1", "0.7", "1", "120", "120"], 120, 120, (1, 0.7, 1)),
    ("Z short", ["-r", "1", "1", "0.7", "120", "120"], 120, 120, (1, 1, 0.7)),
    ("all three", ["--ratios", "1.3", "0.8", "1.1", "100", "130"], 100, 130, (1.3, 0.8, 1.1)),
    ("in thousandths", ["-r", "0.0013", "0.0008", "0.0011", "100", "130"],
     100, 130, (0.0013, 0.0008, 0.0011)),
    ("in thousands", ["-r", "1300", "800", "1100", "100", "130"], 100, 130, (1300, 800, 1100)),
    ("equal, doubled", ["-r", "2", "2", "2", "100", "130"], 100, 130, (2, 2, 2)),
    ("guessed", ["-g", "-20", "100", "200", "60", "-r", "0.5", "1", "1", "90", "135"],
     90, 135, (0.5, 1, 1)),
    ("X long, inside the limit", ["-r", "865", "1", "1", "90", "135"], 90, 135, (865, 1, 1)),
    ("Z long, inside the limit", ["-r", "1", "1", "1060", "90", "135"], 90, 135, (1, 1, 1060)),
]


def entity_lines(path):
    """The LINEs of a DXF file by layer, as start and end points."""
    doc = ezdxf.readfile(path)
    return {line.dxf.layer: (tuple(line.dxf.start), tuple(line.dxf.end))
            for line in doc.modelspace().query("LINE")}


def report_values(text):
    """Label and value of each report line; the last line must be empty."""
    lines = text.split(CRLF)
    assert lines[-2:] == [b"", b""], text
    return [(line[:55], float(line[55:])) for line in lines[:-2]]


def unit_vector(azimuth, zenith):
    a, z = math.radians(azimuth), math.radians(zenith)
    return (math.sin(z) * math.cos(a), math.sin(z) * math.sin(a), math.cos(z))


class Drawings(CommandLineCase):

    def run_drawing(self, args, *extra):
        self.put("tripod.dxf", TRIPOD)
        return self.cli(*extra, "-t", "tripod.dxf", "out.dxf", *args)

    def test_each_drawing(self):
        for name, args, zy, zx, ratios in DRAWINGS:
            with self.subTest(drawing=name):
                result = self.run_drawing(args)
                self.assertEqual(result.code, 0, result.stderr)
                self.assertEqual(result.stderr.count(b"\r\n"), 1, result.stderr)
                self.assertEqual(result.stdout, result.file("sarvin.txt"))
                values = report_values(result.stdout)
                unequal = len(set(ratios)) > 1
                expected_labels = (LABELS[:7] + LENGTH_LABELS + LABELS[8:] if unequal
                                   else LABELS)
                self.assertEqual([label for label, _ in values], expected_labels)
                self.assertEqual(values[0][1], zy)
                self.assertEqual(values[1][1], zx)
                if unequal:
                    for k in range(3):
                        self.assertAlmostEqual(values[7 + k][1], ratios[k], delta=5e-4)
                drawing = ezdxf.readfile(self.path("sarvin.dxf")).modelspace()
                self.assertEqual(len(drawing.query("LINE")), 11)
                self.check_tripod(entity_lines(self.path("out.dxf")), zy, zx, ratios, values,
                                  CLOSED_FORM_LENGTHS if unequal else SEARCH_LENGTHS)
                # The line rule draws the same tripod to its six decimals,
                # which a drawing in thousandths no longer holds to the
                # angles' tolerance.
                if min(ratios) < 0.01:
                    continue
                line_rule = self.run_drawing(args, "-l", "-q", "-n")
                self.assertEqual(line_rule.code, 0, line_rule.stderr)
                self.check_tripod(entity_lines(self.path("out.dxf")), zy, zx, ratios, None,
                                  SEARCH_LENGTHS + 3e-6 / min(ratios))

    def check_tripod(self, lines, zy, zx, ratios, values, length_tolerance):
        origin = lines["X"][0]
        for layer in "YZ":
            for k in range(3):
                self.assertAlmostEqual(lines[layer][0][k], origin[k], delta=1e-6 * max(ratios))
        axes = [tuple(lines[layer][1][k] - origin[k] for k in range(3)) for layer in "XYZ"]
        for k in range(3):
            drawn = math.hypot(axes[k][0], axes[k][1])
            self.assertAlmostEqual(drawn / ratios[k], 1, delta=length_tolerance, msg="axis %d" % k)

        def between(a, b):
            cross = a[0] * b[1] - a[1] * b[0]
            return math.degrees(math.atan2(abs(cross), a[0] * b[0] + a[1] * b[1]))

        self.assertAlmostEqual(between(axes[2], axes[1]), zy, delta=ANGLE_TOLERANCE)
        self.assertAlmostEqual(between(axes[2], axes[0]), zx, delta=ANGLE_TOLERANCE)
        self.assertGreater(axes[2][1], 0)
        self.assertAlmostEqual(axes[2][0] / axes[2][1], 0, delta=1e-9)
        if values is None:
            return
        # The depth of a unit axis end is that axis's part of the unit
        # projection direction, which the report gives in lines 6 and 7.
        depth_row = [axis[2] for axis in axes]
        self.assertAlmostEqual(math.hypot(*depth_row), 1, delta=1e-12)
        direction = unit_vector(values[5][1], values[6][1])
        for k in range(3):
            self.assertAlmostEqual(depth_row[k], direction[k], delta=DIRECTION_TOLERANCE)

    def test_equal_ratios_of_1_are_the_run_without_them(self):
        # The rescue and typed guesses included, both transformers.
        runs = [["120", "120"], ["163", "169"], ["-g", "30", "50", "40", "60", "100", "130"]]
        for args in runs:
            for transformer in [[], ["-l"]]:
                with self.subTest(args=args, transformer=transformer):
                    plain = self.run_drawing(args, *transformer)
                    files = [plain.file(name) for name in ("sarvin.txt", "sarvin.dxf", "out.dxf")]
                    for ratios in (["-r", "1", "1", "1"], ["--ratios=1.0", "1e0", "1"]):
                        ones = self.run_drawing(ratios + args, *transformer)
                        self.assertEqual((ones.stdout, ones.stderr, ones.code),
                                         (plain.stdout, plain.stderr, plain.code))
                        self.assertEqual(
                            [ones.file(name) for name in ("sarvin.txt", "sarvin.dxf", "out.dxf")],
                            files)
        rescued = self.run_drawing(["-r", "1", "1", "1", "163", "169"])
        self.assertTrue(rescued.stderr.startswith(b"Attenzione: la ricerca"), rescued.stderr)

    def test_equal_ratios_scale_the_drawing(self):
        plain = self.run_drawing(["100", "130"])
        plain_lines = entity_lines(self.path("out.dxf"))
        for k in ("2", "0.001", "1000"):
            with self.subTest(k=k):
                scaled = self.run_drawing(["-r", k, k, k, "100", "130"])
                self.assertEqual(scaled.stdout, plain.stdout)
                self.assertEqual(scaled.file("sarvin.txt"), plain.file("sarvin.txt"))
                self.assertEqual(scaled.file("sarvin.dxf"), plain.file("sarvin.dxf"))
                lines = entity_lines(self.path("out.dxf"))
                for layer in "XYZ":
                    for end in range(2):
                        for c in range(2):
                            self.assertAlmostEqual(lines[layer][end][c],
                                                   float(k) * plain_lines[layer][end][c],
                                                   delta=1e-12 * float(k))
                        # The depth stays at unit scale.
                        self.assertAlmostEqual(lines[layer][end][2], plain_lines[layer][end][2],
                                               delta=1e-15)

    def test_a_preset_is_its_angles_and_ratios(self):
        pairs = [(["--preset", "cavaliera"], ["-r", "0.5", "1", "1", "90", "135"]),
                 (["--preset", "isometrica"], ["120", "120"]),
                 (["--preset", "militare", "-r", "1", "1", "0.5"],
                  ["-r", "1", "1", "0.5", "150", "120"])]
        for preset, spelled in pairs:
            with self.subTest(preset=preset):
                a = self.run_drawing(preset)
                files = [a.file(name) for name in ("sarvin.txt", "sarvin.dxf", "out.dxf")]
                b = self.run_drawing(spelled)
                self.assertEqual((a.stdout, a.stderr, a.code), (b.stdout, b.stderr, b.code))
                self.assertEqual([b.file(name) for name in ("sarvin.txt", "sarvin.dxf", "out.dxf")],
                                 files)

    def test_the_unit_of_the_ratios_changes_no_answer(self):
        base = report_values(self.cli("-n", "-r", "0.5", "1", "1", "97", "132").stdout)
        for unit in (1e-3, 1e3):
            with self.subTest(unit=unit):
                ratios = ["%.17g" % (r * unit) for r in (0.5, 1, 1)]
                values = report_values(self.cli("-n", "-r", *ratios, "97", "132").stdout)
                self.assertEqual(values[:7] + values[10:], base[:7] + base[10:])
                for k in range(7, 10):
                    self.assertAlmostEqual(values[k][1], base[k][1] * unit, delta=5e-4)
                for x, code in (("865", 0), ("867", 1)):
                    result = self.cli("-n", "-r", "%.17g" % (float(x) * unit),
                                      "%.17g" % unit, "%.17g" % unit, "90", "135")
                    self.assertEqual(result.code, code, x)

    def test_drawings_no_configuration_draws(self):
        cases = [
            (["-r", "867", "1", "1", "90", "135"], GRAZING),
            (["-r", "1", "1", "1061", "90", "135"], GRAZING),
            (["-r", "0.867", "0.001", "0.001", "90", "135"], GRAZING),
            (["-r", "0.5", "1", "1", "180", "180"], ON_A_LINE),
            (["-r", "1", "2", "3", "--", "0.05", "0.05"], ON_A_LINE),
        ]
        for args, message in cases:
            with self.subTest(args=args):
                self.put("tripod.dxf", TRIPOD)
                result = self.cli("-t", "tripod.dxf", "out.dxf", *args)
                # On the command line a refusal goes to the standard error.
                self.assertEqual((result.code, result.stdout, result.stderr), (1, b"", message))
                self.assertEqual(self.listing(), ["tripod.dxf"])

    def test_mistakes_of_ratios_and_presets(self):
        cases = [
            (["-r", "0", "1", "1", "90", "135"],
             b"il valore LX di -r deve essere maggiore di 0: \"0\""),
            (["-r", "1", "-2", "1", "90", "135"],
             b"il valore LY di -r deve essere maggiore di 0: \"-2\""),
            (["-r", "1", "1", "mezzo", "90", "135"],
             b"il valore LZ di -r non e' un numero: \"mezzo\""),
            (["90", "135", "--ratios", "1", "1"],
             b"l'opzione --ratios vuole 3 valori (LX LY LZ), ne ha 2"),
            (["-r", "1", "1", "90", "135"],
             b"manca l'angolo ZX (-r prende tre valori, LX LY LZ, prima degli angoli)"),
            (["--preset", "cavaliera", "90", "135"],
             b"l'angolo \"90\" non si puo' dare insieme a --preset, che da' gia' gli angoli ZY "
             b"e ZX"),
            (["--preset", "obliqua"],
             b"l'opzione --preset non conosce \"obliqua\": i nomi sono cavaliera, "
             b"cavaliera-intera, dimetrica, militare, isometrica"),
        ]
        for args, message in cases:
            with self.subTest(args=args):
                self.put("tripod.dxf", TRIPOD)
                self.assert_refused(self.cli("-t", "tripod.dxf", "out.dxf", *args), message)
                self.assertEqual(self.listing(), ["tripod.dxf"])


if __name__ == "__main__":
    sarvin_run.main()
