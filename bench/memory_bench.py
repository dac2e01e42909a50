#!/usr/bin/env python3
"""Peak memory of the two transformers against the size of their input.

Usage: memory_bench.py [--build DIR] [--baseline DIR] [--scale X] [--keep]

Writes these inputs into /tmp (once; --keep leaves them there for the next
run) and runs the real program on each, from the file and then fed through a
FIFO, printing the peak resident memory (GNU time) beside the input's size
and the bound it is held to:

- entity by entity (the default transformer): one LWPOLYLINE of 4 million
  vertices (about 114 MB), one HATCH of 48 MB (one polyline boundary), a
  BLOCKS section of 92 MB (one block of LINEs, referenced once); the bound is
  twice the largest entity or twice BLOCKS, whichever is larger, plus 64 MB;
- by the line rule (-l): a 100 MB line copied, and a 100 MB inner code line
  of a coordinate group, which waits for the group's z; the bound is 16 MB.

The baseline, measured in the same run, is the peak of the same program on a
drawing of a few kilobytes: what any run takes. --baseline DIR runs another
build's program (another version) on the same inputs too, for comparison.
--scale shrinks or grows every input (0.1 for a quick look).
"""
import argparse
import os
import subprocess
import sys
import tempfile
import threading

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
TIME = "/usr/bin/time"  # GNU time: apt-get install time
PYTHON = "/usr/bin/python3"
ANGLES = ["120", "100"]
MB = 1e6

TEMPLATE = r'''
import sys
import ezdxf
kind, path = sys.argv[1], sys.argv[2]
doc = ezdxf.new("R2000")
msp = doc.modelspace()
if kind == "lwpolyline":
    msp.add_lwpolyline([(0, 0), (1, 0), (1, 1)])
elif kind == "hatch":
    hatch = msp.add_hatch(color=1)
    hatch.paths.add_polyline_path([(0, 0), (1, 0), (1, 1)], is_closed=True)
elif kind == "blocks":
    block = doc.blocks.new("GRANDE")
    block.add_line((0, 0, 0), (1, 1, 1))
    msp.add_blockref("GRANDE", (5, 5, 0))
else:
    msp.add_line((0, 0, 0), (1, 1, 1))
doc.saveas(path)
'''


def template(kind, path):
    subprocess.run([PYTHON, "-c", TEMPLATE, kind, path], check=True)
    with open(path, encoding="utf8") as f:
        return f.read().replace("\r\n", "\n")


def vertices(count, f, first=" 10\n", second=" 20\n"):
    """count vertices of a zigzag, written in blocks."""
    block = []
    for i in range(count):
        block.append("%s%.4f\n%s%.4f\n" % (first, (i % 10007) * 0.37, second, (i % 7919) * 0.53))
        if len(block) == 100000:
            f.write("".join(block))
            block = []
    f.write("".join(block))


def make_lwpolyline(path, count):
    text = template("lwpolyline", path)
    at = text.index("AcDbPolyline\n")
    begin = text.index(" 90\n", at)
    end = text.index("  0\n", begin)
    with open(path, "w", encoding="utf8", newline="\n") as f:
        f.write(text[:begin] + " 90\n%d\n 70\n0\n" % count)
        vertices(count, f)
        f.write(text[end:])
    return os.path.getsize(path)  # the entity is nearly the whole file


def make_hatch(path, megabytes):
    text = template("hatch", path)
    begin = text.index(" 93\n3\n")
    end = text.index(" 97\n", begin)
    count = int(megabytes * MB / 30)
    with open(path, "w", encoding="utf8", newline="\n") as f:
        f.write(text[:begin] + " 93\n%d\n" % count)
        vertices(count, f)
        f.write(text[end:])
    return os.path.getsize(path)


def make_blocks(path, megabytes):
    text = template("blocks", path)
    at = text.index("GRANDE\n")
    begin = text.index("  0\nLINE\n", at)
    end = text.index("  0\nENDBLK\n", begin)
    line = text[begin:end].split("\n")
    handle_at = line.index("  5") + 1
    seed_at = text.index("$HANDSEED\n  5\n") + len("$HANDSEED\n  5\n")
    seed = int(text[seed_at:text.index("\n", seed_at)], 16)
    count = int(megabytes * MB / len(text[begin:end]))
    handle = seed
    with open(path, "w", encoding="utf8", newline="\n") as f:
        f.write(text[:seed_at] + "%X" % (seed + count + 1) + text[text.index("\n", seed_at):begin])
        block = []
        for _ in range(count):
            line[handle_at] = "%X" % handle
            handle += 1
            block.append("\n".join(line))
            if len(block) == 10000:
                f.write("".join(block))
                block = []
        f.write("".join(block))
        f.write(text[end:])
    blocks = text.index("ENDSEC", end) - text.index("BLOCKS")
    return blocks + count * len(text[begin:end])


def make_copied_line(path, megabytes):
    with open(path, "w", encoding="utf8", newline="\n") as f:
        f.write("  0\nSECTION\n  2\nHEADER\n  9\n$NOTA\n  1\n")
        for _ in range(int(megabytes)):
            f.write("x" * int(MB))
        f.write("\n  0\nENDSEC\n  0\nSECTION\n  2\nENTITIES\n  0\nLINE\n 10\n1\n 20\n2\n 30\n3\n"
                "  0\nENDSEC\n  0\nEOF\n")
    return os.path.getsize(path)


def make_code_line(path, megabytes):
    with open(path, "w", encoding="utf8", newline="\n") as f:
        f.write("  0\nSECTION\n  2\nENTITIES\n  0\nLINE\n 10\n1\n")
        for _ in range(int(megabytes)):
            f.write(" " * int(MB))
        f.write("20\n2\n 30\n3\n  0\nENDSEC\n  0\nEOF\n")
    return os.path.getsize(path)


def make_small(path):
    text = template("small", path)
    with open(path, "w", encoding="utf8", newline="\n") as f:
        f.write(text)
    return os.path.getsize(path)


def cached(name, make, *arguments):
    """The input and the size its bound counts (the entity, BLOCKS or the line)."""
    path = "/tmp/sarvin-memory-bench-%s.dxf" % name
    sizes = path + ".size"
    if not (os.path.exists(path) and os.path.exists(sizes)):
        counted = make(path + ".part", *arguments)
        os.replace(path + ".part", path)
        with open(sizes, "w") as f:
            f.write(str(counted))
    with open(sizes) as f:
        return path, int(f.read())


def peak(argv, source, fifo_folder=None):
    """Peak resident megabytes of the program, from the file or fed through a FIFO."""
    with tempfile.NamedTemporaryFile("r") as report:
        feeder = None
        if fifo_folder:
            fifo = os.path.join(fifo_folder, "in.fifo")
            if os.path.exists(fifo):
                os.remove(fifo)
            os.mkfifo(fifo)

            def feed():
                with open(source, "rb") as f, open(fifo, "wb") as out:
                    for block in iter(lambda: f.read(1 << 20), b""):
                        out.write(block)
            feeder = threading.Thread(target=feed)
            feeder.start()
            source = fifo
        argv = [a if a != "IN" else source for a in argv]
        done = subprocess.run([TIME, "-f", "%M", "-o", report.name] + argv,
                              stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        if feeder:
            feeder.join()
        if done.returncode != 0:
            sys.exit("%s failed with %d: %s" % (argv, done.returncode, done.stderr[-500:]))
        return int(report.read().split()[-1]) / 1024


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--baseline", help="another build, measured on the same inputs")
    parser.add_argument("--scale", type=float, default=1.0)
    parser.add_argument("--keep", action="store_true", help="leave the inputs in /tmp")
    args = parser.parse_args()
    programs = [("this", os.path.join(args.build, "app", "sarvin"))]
    if args.baseline:
        programs.append(("baseline", os.path.join(args.baseline, "app", "sarvin")))
    for _, program in programs:
        if not os.path.exists(program):
            sys.exit("no %s: cmake -S %s -B build -DCMAKE_BUILD_TYPE=Release && "
                     "cmake --build build --target sarvin" % (program, ROOT))
    s = args.scale
    cases = [
        ("entities", "LWPOLYLINE of %d vertices" % int(4e6 * s),
         cached("lwpolyline-%g" % s, make_lwpolyline, int(4e6 * s))),
        ("entities", "HATCH of %g MB" % (48 * s), cached("hatch-%g" % s, make_hatch, 48 * s)),
        ("entities", "BLOCKS of %g MB" % (92 * s), cached("blocks-%g" % s, make_blocks, 92 * s)),
        ("lines", "line of %g MB, copied" % (100 * s),
         cached("copied-%g" % s, make_copied_line, 100 * s)),
        ("lines", "code line of %g MB in a group" % (100 * s),
         cached("code-%g" % s, make_code_line, 100 * s)),
    ]
    small, _ = cached("small", make_small)
    try:
        with tempfile.TemporaryDirectory(prefix="sarvin-memory-bench-", dir="/tmp") as folder:
            output = os.path.join(folder, "out.dxf")
            for name, program in programs:
                base = {kind: peak([program] + (["-l"] if kind == "lines" else []) +
                                   ["-q", "-n", "-t", "IN", output] + ANGLES, small)
                        for kind in ("entities", "lines")}
                print("%s (%s): a drawing of %.0f KB takes %.1f MB (entities), %.1f MB (line rule)"
                      % (name, program, os.path.getsize(small) / 1e3, base["entities"],
                         base["lines"]))
                print("  %-34s %9s %8s %8s %10s %10s" % ("input", "file MB", "counts", "bound",
                                                         "peak", "FIFO peak"))
                for kind, label, (path, counted) in cases:
                    argv = ([program] + (["-l"] if kind == "lines" else []) +
                            ["-q", "-n", "-t", "IN", output] + ANGLES)
                    bound = 16 if kind == "lines" else 2 * counted / MB + 64
                    direct = peak(argv, path)
                    through = peak(argv, path, folder)
                    print("  %-34s %9.1f %8.1f %8.1f %6.1f MB %6.1f MB  (peak / bound %.2f, %.2f;"
                          " peak - baseline %.1f MB)"
                          % (label, os.path.getsize(path) / MB, counted / MB, bound, direct,
                             through, direct / bound, through / bound, direct - base[kind]))
                    os.remove(output)
    finally:
        if not args.keep:
            for _, _, (path, _) in cases:
                for leftover in (path, path + ".size"):
                    if os.path.exists(leftover):
                        os.remove(leftover)


if __name__ == "__main__":
    main()
