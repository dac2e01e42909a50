"""The command line's conventions: outputs that would be the run's own files,
a failed transformation that does not stop the others, inputs that can be
read only once, lines that name their file, a reader of the standard output
that goes away, and failures that name the file being written."""
import os
import subprocess
import threading

import sarvin_run
from sarvin_run import CRLF
from test_command_line import BIG_DXF, BOUND, SMALL_DXF, CommandLineCase

BAD_NUMBER = SMALL_DXF.replace(b"1.5\n", b"1,5\n")
NOT_DXF = b"hello\nworld\n"
# Codes written left-aligned, which the line rule does not take for codes.
LEFT_ALIGNED = b"\n".join(line.lstrip() for line in SMALL_DXF.split(b"\n"))
# An entity whose geometry no affine map carries.
SOLID = SMALL_DXF.replace(b"  0\nENDSEC\n", b"  0\n3DSOLID\n  8\n0\n  0\nENDSEC\n")
RULES = {"entities": [], "line rule": ["-l"]}
HEADED = (b"  0\nSECTION\n  2\nHEADER\n  9\n$EXTMIN\n 10\n0\n 20\n0\n 30\n0\n"
          b"  9\n$EXTMAX\n 10\n1\n 20\n1\n 30\n1\n  0\nENDSEC\n" + SMALL_DXF)


class ConventionsCase(CommandLineCase):

    def setUp(self):
        super().setUp()
        self.put("in.dxf", SMALL_DXF)

    def contents(self):
        """Every file of the folder and its bytes, hidden files included."""
        found = {}
        for top, _, names in os.walk(self.folder):
            for name in names:
                path = os.path.join(top, name)
                with open(path, "rb") as f:
                    found[os.path.relpath(path, self.folder)] = f.read()
        return found

    def alone(self, rule, out="-"):
        """The transformation of in.dxf by itself, for comparison."""
        return self.cli(*RULES[rule], "-qn", "-t", "in.dxf", out, "120", "100")


class OutputsOverTheRunsFiles(ConventionsCase):

    def test_refused_with_nothing_written(self):
        os.mkdir(self.path("out"))
        os.symlink("out", self.path("alias"))
        os.symlink("sarvin.txt", self.path("dangling.txt"))
        self.cli("-q", "120", "100")
        os.link(self.path("sarvin.dxf"), self.path("hard.dxf"))
        cases = [
            ([], "sarvin.txt", "sarvin.txt"),
            ([], "./sarvin.dxf", "sarvin.dxf"),
            ([], "dangling.txt", "sarvin.txt"),
            ([], "hard.dxf", "sarvin.dxf"),
            (["-d", "out"], "out/sarvin.txt", "out/sarvin.txt"),
            (["-dout/"], "out//sarvin.dxf", "out/sarvin.dxf"),
            (["-d", "out"], "alias/sarvin.dxf", "out/sarvin.dxf"),
            (["--dir=alias"], "out/sarvin.txt", "alias/sarvin.txt"),
        ]
        before = self.contents()
        for options, out, own in cases:
            with self.subTest(options=options, out=out):
                result = self.cli(*options, "-t", "in.dxf", out, "120", "100")
                self.assert_refused(result, b'il file di uscita "%s" e\' "%s", che questa '
                                    b"esecuzione scrive; dare un altro nome, o -n per non "
                                    b"scrivere sarvin.txt e sarvin.dxf"
                                    % (out.encode(), own.encode()))
                self.assertEqual(self.contents(), before)

    def test_not_this_runs_files(self):
        os.mkdir(self.path("out"))
        for options, out in [(["-d", "out"], "sarvin.txt"), (["-n"], "sarvin.dxf"),
                             (["-d", "out"], "out/sarvin.txt.dxf")]:
            with self.subTest(options=options, out=out):
                result = self.cli(*options, "-q", "-t", "in.dxf", out, "120", "100")
                self.assertEqual((result.code, result.stderr), (0, b""))
                self.assertEqual(result.file(out), self.alone("entities").stdout)


class StandardOutputAsTheFile(ConventionsCase):

    def test_the_file_alone_on_the_standard_output(self):
        for rule in RULES:
            with self.subTest(rule=rule):
                result = self.cli(*RULES[rule], "-t", "in.dxf", "-", "120", "100")
                self.assertEqual(result.code, 0, result.stderr)
                self.assertEqual(result.stdout, self.alone(rule).stdout)
                self.assertTrue(result.stdout.startswith(b"  0"), result.stdout[:100])
                # The report still goes to its file.
                self.assertEqual(result.file("sarvin.txt"),
                                 self.cli("-n", "120", "100").stdout)
                self.assertEqual(len(result.stderr.split(CRLF)), 2, result.stderr)


    def test_a_file_behind_the_standard_output(self):
        # A header whose extents the entity transformer fills in afterwards.
        self.put("in.dxf", HEADED)
        piped = self.alone("entities").stdout
        shell = 'exec "$0" -qn -t in.dxf - -t in.dxf - 120 100 %s'
        for redirection, before in [("> out.dxf", b""), (">> out.dxf", b"kept\n")]:
            with self.subTest(redirection=redirection):
                self.put("out.dxf", before)
                completed = subprocess.run(["sh", "-c", shell % redirection, sarvin_run.BINARY],
                                           cwd=self.folder, stderr=subprocess.PIPE,
                                           timeout=BOUND)
                self.assertEqual((completed.returncode, completed.stderr), (0, b""))
                with open(self.path("out.dxf"), "rb") as f:
                    written = f.read()
                self.assertTrue(written.startswith(before))
                first = self.alone("entities", "first.dxf").file("first.dxf")
                # Each transformation whole, one after the other: the first,
                # written from the file's start, may fill in its header as a
                # file; anything after it is written as to a pipe.
                expected = [first + piped, before + piped + piped][len(before) > 0]
                self.assertEqual(written, expected)


class FailedTransformations(ConventionsCase):
    """Each failure is told with its file, the next -t is still done, and the
    run ends with the code of the first failure."""

    def setUp(self):
        super().setUp()
        self.put("bad.dxf", BAD_NUMBER)
        self.put("not.dxf", NOT_DXF)

    def test_the_others_are_still_done(self):
        cases = [
            ("entities", ["-t", "bad.dxf", "a.dxf", "-t", "in.dxf", "b.dxf",
                          "-t", "not.dxf", "c.dxf"], 106,
             [b'sarvin: "bad.dxf", riga 16: numero non leggibile: "1,5"; usare il punto come '
              b"separatore decimale (errore 106)",
              b'sarvin: "not.dxf", riga 1: '],
             ["b.dxf"]),
            ("entities", ["-t", "not.dxf", "a.dxf", "-t", "in.dxf", "b.dxf",
                          "-t", "bad.dxf", "c.dxf"], 74,
             [b'sarvin: "not.dxf", riga 1: ', b'sarvin: "bad.dxf", riga 16: '], ["b.dxf"]),
            ("entities", ["-t", "in.dxf", "/dev/full", "-t", "in.dxf", "b.dxf"], 28,
             [b'sarvin: errore scrivendo "/dev/full": il disco e\' pieno (errore 28)'],
             ["b.dxf"]),
            ("line rule", ["-t", "bad.dxf", "a.dxf", "-t", "in.dxf", "b.dxf",
                           "-t", "bad.dxf", "c.dxf"], 106,
             [b'sarvin: "bad.dxf": Errore: riga 16 del file DXF: "1,5" non e\' un numero.',
              b'sarvin: "bad.dxf", riga 16: "1,5" non e\' un numero; usare il punto come '
              b"separatore decimale (errore 106)"] * 2,
             ["b.dxf"]),
            ("line rule", ["-t", "in.dxf", "/dev/full", "-t", "in.dxf", "b.dxf"], 28,
             [b'sarvin: errore scrivendo "/dev/full": il disco e\' pieno (errore 28)'],
             ["b.dxf"]),
        ]
        for rule, args, code, told, done in cases:
            with self.subTest(rule=rule, args=args):
                result = self.cli(*RULES[rule], "-q", *args, "120", "100")
                self.assertEqual(result.code, code, result.stderr)
                lines = result.stderr.split(CRLF)
                self.assertEqual(lines[-1], b"")
                self.assertEqual(len(lines) - 1, len(told), lines)
                for line, start in zip(lines, told):
                    self.assertTrue(line.startswith(start), (line, start))
                for name in done:
                    self.assertEqual(result.file(name), self.alone(rule).stdout)
                listing = sorted(n for n in os.listdir(self.folder) if n.endswith(".dxf"))
                self.assertEqual(listing, sorted(["bad.dxf", "in.dxf", "not.dxf", "sarvin.dxf"]
                                                 + done))
                self.assertEqual([n for n in os.listdir(self.folder) if n.startswith(".")], [])
                for name in done:
                    os.remove(self.path(name))


class InputsReadOnce(ConventionsCase):
    """A pipe or a FIFO as IN is read once, whatever the transformer needs."""

    def feed(self, name, data):
        os.mkfifo(self.path(name))

        def write():
            with open(self.path(name), "wb") as fifo:
                fifo.write(data)
        writer = threading.Thread(target=write)
        writer.start()
        return writer

    def release(self, writer, name):
        """Ends the writer also when the run never opened the FIFO."""
        if writer.is_alive():
            reader = os.open(self.path(name), os.O_RDONLY | os.O_NONBLOCK)
            writer.join()
            os.close(reader)
        os.remove(self.path(name))

    def test_a_fifo_to_a_file_and_to_the_standard_output(self):
        for data in [SMALL_DXF, BIG_DXF]:
            self.put("in.dxf", data)
            for out in ["out.dxf", "-"]:
                for rule in RULES:
                    with self.subTest(size=len(data), out=out, rule=rule):
                        writer = self.feed("fifo.dxf", data)
                        result = self.cli(*RULES[rule], "-qn", "-t", "fifo.dxf", out, "120",
                                          "100")
                        self.release(writer, "fifo.dxf")
                        self.assertEqual((result.code, result.stderr), (0, b""))
                        got = result.stdout if out == "-" else result.file(out)
                        expected = self.alone(rule, "-" if out == "-" else "ref.dxf")
                        self.assertEqual(got, expected.stdout if out == "-"
                                         else expected.file("ref.dxf"))

    def test_a_pipe_from_the_shell(self):
        self.put("in.dxf", BIG_DXF)
        completed = subprocess.run(["sh", "-c", 'cat in.dxf | "$0" -qn -t /dev/stdin - 120 100',
                                    sarvin_run.BINARY], cwd=self.folder, stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, timeout=BOUND)
        self.assertEqual((completed.returncode, completed.stderr), (0, b""))
        self.assertEqual(completed.stdout, self.alone("entities").stdout)


class LinesNameTheirFile(ConventionsCase):

    def test_warnings_under_quiet(self):
        self.put("left.dxf", LEFT_ALIGNED)
        self.put("solid.dxf", SOLID)
        cases = [
            (["-l", "-t", "left.dxf", "a.dxf"],
             b'sarvin: "left.dxf": Attenzione: nessuna coordinata riscritta.'),
            (["-t", "solid.dxf", "a.dxf"],
             b'sarvin: "solid.dxf": Entita\' tralasciate perche\' la loro geometria non si '
             b"puo' trasformare: 3DSOLID 1"),
        ]
        for args, told in cases:
            with self.subTest(args=args):
                result = self.cli("-q", *args, "120", "100")
                self.assertEqual((result.code, result.stdout), (0, b""))
                lines = result.stderr.split(CRLF)
                self.assertEqual(len(lines), 2, lines)
                self.assertTrue(lines[0].startswith(told), lines[0])


class ReaderGone(ConventionsCase):
    """A pipe on the standard output that its reader has closed."""

    def closed_pipe_run(self, *args):
        read_end, write_end = os.pipe()
        os.close(read_end)
        try:
            completed = subprocess.run([sarvin_run.BINARY] + list(args), cwd=self.folder,
                                       stdout=write_end, stderr=subprocess.PIPE, timeout=BOUND)
        finally:
            os.close(write_end)
        return sarvin_run.Result(self.folder, completed)

    def test_during_the_report(self):
        for rule in RULES:
            with self.subTest(rule=rule):
                result = self.closed_pipe_run(*RULES[rule], "-t", "in.dxf", "out.dxf", "120",
                                              "100")
                self.assertEqual(result.code, 0)
                self.assertEqual(result.stderr, self.cli(*RULES[rule], "-t", "in.dxf", "o.dxf",
                                                         "120", "100").stderr.replace(b"o.dxf",
                                                                                      b"out.dxf"))
                self.assertEqual(result.file("out.dxf"), self.alone(rule).stdout)
                self.assertEqual(result.file("sarvin.txt"), self.cli("-n", "120", "100").stdout)
        for args in [["--help"], ["-V"]]:
            with self.subTest(args=args):
                result = self.closed_pipe_run(*args)
                self.assertEqual((result.code, result.stderr), (0, b""))

    def test_during_a_transformation_to_the_standard_output(self):
        self.put("big.dxf", BIG_DXF)
        for rule in RULES:
            with self.subTest(rule=rule):
                result = self.closed_pipe_run(*RULES[rule], "-q", "-t", "big.dxf", "-",
                                              "-t", "in.dxf", "b.dxf", "120", "100")
                self.assertEqual((result.code, result.stderr), (141, b""))
                self.assertEqual(result.file("b.dxf"), self.alone(rule).stdout)
                self.assertTrue(result.exists("sarvin.txt"))


class RefusedAngles(ConventionsCase):

    def test_told_on_the_standard_error(self):
        for args in [[], ["-q"], ["-t", "in.dxf", "-"]]:
            with self.subTest(args=args):
                result = self.cli(*args, "180", "180")
                self.assertEqual((result.code, result.stdout), (1, b""))
                self.assertTrue(result.stderr.startswith(b"Angoli non validi: "), result.stderr)
                self.assertEqual(sorted(os.listdir(self.folder)), ["in.dxf"])


if __name__ == "__main__":
    sarvin_run.main()
