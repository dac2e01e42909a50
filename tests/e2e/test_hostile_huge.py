"""Lines of 100 MB: in the dialogue, as a file name, in a DXF file.

A line is held whole (a name, a copied line) or streamed through (a number
token keeps only the digits that can decide its value, the rest of an answer
line is skipped), so the memory of a run stays within a small multiple of the
longest line and the time within a bound. The files are written and compared
piece by piece, so that this process stays small: the peak memory of a child
counts whatever its parent held when it started.
"""
import hashlib
import os
import subprocess
import time

import sarvin_run
from sarvin_run import CRLF, PROMPT_DXF_IN, PROMPT_DXF_OUT, on_pipe_at_error, runtime_error
from test_hostile import ANGLES, DIALOGUE_N, OPEN_FOR_READING, READ_NUMBER, HostileCase

SIZE = 100_000_000
CHUNK = 1_000_000
MEMORY_LIMIT = 4 * SIZE + 100_000_000
TIME_LIMIT = 60


def pieces(parts):
    """The bytes of parts: bytes as they are, (byte, count) as a run."""
    for part in parts:
        if isinstance(part, bytes):
            yield part
            continue
        fill, count = part
        block = fill * CHUNK
        while count >= CHUNK:
            yield block
            count -= CHUNK
        yield fill * count


def digest(parts):
    h = hashlib.sha256()
    for piece in pieces(parts):
        h.update(piece)
    return h.hexdigest()


def file_digest(path):
    h = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(CHUNK), b""):
            h.update(block)
    return h.hexdigest()


class HugeLines(HostileCase):

    def write(self, name, parts):
        with open(self.path(name), "wb") as f:
            for piece in pieces(parts):
                f.write(piece)

    def run_measured(self, stdin_parts):
        """Runs with the standard input from a file; the exit code, the
        console output, the peak memory in bytes and the time taken."""
        self.write("dialogue.txt", stdin_parts)
        with open(self.path("dialogue.txt"), "rb") as stdin, \
                open(self.path("console.txt"), "wb") as stdout, \
                open(self.path("error.txt"), "wb") as stderr:
            process = subprocess.Popen([sarvin_run.BINARY], stdin=stdin, stdout=stdout,
                                       stderr=stderr, cwd=self.folder)
        start = time.monotonic()
        while True:
            pid, status, usage = os.wait4(process.pid, os.WNOHANG)
            if pid:
                break
            if time.monotonic() - start > TIME_LIMIT:
                process.kill()
                os.wait4(process.pid, 0)
                self.fail("still running after %d s" % TIME_LIMIT)
            time.sleep(0.01)
        elapsed = time.monotonic() - start
        process.returncode = os.waitstatus_to_exitcode(status)
        with open(self.path("error.txt"), "rb") as f:
            self.assertNotRegex(f.read(), rb"Sanitizer|runtime error:")
        with open(self.path("console.txt"), "rb") as f:
            console = f.read(1_000_000)
        memory = usage.ru_maxrss * 1024
        self.assertLess(memory, MEMORY_LIMIT)
        os.remove(self.path("dialogue.txt"))
        return process.returncode, console, memory, elapsed

    def reference_output(self, dxf):
        """The transformed file of a small DXF file."""
        self.put("small.dxf", dxf)
        result = self.run_bounded(ANGLES + b"small.dxf\nsmall.out\n")
        self.assertEqual(result.code, 0)
        return result.file("small.out")

    def transform_huge(self, parts):
        self.write("in.dxf", parts)
        expected_input = digest(parts)
        code, console, _, _ = self.run_measured([ANGLES + b"in.dxf\nout.dxf\n"])
        self.assertEqual(file_digest(self.path("in.dxf")), expected_input)
        os.remove(self.path("in.dxf"))
        return code, console

    def test_a_huge_header_line_is_copied(self):
        tail = b"ENTITIES\n 10\n1\n 20\n2\n 30\n3\n"
        reference = self.reference_output(tail)
        code, _ = self.transform_huge([b"  0\n", (b"x", SIZE), b"\n" + tail])
        self.assertEqual(code, 0)
        self.assertEqual(file_digest(self.path("out.dxf")),
                         digest([b"  0\r\n", (b"x", SIZE), CRLF + reference]))

    def test_a_huge_body_line_is_copied(self):
        reference = self.reference_output(b"ENTITIES\n 10\n1\n 20\n2\n 30\n3\n")
        code, _ = self.transform_huge([b"ENTITIES\n", (b"\x00y", SIZE // 2),
                                       b"\n 10\n1\n 20\n2\n 30\n3\n"])
        self.assertEqual(code, 0)
        self.assertEqual(file_digest(self.path("out.dxf")),
                         digest([b"ENTITIES\r\n", (b"\x00y", SIZE // 2),
                                 CRLF + reference[len(b"ENTITIES\r\n"):]]))

    def test_huge_code_lines_of_a_group_are_held_and_written(self):
        # The inner code lines wait for the group's z; what the rule asks of
        # them is their text without the blanks around it.
        reference = self.reference_output(b"ENTITIES\n 10\n1\n 20\n2\n 30\n3\n").split(CRLF)
        half = SIZE // 2
        cases = [
            ([(b" ", half), b"20", (b"\t", half)], [b"\t" * 4000 + b"30"], b""),
            ([b"21", (b" ", SIZE)], [b"3", (b"0", SIZE)],
             'trovati "21%s..." e "3%s..."' % (" " * 78, "0" * 79)),
        ]
        for second, third, told in cases:
            with self.subTest(second=second[0]):
                code, _ = self.transform_huge([b"ENTITIES\n 10\n1\n"] + second + [b"\n2\n"] +
                                              third + [b"\n3\n  0\nEOF\n"])
                self.assertEqual(code, 0)
                expected = [b"ENTITIES\r\n 10\r\n" + reference[2] + CRLF] + second + \
                    [CRLF + reference[4] + CRLF] + third + [CRLF + reference[6] + b"\r\n  0\r\nEOF\r\n"]
                self.assertEqual(file_digest(self.path("out.dxf")), digest(expected))
                with open(self.path("error.txt"), "rb") as f:
                    error = f.read().decode()
                if told:
                    self.assertIn(told, error)
                else:
                    self.assertEqual(error, "")

    def test_a_huge_line_from_a_pipe_is_copied(self):
        tail = b"ENTITIES\n 10\n1\n 20\n2\n 30\n3\n"
        reference = self.reference_output(tail)
        parts = [b"  0\n", (b"x", SIZE // 10), b"\n" + tail[:-6], (b" ", SIZE // 10), b"30\n3\n"]
        os.mkfifo(self.path("in.fifo"))
        feeder = subprocess.Popen(["sh", "-c", 'cat > "$0"', self.path("in.fifo")],
                                  stdin=subprocess.PIPE)
        try:
            code = None
            with open(self.path("dialogue.txt"), "wb") as f:
                f.write(ANGLES + b"in.fifo\nout.dxf\n")
            with open(self.path("dialogue.txt"), "rb") as stdin:
                process = subprocess.Popen([sarvin_run.BINARY], stdin=stdin,
                                           stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                           cwd=self.folder)
                for piece in pieces(parts):
                    feeder.stdin.write(piece)
                feeder.stdin.close()
                _, error = process.communicate(timeout=TIME_LIMIT)
                code = process.returncode
        finally:
            feeder.wait(timeout=TIME_LIMIT)
        self.assertEqual(code, 0, error[-300:])
        lines = reference.split(CRLF)
        self.assertEqual(file_digest(self.path("out.dxf")),
                         digest([b"  0\r\n", (b"x", SIZE // 10), CRLF + CRLF.join(lines[:5]) + CRLF,
                                 (b" ", SIZE // 10), b"30" + CRLF + lines[6] + CRLF]))

    def test_huge_value_tokens(self):
        # Digits past what can decide the value cost neither memory nor time;
        # blanks before a value are skipped.
        zero = self.reference_output(b"ENTITIES\n 10\n0\n 20\n2\n 30\n3\n")
        one_and_half = self.reference_output(b"ENTITIES\n 10\n1.5\n 20\n2\n 30\n3\n")
        cases = [
            ([b"0.", (b"0", SIZE), b"1"], zero),
            ([b"1.5", (b"0", SIZE)], one_and_half),
            ([(b" ", SIZE), b"1.5"], one_and_half),
            ([b"0" * 10, (b"0", SIZE), b"1.5e-0", (b"0", 1000), b"0"], one_and_half),
        ]
        for value, expected in cases:
            with self.subTest(value=value[0]):
                code, _ = self.transform_huge([b"ENTITIES\n 10\n"] + value +
                                              [b"\n 20\n2\n 30\n3\n"])
                self.assertEqual(code, 0)
                with open(self.path("out.dxf"), "rb") as f:
                    self.assertEqual(f.read(), expected)

    def test_a_huge_number_stops_with_106(self):
        code, console = self.transform_huge([b"ENTITIES\n 10\n", (b"1", SIZE), b"\n 20\n2\n"])
        self.assertEqual(code, 106)
        self.assertIn(runtime_error(106, READ_NUMBER), console)
        self.assertFalse(os.path.exists(self.path("out.dxf")))

    def test_a_huge_answer_line_is_skipped(self):
        self.assertEqual(self.run_bounded(b"120\n100\nN\n\n").code, 0)
        reference = self.path("sarvin.txt")
        with open(reference, "rb") as f:
            report = f.read()
        os.remove(reference)
        code, _, _, _ = self.run_measured([b"120 ", (b"x", SIZE), b"\n100\t", (b"\x00", SIZE),
                                           b"\nN", (b"o", SIZE), b"\n\n"])
        self.assertEqual(code, 0)
        with open(reference, "rb") as f:
            self.assertEqual(f.read(), report)

    def test_a_huge_file_name_stops_with_36(self):
        code, console, _, _ = self.run_measured([ANGLES, (b"n", SIZE), b"\nout.dxf\n"])
        self.assertEqual(code, 36)
        with open(self.path("sarvin.txt"), "rb") as f:
            shown = DIALOGUE_N + f.read() + PROMPT_DXF_IN + PROMPT_DXF_OUT
        self.assertEqual(console, on_pipe_at_error(shown, runtime_error(36, OPEN_FOR_READING)))
        self.assertEqual(sorted(os.listdir(self.folder)),
                         ["console.txt", "error.txt", "sarvin.dxf", "sarvin.txt"])


if __name__ == "__main__":
    sarvin_run.main()
