"""The entity-aware transformer on threads writes what it writes on one, byte
for byte: the output, the standard output and error, the exit code. Chunks
of a few dozen bytes (SARVIN_CHUNK=64) cut the entity section between nearly
every two records, and make every block reference a chunk of its own that
the writer of the output maps itself; bigger chunks hold a few records each.

The drawings: ezdxf's, of every family (blocks nested and exploded, which
take new handles; bulges and bands, which split into new entities; MLINEs,
whose styles a chunk reads from the file when it first needs them; hatches;
paper space, copied), in R12 (whose curves are flattened to a tolerance a
first pass measures) and R2000; files with a bad number in a late record, or
in two, of which the first must be told; and the shared samples. Through
the probe, to a file (the header filled in at the end) and to a pipe (a
first pass finds it), and through the real program, its SVG picture too.

Run as /usr/bin/python3 e2e_entities_threads.py ENTITIES_PROBE SARVIN."""
import os
import subprocess
import sys
import unittest

import ezdxf

import entities_support as support
import test_entities_blocks as blocks
import test_entities_geometry as geometry
import test_entities_hatch as hatch
import test_entities_mline as mline
import test_entities_wide as wide

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import shared_samples  # noqa: E402

PROBE = None
SARVIN = None
M = support.MAPS["shear"]

# (threads, chunk bytes): one thread is the reference.
SETTINGS = [("3", "64"), ("8", "1000")]


def environment(threads, chunk=None):
    env = dict(os.environ)
    env["SARVIN_THREADS"] = threads
    env.pop("SARVIN_CHUNK", None)
    if chunk is not None:
        env["SARVIN_CHUNK"] = chunk
    return env


def run(argv, env, folder):
    done = subprocess.run(argv, env=env, cwd=folder, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          timeout=300)
    return done.returncode, done.stdout, done.stderr


def probe(source, target, env, folder):
    """Exit code, standard output, standard error and the output's bytes."""
    code, out, err = run([PROBE] + support.map_arguments(M) + [source, target], env, folder)
    if target == "-":
        return code, b"", err, out
    with open(target, "rb") as f:
        return code, out, err, f.read()


def many(doc, version, copies):
    """The model space drawn again copies times, shifted: enough records for
    many chunks of every size."""
    msp = doc.modelspace()
    originals = list(msp)
    for k in range(1, copies):
        for e in originals:
            if e.dxftype() in ("MLINE",):
                continue
            try:
                twin = e.copy()
            except Exception:  # a type ezdxf does not copy
                continue
            msp.add_entity(twin)
            try:
                twin.translate(40 * k, 0, 0)
            except Exception:
                pass


def drawings(folder):
    """Name and path of each drawing built for the test."""
    out = []

    def save(doc, name):
        path = os.path.join(folder, name + ".dxf")
        doc.saveas(path)
        out.append((name, path))

    for version in ("R12", "R2000"):
        doc = geometry.build(version, os.path.join(folder, "geometry_%s.dxf" % version))
        wide.add_polylines(doc.modelspace(), version)
        many(doc, version, 3)
        save(doc, "geometry_%s" % version)
        doc = blocks.build(version)
        many(doc, version, 3)
        save(doc, "blocks_%s" % version)
    save(hatch.build("R2000"), "hatch")
    doc = mline.build("R2000")
    save(doc, "mline")
    # Paper space between model-space records: copied as it stands.
    doc = ezdxf.new("R2000")
    msp = doc.modelspace()
    paper = doc.layouts.get("Layout1")
    for k in range(60):
        msp.add_line((k, 0), (k, 5, 1))
        paper.add_circle((k, k), 1)
        msp.add_lwpolyline([(k, 0), (k + 1, 0, 0.5), (k + 1, 1)], format="xyb")
    save(doc, "paper")
    # Other line ends, which every reader of a stretch must take as the file's.
    with open(next(p for n, p in out if n == "geometry_R2000"), "rb") as f:
        lf = f.read()
    for name, ending in (("crlf", b"\r\n"), ("cr", b"\r")):
        path = os.path.join(folder, name + ".dxf")
        with open(path, "wb") as f:
            f.write(lf.replace(b"\n", ending))
        out.append((name, path))
    return out


def with_bad_numbers(path, folder, name, lines):
    """The drawing with the values of the given lines (counted from 1)
    replaced by text no number reads."""
    with open(path, "rb") as f:
        text = f.read().split(b"\n")
    for line in lines:
        text[line - 1] = b"2,5"
    target = os.path.join(folder, name + ".dxf")
    with open(target, "wb") as f:
        f.write(b"\n".join(text))
    return target


def real_value_lines(path, code=b" 10"):
    """Lines (from 1) of the values of the code in the entity section."""
    with open(path, "rb") as f:
        lines = f.read().split(b"\n")
    inside, found = False, []
    for i in range(0, len(lines) - 1, 2):
        c, v = lines[i].strip(b"\r"), lines[i + 1].strip(b"\r")
        if c.strip() == b"2" and v.strip() == b"ENTITIES":
            inside = True
        elif inside and c.strip() == b"0" and v.strip() == b"ENDSEC":
            break
        elif inside and c == code:
            found.append(i + 2)
    return found


class Threads(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = support.temporary_folder()
        cls.drawings = drawings(cls.folder.name)

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()

    def same_as_one_thread(self, source, name, to_pipe=False):
        folder = self.folder.name
        suffix = "-" if to_pipe else os.path.join(folder, "%s_%%s.out" % name)
        target = lambda tag: "-" if to_pipe else suffix % tag  # noqa: E731
        reference = probe(source, target("1"), environment("1"), folder)
        for threads, chunk in SETTINGS:
            with self.subTest(drawing=name, threads=threads, chunk=chunk, pipe=to_pipe):
                got = probe(source, target(threads), environment(threads, chunk), folder)
                self.assertEqual(got[0], reference[0], got[2])
                self.assertEqual(got[2], reference[2])
                self.assertEqual(got[1], reference[1])
                self.assertTrue(got[3] == reference[3], "the output differs from one thread's")
        return reference

    def test_drawings_to_a_file_and_to_a_pipe(self):
        for name, path in self.drawings:
            code, _, err, _ = self.same_as_one_thread(path, name)
            self.assertEqual(code, 0, err)
            self.same_as_one_thread(path, name, to_pipe=True)

    def test_the_first_bad_number_is_told(self):
        name, path = next(d for d in self.drawings if d[0] == "blocks_R2000")
        values = real_value_lines(path)
        self.assertGreater(len(values), 20)
        for tag, lines in (("late", [values[-3]]), ("two", [values[len(values) // 3], values[-2]])):
            bad = with_bad_numbers(path, self.folder.name, "bad_" + tag, lines)
            code, _, err, _ = self.same_as_one_thread(bad, "bad_" + tag)
            self.assertEqual(code, 106)
            self.assertIn(b"riga %d" % lines[0], err)

    def test_shared_samples(self):
        if os.environ.get("TSAN_OPTIONS"):
            # Under ThreadSanitizer each run costs a second of start-up: the
            # drawings above give it every path, the other stages the samples.
            self.skipTest("the samples are left to the stages without ThreadSanitizer")
        samples = shared_samples.folder()
        if not os.path.isdir(samples):
            self.assertNotEqual(os.environ.get("CI"), "true", "no shared samples at " + samples)
            self.skipTest("no shared samples")
        for entry in sorted(os.listdir(samples)):
            if entry.lower().endswith(".dxf"):
                self.same_as_one_thread(os.path.join(samples, entry), "sample_" + entry[:-4])

    def test_through_the_program(self):
        folder = self.folder.name
        name, path = next(d for d in self.drawings if d[0] == "geometry_R2000")
        for tail in (["-t", path, "out.dxf"], ["--flat", "-t", path, "out.dxf"],
                     ["-t", path, "out.svg"], ["-t", path, "-"]):
            results = []
            for env in (environment("1"), environment("4", "64")):
                code, out, err = run([SARVIN, "-q"] + tail + ["120", "110"], env, folder)
                written = b""
                if tail[-1] != "-":
                    with open(os.path.join(folder, tail[-1]), "rb") as f:
                        written = f.read()
                results.append((code, out, err, written))
            with self.subTest(arguments=tail):
                self.assertEqual(results[0][0], 0, results[0][2])
                self.assertEqual(results[1][:3], results[0][:3])
                self.assertTrue(results[1][3] == results[0][3], "the output differs from one thread's")


    def test_through_the_dialogue(self):
        folder = self.folder.name
        name, path = next(d for d in self.drawings if d[0] == "blocks_R2000")
        results = []
        for env in (environment("1"), environment("4", "64")):
            done = subprocess.run([SARVIN], input=("120\n120\nN\n%s\ndialogo.dxf\n" % path).encode(),
                                  env=env, cwd=folder, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                  timeout=300)
            files = []
            for written in ("dialogo.dxf", "sarvin.txt", "sarvin.dxf"):
                with open(os.path.join(folder, written), "rb") as f:
                    files.append(f.read())
            results.append((done.returncode, done.stdout, done.stderr, files))
        self.assertEqual(results[0][0], 0, results[0][2])
        self.assertEqual(results[1][:3], results[0][:3])
        self.assertTrue(results[1][3] == results[0][3], "the files differ from one thread's")


if __name__ == "__main__":
    PROBE = os.path.abspath(sys.argv[1])
    SARVIN = os.path.abspath(sys.argv[2])
    del sys.argv[1:3]
    unittest.main()
