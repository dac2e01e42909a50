"""Writes a coordinate-dense DXF file for the transformer benchmark.

Usage: make_dxf.py OUTPUT MEGABYTES

The body holds 3DFACE and LINE entities with their group codes right-aligned
in three characters, as CAD programs write them, and values with six
decimals; lines end in LF.
"""
import argparse
import random


def value(rng):
    return "%.6f" % rng.uniform(-5000.0, 5000.0)


def face(rng):
    lines = ["  0", "3DFACE", "  8", "0"]
    for n in range(4):
        lines += [" 1%d" % n, value(rng), " 2%d" % n, value(rng), " 3%d" % n, value(rng)]
    return lines


def line(rng):
    lines = ["  0", "LINE", "  8", "0"]
    for n in range(2):
        lines += [" 1%d" % n, value(rng), " 2%d" % n, value(rng), " 3%d" % n, value(rng)]
    return lines


def main():
    parser = argparse.ArgumentParser(
        description="Writes a coordinate-dense DXF file (3DFACE and LINE entities, "
                    "right-aligned group codes, six decimals, LF line ends) for the "
                    "transformer benchmark.")
    parser.add_argument("output", metavar="OUTPUT", help="the file to write")
    parser.add_argument("megabytes", metavar="MEGABYTES", type=float,
                        help="its least size in millions of bytes (written in runs of "
                             "2000 entities, so a small file comes out larger)")
    args = parser.parse_args()
    path, megabytes = args.output, args.megabytes
    target = int(megabytes * 1000 * 1000)
    rng = random.Random(20261222)
    header = ["  0", "SECTION", "  2", "HEADER", "  9", "$ACADVER", "  1", "AC1009",
              "  0", "ENDSEC", "  0", "SECTION", "  2", "ENTITIES"]
    written = 0
    with open(path, "w", newline="\n", encoding="ascii") as f:
        f.write("\n".join(header) + "\n")
        # A pool of entities repeated in a shuffled order keeps the generator
        # quick while the values still look like a model's.
        pool = []
        for i in range(4000):
            pool.append("\n".join(face(rng) if i % 2 == 0 else line(rng)) + "\n")
        while written < target:
            chunk = "".join(rng.choice(pool) for _ in range(2000))
            f.write(chunk)
            written += len(chunk)
        f.write("  0\nENDSEC\n  0\nEOF\n")


if __name__ == "__main__":
    main()
