#!/usr/bin/env python3
"""The entity-aware transformer against ezdxf doing the same work.

Usage: entities_bench.py [--build DIR] [--baseline DIR] [--megabytes N] [--runs N]
                         [--ezdxf-megabytes N]

Makes a mixed R2000 drawing in /tmp (LINEs, CIRCLEs, ARCs, LWPOLYLINEs with
bulges, rotated TEXT and INSERTs of a small block, nearly evenly by size),
reads it once so that it is in the page cache, and runs the transformer (the
test probe, which is the transformer alone) with an oblique map, in
alternation with `dd bs=1M` on the same file: the median wall times, their
ratio, MB/s and peak resident memory. On one thread: for the file and for
one ten times smaller, then for the file pinned to two processors
(`taskset -c 0,1`, dd too). On threads (SARVIN_THREADS): the machine's own
number of workers for both files, then pinned to eight processors (on a
machine that has them) and to two, with the workers the program takes
there (seven and two): what machines of eight and two cores get. Memory is the BLOCKS section plus a constant on
one thread, plus a few chunks' images for each worker on threads. Then an
ezdxf script does the same work (read, explode the INSERTs, circles and arcs
and bulges to ellipses, transform by the Matrix44 of the map, save) on a
smaller drawing made the same way, and the ratio of the two speeds is
printed.

With --baseline, the probe of another build (another version of the
program) runs on the same file in the same run, its runs taking turns with
this build's, and the ratio of the two times is printed with whether the two
outputs are the same byte for byte.
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
TIME = "/usr/bin/time"  # GNU time: apt-get install time
PYTHON = "/usr/bin/python3"

# An oblique axonometry like the program's: drawing x and y, depth as z.
MAP = [[0.7071067811865476, -0.7071067811865476, 0.0, 0.0],
       [-0.4082482904638631, -0.4082482904638631, 0.816496580927726, 0.0],
       [0.6, 0.55, 0.58, 0.0]]

MAKE = r'''
import math, random, sys
import ezdxf
path, megabytes = sys.argv[1], float(sys.argv[2])
rng = random.Random(15)
doc = ezdxf.new("R2000")
block = doc.blocks.new("PEZZO")
block.add_circle((0, 0), 1)
block.add_line((-1, 0), (1, 0))
block.add_lwpolyline([(0, -1, 0, 0, 0.4), (1, 1, 0, 0, 0), (-1, 1)], format="xyseb", close=True)
block.add_text("P", dxfattribs={"height": 0.5})
msp = doc.modelspace()
def coordinate():
    return rng.uniform(-5000, 5000)
for k in range(600):
    kind = k % 6
    x, y, z = coordinate(), coordinate(), rng.uniform(0, 100)
    if kind == 0:
        msp.add_line((x, y, z), (coordinate(), coordinate(), z))
    elif kind == 1:
        msp.add_circle((x, y, z), rng.uniform(1, 50))
    elif kind == 2:
        msp.add_arc((x, y, z), rng.uniform(1, 50), rng.uniform(0, 360), rng.uniform(0, 360))
    elif kind == 3:
        points = [(x + rng.uniform(-30, 30), y + rng.uniform(-30, 30), 0, 0,
                   rng.choice([0, 0, 0.3, -0.6])) for _ in range(6)]
        msp.add_lwpolyline(points, format="xyseb", close=k % 12 == 3, dxfattribs={"elevation": z})
    elif kind == 4:
        t = msp.add_text("Quota %d" % k, dxfattribs={"height": rng.uniform(1, 5),
                                                   "rotation": rng.uniform(0, 360)})
        t.dxf.insert = (x, y, z)
    else:
        msp.add_blockref("PEZZO", (x, y, z), dxfattribs={
            "xscale": rng.uniform(0.5, 3), "yscale": rng.uniform(0.5, 3), "rotation": rng.uniform(0, 360)})
doc.saveas(path + ".template")
# The bulk: the same entities again and again, with handles of their own.
text = open(path + ".template", encoding="utf8").read().replace("\r\n", "\n")
head, rest = text.split("  2\nENTITIES\n", 1)
body, tail = rest.split("  0\nENDSEC\n", 1)
lines = body.split("\n")[:-1]
seed = int(doc.header["$HANDSEED"], 16)
handle = seed
chunks = []
size = len(text)
while size < megabytes * 1e6:
    copy = list(lines)
    for i in range(0, len(copy), 2):
        if copy[i] == "  5":
            copy[i + 1] = "%X" % handle
            handle += 1
    chunk = "\n".join(copy) + "\n"
    chunks.append(chunk)
    size += len(chunk)
head = head.replace("$HANDSEED\n  5\n%X\n" % seed, "$HANDSEED\n  5\n%X\n" % handle)
with open(path, "w", encoding="utf8", newline="\n") as f:
    f.write(head + "  2\nENTITIES\n" + "".join(chunks) + "  0\nENDSEC\n" + tail)
'''

EZDXF_WORK = r'''
import sys
import ezdxf
from ezdxf.entities import Ellipse
from ezdxf.math import Matrix44
source, target = sys.argv[1], sys.argv[2]
m = [[float(v) for v in row.split(",")] for row in sys.argv[3].split(";")]
m44 = Matrix44([m[0][0], m[1][0], m[2][0], 0, m[0][1], m[1][1], m[2][1], 0,
                m[0][2], m[1][2], m[2][2], 0, m[0][3], m[1][3], m[2][3], 1])
doc = ezdxf.readfile(source)
out = ezdxf.new(doc.dxfversion)
msp = out.modelspace()
def pieces(e):
    t = e.dxftype()
    if t == "INSERT":
        for v in e.virtual_entities():
            yield from pieces(v)
    elif t in ("CIRCLE", "ARC"):
        yield Ellipse.from_arc(e)
    elif t == "LWPOLYLINE" and any(b for *_, b in e.get_points("xyb")):
        for v in e.virtual_entities():
            yield from pieces(v)
    else:
        yield e.copy()
for e in doc.modelspace():
    for p in pieces(e):
        p.transform(m44)
        msp.add_entity(p)
out.saveas(target)
'''


def timed(argv, env=None):
    """Wall seconds and peak resident kilobytes of one child process."""
    with tempfile.NamedTemporaryFile("r") as report:
        start = time.perf_counter()
        done = subprocess.run([TIME, "-f", "%M", "-o", report.name] + argv,
                              stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, env=env)
        elapsed = time.perf_counter() - start
        if done.returncode != 0:
            sys.exit("%s failed with %d: %s" % (argv[0], done.returncode, done.stderr[-500:]))
        return elapsed, int(report.read().split()[-1])


def make_input(megabytes):
    path = "/tmp/sarvin-entities-bench-%g.dxf" % megabytes
    if not os.path.exists(path):
        subprocess.run([PYTHON, "-c", MAKE, path + ".part", str(megabytes)], check=True)
        os.replace(path + ".part", path)
        os.remove(path + ".part.template")
    with open(path, "rb") as f:  # into the page cache
        while f.read(1 << 20):
            pass
    return path


def map_arguments():
    return [repr(v) for row in MAP for v in row]


def pinned_to(processors):
    """taskset's prefix that keeps a command to the first processors."""
    return ["taskset", "-c", "0-%d" % (processors - 1)] if processors else []


def machine_workers(processors=None):
    """The program's own number of workers on this machine, or on one of
    that many processors: one for each processor it may use, but one from
    four on (app/transform_settings)."""
    processors = processors or len(os.sched_getaffinity(0))
    return processors - 1 if processors >= 4 else processors


def transformer(probe, megabytes, runs, folder, pinned=None, threads=1):
    """The transformer and `dd bs=1M` on the same file in alternation: the
    medians, their ratio, MB/s and the peak memory; pinned to that many
    processors (dd too) or not; on threads workers (SARVIN_THREADS)."""
    source = make_input(megabytes)
    size = os.path.getsize(source)
    output = os.path.join(folder, "out.dxf")
    copy = os.path.join(folder, "copy.dxf")
    prefix = pinned_to(pinned)
    env = dict(os.environ, SARVIN_THREADS=str(threads))
    env.pop("SARVIN_CHUNK", None)
    times, peaks, copies = [], [], []
    for _ in range(runs):
        copies.append(timed(prefix + ["/bin/dd", "if=" + source, "of=" + copy, "bs=1M",
                                      "status=none"])[0])
        os.remove(copy)
        seconds, peak = timed(prefix + [probe] + map_arguments() + [source, output], env=env)
        times.append(seconds)
        peaks.append(peak)
        size_out = os.path.getsize(output)
        os.remove(output)  # as dd's copy is: neither run pays for the last one's file
    median = statistics.median(times)
    copy_time = statistics.median(copies)
    print("%7.1f MB  %-12s  %2d thread%s  transformer  %.3f s  %.1f MB/s  dd %.3f s  ratio %.1f  "
          "peak %.1f MB  (output %.1f MB)"
          % (size / 1e6, "%d processors" % pinned if pinned else "unpinned", threads,
             " " if threads == 1 else "s", median, size / 1e6 / median,
             copy_time, median / copy_time, max(peaks) / 1024, size_out / 1e6))
    sys.stdout.flush()
    return size / 1e6 / median


def against_baseline(probe, baseline, megabytes, runs, folder):
    source = make_input(megabytes)
    size = os.path.getsize(source)
    outputs = [os.path.join(folder, "this.dxf"), os.path.join(folder, "baseline.dxf")]
    times = [[], []]
    for _ in range(runs):
        for k, program in enumerate((probe, baseline)):
            times[k].append(timed([program] + map_arguments() + [source, outputs[k]])[0])
    this, base = statistics.median(times[0]), statistics.median(times[1])
    with open(outputs[0], "rb") as a, open(outputs[1], "rb") as b:
        same = a.read() == b.read()
    print("%7.1f MB  this build %.3f s (%.1f MB/s), baseline %.3f s (%.1f MB/s): "
          "%.3f times the baseline's time; outputs %s"
          % (size / 1e6, this, size / 1e6 / this, base, size / 1e6 / base, this / base,
             "the same" if same else "differ"))
    for output in outputs:
        os.remove(output)


def ezdxf_script(megabytes, folder):
    source = make_input(megabytes)
    size = os.path.getsize(source)
    output = os.path.join(folder, "ezdxf.dxf")
    matrix = ";".join(",".join(repr(v) for v in row) for row in MAP)
    seconds, peak = timed([PYTHON, "-c", EZDXF_WORK, source, output, matrix])
    print("%7.1f MB  ezdxf script %.3f s  %.3f MB/s  peak %.1f MB"
          % (size / 1e6, seconds, size / 1e6 / seconds, peak / 1024))
    return size / 1e6 / seconds


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=os.path.join(ROOT, "build-bench"))
    parser.add_argument("--baseline", help="another build whose probe is measured in the same run")
    parser.add_argument("--megabytes", type=float, default=30)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--ezdxf-megabytes", type=float, default=0.5)
    args = parser.parse_args()
    probe = os.path.abspath(os.path.join(args.build, "tests", "entities", "entities_probe"))
    if not os.path.exists(probe):
        sys.exit("no %s: cmake -S %s -B %s -DCMAKE_BUILD_TYPE=Release && cmake --build %s "
                 "--target entities_probe" % (probe, ROOT, args.build, args.build))
    with tempfile.TemporaryDirectory(prefix="sarvin-entities-bench-", dir="/tmp") as folder:
        if args.baseline:
            baseline = os.path.abspath(os.path.join(args.baseline, "tests", "entities",
                                                    "entities_probe"))
            against_baseline(probe, baseline, args.megabytes, args.runs, folder)
        ours = transformer(probe, args.megabytes, args.runs, folder)
        transformer(probe, args.megabytes / 10, args.runs, folder)
        transformer(probe, args.megabytes, args.runs, folder, pinned=2)
        # On threads: the machine's workers, an eight-processor machine's
        # and a two-processor machine's.
        transformer(probe, args.megabytes, args.runs, folder, threads=machine_workers())
        transformer(probe, args.megabytes / 10, args.runs, folder, threads=machine_workers())
        if len(os.sched_getaffinity(0)) >= 8:
            transformer(probe, args.megabytes, args.runs, folder, pinned=8,
                        threads=machine_workers(8))
        transformer(probe, args.megabytes, args.runs, folder, pinned=2, threads=machine_workers(2))
        theirs = ezdxf_script(args.ezdxf_megabytes, folder)
        print("transformer / ezdxf script: %.0f times as fast (target: at least 50 MB/s, it made %.1f)"
              % (ours / theirs, ours))


if __name__ == "__main__":
    main()
