"""Degenerate configurations through the whole program.

Angles that make the pattern search walk far, and typed guesses that start it
with the normal of the projection plane along Z or with the projection
direction in the projection plane: the run ends, and every number it writes
(the report, "sarvin.dxf", a transformed DXF file) is a number in fixed-point
or exponent form, or one of the forms of the non-finite values.
"""
import sarvin_run
from test_hostile import HostileCase, dxf_pairs

# Points at the origin, on the axes, near and far. Without the 0/SECTION pair
# in front the file is no DXF, so the line rule keeps it whatever its points.
MODEL = (b"  2\nENTITIES\n"
         b"  0\nLINE\n 10\n0\n 20\n0\n 30\n0\n 11\n10\n 21\n0\n 31\n0\n"
         b"  0\nLINE\n 10\n0\n 20\n10\n 30\n0\n 11\n0\n 21\n0\n 31\n10\n"
         b"  0\nPOINT\n 10\n-1e-9\n 20\n1000000\n 30\n-250.125\n"
         b"  0\nPOINT\n 10\n1e30\n 20\n-1e30\n 30\n1e30\n"
         b"  0\nENDSEC\n  0\nEOF\n")

CASES = [
    # Axis angles that leave almost no room between two drawn axes.
    (b"1", b"359", None),
    (b"179", b"179", None),
    (b"90", b"90", None),
    (b"10", b"10", None),
    # (180 and 180 put the three axes on one line, which is refused:
    # test_fit_everywhere.)
    (b"1e-10", b"120", None),
    # Guesses: the normal along Z (zenith 0), with the projection direction
    # along Z too, or lying in the projection plane (zenith 90).
    (b"120", b"120", b"0\n0\n45\n45"),
    (b"120", b"120", b"0\n0\n0\n0"),
    (b"120", b"120", b"45\n0\n45\n90"),
    (b"120", b"120", b"0\n0\n90\n90"),
    # The normal horizontal and the direction vertical: again parallel.
    (b"120", b"120", b"45\n90\n45\n0"),
    (b"120", b"100", b"90\n90\n0\n90"),
]


class DegenerateGeometry(HostileCase):

    def test_every_written_number_has_a_defined_form(self):
        for zy, zx, guesses in CASES:
            answer = b"N" if guesses is None else b"S\n" + guesses
            stdin = zy + b"\n" + zx + b"\n" + answer + b"\n"
            with self.subTest(stdin=stdin):
                result = self.transform(MODEL, stdin_angles=stdin)
                self.assertEqual(result.code, 0, result.stdout[-300:])
                report = self.assert_report_numbers(result)
                self.assertIn(report, result.stdout)
                self.assert_dxf_numbers(result.file("sarvin.dxf"), "sarvin.dxf")
                out = result.file("out.dxf")
                self.assert_dxf_numbers(out, "out.dxf")
                # Six decimals on every rewritten value, as on any other run.
                for code, value in dxf_pairs(out):
                    if 10 <= int(code) <= 39 and value.strip() not in (b"+Inf", b"-Inf", b"Nan"):
                        self.assertRegex(value, rb"\.\d{6}$|E[+-]\d{4}$")


if __name__ == "__main__":
    sarvin_run.main()
