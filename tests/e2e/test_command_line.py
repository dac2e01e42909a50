"""The command line: help and version, runs without the dialogue that write
what the dialogue writes, its mistakes and its failures, and the line the
dialogue now adds on the standard error when a run-time error ends it."""
import os
import shutil
import subprocess
import time

import sarvin_run
from sarvin_run import (BANNER, CRLF, PROMPT_DXF_IN, PROMPT_DXF_OUT, PROMPT_GUESSES, PROMPT_KNOWN,
                        PROMPT_ZX, PROMPT_ZY, on_pipe_at_error, runtime_error)

BOUND = 120
USAGE_LINE = b"Uso: sarvin [opzioni] ZY ZX  (sarvin --help per l'aiuto)\r\n"
VERSION = b"sarvin 1.1.0\r\n"
REFUSED = (b"Angoli non validi: con questi valori le estremita' di due assi proiettati "
           b"coincidono e la configurazione non si puo' calcolare.\r\n")
READ_NUMBER = 0x00401050

SMALL_DXF = (b"  0\nSECTION\n  2\nENTITIES\n  0\nLINE\n  8\n0\n"
             b" 10\n0\n 20\n0\n 30\n0\n 11\n1.5\n 21\n-2.25\n 31\n3\n"
             b"  0\nPOINT\n 10\n1000\n 20\n-1e-9\n 30\n-250.125\n"
             b"  0\nENDSEC\n  0\nEOF\n")
SMALL_GROUPS = 3


def drawing(faces):
    """A drawing of 3DFACEs, long enough for several chunks of the threads."""
    lines = [b"  0", b"SECTION", b"  2", b"HEADER", b"  0", b"ENDSEC",
             b"  0", b"SECTION", b"  2", b"ENTITIES"]
    for k in range(faces):
        lines += [b"  0", b"3DFACE", b"  8", b"0"]
        for n in range(4):
            lines += [b" 1%d" % n, b"%.6f" % (k * 1.25 - n), b" 2%d" % n, b"%.3f" % (n * 7.5 - k),
                      b" 3%d" % n, b"%d" % (k % 17 - n)]
    lines += [b"  0", b"ENDSEC", b"  0", b"EOF"]
    return b"\n".join(lines) + b"\n"


BIG_DXF = drawing(300)
BIG_GROUPS = 1200


def dialogue_input(zy, zx, guesses, dxf_in=b"", dxf_out=b""):
    answers = [zy, zx]
    if guesses is None:
        answers.append(b"N")
    else:
        answers += [b"S"] + list(guesses)
    answers.append(dxf_in)
    if dxf_in:
        answers.append(dxf_out)
    return b"\n".join(answers) + b"\n"


def cli_angles(zy, zx, guesses):
    args = []
    if guesses is not None:
        args += ["-g"] + [g.decode() for g in guesses]
    return args + ["--", zy.decode(), zx.decode()]


class CommandLineCase(sarvin_run.SarvinCase):

    def cli(self, *args, folder=None, stdin=b"", env=None):
        run_env = dict(os.environ)
        run_env.pop("SARVIN_THREADS", None)
        run_env.pop("SARVIN_CHUNK", None)
        run_env.update(env or {})
        completed = subprocess.run([sarvin_run.BINARY] + list(args), input=stdin,
                                   cwd=folder or self.folder, stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, timeout=BOUND, env=run_env)
        return sarvin_run.Result(folder or self.folder, completed)

    def subfolder(self, name, files=None):
        path = self.path(name)
        os.mkdir(path)
        for file_name, data in (files or {}).items():
            with open(os.path.join(path, file_name), "wb") as f:
                f.write(data)
        return path

    def dialogue(self, folder, stdin, env=None):
        run_env = dict(os.environ)
        run_env.update(env or {})
        completed = subprocess.run([sarvin_run.BINARY], input=stdin, cwd=folder,
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                   timeout=BOUND, env=run_env)
        return sarvin_run.Result(folder, completed)

    def listing(self, folder=None):
        return sorted(os.listdir(folder or self.folder))

    def assert_refused(self, result, message):
        self.assertEqual((result.code, result.stdout), (2, b""), result.stderr)
        self.assertEqual(result.stderr, b"sarvin: " + message + b"\r\n" + USAGE_LINE)


class HelpAndVersion(CommandLineCase):

    def test_help_shows_the_usage_and_writes_nothing(self):
        shown = []
        for option in ["--help", "-h"]:
            result = self.cli(option)
            self.assertEqual((result.code, result.stderr), (0, b""))
            shown.append(result.stdout)
        self.assertEqual(shown[0], shown[1])
        usage = shown[0]
        self.assertTrue(usage.startswith(b"Uso: sarvin [opzioni] ZY ZX\r\n"), usage)
        for option in [b"-g, --guess AZN ZEN AZD ZED", b"-t, --transform IN OUT",
                       b"-e, --entities", b"-d, --dir DIR", b"-q, --quiet", b"-h, --help",
                       b"-V, --version", b"-l, --line-rule", b"-n, --no-files",
                       b"punto come separatore decimale"]:
            self.assertIn(option, usage)
        self.assertNotIn(b"\n", usage.replace(CRLF, b""))
        self.assertEqual(self.listing(), [])

    def test_version_is_one_line(self):
        for option in ["--version", "-V"]:
            result = self.cli(option)
            self.assertEqual((result.code, result.stdout, result.stderr), (0, VERSION, b""))
        self.assertEqual(self.listing(), [])

    def test_help_wins_over_what_follows_it_but_not_over_what_comes_first(self):
        self.assertEqual(self.cli("120", "--help", "--nonsense").code, 0)
        self.assert_refused(self.cli("--nonsense", "--help"),
                            b'opzione sconosciuta "--nonsense"')


class SameFilesAsTheDialogue(CommandLineCase):
    """A command-line run writes, byte for byte, what the dialogue writes for
    the same answers."""

    CASES = [
        (b"120", b"120", None),
        (b"90", b"135", None),
        (b"150", b"105.5", None),
        (b"100", b"130", (b"40", b"50", b"40", b"50")),
        (b"120", b"100", (b"10", b"80", b"30", b"60")),
        (b"1.2e2", b"95", (b"-45", b"120", b"400", b"-10")),
        (b"-120", b"-120", None),
        # The search alone does not converge: the fit rescue, told on the
        # standard error by both.
        (b"170", b"170", None),
        (b"29.523", b"25.025", None),
        (b"170", b"170", (b"10", b"20", b"30", b"40")),
    ]
    RESCUED = 3

    def compare(self, zy, zx, guesses, files, dialogue_names, cli_args, env=None):
        ours = self.subfolder("d", files)
        theirs = self.subfolder("c", files)
        told = self.dialogue(ours, dialogue_input(zy, zx, guesses, *dialogue_names), env)
        done = self.cli(*(cli_args + cli_angles(zy, zx, guesses)), folder=theirs, env=env)
        self.assertEqual(done.code, told.code, done.stderr)
        self.assertEqual(self.listing(ours), self.listing(theirs))
        for name in self.listing(ours):
            self.assertEqual(done.file(name), told.file(name), name)
        return told, done

    def test_report_and_drawing(self):
        rescued = 0
        for zy, zx, guesses in self.CASES:
            with self.subTest(zy=zy, zx=zx, guesses=guesses):
                told, done = self.compare(zy, zx, guesses, {}, (), [])
                self.assertEqual(done.stdout, told.file("sarvin.txt"))
                self.assertEqual(done.stderr, told.stderr)
                if done.stderr:
                    self.assertTrue(done.stderr.startswith(b"Attenzione: la ricerca"))
                    rescued += 1
                self.assertEqual(len(done.stdout.split(CRLF)), 11)
                self.cleanup_subfolders()
        self.assertEqual(rescued, self.RESCUED)

    def test_transformed_file(self):
        for zy, zx, guesses in self.CASES[:4] + self.CASES[-1:]:
            for data, groups in [(SMALL_DXF, SMALL_GROUPS), (BIG_DXF, BIG_GROUPS)]:
                with self.subTest(zy=zy, zx=zx, guesses=guesses, size=len(data)):
                    # Small chunks put the threads to work on the drawing.
                    told, done = self.compare(zy, zx, guesses, {"in.dxf": data},
                                              (b"in.dxf", b"out.dxf"),
                                              ["-l", "-t", "in.dxf", "out.dxf"],
                                              env={"SARVIN_CHUNK": "1024", "SARVIN_THREADS": "3"})
                    self.assertEqual(done.stdout, told.file("sarvin.txt"))
                    self.assertEqual(done.stderr, told.stderr +
                                     b'sarvin: "in.dxf" trasformato in "out.dxf": '
                                     b"%d gruppi di coordinate riscritti\r\n" % groups)
                    self.cleanup_subfolders()

    def test_standard_output_as_the_transformed_file(self):
        for quiet in [True, False]:
            with self.subTest(quiet=quiet):
                ours = self.subfolder("d", {"in.dxf": SMALL_DXF})
                theirs = self.subfolder("c", {"in.dxf": SMALL_DXF})
                told = self.dialogue(ours, dialogue_input(b"120", b"100", None, b"in.dxf", b""))
                args = ["-q"] if quiet else []
                done = self.cli(*args, "-l", "-t", "in.dxf", "-", "120", "100", folder=theirs)
                self.assertEqual(done.code, 0, done.stderr)
                # The transformed file alone: the report goes only to its file.
                on_console = told.stdout.split(PROMPT_DXF_OUT, 1)[1]
                self.assertEqual(done.stdout, on_console)
                self.assertEqual(done.file("sarvin.txt"), told.file("sarvin.txt"))
                self.assertEqual(self.listing(theirs), ["in.dxf", "sarvin.dxf", "sarvin.txt"])
                if quiet:
                    self.assertEqual(done.stderr, b"")
                else:
                    self.assertEqual(done.stderr, b'sarvin: "in.dxf" trasformato sullo standard '
                                     b"output: 3 gruppi di coordinate riscritti\r\n")
                self.cleanup_subfolders()

    def test_refused_angles(self):
        for zy, zx in [(b"0", b"120"), (b"120", b"0"), (b"0", b"0")]:
            with self.subTest(zy=zy, zx=zx):
                told, done = self.compare(zy, zx, None, {"in.dxf": SMALL_DXF}, (),
                                          ["-t", "in.dxf", "out.dxf"])
                self.assertEqual((done.code, done.stdout), (1, b""))
                self.assertEqual(done.stderr, REFUSED)
                self.assertTrue(told.stdout.endswith(REFUSED))
                self.assertEqual(self.listing(self.path("c")), ["in.dxf"])
                self.cleanup_subfolders()

    def cleanup_subfolders(self):
        for name in ["d", "c"]:
            subprocess.run(["rm", "-rf", self.path(name)], check=True)


class Options(CommandLineCase):

    def setUp(self):
        super().setUp()
        self.put("in.dxf", SMALL_DXF)
        self.put("big.dxf", BIG_DXF)

    def test_quiet_shows_nothing(self):
        loud = self.cli("-t", "in.dxf", "loud.dxf", "120", "100")
        report = loud.file("sarvin.txt")
        for option in ["-q", "--quiet"]:
            quiet = self.cli(option, "-t", "in.dxf", "quiet.dxf", "120", "100")
            self.assertEqual((quiet.code, quiet.stdout, quiet.stderr), (0, b"", b""))
            self.assertEqual(quiet.file("sarvin.txt"), report)
            self.assertEqual(quiet.file("quiet.dxf"), loud.file("loud.dxf"))

    def test_dir_takes_the_two_files_and_not_the_transformed_ones(self):
        os.mkdir(self.path("out"))
        for args in [["-d", "out"], ["--dir", "out"], ["--dir=out"]]:
            result = self.cli(*args, "-q", "-t", "in.dxf", "t.dxf", "120", "100")
            self.assertEqual(result.code, 0, result.stderr)
            self.assertEqual(self.listing(), ["big.dxf", "in.dxf", "out", "t.dxf"])
            self.assertEqual(self.listing(self.path("out")), ["sarvin.dxf", "sarvin.txt"])
        plain = self.cli("-q", "120", "100", folder=self.path("out"))
        self.assertEqual(plain.code, 0)

    def test_several_transformations_in_order(self):
        result = self.cli("-l", "-t", "in.dxf", "a.dxf", "--transform", "big.dxf", "b.dxf",
                          "-t", "in.dxf", "c.dxf", "120", "100")
        self.assertEqual(result.code, 0, result.stderr)
        self.assertEqual(result.stderr.split(CRLF), [
            b'sarvin: "in.dxf" trasformato in "a.dxf": 3 gruppi di coordinate riscritti',
            b'sarvin: "big.dxf" trasformato in "b.dxf": 1200 gruppi di coordinate riscritti',
            b'sarvin: "in.dxf" trasformato in "c.dxf": 3 gruppi di coordinate riscritti',
            b""])
        self.assertEqual(result.file("a.dxf"), result.file("c.dxf"))
        single = self.cli("-ql", "-t", "big.dxf", "b1.dxf", "120", "100")
        self.assertEqual(single.file("b1.dxf"), result.file("b.dxf"))

    def test_guesses_are_those_of_the_dialogue(self):
        default = self.cli("-q", "-d", ".", "120", "100").file("sarvin.txt")
        typed = self.cli("-q", "--guess", "45", "45", "45", "45", "120", "100").file("sarvin.txt")
        self.assertEqual(default, typed)
        other = self.cli("-q", "-g", "30", "60", "30", "60", "120", "100").file("sarvin.txt")
        self.assertEqual(len(other), len(default))

    def test_negative_angles_with_or_without_the_double_dash(self):
        a = self.cli("-q", "--", "-120", "-100")
        first = a.file("sarvin.txt")
        b = self.cli("-q", "-120", "-100")
        self.assertEqual((a.code, b.code), (0, 0))
        self.assertEqual(b.file("sarvin.txt"), first)

    def test_entities(self):
        result = self.cli("-e", "-t", "in.dxf", "e.dxf", "120", "100")
        if result.code == 2:
            # Until the entity-aware transformer is there: refused, nothing written.
            self.assertEqual(result.stdout, b"")
            self.assertIn(b"--entities", result.stderr)
            self.assertEqual(self.listing(), ["big.dxf", "in.dxf"])
            return
        self.assertEqual(result.code, 0, result.stderr)
        self.assertTrue(result.exists("e.dxf"))
        self.assertRegex(result.stderr,
                         rb'^sarvin: "in.dxf" trasformato in "e.dxf": \d+ entita\' scritte\r\n')
        # A pipe, which cannot be patched afterwards, gets the same entities
        # (the header's extents may be written in another form).
        for data in [SMALL_DXF, BIG_DXF]:
            self.put("in.dxf", data)
            to_file = self.cli("-q", "-e", "-t", "in.dxf", "e.dxf", "120", "100")
            piped = self.cli("-q", "--entities", "-t", "in.dxf", "-", "120", "100")
            self.assertEqual((to_file.code, piped.code), (0, 0), piped.stderr)
            entities = piped.stdout.split(b"\nENTITIES\n", 1)
            self.assertEqual(len(entities), 2)
            self.assertEqual(entities[1], to_file.file("e.dxf").split(b"\nENTITIES\n", 1)[1])
            self.assertNotEqual(entities[1], data.split(b"\nENTITIES\n", 1)[1])


class Forms(CommandLineCase):
    """The arguments as getopt_long takes them, the transformer chosen, and
    the files left out."""

    def setUp(self):
        super().setUp()
        self.put("in.dxf", SMALL_DXF)

    def run_in(self, name, *args):
        folder = self.subfolder(name, {"in.dxf": SMALL_DXF})
        os.mkdir(os.path.join(folder, "out"))
        return self.cli(*args, folder=folder)

    def tree(self, folder):
        return sorted(os.path.relpath(os.path.join(top, name), folder)
                      for top, _, names in os.walk(folder) for name in names)

    def test_each_form_does_what_its_long_spelling_does(self):
        cases = [
            (["-qn", "-t", "in.dxf", "t.dxf"], ["-q", "--no-files", "--transform", "in.dxf",
                                                   "t.dxf"]),
            (["-qe", "-tin.dxf", "t.dxf"], ["--quiet", "--entities", "-t", "in.dxf", "t.dxf"]),
            (["-qdout"], ["--quiet", "--dir", "out"]),
            (["--qu", "--di=out", "--tr=in.dxf", "t.dxf"],
             ["--quiet", "--dir", "out", "--transform", "in.dxf", "t.dxf"]),
            (["-qlt", "in.dxf", "t.dxf"], ["--quiet", "--line-rule", "-t", "in.dxf", "t.dxf"]),
            (["--g=40", "50", "40", "50", "-q"], ["-q", "--guess", "40", "50", "40", "50"]),
        ]
        for k, (short, long) in enumerate(cases):
            with self.subTest(args=short):
                a = self.run_in("a%d" % k, *short, "120", "100")
                b = self.run_in("b%d" % k, *long, "120", "100")
                self.assertEqual((a.code, a.stdout, a.stderr), (0, b"", b""))
                self.assertEqual((b.code, b.stdout, b.stderr), (0, b"", b""))
                self.assertEqual(self.tree(a.folder), self.tree(b.folder))
                for name in self.tree(a.folder):
                    self.assertEqual(a.file(name), b.file(name), name)
        self.assertEqual(self.cli("--hel").stdout, self.cli("--help").stdout)
        self.assertEqual(self.cli("--vers").stdout, VERSION)

    def test_negative_angles_and_values_as_typed(self):
        plain = self.run_in("a", "-qn", "-t", "in.dxf", "-", "--", "-120", "-100")
        typed = self.run_in("b", "-qnt", "in.dxf", "-", "-120", "-100")
        self.assertEqual((plain.code, typed.code), (0, 0))
        self.assertEqual(plain.stdout, typed.stdout)
        # A file named like an option, attached to its option or apart.
        named = self.run_in("c", "-qn", "-t", "in.dxf", "-e", "-tin.dxf", "-x", "120", "100")
        self.assertEqual(named.code, 0, named.stderr)
        self.assertEqual(self.tree(named.folder), ["-e", "-x", "in.dxf"])
        self.assertEqual(named.file("-e"), named.file("-x"))

    def test_entity_by_entity_by_default(self):
        default = self.cli("-t", "in.dxf", "a.dxf", "120", "100")
        asked = self.cli("-qe", "-t", "in.dxf", "b.dxf", "120", "100")
        rule = self.cli("-l", "-t", "in.dxf", "c.dxf", "120", "100")
        self.assertEqual((default.code, asked.code, rule.code), (0, 0, 0))
        self.assertEqual(default.stderr,
                         b'sarvin: "in.dxf" trasformato in "a.dxf": 2 entita\' scritte\r\n')
        self.assertEqual(default.file("a.dxf"), asked.file("b.dxf"))
        self.assertEqual(rule.stderr, b'sarvin: "in.dxf" trasformato in "c.dxf": '
                         b"%d gruppi di coordinate riscritti\r\n" % SMALL_GROUPS)
        told = self.dialogue(self.folder, dialogue_input(b"120", b"100", None, b"in.dxf",
                                                         b"d.dxf"))
        self.assertEqual(told.code, 0)
        self.assertEqual(rule.file("c.dxf"), told.file("d.dxf"))
        self.assertNotEqual(default.file("a.dxf"), told.file("d.dxf"))

    def test_line_rule_and_entities_together_are_a_mistake(self):
        for args in [["-l", "-e"], ["-el"], ["--entities", "--line-rule"], ["--line", "--ent"]]:
            with self.subTest(args=args):
                result = self.cli(*args, "-t", "in.dxf", "out.dxf", "120", "100")
                self.assertEqual((result.code, result.stdout), (2, b""))
                self.assertIn(b"non si puo' usare insieme a", result.stderr)
                self.assertEqual(self.listing(), ["in.dxf"])

    def test_no_files(self):
        full = self.run_in("a", "120", "100").file("sarvin.txt")
        shutil.rmtree(self.path("a"))
        for args in [["-n"], ["--no-files"], ["--no"], ["-n", "-d", "missing"]]:
            with self.subTest(args=args):
                result = self.cli(*args, "120", "100")
                self.assertEqual((result.code, result.stderr), (0, b""))
                self.assertEqual(result.stdout, full)
                self.assertEqual(self.listing(), ["in.dxf"])
        # Nothing is written, so the drawing of an earlier run may be an input.
        self.cli("-q", "120", "100")
        drawn = self.cli("-qn", "-t", "sarvin.dxf", "again.dxf", "120", "100")
        self.assertEqual((drawn.code, drawn.stderr), (0, b""))
        self.assertEqual(self.listing(), ["again.dxf", "in.dxf", "sarvin.dxf", "sarvin.txt"])


class StandardDescriptors(CommandLineCase):
    """A standard descriptor closed at the start is never taken by a file; using
    it fails as a closed one does (error 9)."""

    FILES = ["out.dxf", "sarvin.dxf", "sarvin.txt"]

    def closed(self, descriptors, args, stdin=b""):
        command = 'exec "$0" "$@"' + "".join(" %d<&-" % d for d in descriptors)
        completed = subprocess.run(["sh", "-c", command, sarvin_run.BINARY] + args,
                                   input=stdin, cwd=self.folder, stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, timeout=BOUND)
        return sarvin_run.Result(self.folder, completed)

    def written(self):
        files = {}
        for name in self.FILES:
            with open(self.path(name), "rb") as f:
                files[name] = f.read()
            os.remove(self.path(name))
        return files

    def test_each_closed(self):
        self.put("in.dxf", SMALL_DXF)
        for rule in [[], ["-l"]]:
            args = rule + ["-t", "in.dxf", "out.dxf", "120", "100"]
            open_run = self.cli(*args)
            expected = self.written()
            for descriptors in [(0,), (2,), (0, 2), (0, 1, 2)]:
                with self.subTest(rule=rule, descriptors=descriptors):
                    quiet = ["-q"] if 1 in descriptors else []
                    result = self.closed(descriptors, quiet + args)
                    self.assertEqual(result.code, 0)
                    self.assertEqual(result.stdout, b"" if quiet else open_run.stdout)
                    self.assertEqual(result.stderr,
                                     b"" if 2 in descriptors or quiet else open_run.stderr)
                    self.assertEqual(self.written(), expected)
        # The report cannot be shown on a closed standard output.
        result = self.closed((1,), ["-t", "in.dxf", "out.dxf", "120", "100"])
        self.assertEqual(result.code, 9)
        self.assertEqual(result.stderr, b"sarvin: errore scrivendo lo standard output: "
                         b"descrittore di file non valido (errore 9)\r\n")
        self.assertFalse(result.exists("out.dxf"))

    def test_standard_error_closed_in_the_dialogue(self):
        # Codes written left-aligned: the line rule tells of them.
        self.put("in.dxf", b"\n".join(line.lstrip() for line in SMALL_DXF.split(b"\n")))
        answers = dialogue_input(b"120", b"100", None, b"in.dxf", b"out.dxf")
        open_run = self.dialogue(self.folder, answers)
        self.assertNotEqual(open_run.stderr, b"")
        expected = self.written()
        result = self.closed((2,), [], answers)
        self.assertEqual((result.code, result.stdout), (open_run.code, open_run.stdout))
        self.assertEqual(self.written(), expected)


class Progress(CommandLineCase):
    """How far a long transformation has come, on a terminal only."""

    def slow_run(self, terminal):
        """A transformation whose input, a FIFO, takes two seconds to come."""
        os.mkfifo(self.path("slow.dxf"))
        if terminal:
            master, slave = os.openpty()
            stderr = slave
        else:
            stderr = subprocess.PIPE
        process = subprocess.Popen([sarvin_run.BINARY, "-l", "-t", "slow.dxf", "out.dxf", "120",
                                    "100"],
                                   cwd=self.folder, stdout=subprocess.PIPE, stderr=stderr)
        with open(self.path("slow.dxf"), "wb") as fifo:
            half = len(BIG_DXF) // 2
            fifo.write(BIG_DXF[:half])
            fifo.flush()
            time.sleep(2)
            fifo.write(BIG_DXF[half:])
        stdout, piped = process.communicate(timeout=BOUND)
        if terminal:
            os.close(slave)
            shown = b""
            while True:
                try:
                    chunk = os.read(master, 65536)
                except OSError:
                    break
                if not chunk:
                    break
                shown += chunk
            os.close(master)
        else:
            shown = piped
        self.assertEqual(process.returncode, 0, shown)
        return shown

    def test_shown_on_a_terminal(self):
        shown = self.slow_run(terminal=True)
        self.assertRegex(shown, rb'\rsarvin: "slow.dxf" \d+ MB scritti')
        # Cleared before the line that tells the result.
        self.assertRegex(shown, rb'\r +\rsarvin: "slow.dxf" trasformato in "out.dxf": 1200 gruppi')

    def test_not_shown_in_a_pipe(self):
        shown = self.slow_run(terminal=False)
        self.assertEqual(shown, b'sarvin: "slow.dxf" trasformato in "out.dxf": 1200 gruppi di '
                         b"coordinate riscritti\r\n")


class Interrupted(CommandLineCase):

    def test_an_interrupted_run_leaves_no_output(self):
        for rule in [["-l"], []]:
            with self.subTest(rule=rule):
                self.interrupt(rule)

    def interrupt(self, rule):
        os.mkfifo(self.path("slow.dxf"))
        self.put("in.dxf", SMALL_DXF)
        self.put("old.dxf", b"the user's old output")
        process = subprocess.Popen([sarvin_run.BINARY, "-q"] + rule +
                                   ["-t", "slow.dxf", "old.dxf", "-t", "in.dxf", "new.dxf",
                                    "120", "100"], cwd=self.folder, stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE)
        with open(self.path("slow.dxf"), "wb") as fifo:
            fifo.write(BIG_DXF[:len(BIG_DXF) // 2])
            fifo.flush()
            deadline = time.monotonic() + BOUND
            # Stopped while it waits for the rest of its input.
            while not os.path.exists(self.path("sarvin.dxf")):
                self.assertLess(time.monotonic(), deadline)
                time.sleep(0.01)
            time.sleep(0.3)
            self.assertEqual(len([n for n in os.listdir(self.folder) if n.startswith(".sarvin-")]),
                             2)
            process.terminate()
            process.communicate(timeout=BOUND)
        self.assertEqual(process.returncode, -15)
        self.assertEqual(self.listing(), ["in.dxf", "old.dxf", "sarvin.dxf", "sarvin.txt",
                                          "slow.dxf"])
        with open(self.path("old.dxf"), "rb") as f:
            self.assertEqual(f.read(), b"the user's old output")
        for name in self.listing():
            os.remove(self.path(name))


class CommandLineMistakes(CommandLineCase):
    """A mistake in the arguments: its message and the usage line, exit 2,
    nothing written."""

    CASES = [
        (["--bogus", "120", "120"], b'opzione sconosciuta "--bogus"'),
        (["120"], b"manca l'angolo ZX"),
        ([], None),  # the dialogue, not a mistake
        (["-q"], b"mancano gli angoli ZY e ZX"),
        (["120", "120", "90"], b"argomento in piu' \"90\": gli angoli sono due, ZY e ZX"),
        (["30,5", "120"],
         b"l'angolo ZY non e' un numero: \"30,5\"; usare il punto come separatore decimale"),
        (["120", "12O"], b'l\'angolo ZX non e\' un numero: "12O"'),
        (["120", ""], b"l'angolo ZX e' vuoto"),
        (["-g", "1", "2", "x", "4", "120", "120"], b'il valore AZD di -g non e\' un numero: "x"'),
        (["120", "120", "--guess", "1"],
         b"l'opzione --guess vuole 4 valori (AZN ZEN AZD ZED), ne ha 1"),
        (["-t", "in.dxf"], b"l'opzione -t vuole 2 valori (IN OUT), ne ha 1"),
        (["-t", "in.dxf", "a.dxf", "-t", "in.dxf", "a.dxf", "120", "120"],
         b'il file di uscita "a.dxf" e\' dato a piu\' di una trasformazione'),
        (["-d"], b"l'opzione -d vuole un valore (DIR), non ne ha nessuno"),
        (["-d", "a", "-d", "b", "120", "120"], b"l'opzione -d e' data piu' di una volta"),
        (["--quiet=1", "120", "120"], b'l\'opzione --quiet non prende valori: "--quiet=1"'),
    ]

    def test_each_mistake(self):
        self.put("in.dxf", SMALL_DXF)
        for args, message in self.CASES:
            if message is None:
                continue
            with self.subTest(args=args):
                self.assert_refused(self.cli(*args), message)
                self.assertEqual(self.listing(), ["in.dxf"])


class RunTimeFailures(CommandLineCase):
    """A failure while running: one message naming the file and the cause, the
    dialogue's error number, no partial output, the inputs untouched."""

    def setUp(self):
        super().setUp()
        self.put("in.dxf", SMALL_DXF)
        self.put("big.dxf", BIG_DXF)
        os.mkdir(self.path("folder"))

    def failed(self, args, code, message, listing=None, before=b""):
        result = self.cli(*args)
        self.assertEqual(result.code, code, result.stderr)
        self.assertEqual(result.stderr,
                         before + b"sarvin: " + message + b" (errore %d)\r\n" % code)
        self.assertEqual(self.file("in.dxf"), SMALL_DXF)
        self.assertEqual(self.file("big.dxf"), BIG_DXF)
        if listing is not None:
            self.assertEqual(self.listing(), sorted(listing))
        return result

    def file(self, name):
        with open(self.path(name), "rb") as f:
            return f.read()

    def test_failures_found_before_anything_is_written(self):
        os.symlink("in.dxf", self.path("link.dxf"))
        os.link(self.path("in.dxf"), self.path("hard.dxf"))
        inputs = ["big.dxf", "folder", "hard.dxf", "in.dxf", "link.dxf"]
        same = (b"impossibile creare \"%s\": e' un file che il programma sta leggendo (lo stesso "
                b"file, anche attraverso un collegamento), e non viene toccato")
        cases = [
            (["-t", "missing.dxf", "out.dxf"], 2,
             b'impossibile aprire "missing.dxf" per leggerlo: il file non esiste'),
            (["-t", "in.dxf", "a.dxf", "-t", "nope/in.dxf", "b.dxf"], 3,
             b'impossibile aprire "nope/in.dxf" per leggerlo: la cartella non esiste'),
            (["-t", "folder", "out.dxf"], 5,
             b'impossibile aprire "folder" per leggerlo: accesso negato (permessi, o il nome e\' '
             b"quello di una cartella)"),
            (["-t", "in.dxf", "nope/out.dxf"], 3,
             b'impossibile creare "nope/out.dxf": la cartella non esiste'),
            (["-t", "in.dxf", "folder"], 5,
             b'impossibile creare "folder": accesso negato (permessi, o il nome e\' quello di '
             b"una cartella)"),
            (["-t", "in.dxf", "in.dxf"], 32, same % b"in.dxf"),
            (["-t", "in.dxf", "link.dxf"], 32, same % b"link.dxf"),
            (["-t", "link.dxf", "hard.dxf"], 32, same % b"hard.dxf"),
            (["-t", "in.dxf", "a.dxf", "-t", "big.dxf", "in.dxf"], 32, same % b"in.dxf"),
            (["-t", "in.dxf", "x" * 300], 36,
             b'impossibile creare "%s": il nome e\' troppo lungo (al massimo 259 caratteri)'
             % (b"x" * 300)),
        ]
        for args, code, message in cases:
            with self.subTest(args=args):
                self.failed(args + ["120", "100"], code, message, inputs)

    def test_an_input_that_the_run_would_overwrite(self):
        self.cli("-q", "120", "100")
        before = self.file("sarvin.dxf")
        self.failed(["-t", "sarvin.dxf", "out.dxf", "120", "100"], 32,
                    b"impossibile creare \"sarvin.dxf\": e' un file che il programma sta leggendo "
                    b"(lo stesso file, anche attraverso un collegamento), e non viene toccato")
        self.assertEqual(self.file("sarvin.dxf"), before)
        self.assertFalse(os.path.exists(self.path("out.dxf")))

    def test_a_missing_folder_for_the_report(self):
        self.failed(["-d", "nope", "-t", "in.dxf", "out.dxf", "120", "100"], 3,
                    b'impossibile creare "nope/sarvin.txt": la cartella non esiste',
                    ["big.dxf", "folder", "in.dxf"])

    def test_a_number_that_cannot_be_read_leaves_no_output(self):
        bad = SMALL_DXF.replace(b"1.5\n", b"1,5\n")
        self.put("bad.dxf", bad)
        self.put("old.dxf", b"the user's old output")
        for out in ["new.dxf", "old.dxf"]:
            with self.subTest(out=out):
                result = self.failed(["-ql", "-t", "in.dxf", "a.dxf", "-t", "bad.dxf", out, "120",
                                      "100"],
                                     106, b'"bad.dxf", riga 16: "1,5" non e\' un numero; usare il '
                                     b"punto come separatore decimale",
                                     # The line rule's own diagnosis, naming the file.
                                     before=b"sarvin: \"bad.dxf\": Errore: riga 16 del file "
                                     b"DXF: \"1,5\" non e' un numero.\r\n")
                self.assertEqual(result.file("bad.dxf"), bad)
                self.assertEqual(result.file("old.dxf"), b"the user's old output")
                self.assertFalse(os.path.exists(self.path("new.dxf")))
                # The transformation before it is complete.
                self.assertEqual(result.file("a.dxf"),
                                 self.cli("-ql", "-t", "in.dxf", "-", "120", "100").stdout)
                self.assertEqual(sorted(n for n in self.listing() if n.startswith(".")), [])

    def test_entity_aware_failures(self):
        self.put("not.dxf", b"hello\nworld\n")
        self.put("comma.dxf", SMALL_DXF.replace(b"1.5\n", b"1,5\n"))
        for name, code, told in [
            ("not.dxf", 74, b'sarvin: "not.dxf", riga 1: '),
            ("comma.dxf", 106, b'sarvin: "comma.dxf", riga '),
        ]:
            with self.subTest(name=name):
                result = self.cli("-e", "-t", "in.dxf", "first.dxf", "-t", name, "out.dxf",
                                  "120", "100")
                self.assertEqual(result.code, code, result.stderr)
                lines = result.stderr.split(CRLF)
                self.assertEqual(len(lines), 3, lines)
                self.assertTrue(lines[1].startswith(told), lines[1])
                self.assertTrue(lines[1].endswith(b" (errore %d)" % code), lines[1])
                if code == 106:
                    self.assertIn(b"; usare il punto come separatore decimale", lines[1])
                # The report is whole on the standard output, the transformation
                # before is complete, the failed one left nothing.
                self.assertEqual(result.stdout, result.file("sarvin.txt"))
                self.assertTrue(result.exists("first.dxf"))
                self.assertFalse(result.exists("out.dxf"))
                self.assertEqual([n for n in self.listing() if n.startswith(".")], [])
                os.remove(self.path("first.dxf"))

    def test_a_full_device(self):
        result = self.failed(["-ql", "-t", "big.dxf", "/dev/full", "120", "100"], 28,
                             b'errore scrivendo "/dev/full": il disco e\' pieno')
        self.assertTrue(result.exists("sarvin.txt"))

    def test_a_full_standard_output(self):
        completed = subprocess.run(["sh", "-c", 'exec "$0" 120 100 >/dev/full', sarvin_run.BINARY],
                                   cwd=self.folder, stderr=subprocess.PIPE, timeout=BOUND)
        self.assertEqual(completed.returncode, 28)
        self.assertEqual(completed.stderr,
                         b"sarvin: errore scrivendo lo standard output: il disco e' pieno "
                         b"(errore 28)\r\n")


class DialogueExplains(CommandLineCase):
    """The dialogue's standard output, files and exit code stay as they were; one
    line on the standard error tells what failed."""

    def run_dialogue(self, stdin):
        return self.dialogue(self.folder, stdin)

    def test_each_failure(self):
        self.put("in.dxf", SMALL_DXF)
        self.put("bad.dxf", SMALL_DXF.replace(b"1.5\n", b"1,5\n"))
        angles = b"120\n100\nN\n"
        shown = BANNER + PROMPT_ZY + PROMPT_ZX + PROMPT_KNOWN
        cases = [
            (b"30,5\n120\nN\n\n", 106, BANNER + PROMPT_ZY, READ_NUMBER,
             [b"Errore 106: la risposta \"30,5\" non e' un numero; usare il punto come "
              b"separatore decimale"]),
            (b"120\n120\nS\n45\n4x5\n", 106, shown + b"".join(PROMPT_GUESSES[:2]), READ_NUMBER,
             [b"Errore 106: la risposta \"4x5\" non e' un numero"]),
            (angles + b"missing.dxf\nout.dxf\n", 2, None, 0x00401010,
             [b'Errore 2: impossibile aprire "missing.dxf" per leggerlo: il file non esiste']),
            (angles + b"in.dxf\nin.dxf\n", 32, None, 0x00401020,
             [b"Errore 32: impossibile creare \"in.dxf\": e' un file che il programma sta "
              b"leggendo (lo stesso file, anche attraverso un collegamento), e non viene "
              b"toccato"]),
            (angles + b"in.dxf\nnope/out.dxf\n", 3, None, 0x00401020,
             [b'Errore 3: impossibile creare "nope/out.dxf": la cartella non esiste']),
            (angles + b"bad.dxf\nout.dxf\n", 106, None, READ_NUMBER,
             [b"il valore di coordinata alla riga 16 non e' un numero che la regola delle righe "
              b"sappia leggere: trasformato entita' per entita'",
              b"Errore 106: \"bad.dxf\", riga 16: numero non leggibile: \"1,5\"; usare il punto "
              b"come separatore decimale"]),
        ]
        for stdin, code, before, location, told in cases:
            with self.subTest(stdin=stdin):
                result = self.run_dialogue(stdin)
                self.assertEqual(result.code, code)
                if before is not None:
                    self.assertEqual(result.stdout,
                                     on_pipe_at_error(before, runtime_error(code, location)))
                else:
                    self.assertIn(runtime_error(code, location), result.stdout)
                self.assertEqual(result.stderr, b"".join(line + CRLF for line in told))
                self.assertEqual(self.file_of("in.dxf"), SMALL_DXF)

    def test_a_complete_run_says_nothing_on_the_standard_error(self):
        self.put("in.dxf", SMALL_DXF)
        result = self.run_dialogue(b"120\n100\nN\nin.dxf\nout.dxf\n")
        self.assertEqual((result.code, result.stderr), (0, b""))

    def test_full_standard_output(self):
        completed = subprocess.run(["sh", "-c", 'exec "$0" >/dev/full', sarvin_run.BINARY],
                                   input=b"120\n100\nN\n\n", cwd=self.folder,
                                   stderr=subprocess.PIPE, timeout=BOUND)
        self.assertEqual(completed.returncode, 28)
        self.assertEqual(completed.stderr,
                         b"Errore 28: errore scrivendo lo standard output: il disco e' pieno\r\n")

    def file_of(self, name):
        with open(self.path(name), "rb") as f:
            return f.read()


if __name__ == "__main__":
    sarvin_run.main()
