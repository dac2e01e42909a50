"""What the DXF tests share: running sarvin and the projection probe, the exact
expected projection of a point, and a walk over an input DXF file that
predicts, line by line, the file the transformer writes.

Every script of this folder is run as

    /usr/bin/python3 SCRIPT SARVIN_BINARY PROBE_BINARY

and is then a unittest module.
"""
import decimal
import os
import re
import subprocess
import sys
import tempfile
import unittest
from decimal import Decimal

SARVIN = None
PROBE = None

CRLF = b"\r\n"
CENTRE_DISTANCE = Decimal(10) ** 10
NO_INTERSECTION = Decimal("-999.999")
PARALLEL_LIMIT = Decimal("1e-7")
SHORT_LINE = Decimal("1e-10")
WEIGHT_LIMIT = Decimal("1e-10")

# The arithmetic behind every expected value: far more digits than the 64-bit
# significand of the program, so that the difference of two numbers near 1e10
# (the depth) keeps all of its decimals.
decimal.getcontext().prec = 60

# A written value is the exact value rounded to 6 decimals, from at most 18
# significant digits; the 80-bit chain behind it may be off by some 1e-9 (the
# centre lies 1e10 away), and by a few units in the last place of the largest
# coordinate of the point read (the extents 1e20 of an R2000 layout object).
HALF_UNIT = Decimal("0.5e-6")
MARGIN = Decimal("2e-8")
DIGITS_MARGIN = Decimal("1e-17")
INPUT_MARGIN = Decimal("1e-18")

VALUE_LINE = re.compile(rb"-?[0-9]+\.[0-9]{6}")
COORDINATE_CODES = {b" 10", b" 11", b" 12", b" 13", b" 14", b" 15", b" 16", b" 17"}
OTHER_FORM_CODES = {code.strip() for code in COORDINATE_CODES}
NUMBER_TOKEN = re.compile(rb"[+-]?([0-9]*)(\.([0-9]*))?([eE][+-]?[0-9]+)?")


def tolerance(expected, point):
    """How far a written value may lie from the exact expected value, for the
    point read."""
    magnitude = max(abs(Decimal(v)) for v in point)
    return HALF_UNIT + MARGIN + abs(expected) * DIGITS_MARGIN + magnitude * INPUT_MARGIN


# ---------------------------------------------------------------- processes


def run_sarvin(folder, angle_zy, angle_zx, input_name="", output_name="out.dxf",
               timeout=120):
    """One run in folder: the two angles, the default guesses, then the
    transformer's two file names (an empty input name ends the run)."""
    lines = ["%s" % angle_zy, "%s" % angle_zx, "N", input_name]
    if input_name:
        lines.append(output_name)
    stdin = ("\n".join(lines) + "\n").encode()
    return subprocess.run([SARVIN], input=stdin, cwd=folder, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, timeout=timeout)


_LINE_RULE_OPTION = []


def line_rule_option():
    """The option that asks the command line for the line rule, where it has
    one; without one the line rule is what it uses."""
    if not _LINE_RULE_OPTION:
        shown = subprocess.run([SARVIN, "--help"], stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, timeout=60).stdout
        _LINE_RULE_OPTION.append(["--line-rule"] if b"--line-rule" in shown else [])
    return _LINE_RULE_OPTION[0]


def run_line_rule(folder, angle_zy, angle_zx, input_name, output_name="out.dxf", timeout=120):
    """One run of the command line in folder that transforms input_name by the
    line rule, whatever kind of file it is (the dialogue sends a DXF file it
    does not draw exactly to the entity-aware transformer)."""
    command = [SARVIN, "-q"] + line_rule_option() + [
        "-t", input_name, output_name, "--", "%s" % angle_zy, "%s" % angle_zx]
    return subprocess.run(command, cwd=folder, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, timeout=timeout)


class Configuration:
    """The solved configuration as the probe prints it, as exact decimals."""

    def __init__(self, angle_zy, angle_zx):
        done = subprocess.run([PROBE, str(angle_zy), str(angle_zx)], stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, timeout=120, check=True)
        fields = {}
        for line in done.stdout.decode().splitlines():
            name, *values = line.split()
            fields[name] = [Decimal(v) for v in values]
        self.matrix = fields["drawingMatrix"]
        self.centre = fields["projectionCentre"]
        self.plane = fields["shiftedPlane"]
        self.normal_point = fields["normalPoint"]
        self.fit_params = fields["fitParams"]
        self.fit_error = fields["fitError"][0]

    @property
    def scale(self):
        return self.fit_params[4]

    def m(self, row, col):
        return self.matrix[(row - 1) * 4 + (col - 1)]


def intersect_line_plane(p, q, plane):
    """Where the line through p and q meets the plane, with the program's own
    guards (a very short line, a line parallel to the plane)."""
    a, b, c, d = plane
    diff = [q[i] - p[i] for i in range(3)]
    length = (diff[0] * diff[0] + diff[1] * diff[1] + diff[2] * diff[2]).sqrt()
    if length < SHORT_LINE:
        length = SHORT_LINE
    u = [v / length for v in diff]
    den = a * u[0] + b * u[1] + c * u[2]
    if abs(den) <= PARALLEL_LIMIT:
        return [NO_INTERSECTION] * 3
    t = (a * p[0] + b * p[1] + c * p[2] + d) / den
    return [p[i] - t * u[i] for i in range(3)]


def transform_point(cfg, p):
    h = [p[0], p[1], p[2], Decimal(1)]
    q = [sum(cfg.m(i, j) * h[j - 1] for j in range(1, 5)) for i in range(1, 5)]
    w = q[3] if abs(q[3]) >= WEIGHT_LIMIT else Decimal(1)
    return [q[i] / w for i in range(3)]


def distance(p, q):
    return sum((p[i] - q[i]) * (p[i] - q[i]) for i in range(3)).sqrt()


def expected_point(cfg, p):
    """What the transformer writes for the point p read from a coordinate group:
    the drawing coordinates of its projection from the centre onto Pi', and its
    depth."""
    p = [Decimal(v) for v in p]
    on_plane = intersect_line_plane(p, cfg.centre, cfg.plane)
    x, y, _ = transform_point(cfg, on_plane)
    depth = abs(distance(p, cfg.centre) - CENTRE_DISTANCE)
    return [x, y, depth]


def format_value(value):
    """The text the program writes for value with 6 decimals (exact value
    rounded half up on its decimal digits; a negative value keeps its sign)."""
    text = "%s" % abs(value).quantize(Decimal("0.000001"), rounding=decimal.ROUND_HALF_UP)
    return ("-" if value.is_signed() else "") + text


# ---------------------------------------------------------------- the walk


class Walk:
    """The output that the transformer must write for an input file.

    items: the output lines in order; each is either bytes (a line copied
    unchanged) or a pair (group index, coordinate index) standing for a
    rewritten value line. groups: per coordinate group, its three input values
    (exact decimals) and the input line number of its code line. stop: None, or
    the input line number of the value that the number reader cannot read, where
    the run ends with error 106 after writing items (in full up to the code
    line of the failing group). For the diagnosis: group_codes and
    inner_codes, the code line and the two inner code lines of each group, and
    other_form_lines, the lines outside any group that read as a code 10 to 17
    written another way.

    This is the one model of the line rule for the tests: up to and including
    the first ENTITIES line everything is copied; after it, a line that is
    exactly one of " 10" to " 17" starts a group of itself and five lines, x,
    a code line, y, a code line and z."""

    def __init__(self, data):
        self.items = []
        self.groups = []
        self.group_lines = []
        self.group_codes = []
        self.inner_codes = []
        self.other_form_lines = 0
        self.stop = None
        self.header_end = None
        self.entities_found = False
        self._lines = data.split(b"\n")
        if self._lines and self._lines[-1] == b"":
            self._lines.pop()  # the LF of the last line ends the input
        # A CR right before the LF belongs to the line end; any other CR is left
        # out of the text.
        self._lines = [line.replace(b"\r", b"") for line in self._lines]
        self._walk()

    # One cursor over the lines: every read but the number's starts a line.
    def _at_end(self):
        return self._next >= len(self._lines)

    def _read_line(self):
        if self._at_end():
            return b""
        line = self._lines[self._next]
        self._next += 1
        return line

    def _read_number(self):
        """The number reader: blanks, control characters and line ends are
        skipped, then a token of at most 64 characters above 32 is read and the
        rest of its line dropped. Returns (value or None when unreadable, line
        number of the token)."""
        while not self._at_end():
            line = self._lines[self._next]
            stripped = line.lstrip(bytes(range(33)))
            if stripped:
                number = self._next + 1
                self._next += 1
                token = re.match(rb"[^\x00-\x20]*", stripped).group(0)[:64]
                return parse_number(token), number
            self._next += 1
        return Decimal(0), None

    def _walk(self):
        self._next = 0
        while not self._at_end():
            line = self._read_line()
            self.items.append(line)
            if line == b"ENTITIES":
                self.entities_found = True
                self.header_end = self._next
                break
        while self.entities_found and not self._at_end():
            line = self._read_line()
            self.items.append(line)
            if line not in COORDINATE_CODES:
                if is_other_form_of_coordinate_code(line):
                    self.other_form_lines += 1
                continue
            code_line = self._next
            complete = True
            values = []
            texts = []
            for part in range(5):
                complete = complete and not self._at_end()
                if part % 2 == 0:
                    value, number = self._read_number()
                    if value is None:
                        self.stop = number
                        return
                    values.append(value)
                else:
                    texts.append(self._read_line())
            if not complete:
                continue  # the input ended inside the group: nothing is written
            index = len(self.groups)
            self.groups.append(values)
            self.group_lines.append(code_line)
            self.group_codes.append(line)
            self.inner_codes.append(texts)
            self.items += [(index, 0), texts[0], (index, 1), texts[1], (index, 2)]


def mismatched_groups(walk):
    """The groups whose inner code lines are not 2n and 3n of their 1n, blanks
    and tabs around them aside."""
    return sum(1 for code, inner in zip(walk.group_codes, walk.inner_codes)
               if [text.strip(b" \t") for text in inner] != [b"2" + code[2:], b"3" + code[2:]])


def is_other_form_of_coordinate_code(line):
    """A code 10 to 17 written another way than the exact right-aligned one."""
    return line.strip(b" \t") in OTHER_FORM_CODES and line not in COORDINATE_CODES


def parse_number(token):
    """The value of a number token, or None when the token is not a number."""
    match = NUMBER_TOKEN.fullmatch(token)
    if not match:
        return None
    mantissa_digits = match.group(1) + (match.group(3) or b"")
    if not mantissa_digits:
        # A sign alone, or an exponent with nothing before it, is no number; a
        # lone point is 0.
        if token in (b"+", b"-") or match.group(4):
            return None
        return Decimal(0)
    return Decimal(token.decode())


# ---------------------------------------------------------------- comparing


def expected_values(cfg, walk):
    return [expected_point(cfg, g) for g in walk.groups]


def compare_output(testcase, walk, values, output, complete=True, limit=5):
    """Checks output against the walk: every copied line byte for byte, every
    rewritten value line a 6-decimal number within half a unit (and a small
    margin) of the expected value. With complete false, output may be any
    prefix of the expected file that ends at a line end or in the middle of a
    line. Returns the number of lines compared."""
    lines = output.split(CRLF)
    tail = lines.pop()  # after the last CR LF: empty for a whole file
    if complete:
        testcase.assertEqual(tail, b"", "the output does not end with CR LF")
    faults = []
    count = 0
    for number, (item, got) in enumerate(zip(walk.items, lines), 1):
        count += 1
        if isinstance(item, bytes):
            if got != item:
                faults.append("line %d: %r, expected %r" % (number, got, item))
        else:
            group, axis = item
            want = values[group][axis]
            if not VALUE_LINE.fullmatch(got):
                faults.append("line %d: %r is not a 6-decimal value (expected %s)"
                              % (number, got, want))
            elif abs(Decimal(got.decode()) - want) > tolerance(want, walk.groups[group]):
                faults.append("line %d: %s, expected %s (group at input line %d)"
                              % (number, got.decode(), want, walk.group_lines[group]))
        if len(faults) >= limit:
            break
    testcase.assertEqual(faults, [], "\n".join(faults))
    if complete:
        testcase.assertEqual(len(lines), len(walk.items), "number of output lines")
    else:
        testcase.assertLessEqual(len(lines), len(walk.items))
        if tail and len(lines) < len(walk.items):
            item = walk.items[len(lines)]
            if isinstance(item, bytes):
                testcase.assertTrue((item + CRLF).startswith(tail), "partial last line")
    return count


def expected_length(walk, values):
    """Bytes of the expected output up to and including the last line of items."""
    total = 0
    for item in walk.items:
        if isinstance(item, bytes):
            total += len(item) + 2
        else:
            total += len(format_value(values[item[0]][item[1]])) + 2
    return total


# ---------------------------------------------------------------- set-up


def shared_folder():
    shared = os.environ.get("SARVIN_SHARED")
    if shared:
        return shared
    here = os.path.dirname(os.path.abspath(__file__))
    return os.path.normpath(os.path.join(here, "..", "..", "..", "shared"))


class FolderCase(unittest.TestCase):
    """A temporary folder per test, for the files that sarvin writes."""

    def setUp(self):
        self._tmp = tempfile.TemporaryDirectory(prefix="sarvin-dxf-")
        self.folder = self._tmp.name

    def tearDown(self):
        self._tmp.cleanup()

    def path(self, name):
        return os.path.join(self.folder, name)

    def read(self, name):
        with open(self.path(name), "rb") as f:
            return f.read()


def main():
    global SARVIN, PROBE
    SARVIN = os.path.abspath(sys.argv.pop(1))
    PROBE = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
