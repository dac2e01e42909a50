"""The DXF transformer with worker threads against the transformer on one.

SARVIN_THREADS sets the number of workers (1 keeps the transformation on one
thread) and SARVIN_CHUNK the bytes of input a worker takes at a time. Each
case generates a drawing from a seed, runs the real binary once on one thread
and then with several workers and small chunks, so that chunk boundaries fall
inside groups, line ends, long lines and runs of look-alike lines, and asks for
the same standard output, standard error, exit code and files, byte for byte.
A failure names its case and seed; SARVIN_TEST_SEED moves every seed.
"""
import os
import random
import re
import shutil
import subprocess

import sarvin_run
from sarvin_run import CRLF
from test_hostile import BOUND, SANITIZER_REPORT

DIALOGUE = b"120\n120\nN\nin.dxf\nout.dxf\n"
# Threads and chunk size of the runs compared with the run on one thread
# (with two workers the writing thread is one of them); None leaves the number
# of threads to the machine.
THREADED = [("4", "200"), ("4", "777"), ("4", "4096"), ("3", "1000"), ("2", "600"), (None, "500")]
LARGEST_CHUNK = 4096
BASE_SEED = int(os.environ.get("SARVIN_TEST_SEED", "7310"))
CODES = [b" 1%d" % n for n in range(8)]
LAYERS = [b"0", b"MURI", b"Finestre", b"QUOTE", b"A-WALL-3D", b"livello 7"]
OTHER_FORMS = [b"10", b"  10", b"10 ", b" 10 ", b"\t10", b"011", b" 12\t", b"  17"]
NOT_NUMBERS = [b"abc", b"1,5", b"--1", b"1e", b"+", b"1.2.3", b"0x10", b"1e5000", b"12a"]
# Values that a number reads but that are not the short decimals of CAD
# programs.
ODD_VALUES = [
    b"1.5e3", b"1e400", b"-2.5E-7", b"1e-400", b"1234567890123456789012345",
    b"-0.1234567890123456789012345", b"+.5", b"-0", b"-0.0", b".", b"5.", b"+7", b"1.5 mm",
    b"  42\t", b"\t-3.25", b"1" * 70, b"0.000000000000000000000001", b"00000000012.500000",
    b"-1e-4000", b"7E+2", b"2.5\x01", b"1.25e+0010",
]


def six_decimals(rng):
    return b"%.6f" % rng.uniform(-5000, 5000)


def point(n, x, y, z):
    return [b" 1%d" % n, x, b" 2%d" % n, y, b" 3%d" % n, z]


def entity(rng, value=six_decimals):
    """The lines of one entity; value gives each coordinate text."""
    def at(n):
        return point(n, value(rng), value(rng), value(rng))

    kind = rng.randrange(6)
    head = [b"  8", rng.choice(LAYERS), b" 62", b"%6d" % rng.randrange(1, 256)]
    if kind == 0:
        return [b"  0", b"LINE"] + head + at(0) + at(1)
    if kind == 1:
        return [b"  0", b"3DFACE"] + head + at(0) + at(1) + at(2) + at(3)
    if kind == 2:
        return [b"  0", b"CIRCLE"] + head + at(0) + [b" 40", b"%.6f" % rng.uniform(0, 99)]
    if kind == 3:
        return [b"  0", b"TEXT"] + head + at(0) + [b" 40", b"2.5", b"  1", b"Prospetto sud"]
    if kind == 4:
        return [b"  0", b"POINT"] + head + at(0)
    return ([b"  0", b"INSERT"] + head + [b"  2", b"FINESTRA"] + at(0) +
            [b" 41", b"1.0", b" 42", b"1.0", b" 43", b"1.0", b" 50", b"90.0"])


# Without the 0/SECTION pair in front the drawings are no DXF files, so that
# the dialogue keeps the line rule for them whatever entities they hold.
HEADER = ([b"  2", b"HEADER", b"  9", b"$ACADVER", b"  1", b"AC1009",
           b"  9", b"$EXTMIN"] + point(0, b"-10.0", b"-10.0", b"0.0") +
          [b"  9", b"$EXTMAX"] + point(0, b"5000.0", b"5000.0", b"300.0") +
          [b"  0", b"ENDSEC", b"  0", b"SECTION", b"  2", b"ENTITIES"])
TAIL = [b"  0", b"ENDSEC", b"  0", b"EOF"]


def drawing(rng, size, value=six_decimals, header=HEADER):
    """The lines of a drawing whose entities take about size bytes."""
    lines = list(header)
    total = 0
    while total < size:
        more = entity(rng, value)
        lines += more
        total += sum(len(line) + 1 for line in more)
    return lines + TAIL


def body_start(lines):
    return lines.index(b"ENTITIES") + 1


# Closes any group that a snippet leaves open with lines that read as
# numbers, so that what follows is read as it would be without the snippet.
FILLER = [b"999", b"1", b"999", b"2", b"999", b"3"]


def scatter(rng, lines, snippets):
    """lines with each snippet (a list of lines) and the filler put in before a
    random entity after the ENTITIES line."""
    start = body_start(lines)
    places = [i for i in range(start, len(lines)) if lines[i] == b"  0"]
    for at, snippet in sorted(((rng.choice(places), s) for s in snippets), key=lambda p: -p[0]):
        lines[at:at] = snippet + FILLER
    return lines


def join(lines, ends=b"\n", rng=None, final=True):
    """The bytes of lines with the line end given, or, with rng, one of the
    ends given in a list for each line."""
    if rng is None:
        text = ends.join(lines)
    else:
        text = b"".join(line + rng.choice(ends) for line in lines[:-1]) + lines[-1]
        ends = rng.choice(ends)
    return text + ends if final else text


def sometimes(rng, share, special, value=six_decimals):
    """A value maker that gives one of special in share of the cases."""
    def make(r):
        return r.choice(special) if r.random() < share else value(r)
    return make


# ----- The cases: each gives the input bytes for a seed.

def well_formed_lf(rng):
    return join(drawing(rng, 40_000))


def well_formed_crlf(rng):
    return join(drawing(rng, 40_000), CRLF)


def mixed_line_ends(rng):
    return join(drawing(rng, 30_000), [b"\n", CRLF], rng)


def values_of_other_forms(rng):
    return join(drawing(rng, 30_000, sometimes(rng, 0.3, ODD_VALUES)), [b"\n", CRLF], rng)


def code_lines_as_values(rng):
    # The transformer does not tell codes from values: these shift the groups
    # that follow until the shape comes back.
    looks = [b" 10", b" 20", b" 30", b" 11", b" 17"]
    lines = drawing(rng, 30_000, sometimes(rng, 0.05, looks))
    snippets = [rng.choice([[b"  8", b" 10"], [b"  1", b" 12"], [b"  8", b" 20"],
                            [b"999", b" 13"], [b" 10", b" 10", b" 20"],
                            [b" 62", b" 14"]])
                for _ in range(60)]
    return join(scatter(rng, lines, snippets))


def runs_of_code_lines(rng):
    # Whether a line of a run is a code or a value is known only from the
    # start of the run, many chunks back.
    lines = drawing(rng, 20_000)
    snippets = [[b" 10"] * rng.randrange(1000, 3000),
                [b" 10", b" 20"] * rng.randrange(500, 1500),
                [b" 13"] * rng.randrange(200, 900) + [b"5"],
                [b" 11", b"1.000000"] * rng.randrange(300, 900),
                [b" 10"] * rng.randrange(1, 12)]
    return join(scatter(rng, lines, snippets), [b"\n", CRLF][rng.randrange(2)])


def mismatched_inner_codes(rng):
    def odd_group():
        v = six_decimals(rng)
        return rng.choice([[b" 10", v, b" 21", v, b" 35", v],
                           [b" 10", v, b" 20", v],
                           [b" 12", v, b" 22", v, b" 31", v],
                           [b" 14", v, b"  0", v, b"LINE", v]])
    lines = drawing(rng, 30_000)
    return join(scatter(rng, lines, [odd_group() for _ in range(rng.randrange(8, 30))]))


def codes_written_another_way(rng):
    # No code line in the right form: nothing is rewritten and the diagnosis
    # counts the look-alikes and names the first.
    lines = drawing(rng, 30_000)
    start = body_start(lines)
    lines[start:] = [rng.choice(OTHER_FORMS) if line in CODES else line for line in lines[start:]]
    return join(lines, [b"\n", CRLF][rng.randrange(2)])


def some_codes_written_another_way(rng):
    lines = drawing(rng, 30_000)
    start = body_start(lines)
    lines[start:] = [rng.choice(OTHER_FORMS) if line in CODES and rng.random() < 0.3 else line
                     for line in lines[start:]]
    return join(lines)


def blank_value_lines(rng):
    # A number is looked for across any number of blank lines (and lines of
    # control bytes), here across many chunks.
    blanks = [b"", b"   ", b"\t", b"\x01\x02", b"\x00", b" \r"]
    lines = drawing(rng, 25_000, sometimes(rng, 0.05, [b"", b"  "]))
    snippets = [[b" 10"] + [rng.choice(blanks) for _ in range(rng.randrange(1, 3000))] +
                [b"1.5", b" 20", b"", b"2.5", b" 30"] + [b""] * rng.randrange(1, 400) + [b"3.5"]
                for _ in range(4)]
    snippets += [[rng.choice(blanks)] * rng.randrange(1, 50) for _ in range(40)]
    return join(scatter(rng, lines, snippets), [b"\n", CRLF], rng)


def lone_carriage_returns(rng):
    # A CR not before the LF is left out of the line: " 1\r0" is a code.
    tricky = [b" 1\r0", b"\r 10", b" 10\r", b" 10\r\r", b"LA\rYER", b"1.5\r", b"\r1.5", b"1\r5",
              b"\r", b"\r\r\r", b" 2\r0"]
    lines = drawing(rng, 30_000, sometimes(rng, 0.05, [b"1.5\r", b"\r-2.25", b"3\r7"]))
    snippets = [[rng.choice(tricky)] for _ in range(150)]
    snippets += [point(0, b"1\r", b"2", b"3")] * 5
    return join(scatter(rng, lines, snippets), [b"\n", CRLF, b"\r\r\n"], rng)


def long_lines(rng):
    lines = drawing(rng, 20_000)
    snippets = [[b"  8", b"L" * rng.randrange(5000, 9000)],
                [b"999", b"x" * rng.randrange(5000, 20000)],
                [b" 10", b"1.5" + b" " * rng.randrange(5000, 9000) + b"coda", b" 20", b"2",
                 b" 30", b"3"],
                [b" 10", b"1", b" 2" + b"0" * 6000, b"2", b" 30", b"3"],
                [b" 10", b"0." + b"0" * 6000 + b"1", b" 20", b"2", b" 30", b"-" + b"1" * 300],
                [b" " * rng.randrange(5000, 9000)],
                [b" 10", b" " * 7000, b"4", b" 20", b"5", b" 30", b"6"]]
    return join(scatter(rng, lines, snippets), [b"\n", CRLF][rng.randrange(2)])


def byte_26_late(rng):
    # The input ends at a byte 26 that starts a line; what follows, a value
    # that is not a number among it, is never read.
    lines = drawing(rng, 30_000)
    start = body_start(lines)
    at = rng.randrange(start + (len(lines) - start) * 3 // 4, len(lines))
    after = [b" 10", b"abc", b" 20", b"2", b" 30", b"3"]
    lines[at:at] = [b"\x1a" + rng.choice([b"", b"  0", b" 10", b"\x1a"])] + after
    return join(lines, [b"\n", CRLF][rng.randrange(2)])


def byte_26_inside_lines(rng):
    # Inside a copied line it is passed over; inside a value it ends the
    # input, here only late in the file.
    lines = drawing(rng, 30_000)
    start = body_start(lines)
    late = start + (len(lines) - start) * 3 // 4
    for _ in range(40):
        at = rng.randrange(start, len(lines))
        in_group = any(lines[at - k] in CODES for k in (1, 3, 5))
        if lines[at] not in CODES and (at >= late or not in_group):
            lines[at] = lines[at][:2] + b"\x1a" + lines[at][2:]
    return join(lines)


def no_final_line_end(rng):
    lines = drawing(rng, 20_000)
    lines += rng.choice([[], [b" 10"], [b" 10", b"1", b" 20", b"2", b" 30", b"3"], [b"EOF\r"]])
    return join(lines, [b"\n", CRLF][rng.randrange(2)], final=False)


def ends_inside_a_group(rng):
    lines = drawing(rng, 20_000)[:-len(TAIL)]
    lines += point(rng.randrange(8), b"1.2345", b"-2.5", b"3.75")[:rng.randrange(1, 6)]
    data = join(lines, [b"\n", CRLF][rng.randrange(2)], final=rng.random() < 0.5)
    return data[:len(data) - rng.randrange(0, 3)]


def not_a_number_late(rng):
    # Stops with the run-time error; the output file keeps what the whole
    # blocks written before it hold.
    lines = drawing(rng, 50_000)
    start = body_start(lines)
    values = [i for i in range(start + (len(lines) - start) * 4 // 5, len(lines))
              if lines[i - 1] in CODES]
    lines[rng.choice(values)] = rng.choice(NOT_NUMBERS)
    return join(lines, [b"\n", CRLF][rng.randrange(2)])


def mismatches_then_not_a_number(rng):
    lines = drawing(rng, 25_000)
    groups = [[b" 10", b"1", b" 21", b"2", b" 30", b"3"] for _ in range(12)]
    lines = scatter(rng, lines, groups)
    return join(lines[:-len(TAIL)] + [b" 11", b"4", b" 21", b"1,5"] + TAIL)


def big_header(rng):
    header = list(HEADER[:-6])
    while sum(len(line) + 1 for line in header) < 20_000:
        header += rng.choice([entity(rng), [b"  2", b"entities"], [b"  2", b" ENTITIES"],
                              [b"ENTITIES "], [b"  0", b"BLOCK", b"  2", b"PORTA"]])
    header += HEADER[-6:]
    lines = drawing(rng, 20_000, header=header)
    return join(scatter(rng, lines, [[b"ENTITIES"], [b"  2", b"ENTITIES"]]), CRLF)


def line_soup(rng):
    # Lines drawn at random from the ones above, in no order at all.
    # Every line reads as a number, or as none on a blank line, wherever it
    # falls.
    words = (CODES + [b" 20", b" 30", b" 21", b" 31", b"  0", b"  8", b"", b"\r", b" 1\r0", b"\t",
                      b"1.5", b"-0", b"1e400", b"+.5", b"10", b"  10", b"1" * 300])
    lines = [b"ENTITIES"] + [rng.choice(words) for _ in range(5_000)]
    return join(lines, [b"\n", CRLF], rng, final=rng.random() < 0.5)


def cut_anywhere(rng):
    lines = drawing(rng, 30_000, sometimes(rng, 0.1, ODD_VALUES + [b" 10", b""]))
    lines = scatter(rng, lines, [[b" 1\r0"], [b" 10"] * 700, [b" 10", b"1", b" 21", b"2"]])
    data = join(lines, [b"\n", CRLF], rng)
    return data[:rng.randrange(len(data) // 2, len(data))]


TOLD_MISMATCHES = b"in tutto"
TOLD_NOTHING_REWRITTEN = b"nessuna coordinata riscritta"
TOLD_NOT_A_NUMBER = b"non e' un numero"

# Generator, seeds, the exit code expected and a text the standard error must
# hold: these keep each generator honest about what it is meant to reach.
CASES = [
    (well_formed_lf, 1, 0, None),
    (well_formed_crlf, 1, 0, None),
    (mixed_line_ends, 1, 0, None),
    (values_of_other_forms, 2, 0, None),
    (code_lines_as_values, 2, 0, None),
    (runs_of_code_lines, 2, 0, None),
    (mismatched_inner_codes, 1, 0, TOLD_MISMATCHES),
    (codes_written_another_way, 1, 0, TOLD_NOTHING_REWRITTEN),
    (some_codes_written_another_way, 1, 0, None),
    (blank_value_lines, 2, 0, None),
    (lone_carriage_returns, 2, 0, None),
    (long_lines, 1, 0, None),
    (byte_26_late, 2, 0, None),
    (byte_26_inside_lines, 2, 0, None),
    (no_final_line_end, 3, 0, None),
    (ends_inside_a_group, 3, 0, None),
    (not_a_number_late, 2, 106, TOLD_NOT_A_NUMBER),
    (mismatches_then_not_a_number, 1, 106, TOLD_NOT_A_NUMBER),
    (big_header, 1, 0, None),
    (line_soup, 2, 0, None),
    (cut_anywhere, 3, None, None),
]


def first_difference(expected, got):
    """Where two byte texts part: the offset, the line and a little of each."""
    n = 0
    while n < min(len(expected), len(got)) and expected[n] == got[n]:
        n += 1
    line = expected.count(b"\n", 0, n) + 1
    return "at byte %d (line %d) of %d/%d: one thread %r, threaded %r" % (
        n, line, len(expected), len(got), expected[max(0, n - 40):n + 40],
        got[max(0, n - 40):n + 40])


class Outcome:
    def __init__(self, completed, files):
        self.code = completed.returncode
        self.stdout = completed.stdout
        self.stderr = completed.stderr
        self.files = files


class Parallel(sarvin_run.SarvinCase):

    def run_with(self, data, threads, chunk, dialogue=DIALOGUE):
        """A run in a folder of its own holding only the input; the outcome
        with every file the folder holds afterwards."""
        folder = os.path.join(self.folder, "run-%s-%s" % (threads, chunk))
        os.mkdir(folder)
        with open(os.path.join(folder, "in.dxf"), "wb") as f:
            f.write(data)
        env = {k: v for k, v in os.environ.items() if k not in ("SARVIN_THREADS", "SARVIN_CHUNK")}
        if threads is not None:
            env["SARVIN_THREADS"] = threads
        if chunk is not None:
            env["SARVIN_CHUNK"] = chunk
        completed = subprocess.run([sarvin_run.BINARY], input=dialogue, cwd=folder, env=env,
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=BOUND)
        files = {}
        for name in sorted(os.listdir(folder)):
            with open(os.path.join(folder, name), "rb") as f:
                files[name] = f.read()
        shutil.rmtree(folder)
        self.assertIsNone(SANITIZER_REPORT.search(completed.stderr), completed.stderr[-3000:])
        return Outcome(completed, files)

    def assert_same(self, where, single, threaded):
        self.assertEqual(threaded.code, single.code, where)
        for name, expected, got in [("standard output", single.stdout, threaded.stdout),
                                    ("standard error", single.stderr, threaded.stderr)]:
            if got != expected:
                self.fail("%s: %s %s" % (where, name, first_difference(expected, got)))
        self.assertEqual(sorted(threaded.files), sorted(single.files), where)
        for name, expected in single.files.items():
            got = threaded.files[name]
            if got != expected:
                self.fail("%s: %s %s" % (where, name, first_difference(expected, got)))

    def compare(self, where, data, variants=THREADED, dialogue=DIALOGUE):
        """The run on one thread, then each variant against it."""
        single = self.run_with(data, "1", None, dialogue)
        for threads, chunk in variants:
            threaded = self.run_with(data, threads, chunk, dialogue)
            self.assert_same("%s, SARVIN_THREADS=%s SARVIN_CHUNK=%s" % (where, threads, chunk),
                             single, threaded)
        return single

    def test_threaded_runs_agree_with_one_thread(self):
        for index, (generate, seeds, code, told) in enumerate(CASES):
            for k in range(seeds):
                seed = BASE_SEED + 100 * index + k
                where = "case %s, seed %d" % (generate.__name__, seed)
                with self.subTest(case=generate.__name__, seed=seed):
                    data = generate(random.Random(seed))
                    # The threaded path needs two chunks after the ENTITIES line.
                    entities = re.search(rb"(^|\n)ENTITIES\r?\n", data)
                    self.assertGreaterEqual(len(data) - entities.end(), 2 * LARGEST_CHUNK, where)
                    single = self.compare(where, data)
                    if code is not None:
                        self.assertEqual(single.code, code, where)
                    if told is not None:
                        self.assertIn(told, single.stderr, where)

    def test_threaded_output_on_the_console_agrees(self):
        for seed in [BASE_SEED + 5000, BASE_SEED + 5001]:
            rng = random.Random(seed)
            data = join(drawing(rng, 30_000, sometimes(rng, 0.05, ODD_VALUES)), [b"\n", CRLF], rng)
            where = "case console output, seed %d" % seed
            with self.subTest(seed=seed):
                single = self.compare(where, data, dialogue=DIALOGUE.replace(b"out.dxf", b""))
                self.assertGreater(len(single.stdout), len(data), where)

    def test_files_agree_with_the_console(self):
        # The console output goes through the text operations and the 80-bit
        # chain for every point; a file through the chunks, where the double
        # path writes the values it decides. Values with eleven decimals put
        # some hundreds of x, y and depths within the bounds of a rounding
        # boundary, where the chunks too ask the chain.
        def many_decimals(r):
            return b"%.11f" % r.uniform(-3000, 3000)

        for seed in [BASE_SEED + 5500, BASE_SEED + 5501]:
            rng = random.Random(seed)
            data = join(drawing(rng, 400_000, sometimes(rng, 0.02, ODD_VALUES, many_decimals)))
            where = "case file against console, seed %d" % seed
            with self.subTest(seed=seed):
                console = self.run_with(data, "1", None, DIALOGUE.replace(b"out.dxf", b""))
                for threads in ["1", "3"]:
                    written = self.run_with(data, threads, "4096").files["out.dxf"]
                    start = console.stdout.find(written[:60])
                    self.assertGreaterEqual(start, 0, where)
                    shown = console.stdout[start:start + len(written)]
                    if shown != written:
                        self.fail("%s, SARVIN_THREADS=%s: %s" % (
                            where, threads, first_difference(shown, written)))

    def test_inputs_at_the_edge_of_two_chunks(self):
        # The rest after the ENTITIES line a few bytes either side of two
        # chunks: the smallest inputs given to the threads, and the largest not.
        rng = random.Random(BASE_SEED + 6000)
        body = join(drawing(rng, 10_000, header=[b"ENTITIES"])[1:])
        for chunk in [200, 777, 4096]:
            for delta in range(-3, 4):
                data = b"ENTITIES\n" + body[:2 * chunk + delta]
                where = "case two chunks, chunk %d, rest %d" % (chunk, 2 * chunk + delta)
                with self.subTest(chunk=chunk, delta=delta):
                    self.compare(where, data, [("4", str(chunk))])

    def test_a_full_output_device_stops_both_alike(self):
        # The output is more than one 1 MiB block, so its first write fails
        # inside the threaded hand-over. Mismatched groups lie on both sides
        # of the line that fills the block: those before it are told, those
        # after it are not, as on one thread.
        rng = random.Random(BASE_SEED + 8000)
        lines = drawing(rng, 1_400_000)
        out = self.run_with(join(lines), "1", None).files["out.dxf"].split(CRLF)
        written, fills = 0, 0
        while written < 1 << 20:
            written += len(out[fills]) + 2
            fills += 1
        odd = [b" 10", b"1.5", b" 21", b"2.5", b" 35", b"3.5"]
        for offset in [60, 20, -20, -60, -100]:
            at = fills + offset
            while lines[at] != b"  0":
                at += 1
            lines[at:at] = odd
        dialogue = DIALOGUE.replace(b"out.dxf", b"/dev/full")
        single = self.compare("case full output", join(lines),
                              [("4", "4096"), ("2", "4096"), (None, None)], dialogue)
        self.assertEqual(single.code, 28)
        self.assertIn(single.stderr.count(b"Attenzione"), [2, 3, 4])

    def test_threaded_output_keeps_every_line_and_rewrites_each_point_alike(self):
        # Checked against the input itself, not only against the run on one
        # thread: both could go wrong the same way in the lines they write.
        rng = random.Random(BASE_SEED + 7000)
        pool = [tuple(six_decimals(rng) for _ in range(3)) for _ in range(12)]
        lone = join([b"ENTITIES"] + [line for x, y, z in pool for line in point(0, x, y, z)])
        lone_out = self.run_with(lone, "1", None).files["out.dxf"].split(CRLF)
        rewritten = {p: (lone_out[2 + 6 * i], lone_out[4 + 6 * i], lone_out[6 + 6 * i])
                     for i, p in enumerate(pool)}
        for value in [v for triple in rewritten.values() for v in triple]:
            self.assertRegex(value, rb"^-?\d+\.\d{6}$")

        lines = HEADER + [b"  0", b"LINE", b"  8", b"0"]
        while len(lines) < 1500:
            lines += [b"  0", rng.choice([b"POINT", b"LINE", b"3DFACE"]), b"  8",
                      rng.choice(LAYERS)] + point(rng.randrange(8), *rng.choice(pool))
        lines += TAIL
        for ends in [b"\n", CRLF]:
            data = join(lines, ends)
            with self.subTest(ends=ends):
                threaded = self.run_with(data, "4", "300")
                self.assert_same("case line structure, SARVIN_THREADS=4 SARVIN_CHUNK=300",
                                 self.run_with(data, "1", None), threaded)
                self.assertEqual((threaded.code, threaded.stderr), (0, b""))
                out = threaded.files["out.dxf"].split(CRLF)
                self.assertEqual(out.pop(), b"")
                self.assertEqual(len(out), len(lines))
                start = body_start(lines)
                self.assertEqual(out[:start], lines[:start])
                i = start
                while i < len(lines):
                    if lines[i] not in CODES:
                        self.assertEqual(out[i], lines[i], "line %d" % (i + 1))
                        i += 1
                        continue
                    expected = rewritten[(lines[i + 1], lines[i + 3], lines[i + 5])]
                    self.assertEqual([out[i], out[i + 2], out[i + 4]], lines[i:i + 5:2])
                    self.assertEqual((out[i + 1], out[i + 3], out[i + 5]), expected,
                                     "group at line %d" % (i + 1))
                    i += 6


if __name__ == "__main__":
    sarvin_run.main()
