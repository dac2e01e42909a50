"""Hostile input through the real binary.

Every run ends within a bound, with exit code 0, with the refusal of angles
that cannot be fitted (1), or with the run-time error that the failure calls
for, its message on the standard output; the user's files are never touched.
The helpers here serve the other test_hostile_* scripts too.
"""
import os
import random
import re
import shutil
import subprocess
import unittest

import sarvin_run
from sarvin_run import (BANNER, CRLF, PROMPT_DXF_IN, PROMPT_DXF_OUT, PROMPT_GUESSES, PROMPT_KNOWN,
                        PROMPT_ZX, PROMPT_ZY, on_pipe_at_error, runtime_error)

OPEN_FOR_READING = 0x00401010
CREATE_FOR_WRITING = 0x00401020
READ = 0x00401040
READ_NUMBER = 0x00401050

# Generous for the sanitizer build; a run of the release build takes
# milliseconds.
BOUND = 120

DIALOGUE_N = BANNER + PROMPT_ZY + PROMPT_ZX + PROMPT_KNOWN
DIALOGUE_GUESSES = DIALOGUE_N + b"".join(PROMPT_GUESSES)
ANGLES = b"120\n100\nN\n"
REFUSED = b"Angoli non validi"

# A value as the text layer writes it: fixed point, the exponent form from
# 1e36 on, or the forms of the non-finite values.
WRITTEN_NUMBER = re.compile(rb"^ *(-?\d+(\.\d+)?|-?\d\.\d+E[+-]\d{4}|\+Inf|-Inf|Nan)$")
SANITIZER_REPORT = re.compile(rb"Sanitizer|runtime error:")

SMALL_DXF = (b"  0\nSECTION\n  2\nENTITIES\n  0\nLINE\n  8\n0\n"
             b" 10\n0\n 20\n0\n 30\n0\n 11\n1.5\n 21\n-2.25\n 31\n3\n"
             b"  0\nPOINT\n 10\n1000\n 20\n-1e-9\n 30\n-250.125\n"
             b"  0\nENDSEC\n  0\nEOF\n")
# The same lines from ENTITIES on: no DXF file (it does not begin with the
# 0/SECTION pair), which the line rule keeps however it is cut.
LINE_RULE_TEXT = SMALL_DXF[SMALL_DXF.index(b"ENTITIES"):]


def crlf(text):
    return text.replace(b"\n", b"\r\n")


def group(n, x, y, z):
    return b" 1%d\n%s\n 2%d\n%s\n 3%d\n%s\n" % (n, x, n, y, n, z)


def dxf_pairs(data):
    """The (code, value) line pairs of a DXF text written by the program."""
    lines = data.split(CRLF)
    if lines[-1] != b"":
        raise AssertionError("DXF text without its last line end")
    lines.pop()
    return list(zip(lines[0::2], lines[1::2]))


class HostileCase(sarvin_run.SarvinCase):

    def run_bounded(self, stdin, timeout=BOUND, **kwargs):
        """A run that must end within the bound and with no sanitizer report."""
        result = self.run_sarvin(stdin, timeout=timeout, **kwargs)
        self.assertIsNone(SANITIZER_REPORT.search(result.stderr), result.stderr[-3000:])
        return result

    def assert_runtime_error(self, result, code, shown, location):
        """Stopped with the run-time error code after showing shown."""
        self.assertEqual(result.code, code, result.stdout[-300:])
        self.assertEqual(result.stdout, on_pipe_at_error(shown, runtime_error(code, location)))

    def assert_written_number(self, text, where):
        self.assertRegex(text, WRITTEN_NUMBER, where)

    def assert_report_numbers(self, result):
        report = result.file("sarvin.txt")
        lines = report.split(CRLF)
        self.assertEqual(len(lines), 11, report)
        self.assertEqual(lines[9:], [b"", b""])
        for k, line in enumerate(lines[:9]):
            self.assertTrue(line.startswith(sarvin_run.LABELS[k]), line)
            self.assert_written_number(line[len(sarvin_run.LABELS[k]):], b"report line %d" % k)
        return report

    def assert_dxf_numbers(self, data, name):
        """Every value of a coordinate, height or angle code is a written number."""
        for code, value in dxf_pairs(data):
            self.assertRegex(code, rb"^ *\d+$", name)
            if 10 <= int(code) <= 59:
                self.assert_written_number(value, name + " code " + code.decode())

    def assert_unchanged(self, name, data):
        with open(self.path(name), "rb") as f:
            self.assertEqual(f.read(), data, name + " has changed")

    def reference_report(self, stdin):
        result = self.run_bounded(stdin)
        self.assertEqual(result.code, 0, result.stdout[-300:])
        return result.file("sarvin.txt")

    def transform(self, data, stdin_angles=ANGLES, out_name=b"out.dxf"):
        """Transforms data as in.dxf; the input must stay as it was."""
        self.put("in.dxf", data)
        result = self.run_bounded(stdin_angles + b"in.dxf\n" + out_name + b"\n")
        self.assert_unchanged("in.dxf", data)
        return result

    def transformed(self, data):
        result = self.transform(data)
        self.assertEqual(result.code, 0, result.stdout[-300:])
        return result.file("out.dxf")

    def dxf_stage(self, result):
        """What the console shows up to the second file question."""
        return DIALOGUE_N + result.file("sarvin.txt") + PROMPT_DXF_IN + PROMPT_DXF_OUT


class DialogueNumbers(HostileCase):

    def test_numbers_that_cannot_be_read_stop_with_106(self):
        cases = [
            (b"1e99999\n", BANNER + PROMPT_ZY),
            (b"+\n", BANNER + PROMPT_ZY),
            (b"-\n", BANNER + PROMPT_ZY),
            (b"1e\n", BANNER + PROMPT_ZY),
            # Beyond the largest extended real (about 1.19e4932).
            (b"1e5000\n", BANNER + PROMPT_ZY),
            (b"1" + b"0" * 9999 + b"\n", BANNER + PROMPT_ZY),
            (b"120\n-1" + b"0" * 9999 + b"\n", BANNER + PROMPT_ZY + PROMPT_ZX),
            (b"\xff\xfe\xfd\n", BANNER + PROMPT_ZY),
            (b"120\n100\nS\n1e5000\n", DIALOGUE_N + PROMPT_GUESSES[0]),
            (b"120\n100\nS\n45\n45\n45\n1e99999\n", DIALOGUE_GUESSES),
        ]
        for stdin, shown in cases:
            with self.subTest(stdin=stdin[:40]):
                result = self.run_bounded(stdin)
                self.assert_runtime_error(result, 106, shown, READ_NUMBER)
                self.assertFalse(result.exists("sarvin.txt"))
                self.assertFalse(result.exists("sarvin.dxf"))

    def test_angles_that_put_two_axis_ends_together_are_refused(self):
        # The number read gives 0 for "-0", for tokens without mantissa digits
        # (".e5", "e5", "."), for an underflow, and at the end of the input.
        # A DXF file named afterwards is never opened.
        self.put("in.dxf", SMALL_DXF)
        tail = b"\nN\nin.dxf\nout.dxf\n"
        for first in [b"0", b"-0", b".e5", b"e5", b".", b"+.e-7", b"0." + b"0" * 9997 + b"1",
                      b"1e-5000"]:
            for stdin in [first + b"\n120" + tail, b"120\n" + first + tail]:
                with self.subTest(stdin=stdin[:30]):
                    result = self.run_bounded(stdin)
                    self.assertEqual(result.code, 1, result.stdout[-300:])
                    self.assertTrue(result.stdout.startswith(DIALOGUE_N))
                    self.assertIn(REFUSED, result.stdout)
                    self.assertTrue(result.stdout.endswith(CRLF))
                    for name in ["sarvin.txt", "sarvin.dxf", "out.dxf"]:
                        self.assertFalse(result.exists(name), name)
                    self.assert_unchanged("in.dxf", SMALL_DXF)

    def test_ten_thousand_digits_read_as_their_value(self):
        reference = self.reference_report(b"120\n100\nN\n\n")
        long_120 = b"120." + b"0" * 9995 + b"1"
        long_100 = b"1" + b"0" * 9999 + b"e-9997"
        self.assertEqual(len(long_120), 10000)
        for stdin in [long_120 + b"\n100\nN\n\n", b"120\n" + long_100 + b"\nN\n\n",
                      b"0" * 9997 + b"120\n" + b"0" * 9997 + b"100\nN\n\n"]:
            with self.subTest(stdin=stdin[:20]):
                self.assertEqual(self.reference_report(stdin), reference)

    def test_far_values_run_to_the_end_with_written_numbers(self):
        # 1e4000 is within the extended range, and so is every angle made of
        # it; 360 degrees puts two axis ends together only up to the rounding
        # of pi/180, so the fit runs. (360 and 360 put all three axes on one
        # line, which is refused: test_fit_everywhere.)
        cases = [
            b"360\n120\nN\n",
            b"1e30\n100\nN\n",
            b"-1e30\n100\nN\n",
            b"1e4000\n100\nN\n",
            b"120\n-1e4000\nN\n",
            b"1e4000\n1e4000\nN\n",
            b"120\n100\nS\n1e30\n1e30\n-1e30\n1e30\n",
            b"120\n100\nS\n1e4000\n45\n45\n45\n",
            b"120\n100\nS\n45\n1e4000\n-1e4000\n1e4000\n",
        ]
        for stdin in cases:
            with self.subTest(stdin=stdin):
                result = self.transform(SMALL_DXF, stdin_angles=stdin)
                self.assertEqual(result.code, 0, result.stdout[-300:])
                self.assert_report_numbers(result)
                self.assert_dxf_numbers(result.file("sarvin.dxf"), "sarvin.dxf")
                self.assert_dxf_numbers(result.file("out.dxf"), "out.dxf")


class Garbage(HostileCase):

    def test_control_bytes_around_numbers_are_blanks(self):
        reference = self.reference_report(b"120\n100\nN\n\n")
        for stdin in [b"\x00\x00120\x00\n\x00100\x01\nN\n\n",
                      b"120\x00trailing text\n\t\x0b\x0c100\x1f\x7f\nN\n\n",
                      b"\r\n\x00\r\n120\r\r\n100\r\nN\r\n\r\n"]:
            with self.subTest(stdin=stdin):
                self.assertEqual(self.reference_report(stdin), reference)

    def test_a_byte_other_than_n_asks_for_the_guesses(self):
        reference = self.reference_report(b"120\n100\nN\n\n")
        for answer in [b"\x00", b"\xff", b"\x1b", b" N"]:
            with self.subTest(answer=answer):
                stdin = b"120\n100\n" + answer + b"\n45\n45\n45\n45\n\n"
                result = self.run_bounded(stdin)
                self.assertEqual(result.code, 0)
                self.assertTrue(result.stdout.startswith(DIALOGUE_GUESSES))
                self.assertEqual(result.file("sarvin.txt"), reference)

    def test_random_dialogues(self):
        # Every '/' is read as '_': the names the bytes make stay in the folder.
        allowed = {0, 1, 2, 5, 22, 32, 36, 106}
        for seed in range(12):
            generator = random.Random(seed)
            stdin = bytes(generator.randrange(256) for _ in range(3000)).replace(b"/", b"_")
            if seed % 3 == 0:
                stdin = b"120\n100\n" + stdin
            with self.subTest(seed=seed):
                result = self.run_bounded(stdin)
                self.assertIn(result.code, allowed, result.stdout[-300:])
                if result.code not in (0, 1):
                    self.assertRegex(result.stdout,
                                     rb"Runtime error %3d at [0-9A-F]{8}\r\n" % result.code)
                if result.code == 0:
                    self.assert_report_numbers(result)

    def test_control_bytes_in_dxf_lines_are_copied(self):
        header = b"A\x00B\n\x00\n\x01\x02\x7f\xff\xfe\n 10\x00\n"
        body = b"\x00 10\n 10 \n\x00\n\x80\x81\n"
        data = header + b"ENTITIES\n" + body
        self.assertEqual(self.transformed(data), crlf(data))

    def test_control_bytes_after_a_value_are_dropped(self):
        plain = self.transformed(b"ENTITIES\n" + group(0, b"1.5", b"-2", b"3"))
        for x in [b"1.5\x00junk", b"1.5\x01", b"\x00\x001.5", b"1.5 \x7f\xff"]:
            with self.subTest(x=x):
                self.assertEqual(self.transformed(b"ENTITIES\n" + group(0, x, b"-2", b"3")), plain)

    def test_values_without_mantissa_digits_read_as_zero(self):
        zero = self.transformed(b"ENTITIES\n" + group(0, b"0", b"0", b"0"))
        for value in [b"-0", b".e5", b"e5", b".", b"+.", b"0e0", b"-0.0", b"-.e-5",
                      b"0" * 10000, b"0." + b"0" * 10000 + b"1"]:
            with self.subTest(value=value[:20]):
                self.assertEqual(self.transformed(b"ENTITIES\n" + group(0, value, value, value)),
                                 zero)

    def test_values_at_the_ends_of_the_range_are_written_in_a_defined_form(self):
        # Beyond about 1e2466 the distance to the projection centre overflows
        # and the depth is written +Inf.
        for x, y, z in [(b"1e4000", b"2", b"3"), (b"-1e4932", b"-1e4932", b"-1e4932"),
                        (b"1.18e4932", b"0", b"0"), (b"1e2000", b"1", b"1"),
                        (b"1e36", b"1e36", b"1e36"), (b"1e-4950", b"-1e-4951", b"0")]:
            with self.subTest(point=(x, y, z)):
                out = self.transformed(b"ENTITIES\n" + group(0, x, y, z))
                # A code in front of ENTITIES, so that the lines pair up.
                self.assert_dxf_numbers(b"  0\r\n" + out, "out.dxf")

    def test_bytes_in_a_value_stop_with_106_keeping_whole_blocks(self):
        good = b"".join(group(0, b"%d" % i, b"%d.5" % i, b"1") for i in range(30))
        for bad in [b"\xff", b"1\xff", b"1.5.5", b"--1", b"1e", b"0x10", b"inf", b"nan", b"1,5",
                    b"+", b"-", b"1e99999", b"1e5000", b"1" + b"0" * 9999]:
            with self.subTest(bad=bad):
                data = b"ENTITIES\n" + good + group(1, b"1", bad, b"3")
                result = self.transform(data)
                shown = self.dxf_stage(result)
                self.assert_runtime_error(result, 106, shown, READ_NUMBER)
                # Nothing cut short is left under the output's name.
                self.assertFalse(result.exists("out.dxf"))
                self.assertEqual(sorted(os.listdir(self.folder)),
                                 ["in.dxf", "sarvin.dxf", "sarvin.txt"])

    def test_groups_across_the_read_ahead_read_as_any_others(self):
        # Plain decimals on LF or CR LF lines are read and written by a direct
        # path, the same values with an exponent by the general one; the groups
        # fall across every position of the 64 KiB read-ahead.
        generator = random.Random(7)

        def value():
            digits = str(generator.randrange(10 ** generator.randrange(1, 20))).encode()
            point = generator.randrange(len(digits) + 1)
            text = digits[:point] + b"." + digits[point:] if generator.random() < 0.8 else digits
            return generator.choice([b"", b"-", b"+"]) + text

        body = [b"  0\nLINE\n  8\n" + b"x" * generator.randrange(40) + b"\n" +
                group(generator.randrange(8), value(), value(), value()) for _ in range(8000)]
        plain = b"ENTITIES\n" + b"".join(body)
        self.assertGreater(len(plain), 4 * 65536)
        expected = self.transformed(plain)
        self.assertEqual(self.transformed(crlf(plain)), expected)
        with_exponents = re.sub(rb"(?m)^([-+]?[0-9.]+)$", rb"\1e0", plain)
        self.assertNotEqual(with_exponents, plain)
        self.assertEqual(self.transformed(with_exponents), expected)

    def test_console_output_at_106_keeps_whole_blocks(self):
        good = b"".join(group(0, b"%d" % i, b"-%d.25" % i, b"2") for i in range(30))
        transformed = self.transformed(b"ENTITIES\n" + good + b" 10\n")
        result = self.transform(b"ENTITIES\n" + good + group(0, b"1", b"2", b"3,5"), out_name=b"")
        shown = self.dxf_stage(result) + transformed
        self.assert_runtime_error(result, 106, shown, READ_NUMBER)

    def test_random_dxf_files(self):
        for seed in range(16):
            generator = random.Random(1000 + seed)
            size = generator.choice([10, 1000, 70000])
            # Some files are mostly line structure, some mostly noise.
            alphabet = bytes(range(256)) if seed % 2 else b" 0123456789.-eE\n\r\x1a\x00"
            data = bytes(generator.choice(alphabet) for _ in range(size))
            if seed % 4 == 1:
                data = b"ENTITIES\n" + data
            with self.subTest(seed=seed, size=size):
                result = self.transform(data)
                self.assertIn(result.code, (0, 106), result.stdout[-300:])
                if result.code == 0:
                    out = result.file("out.dxf")
                    self.assertTrue(out == b"" or out.endswith(CRLF))
                else:
                    self.assertFalse(result.exists("out.dxf"))
                    self.assertIn(runtime_error(106, READ_NUMBER), result.stdout)


class DxfStructure(HostileCase):

    def test_input_without_entities_is_copied_whole(self):
        cases = [
            (b"", b""),
            (b"\n", b"\r\n"),
            (b"\x00" * 1000, b"\x00" * 1000 + CRLF),
            (b"  0\nSECTION\n  2\nHEADER\n" + group(0, b"1", b"2", b"3"),
             crlf(b"  0\nSECTION\n  2\nHEADER\n" + group(0, b"1", b"2", b"3"))),
            (b"no line end at all", b"no line end at all\r\n"),
            # A CR alone is no line end; it is left out of the line.
            (b"a\rb\rc\r", b"abc\r\n"),
            (b"ENTITIE\nentities\n ENTITIES\nENTITIES \nENTITIES\x00\n",
             b"ENTITIE\r\nentities\r\n ENTITIES\r\nENTITIES \r\nENTITIES\x00\r\n"),
            (b"x" * 1000000 + b"\n", b"x" * 1000000 + CRLF),
        ]
        for data, expected in cases:
            with self.subTest(data=data[:30]):
                self.assertEqual(self.transformed(data), expected)

    def cuts(self):
        """For every line k of LINE_RULE_TEXT: the input cut before it, and the
        output expected of that cut. Each input line becomes one output line;
        a group whose z value line is missing is dropped, its code line kept."""
        lines = LINE_RULE_TEXT.split(b"\n")[:-1]
        full = self.transformed(LINE_RULE_TEXT).split(CRLF)[:-1]
        self.assertEqual(len(full), len(lines))
        entities = lines.index(b"ENTITIES")
        starts = [i for i in range(entities + 1, len(lines))
                  if re.fullmatch(rb" 1[0-7]", lines[i])]
        self.assertEqual(len(starts), 3)
        for k in range(len(lines) + 1):
            kept = k
            inside = False
            for start in starts:
                if start < k <= start + 5:
                    kept = start + 1
                    inside = True
            cut = b"".join(line + b"\n" for line in lines[:k])
            yield k, inside, cut, b"".join(line + CRLF for line in full[:kept])

    def test_a_group_cut_short_at_any_line_is_dropped(self):
        for k, _, cut, expected in self.cuts():
            variants = {"line end": cut}
            if k > 0:
                variants["no last line end"] = cut[:-1]
                variants["crlf"] = crlf(cut)
            for name, data in variants.items():
                with self.subTest(k=k, variant=name):
                    self.assertEqual(self.transformed(data), expected)

    def test_byte_26_at_the_start_of_a_code_line_ends_the_input(self):
        for k, inside, cut, expected in self.cuts():
            if inside:
                continue
            with self.subTest(k=k):
                self.assertEqual(self.transformed(cut + b"\x1a" + LINE_RULE_TEXT), expected)

    def test_byte_26_at_the_start_of_a_line_inside_a_group_ends_the_input(self):
        # The group is dropped as cut short by the end of the input, and
        # nothing after the byte 26 is read (a regression: the reads of the
        # group's other lines used to pass over it and go on).
        for k, inside, cut, expected in self.cuts():
            if not inside:
                continue
            with self.subTest(k=k):
                self.assertEqual(self.transformed(cut + b"\x1a" + LINE_RULE_TEXT), expected)
        result = self.transform(b"ENTITIES\n 10\n\x1a 20\nabc\n")
        self.assertEqual(result.code, 0, result.stdout[-200:])
        self.assertEqual(result.file("out.dxf"), b"ENTITIES\r\n 10\r\n")


class FileNames(HostileCase):

    def setUp(self):
        super().setUp()
        self.put("in.dxf", SMALL_DXF)

    def name_run(self, in_name, out_name):
        stdin = ANGLES + in_name + b"\n" + out_name + b"\n"
        return self.run_bounded(stdin)

    def test_names_up_to_259_characters_work(self):
        folder = "d" * 3
        os.mkdir(self.path(folder))
        long_in = folder + "/" + "i" * 255
        long_out = folder + "/" + "o" * 255
        self.assertEqual(len(long_in), 259)
        shutil.copy(self.path("in.dxf"), self.path(long_in))
        reference = self.transformed(SMALL_DXF)
        result = self.name_run(long_in.encode(), long_out.encode())
        self.assertEqual(result.code, 0, result.stdout[-300:])
        self.assertEqual(result.file(long_out), reference)
        self.assert_unchanged(long_in, SMALL_DXF)

    def test_longer_names_stop_with_36(self):
        os.mkdir(self.path("ddd"))
        name_260 = b"ddd/" + b"n" * 256
        cases = [
            (b"in.dxf", name_260, CREATE_FOR_WRITING),
            (b"in.dxf", b"o" * 5000, CREATE_FOR_WRITING),
            (name_260, b"out.dxf", OPEN_FOR_READING),
            (b"i" * 5000, b"out.dxf", OPEN_FOR_READING),
        ]
        for in_name, out_name, location in cases:
            with self.subTest(in_len=len(in_name), out_len=len(out_name)):
                result = self.name_run(in_name, out_name)
                self.assert_runtime_error(result, 36, self.dxf_stage(result), location)
                self.assertEqual(sorted(os.listdir(self.folder)),
                                 ["ddd", "in.dxf", "sarvin.dxf", "sarvin.txt"])
                self.assertEqual(os.listdir(self.path("ddd")), [])
                self.assert_unchanged("in.dxf", SMALL_DXF)

    def test_folders_and_missing_files(self):
        os.mkdir(self.path("sub"))
        cases = [
            (b"missing.dxf", b"out.dxf", 2, OPEN_FOR_READING),
            (b"sub/missing.dxf", b"out.dxf", 2, OPEN_FOR_READING),
            (b"nofolder/in.dxf", b"out.dxf", 3, OPEN_FOR_READING),
            (b"in.dxf", b"nofolder/out.dxf", 3, CREATE_FOR_WRITING),
            (b"in.dxf", b"sub/nofolder/out.dxf", 3, CREATE_FOR_WRITING),
            # A file where a folder should be: that folder does not exist.
            (b"in.dxf/x.dxf", b"out.dxf", 3, OPEN_FOR_READING),
            (b"in.dxf", b"in.dxf/out.dxf", 3, CREATE_FOR_WRITING),
            # A folder named where a file should be.
            (b"sub", b"out.dxf", 5, OPEN_FOR_READING),
            (b".", b"out.dxf", 5, OPEN_FOR_READING),
            (b"in.dxf", b"sub", 5, CREATE_FOR_WRITING),
            (b"in.dxf", b"sub/", 5, CREATE_FOR_WRITING),
            (b"in.dxf", b"..", 5, CREATE_FOR_WRITING),
            # A name with a NUL byte names no file.
            (b"in\x00.dxf", b"out.dxf", 22, OPEN_FOR_READING),
            (b"in.dxf", b"out\x00.dxf", 22, CREATE_FOR_WRITING),
        ]
        for in_name, out_name, code, location in cases:
            with self.subTest(in_name=in_name, out_name=out_name):
                result = self.name_run(in_name, out_name)
                self.assert_runtime_error(result, code, self.dxf_stage(result), location)
                self.assertFalse(result.exists("out.dxf"))
                self.assertEqual(os.listdir(self.path("sub")), [])
                self.assert_unchanged("in.dxf", SMALL_DXF)

    def test_names_of_any_bytes_are_used_as_they_are(self):
        reference = self.transformed(SMALL_DXF)
        for name in [b"\xe9l\xe8ve.dxf", b" blank.dxf", b"blank.dxf ", b"-", b"*?.dxf", b"\x01"]:
            with self.subTest(name=name):
                with open(os.path.join(self.folder.encode(), name), "wb") as f:
                    f.write(SMALL_DXF)
                result = self.name_run(name, name + b".out")
                self.assertEqual(result.code, 0, result.stdout[-300:])
                with open(os.path.join(self.folder.encode(), name + b".out"), "rb") as f:
                    self.assertEqual(f.read(), reference)

    def test_output_that_is_the_input_stops_with_32(self):
        os.symlink("in.dxf", self.path("link.dxf"))
        os.link(self.path("in.dxf"), self.path("hard.dxf"))
        os.mkdir(self.path("sub"))
        os.symlink("../in.dxf", self.path("sub/up.dxf"))
        names = [b"in.dxf", b"./in.dxf", b"sub/../in.dxf", b"link.dxf", b"hard.dxf",
                 b"sub/up.dxf", self.path("in.dxf").encode()]
        for in_name in [b"in.dxf", b"link.dxf"]:
            for out_name in names:
                with self.subTest(in_name=in_name, out_name=out_name):
                    result = self.name_run(in_name, out_name)
                    self.assert_runtime_error(result, 32, self.dxf_stage(result),
                                              CREATE_FOR_WRITING)
                    self.assert_unchanged("in.dxf", SMALL_DXF)

    def test_output_that_is_the_dialogue_file_stops_with_32(self):
        for name in [b"dialogue.txt", b"/dev/stdin", b"/proc/self/fd/0"]:
            with self.subTest(name=name):
                dialogue = ANGLES + b"in.dxf\n" + name + b"\n"
                self.put("dialogue.txt", dialogue)
                with open(self.path("dialogue.txt"), "rb") as stdin:
                    completed = subprocess.run([sarvin_run.BINARY], stdin=stdin, cwd=self.folder,
                                               stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                               timeout=BOUND)
                self.assertEqual(completed.returncode, 32, completed.stdout[-300:])
                self.assertIn(runtime_error(32, CREATE_FOR_WRITING), completed.stdout)
                self.assert_unchanged("dialogue.txt", dialogue)
                self.assert_unchanged("in.dxf", SMALL_DXF)

    def test_special_files(self):
        # A FIFO nobody writes reads as empty; one nobody reads cannot take
        # output (ENXIO, 6); neither holds the run.
        os.mkfifo(self.path("fifo"))
        reference = self.transformed(SMALL_DXF)
        for in_name, out_name, code, output in [
            (b"fifo", b"out.dxf", 0, b""),
            (b"/dev/null", b"out.dxf", 0, b""),
            (b"in.dxf", b"/dev/null", 0, None),
            (b"in.dxf", b"fifo", 6, None),
            # Names typed with CR LF line ends.
            (b"in.dxf\r", b"out.dxf\r", 0, reference),
        ]:
            with self.subTest(in_name=in_name, out_name=out_name):
                if os.path.exists(self.path("out.dxf")):
                    os.remove(self.path("out.dxf"))
                result = self.name_run(in_name, out_name)
                self.assertEqual(result.code, code, result.stdout[-300:])
                if code:
                    self.assertIn(runtime_error(code, CREATE_FOR_WRITING), result.stdout)
                if output is not None:
                    self.assertEqual(result.file("out.dxf"), output)
                self.assert_unchanged("in.dxf", SMALL_DXF)


def nobody_command():
    """The command prefix that runs a program as user nobody, or None."""
    for prefix in [["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"],
                   ["runuser", "-u", "nobody", "--"]]:
        if shutil.which(prefix[0]):
            return prefix
    return None


class AccessDenied(HostileCase):
    """Run as user nobody: as root, permissions do not bite."""

    def setUp(self):
        super().setUp()
        self.prefix = nobody_command()
        if os.geteuid() != 0 or self.prefix is None:
            self.skipTest("needs root and setpriv or runuser")
        os.chmod(self.folder, 0o777)
        probe = self.run_as_nobody(self.folder, b"")
        if probe.returncode != 1:
            self.skipTest("user nobody cannot run the binary here: %r" % probe.stdout[-200:])

    def run_as_nobody(self, cwd, stdin):
        completed = subprocess.run(self.prefix + [sarvin_run.BINARY], input=stdin, cwd=cwd,
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=BOUND)
        self.assertIsNone(SANITIZER_REPORT.search(completed.stderr), completed.stderr[-3000:])
        return completed

    def test_a_folder_that_cannot_be_written_stops_with_5(self):
        folder = self.path("readonly")
        os.mkdir(folder)
        with open(os.path.join(folder, "in.dxf"), "wb") as f:
            f.write(SMALL_DXF)
        os.chmod(folder, 0o555)
        # The report is created first.
        completed = self.run_as_nobody(folder, ANGLES + b"\n")
        self.assertEqual(completed.returncode, 5, completed.stdout[-300:])
        self.assertEqual(completed.stdout,
                         on_pipe_at_error(DIALOGUE_N, runtime_error(5, CREATE_FOR_WRITING)))
        self.assertEqual(os.listdir(folder), ["in.dxf"])
        # The transformed file, into the read-only folder.
        completed = self.run_as_nobody(self.folder, ANGLES + b"readonly/in.dxf\nreadonly/out.dxf\n")
        self.assertEqual(completed.returncode, 5, completed.stdout[-300:])
        self.assertIn(runtime_error(5, CREATE_FOR_WRITING), completed.stdout)
        self.assertEqual(os.listdir(folder), ["in.dxf"])
        self.assert_unchanged("readonly/in.dxf", SMALL_DXF)

    def test_a_file_that_cannot_be_read_stops_with_5(self):
        self.put("secret.dxf", SMALL_DXF)
        os.chmod(self.path("secret.dxf"), 0o000)
        completed = self.run_as_nobody(self.folder, ANGLES + b"secret.dxf\nout.dxf\n")
        self.assertEqual(completed.returncode, 5, completed.stdout[-300:])
        self.assertIn(runtime_error(5, OPEN_FOR_READING), completed.stdout)
        self.assertFalse(os.path.exists(self.path("out.dxf")))
        self.assert_unchanged("secret.dxf", SMALL_DXF)

    def test_a_file_that_cannot_be_written_stops_with_5(self):
        self.put("in.dxf", SMALL_DXF)
        self.put("kept.dxf", b"kept")
        os.chmod(self.path("kept.dxf"), 0o444)
        completed = self.run_as_nobody(self.folder, ANGLES + b"in.dxf\nkept.dxf\n")
        self.assertEqual(completed.returncode, 5, completed.stdout[-300:])
        self.assertIn(runtime_error(5, CREATE_FOR_WRITING), completed.stdout)
        self.assert_unchanged("kept.dxf", b"kept")


class ConsoleStreams(HostileCase):

    def run_shell(self, redirection, stdin=ANGLES + b"\n"):
        """Runs the binary with its standard streams as the shell sets them."""
        completed = subprocess.run(["sh", "-c", 'exec "$0" ' + redirection, sarvin_run.BINARY],
                                   input=stdin, cwd=self.folder, stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, timeout=BOUND)
        self.assertIsNone(SANITIZER_REPORT.search(completed.stderr), completed.stderr[-3000:])
        return completed

    def test_closed_standard_output_stops_with_9(self):
        completed = self.run_shell(">&-")
        self.assertEqual(completed.returncode, 9)
        self.assertEqual(os.listdir(self.folder), [])

    def test_full_standard_output_stops_with_28(self):
        completed = self.run_shell(">/dev/full")
        self.assertEqual(completed.returncode, 28)
        self.assertEqual(os.listdir(self.folder), [])

    def test_closed_standard_input_stops_with_9(self):
        completed = self.run_shell("<&-")
        self.assertEqual(completed.returncode, 9)
        self.assertEqual(completed.stdout,
                         on_pipe_at_error(BANNER + PROMPT_ZY, runtime_error(9, READ)))
        self.assertEqual(os.listdir(self.folder), [])

    def test_transformed_file_on_a_full_device_stops_with_28(self):
        self.put("in.dxf", SMALL_DXF)
        completed = self.run_shell("", ANGLES + b"in.dxf\n/dev/full\n")
        self.assertEqual(completed.returncode, 28)
        self.assertRegex(completed.stdout, rb"Runtime error  28 at [0-9A-F]{8}\r\n")
        self.assert_unchanged("in.dxf", SMALL_DXF)


if __name__ == "__main__":
    sarvin_run.main()
