#!/usr/bin/env python3
"""The DXF transformer against a plain copy of the same file.

Usage: transform_bench.py [--build DIR] [--megabytes N] [--runs N] [--threads LIST]
                          [--no-pinned] [--sweeps]

Writes a coordinate-dense DXF file into /tmp (make_dxf.py), reads it once so
that it is in the page cache, then runs `dd bs=1M` and the whole program
(dialogue, fit, report, sarvin.dxf, transformation) in alternation, and prints
for each setting the median and the fastest times of both, the ratio of the
transformer's time to dd's (median and fastest), the transformer's MB/s, its
peak resident memory and the processor seconds it used (user and system, all
threads: a figure that a busy machine disturbs less than the wall time). The
settings: the file and one ten times smaller with the machine's own setting;
the file pinned to two processors (`taskset -c 0,1`, dd pinned too: what a
two-core machine gets, the program choosing its workers as it does there);
the same two through the command line's line rule (`-l`, without the
dialogue's choice of transformer, which it makes on the line rule's way
through the entities); then each number
of workers listed in --threads (SARVIN_THREADS; 1 keeps to one thread),
unpinned, through the dialogue and through `-l`. Then the median wall time
of the dialogue run without a DXF file. --sweeps runs the differential
sweeps of the short number reader and writer ten times larger than the test
suite.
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


def timed(argv, stdin_bytes=b"", cwd=None, env=None):
    """Wall seconds, peak resident kilobytes and processor seconds (user and
    system, all threads) of one child process. GNU time measures the peak: a
    child forked from this interpreter would count the interpreter's pages
    until its exec."""
    with tempfile.TemporaryFile() as feed, tempfile.NamedTemporaryFile("r") as report:
        feed.write(stdin_bytes)
        feed.seek(0)
        start = time.perf_counter()
        completed = subprocess.run([TIME, "-f", "%M %U %S", "-o", report.name] + argv, stdin=feed,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, cwd=cwd,
                                   env=env)
        elapsed = time.perf_counter() - start
        if completed.returncode != 0:
            sys.exit("%s failed with %d" % (argv[0], completed.returncode))
        peak, user, system = report.read().split()[-3:]
        return elapsed, int(peak), float(user) + float(system)


def make_input(megabytes):
    path = "/tmp/sarvin-bench-%d.dxf" % megabytes
    if not os.path.exists(path):
        subprocess.run([sys.executable, os.path.join(HERE, "make_dxf.py"), path + ".part",
                        str(megabytes)], check=True)
        os.replace(path + ".part", path)
    with open(path, "rb") as f:  # into the page cache
        while f.read(1 << 20):
            pass
    return path


PINNED = ["taskset", "-c", "0,1"]


def compare(binary, megabytes, runs, folder, threads=None, pinned=False, command_line=False):
    source = make_input(megabytes)
    size = os.path.getsize(source)
    copy = os.path.join(folder, "copy.dxf")
    output = os.path.join(folder, "out.dxf")
    dialogue = b"120\n120\nN\n%s\n%s\n" % (source.encode(), output.encode())
    # The command line's line rule: the transformation without the dialogue's
    # choice of transformer.
    program = [binary, "-q", "-l", "-t", source, output, "120", "120"] if command_line else [binary]
    if command_line:
        dialogue = b""
    prefix = PINNED if pinned else []
    dd = prefix + ["/bin/dd", "if=" + source, "of=" + copy, "bs=1M", "status=none"]
    env = dict(os.environ)
    env.pop("SARVIN_THREADS", None)
    if threads is not None:
        env["SARVIN_THREADS"] = str(threads)
    copies, transforms, peaks, processor = [], [], [], []
    for _ in range(runs):
        for path in (copy, output):
            if os.path.exists(path):
                os.remove(path)
        copies.append(timed(dd)[0])
        seconds, peak, used = timed(prefix + program, dialogue, cwd=folder, env=env)
        transforms.append(seconds)
        peaks.append(peak)
        processor.append(used)
    copy_time = statistics.median(copies)
    transform_time = statistics.median(transforms)
    workers = "machine's workers" if threads is None else "%d worker%s" % (
        threads, "" if threads == 1 else "s")
    where = ("2 processors" if pinned else "unpinned") + (", -l" if command_line else "")
    print("%7.1f MB  %-16s  %-17s  dd %.3f s (fastest %.3f)  sarvin %.3f s (fastest %.3f)  "
          "ratio %.2f (fastest %.2f)  %.0f MB/s  peak %.1f MB  processor %.2f s"
          % (size / 1e6, where, workers, copy_time, min(copies), transform_time, min(transforms),
             transform_time / copy_time, min(transforms) / min(copies),
             size / 1e6 / transform_time, max(peaks) / 1024, statistics.median(processor)))
    sys.stdout.flush()
    for path in (copy, output):
        os.remove(path)


def dialogue_time(binary, folder, runs=21):
    times = [timed([binary], b"120\n120\nN\n\n", cwd=folder)[0] for _ in range(runs)]
    print("dialogue without a DXF file (fit, report, sarvin.dxf): median %.1f ms"
          % (statistics.median(times) * 1000))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=os.path.join(ROOT, "build-bench"))
    parser.add_argument("--megabytes", type=int, default=300)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--threads", default="",
                        help="comma-separated worker counts to run as well, e.g. 1,2")
    parser.add_argument("--no-pinned", action="store_true",
                        help="leave out the run pinned to two processors")
    parser.add_argument("--sweeps", action="store_true")
    args = parser.parse_args()
    binary = os.path.abspath(os.path.join(args.build, "app", "sarvin"))
    if not os.path.exists(binary):
        sys.exit("no %s: cmake -S %s -B %s -DCMAKE_BUILD_TYPE=Release && cmake --build %s"
                 % (binary, ROOT, args.build, args.build))
    with tempfile.TemporaryDirectory(prefix="sarvin-bench-", dir="/tmp") as folder:
        compare(binary, args.megabytes, args.runs, folder)
        compare(binary, max(1, args.megabytes // 10), args.runs, folder)
        if not args.no_pinned:
            compare(binary, args.megabytes, args.runs, folder, pinned=True)
        compare(binary, args.megabytes, args.runs, folder, command_line=True)
        if not args.no_pinned:
            compare(binary, args.megabytes, args.runs, folder, pinned=True, command_line=True)
        for threads in [int(t) for t in args.threads.split(",") if t.strip()]:
            compare(binary, args.megabytes, args.runs, folder, threads)
            compare(binary, args.megabytes, args.runs, folder, threads, command_line=True)
        dialogue_time(binary, folder)
    if args.sweeps:
        environment = dict(os.environ, SARVIN_SWEEP_SCALE="10")
        for test in ("textio_short_decimal_test", "textio_short_fixed_test"):
            start = time.perf_counter()
            subprocess.run([os.path.join(args.build, "tests", "textio", test),
                            "--gtest_brief=1"], check=True, env=environment)
            print("%s ten times larger: passed in %.0f s" % (test, time.perf_counter() - start))


if __name__ == "__main__":
    main()
