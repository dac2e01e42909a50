"""The fit over the whole range of angle pairs.

For every pair the program transforms a tripod (three LINEs of length 100 along
the axes), and the drawn axes of the output meet at the typed angles with equal
lengths; where the pattern search converges the run keeps its bytes, where it
does not the configuration is computed directly and the standard error says
so; axes on one line are refused.
"""
import cmath
import concurrent.futures
import hashlib
import math
import os
import re

import sarvin_run
from sarvin_run import BANNER, CRLF, LABELS, PROMPT_DXF_IN, PROMPT_DXF_OUT, PROMPT_GUESSES
from sarvin_run import PROMPT_KNOWN, PROMPT_ZX, PROMPT_ZY

TRIPOD = (b"  0\nSECTION\n  2\nENTITIES\n"
          b"  0\nLINE\n  8\nX\n 10\n0.0\n 20\n0.0\n 30\n0.0\n 11\n100.0\n 21\n0.0\n 31\n0.0\n"
          b"  0\nLINE\n  8\nY\n 10\n0.0\n 20\n0.0\n 30\n0.0\n 11\n0.0\n 21\n100.0\n 31\n0.0\n"
          b"  0\nLINE\n  8\nZ\n 10\n0.0\n 20\n0.0\n 30\n0.0\n 11\n0.0\n 21\n0.0\n 31\n100.0\n"
          b"  0\nENDSEC\n  0\nEOF\n")

DEFAULT = None
# Typed guesses: near the default, and far from it (another octant, whole turns).
GUESSES = [DEFAULT, (b"30", b"50", b"40", b"60"), (b"-135", b"120", b"400", b"-70")]

RESCUE = re.compile(rb"\AAttenzione: la ricerca dagli angoli di partenza non converge "
                    rb"\(residuo ([0-9]\.[0-9]{3}e[+-][0-9]{2,4}) %\); la configurazione "
                    rb"e' stata calcolata direttamente\.\r\n\Z")
REFUSED_ON_A_LINE = (b"Angoli non validi: con questi valori i tre assi proiettati giacciono su "
                     b"una retta, o quasi, e nessuna configurazione li puo' disegnare.")

ANGLE_TOLERANCE = 0.002  # degrees
LENGTH_TOLERANCE = 1e-5  # relative


def stdin_for(zy, zx, guesses, dxf=True):
    answer = b"N\n" if guesses is None else b"S\n" + b"\n".join(guesses) + b"\n"
    tail = b"tripod.dxf\nout.dxf\n" if dxf else b"\n"
    return zy + b"\n" + zx + b"\n" + answer + tail


def resultant(zy, zx):
    """R = |sum of exp(2i t)| over the directions t of the three drawn axes."""
    directions = [90, 90 + zy, 90 - zx]
    return abs(sum(cmath.exp(2j * math.radians(t)) for t in directions))


def drawn_axes(out):
    """The three LINEs of the transformed tripod, as vectors of the drawing."""
    lines = out.split(CRLF)
    axes = {}
    for i, line in enumerate(lines):
        if line == b"LINE":
            layer = lines[i + 2]
            values = {lines[j]: float(lines[j + 1]) for j in range(i + 3, i + 15, 2)}
            axes[layer] = (values[b" 11"] - values[b" 10"], values[b" 21"] - values[b" 20"])
    return axes[b"X"], axes[b"Y"], axes[b"Z"]


def angle_between(a, b):
    cross = a[0] * b[1] - a[1] * b[0]
    dot = a[0] * b[0] + a[1] * b[1]
    return math.degrees(math.atan2(abs(cross), dot))


def unsigned(angle):
    """The angle between two drawn axes whose directions differ by angle."""
    angle = angle % 360
    return min(angle, 360 - angle)


# Pairs whose search converges, as the program wrote them before the closed
# form existed: report, sha256 of sarvin.dxf and of the transformed tripod.
CONVERGING = {
    (b'120', b'120', DEFAULT): (
        [b'     120.000', b'     120.000', b'     120.000', b'      45.000', b'      54.737',
         b'      45.000', b'      54.736', b'       0.816', b'      89.999'],
        "997f23936137181d5a8c26ea6c40fea7720733ceeebd9595bc2615f6d594d55a",
        "d36c1bfc4d252913afa0446d9b5de6d40ebc61c49976692b955bac4da4bef8e6"),
    (b'90', b'135', DEFAULT): (
        [b'      90.000', b'     135.000', b'     135.000', b'      90.000', b'      45.000',
         b'      35.264', b'      60.000', b'       1.000', b'      45.000'],
        "44496eecadc068581c068b55a765f4f166ab550beb412892b55db514f02d8188",
        "02e644dad645c4d319ea8a5760e3ed15349c6cea6c09e7037b9e948b5ed966f5"),
    (b'15', b'15', DEFAULT): (
        [b'      15.000', b'      15.000', b'     330.000', b'      45.000', b'      41.308',
         b'      45.000', b'     -36.206', b'       2.732', b'      12.486'],
        "11ba0664d1333b93be699446df8730e011e893917d738231e70602331f960f94",
        "e07b78d35f98381e3538587c87b06997eee4de74903e5ddc9981b8389ffbcfa2"),
    (b'35', b'35', DEFAULT): (
        [b'      35.000', b'      35.000', b'     290.000', b'      45.000', b'      17.190',
         b'     225.000', b'      40.801', b'       1.233', b'      32.008'],
        "e6f75d31ad40ec72e2c2ea0b9c4aa8295f28e8b191d395205041bb93f305eaf2",
        "a9eb9acd347a3b7f518f8867bcdaba728e20f2c854549e80520bc6423c00badf"),
    (b'5', b'25', DEFAULT): (
        [b'       5.000', b'      25.000', b'     330.000', b'      38.948', b'      41.530',
         b'    -101.653', b'      40.795', b'       2.555', b'      13.415'],
        "3adf2d5fad5cc35d0f077460ba642209c5c2a6e373c3c9dcf477fc5e3d563a8f",
        "7e399cb86d51c390ef4789f3debabadcfc457035e1908b8097940041cf36ce78"),
    (b'55', b'175', GUESSES[1]): (
        [b'      55.000', b'     175.000', b'     130.000', b'     114.990', b'      32.034',
         b'       6.073', b'      47.079', b'       1.403', b'      26.831'],
        "31d6fcf7ffe59d9209a59397d5063031619dce433809689222afca67f112a959",
        "772edb855c349312abc1b189171698e622becb836f4047fb24ca199e40e5af38"),
    (b'150', b'60', GUESSES[1]): (
        [b'     150.000', b'      60.000', b'     150.000', b'     -17.632', b'      46.378',
         b'      60.000', b'      63.435', b'       1.414', b'      26.565'],
        "771481acba687044f1ca99b311c3a0042f4689a059a383097032a825ed30fabd",
        "8723cad1618de4adc20f40928fa468220960a96cdf9c9aad0d63b2708751eb08"),
    (b'55', b'125', GUESSES[2]): (
        [b'      55.000', b'     125.000', b'     180.000', b'     -76.536', b'     115.448',
         b'      45.000', b'     -90.000', b'       1.352', b'      28.183'],
        "1d30cd9129678558cec21e3c96e0ac95cc368e1062b01eb583fb503f07882329",
        "3c37f36b111d21217fc42aeb644c7cc011b9c5c1be6244f89f3220e5628b4fdb"),
}

# Pairs whose search does not converge, and its residual as the standard error
# gives it: some just past the rule, some far.
RESCUED = {
    (b"55", b"175", DEFAULT): b"1.086e-04",
    (b"55", b"125", GUESSES[1]): b"1.167e-04",
    (b"150", b"60", GUESSES[2]): b"4.107e-04",
    (b"150", b"60", DEFAULT): b"1.030e-03",
    (b"170", b"170", DEFAULT): b"1.086e+00",
    (b"15", b"15", GUESSES[1]): b"1.647e+01",
    (b"29.523", b"25.025", DEFAULT): b"4.414e+01",
}

# Axes on one line, or within a few hundredths of a degree of one: two ends
# together only up to the rounding of pi/180, or three directions apart.
ON_A_LINE = [(b"180", b"180"), (b"360", b"360"), (b"0.001", b"180"), (b"180", b"180.05"),
             (b"179.97", b"179.97"), (b"0.05", b"0.05"), (b"540", b"-180")]


class FitEverywhere(sarvin_run.SarvinCase):

    def run_pair(self, zy, zx, guesses):
        """One run in a folder of its own; tests run many of them at once."""
        case = sarvin_run.SarvinCase("run_sarvin")
        case.setUp()
        try:
            case.put("tripod.dxf", TRIPOD)
            return case.run_sarvin(stdin_for(zy, zx, guesses)), case
        except BaseException:
            case.tearDown()
            raise

    def run_all(self, cases):
        with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 4) as pool:
            return list(pool.map(lambda c: self.run_pair(*c), cases))

    def check_tripod(self, zy, zx, guesses, result):
        where = (zy, zx, guesses)
        self.assertEqual(result.code, 0, where)
        expected_stdout = (BANNER + PROMPT_ZY + PROMPT_ZX + PROMPT_KNOWN +
                           (b"" if guesses is None else b"".join(PROMPT_GUESSES)) +
                           result.file("sarvin.txt") + PROMPT_DXF_IN + PROMPT_DXF_OUT)
        self.assertEqual(result.stdout, expected_stdout, where)
        self.assertTrue(result.stderr == b"" or RESCUE.match(result.stderr), result.stderr)
        x, y, z = drawn_axes(result.file("out.dxf"))
        a, b = float(zy), float(zx)
        self.assertLess(abs(angle_between(z, y) - unsigned(a)), ANGLE_TOLERANCE, where)
        self.assertLess(abs(angle_between(z, x) - unsigned(b)), ANGLE_TOLERANCE, where)
        self.assertLess(abs(angle_between(x, y) - unsigned(a + b)), ANGLE_TOLERANCE, where)
        # Z upright, as the typed drawing has it.
        self.assertLess(abs(math.degrees(math.atan2(z[0], z[1]))), ANGLE_TOLERANCE, where)
        lengths = [math.hypot(*axis) for axis in (x, y, z)]
        self.assertLess((max(lengths) - min(lengths)) / max(lengths), LENGTH_TOLERANCE, where)
        line8 = result.file("sarvin.txt").split(CRLF)[7]
        self.assertEqual(line8, LABELS[7] + b"%12.3f" % math.sqrt(2 / (3 - resultant(a, b))),
                         where)

    def test_converging_runs_keep_their_bytes(self):
        cases = list(CONVERGING)
        for case, (result, folder) in zip(cases, self.run_all(cases)):
            try:
                with self.subTest(case=case):
                    values, drawing, tripod = CONVERGING[case]
                    report = b"".join(label + value + CRLF for label, value in zip(LABELS, values))
                    self.assertEqual(result.file("sarvin.txt"), report + CRLF)
                    self.assertEqual(hashlib.sha256(result.file("sarvin.dxf")).hexdigest(), drawing)
                    self.assertEqual(hashlib.sha256(result.file("out.dxf")).hexdigest(), tripod)
                    self.assertEqual(result.stderr, b"")
                    self.check_tripod(*case, result)
            finally:
                folder.tearDown()

    def test_rescued_runs_say_so_with_the_residual(self):
        cases = list(RESCUED)
        for case, (result, folder) in zip(cases, self.run_all(cases)):
            try:
                with self.subTest(case=case):
                    self.check_tripod(*case, result)
                    match = RESCUE.match(result.stderr)
                    self.assertIsNotNone(match, result.stderr)
                    self.assertEqual(match.group(1), RESCUED[case])
            finally:
                folder.tearDown()

    def test_axes_on_one_line_are_refused(self):
        for zy, zx in ON_A_LINE:
            for guesses in [DEFAULT, GUESSES[2]]:
                with self.subTest(zy=zy, zx=zx, guesses=guesses):
                    self.put("tripod.dxf", TRIPOD)
                    result = self.run_sarvin(stdin_for(zy, zx, guesses))
                    self.assertEqual(result.code, 1, result.stdout[-300:])
                    shown = (BANNER + PROMPT_ZY + PROMPT_ZX + PROMPT_KNOWN +
                             (b"" if guesses is None else b"".join(PROMPT_GUESSES)))
                    self.assertEqual(result.stdout, shown + REFUSED_ON_A_LINE + CRLF)
                    self.assertEqual(result.stderr, b"")
                    for name in ["sarvin.txt", "sarvin.dxf", "out.dxf"]:
                        self.assertFalse(os.path.exists(self.path(name)), name)
                    with open(self.path("tripod.dxf"), "rb") as f:
                        self.assertEqual(f.read(), TRIPOD)

    def test_tripod_drawn_at_the_typed_angles_over_the_whole_range(self):
        values = [b"5", b"15", b"29.523", b"45", b"60", b"89", b"90", b"91.264", b"115.659",
                  b"135", b"150", b"163.072", b"170", b"175"]
        cases = []
        for i, zy in enumerate(values):
            for j, zx in enumerate(values):
                cases.append((zy, zx, GUESSES[(i + j) % len(GUESSES)]))
        cases += [(b"170", b"170", g) for g in GUESSES]
        cases += [(b"29.523", b"25.025", g) for g in GUESSES]
        cases += [(b"163.072", b"168.684", DEFAULT), (b"14.86", b"91.264", DEFAULT),
                  (b"115.659", b"17.314", DEFAULT), (b"179", b"1", DEFAULT),
                  (b"1", b"179", DEFAULT), (b"5", b"5", GUESSES[1])]
        rescued = 0
        for case, (result, folder) in zip(cases, self.run_all(cases)):
            try:
                with self.subTest(case=case):
                    self.check_tripod(*case, result)
                    rescued += result.stderr != b""
            finally:
                folder.tearDown()
        # The table holds both kinds of run.
        self.assertGreater(rescued, 0)
        self.assertLess(rescued, len(cases))


if __name__ == "__main__":
    sarvin_run.main()
