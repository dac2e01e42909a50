"""The DXF coordinate transformer through the real binary."""
import os

import sarvin_run
from sarvin_run import CRLF, PROMPT_DXF_IN, PROMPT_DXF_OUT, on_pipe_at_error, runtime_error

READ_NUMBER = 0x00401050
CREATE_FOR_WRITING = 0x00401020
ANGLES = b"120\n100\nN\n"


def crlf(text):
    return text.replace(b"\n", b"\r\n")


def group(code, x, y, z):
    n = code[-1:]
    return b" 1%s\n%s\n 2%s\n%s\n 3%s\n%s\n" % (n, x, n, y, n, z)


class Transformer(sarvin_run.SarvinCase):

    def transform(self, data, out_name=b"out.dxf", expect_code=0):
        self.put("in.dxf", data)
        result = self.run_sarvin(ANGLES + b"in.dxf\n" + out_name + b"\n")
        self.assertEqual(result.code, expect_code, result.stdout[-200:])
        return result

    def output_of(self, data):
        return self.transform(data).file("out.dxf")

    def rewritten(self, x, y, z, code=b" 10"):
        """The five value and code lines that a point becomes."""
        out = self.output_of(b"ENTITIES\n" + group(code, x, y, z))
        lines = out.split(CRLF)
        self.assertEqual(lines[0:2], [b"ENTITIES", code])
        return lines[2:7]

    def test_header_is_copied_up_to_the_first_entities_line(self):
        # No 0/SECTION pair in front: a file that is no DXF, kept by the line rule.
        header = (b"  2\nHEADER\n  9\n$EXTMIN\n" + group(b" 10", b"1", b"2", b"3") +
                  b"entities\n ENTITIES\nENTITIES \n  0\nENDSEC\n")
        out = self.output_of(header + b"ENTITIES\n")
        self.assertEqual(out, crlf(header + b"ENTITIES\n"))

    def test_only_the_eight_exact_code_lines_start_a_group(self):
        x, y, z = b"1.5", b"-2.25", b"3"
        self.rewritten(x, y, z)  # a plain group is rewritten
        for code in [b"10", b"10 ", b"  10", b" 18", b" 19", b" 1a", b"\t10"]:
            with self.subTest(code=code):
                body = b"ENTITIES\n" + code + b"\n1.5\n 20\n-2.25\n 30\n3\n"
                self.assertEqual(self.output_of(body), crlf(body))

    def test_all_eight_codes_rewrite_the_same_point_alike(self):
        first = self.rewritten(b"4", b"5", b"6", code=b" 10")
        for digit in b"1234567":
            code = b" 1" + bytes([digit])
            with self.subTest(code=code):
                lines = self.rewritten(b"4", b"5", b"6", code=code)
                self.assertEqual(lines[0::2], first[0::2])
                self.assertEqual(lines[1], b" 2" + bytes([digit]))
                self.assertEqual(lines[3], b" 3" + bytes([digit]))

    def test_values_have_six_decimals_and_the_depth_is_never_negative(self):
        lines = self.rewritten(b"1", b"2", b"3")
        for value in lines[0::2]:
            whole, point, decimals = value.partition(b".")
            self.assertEqual(point, b".")
            self.assertEqual(len(decimals), 6)
        self.assertFalse(lines[4].startswith(b"-"))
        mirrored = self.rewritten(b"-1", b"-2", b"-3")
        self.assertEqual(mirrored[4], lines[4])

    def test_text_after_a_number_is_dropped(self):
        self.assertEqual(self.rewritten(b"1.5 mm", b"2\tcm", b"3 anything else"),
                         self.rewritten(b"1.5", b"2", b"3"))

    def test_a_blank_value_line_is_skipped_by_the_number_read(self):
        # The group takes one line more; the blank line itself is not written.
        shifted = self.output_of(b"ENTITIES\n 10\n\n1.5\n 20\n\n\n2\n 30\n3\n  0\n")
        reference = self.output_of(b"ENTITIES\n 10\n1.5\n 20\n2\n 30\n3\n  0\n")
        self.assertEqual(shifted, reference)

    def test_lf_and_crlf_inputs_give_the_same_output(self):
        body = b"  0\nSECTION\n  2\nENTITIES\n  0\nLINE\n" + group(b" 10", b"1", b"2", b"3") + \
            group(b" 11", b"4", b"5", b"6") + b"  0\nENDSEC\n  0\nEOF\n"
        self.assertEqual(self.output_of(body), self.output_of(crlf(body)))

    def test_every_line_after_entities_is_examined(self):
        tail = b"  0\nENDSEC\n  0\nEOF\n" + group(b" 12", b"7", b"8", b"9")
        out = self.output_of(b"ENTITIES\n" + tail)
        self.assertEqual(out.split(CRLF)[6:11], self.rewritten(b"7", b"8", b"9", code=b" 12"))

    def test_byte_26_at_the_start_of_a_line_ends_the_input(self):
        body = b"ENTITIES\n  0\nLINE\n"
        out = self.output_of(body + b"\x1a 10\n1\n 20\n2\n 30\n3\n")
        self.assertEqual(out, crlf(body))

    def test_entities_as_the_last_line(self):
        # Not DXF files (a DXF file would end with its 0/EOF pair).
        for data in [b"  2\nENTITIES\n", b"  2\nENTITIES"]:
            with self.subTest(data=data):
                self.assertEqual(self.output_of(data), b"  2\r\nENTITIES\r\n")

    def test_input_without_entities_is_copied_whole(self):
        data = b"  0\nSECTION\n  2\nHEADER\n 10\n1\n 20\n2\n 30\n3\n  0\nEOF\n"
        self.assertEqual(self.output_of(data), crlf(data))
        self.assertEqual(self.output_of(b""), b"")

    def test_group_cut_short_by_the_end_is_not_written(self):
        # Blank lines or control bytes before the end hold no number either.
        for tail in [b" 10\n", b" 10\n1\n", b" 10\n1\n 20\n2\n", b" 10\n1\n 20\n2\n 30\n",
                     b" 10\n1\n 20\n2\n 30\n\n\n", b" 10\n1\n 20\n2\n 30\n\x00",
                     b" 10\n\n 20\n"]:
            with self.subTest(tail=tail):
                out = self.output_of(b"ENTITIES\n" + tail)
                self.assertEqual(out, b"ENTITIES\r\n 10\r\n")

    def test_empty_output_name_writes_to_the_console(self):
        data = b"ENTITIES\n" + group(b" 10", b"1", b"2", b"3")
        result = self.transform(data, out_name=b"")
        expected = self.output_of(data)
        report = result.file("sarvin.txt")
        self.assertTrue(result.stdout.endswith(PROMPT_DXF_IN + PROMPT_DXF_OUT + expected))
        self.assertIn(report, result.stdout)

    def test_decimal_comma_stops_with_106_leaving_no_output(self):
        good = b"".join(group(b" 10", b"%d" % i, b"%d.5" % i, b"1") for i in range(40))
        data = b"ENTITIES\n" + good + b" 10\n1,5\n 20\n2\n 30\n3\n"
        result = self.transform(data, expect_code=106)
        self.assertFalse(result.exists("out.dxf"))
        self.assertIn(runtime_error(106, READ_NUMBER), result.stdout)
        # An output of an earlier run keeps what it held.
        self.put("out.dxf", b"earlier")
        self.transform(data, expect_code=106)
        with open(self.path("out.dxf"), "rb") as f:
            self.assertEqual(f.read(), b"earlier")

    def test_existing_longer_files_are_replaced_whole(self):
        data = b"ENTITIES\n" + group(b" 10", b"1", b"2", b"3")
        fresh = self.transform(data)
        expected = {name: fresh.file(name) for name in ("out.dxf", "sarvin.txt", "sarvin.dxf")}
        for name, content in expected.items():
            self.put(name, b"x" * (len(content) + 100000))
        again = self.transform(data)
        for name, content in expected.items():
            with self.subTest(name=name):
                self.assertEqual(again.file(name), content)

    def test_output_naming_the_input_never_touches_it(self):
        data = b"ENTITIES\n" + group(b" 10", b"1", b"2", b"3")
        self.put("in.dxf", data)
        os.symlink("in.dxf", self.path("link.dxf"))
        os.link(self.path("in.dxf"), self.path("hard.dxf"))
        for name in [b"in.dxf", b"./in.dxf", b"link.dxf", b"hard.dxf"]:
            with self.subTest(name=name):
                result = self.run_sarvin(ANGLES + b"in.dxf\n" + name + b"\n")
                self.assertNotEqual(result.code, 0)
                self.assertIn(b"Runtime error", result.stdout)
                with open(self.path("in.dxf"), "rb") as f:
                    self.assertEqual(f.read(), data)


if __name__ == "__main__":
    sarvin_run.main()
