"""The ten-line report, in "sarvin.txt" and on the console."""
import sarvin_run
from sarvin_run import BANNER, CRLF, LABELS, PROMPT_DXF_IN, PROMPT_KNOWN, PROMPT_ZX, PROMPT_ZY


def report(values):
    return b"".join(label + value + CRLF for label, value in zip(LABELS, values)) + CRLF


# The isometric drawing: the fit lands on the normal (45, 54.7356) and a
# projection direction along it; the axes are foreshortened to sqrt(2/3).
ISOMETRIC = report([b"     120.000", b"     120.000", b"     120.000", b"      45.000",
                    b"      54.737", b"      45.000", b"      54.736", b"       0.816",
                    b"      89.999"])
# A cavalier drawing: the axes keep their length, the direction is at 45 degrees.
CAVALIER = report([b"      90.000", b"     135.000", b"     135.000", b"      90.000",
                   b"      45.000", b"      35.264", b"      60.000", b"       1.000",
                   b"      45.000"])


class Report(sarvin_run.SarvinCase):

    def run_report(self, stdin):
        result = self.run_sarvin(stdin)
        self.assertEqual(result.code, 0, result.stdout[-300:])
        text = result.file("sarvin.txt")
        self.assertEqual(result.stdout, BANNER + PROMPT_ZY + PROMPT_ZX + PROMPT_KNOWN + text +
                         PROMPT_DXF_IN)
        return text

    def test_known_drawings(self):
        for stdin, expected in [(b"120\n120\nN\n\n", ISOMETRIC), (b"90\n135\nN\n\n", CAVALIER)]:
            with self.subTest(stdin=stdin):
                self.assertEqual(self.run_report(stdin), expected)

    def test_lines_are_67_characters_and_line_3_is_not_reduced(self):
        text = self.run_report(b"200\n200\nN\n\n")
        lines = text.split(CRLF)
        self.assertEqual(len(lines), 11)
        self.assertEqual(lines[9:], [b"", b""])
        self.assertEqual([len(line) for line in lines[:9]], [67] * 9)
        self.assertEqual(lines[2], LABELS[2] + b"     -40.000")

    def test_typed_guesses(self):
        # Other starting angles for the same drawing lead to the same solution
        # to the printed decimals, or to a mirrored one.
        prompts = b"".join(sarvin_run.PROMPT_GUESSES)
        result = self.run_sarvin(b"120\n120\nS\n30\n50\n40\n60\n\n")
        self.assertEqual(result.code, 0)
        text = result.file("sarvin.txt")
        self.assertEqual(result.stdout, BANNER + PROMPT_ZY + PROMPT_ZX + PROMPT_KNOWN + prompts +
                         text + PROMPT_DXF_IN)
        lines = text.split(CRLF)
        self.assertEqual(lines[:3], ISOMETRIC.split(CRLF)[:3])
        self.assertEqual(lines[7], LABELS[7] + b"       0.816")

    def test_a_second_run_replaces_the_report(self):
        self.put("sarvin.txt", b"x" * 5000)
        self.put("sarvin.dxf", b"y" * 50000)
        self.assertEqual(self.run_report(b"120\n120\nN\n\n"), ISOMETRIC)
        with open(self.path("sarvin.dxf"), "rb") as f:
            drawing = f.read()
        self.assertEqual(drawing.count(CRLF), 206)
        self.assertTrue(drawing.startswith(b"  0\r\nSECTION\r\n  2\r\nENTITIES\r\n"))
        self.assertTrue(drawing.endswith(b"  0\r\nENDSEC\r\n  0\r\nEOF\r\n"))


if __name__ == "__main__":
    sarvin_run.main()
