"""The pictures in a real browser: headless Chromium draws the picture of a
configuration and of a transformed drawing, and its screenshot is neither
blank nor a small figure lost on the page. The screenshots stay in a
temporary folder (SARVIN_SCREENSHOTS names a folder to keep copies in, to
look at them)."""
import os
import shutil
import struct
import subprocess
import tempfile
import unittest
import zlib

import ezdxf

import picture_support as support

CHROMIUM = shutil.which("chromium")
PX_PER_MM = 96 / 25.4


def read_png(path):
    """(width, height, rows of (r, g, b)) of an 8-bit RGB or RGBA PNG."""
    with open(path, "rb") as f:
        data = f.read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    at, idat = 8, b""
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            assert depth == 8 and colour in (2, 6) and interlace == 0, (depth, colour, interlace)
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    channels = 3 if colour == 2 else 4
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            left = line[i - channels] if i >= channels else 0
            up = previous[i]
            corner = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + left) & 255
            elif kind == 2:
                line[i] = (line[i] + up) & 255
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 255
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                line[i] = (line[i] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 255
        rows.append(bytes(line))
        previous = line
    return width, height, [[tuple(r[x * channels:x * channels + 3]) for x in range(width)] for r in rows]


def screenshot(svg, png, width, height):
    with tempfile.TemporaryDirectory(prefix="sarvin-chromium-") as profile:
        arguments = [CHROMIUM, "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                     "--disable-background-networking", "--disable-component-update", "--disable-sync",
                     "--hide-scrollbars", "--user-data-dir=" + profile,
                     "--window-size=%d,%d" % (width, height), "--screenshot=" + png, "file://" + svg]
        if os.geteuid() == 0:
            arguments.insert(1, "--no-sandbox")
        subprocess.run(arguments, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120,
                       stdin=subprocess.DEVNULL)


def ink(rows):
    """The share of pixels that are not white, and the box they fill as parts
    of the width and the height."""
    height, width = len(rows), len(rows[0])
    xs, ys, count = [], [], 0
    for y in range(0, height, 2):
        for x in range(0, width, 2):
            if min(rows[y][x]) < 235:
                count += 1
                xs.append(x)
                ys.append(y)
    if not xs:
        return 0.0, 0.0, 0.0
    share = count / ((height // 2) * (width // 2))
    return share, (max(xs) - min(xs)) / width, (max(ys) - min(ys)) / height


@unittest.skipIf(CHROMIUM is None and os.environ.get("CI") != "true", "no chromium here")
class Browser(unittest.TestCase):
    def test_pictures_fill_the_page(self):
        self.assertIsNotNone(CHROMIUM, "scripts/run_tests.sh installs chromium")
        with support.temporary_folder() as folder:
            doc = ezdxf.new("R2000")
            msp = doc.modelspace()
            for x in range(0, 40, 10):
                msp.add_line((x, 0, 0), (x, 30, 0))
                msp.add_line((x, 0, 0), (x, 0, 20), dxfattribs={"color": 1})
            msp.add_circle((20, 15, 0), 8, dxfattribs={"color": 5})
            hatch = msp.add_hatch(color=3)
            hatch.paths.add_polyline_path([(0, 0), (30, 0), (30, 30), (0, 30)], is_closed=True)
            msp.add_text("Pianta", dxfattribs={"height": 3}).set_placement((2, 32, 0))
            doc.saveas(os.path.join(folder, "casa.dxf"))
            code, _, err = support.run(folder, "-q", "-n", "--svg", "conf.svg",
                                       "-t", "casa.dxf", "casa.svg", "120", "120")
            self.assertEqual(code, 0, err)
            kept = os.environ.get("SARVIN_SCREENSHOTS")
            for name, least_share, least_fill in (("conf", 0.01, 0.75), ("casa", 0.05, 0.9)):
                svg = os.path.join(folder, name + ".svg")
                root = support.read_svg(svg)
                width = round(float(root.get("width")[:-2]) * PX_PER_MM)
                height = round(float(root.get("height")[:-2]) * PX_PER_MM)
                png = os.path.join(folder, name + ".png")
                screenshot(svg, png, width, height)
                self.assertTrue(os.path.exists(png), "no screenshot of " + name)
                if kept:
                    shutil.copy(png, os.path.join(kept, name + ".png"))
                w, h, rows = read_png(png)
                self.assertEqual((w, h), (width, height))
                share, across, down = ink(rows)
                self.assertGreater(share, least_share, name + ": nearly blank")
                self.assertLess(share, 0.9, name + ": all ink")
                self.assertGreater(max(across, down), least_fill, (name, across, down))
                self.assertGreater(min(across, down), 0.5, (name, across, down))


if __name__ == "__main__":
    support.take_arguments()
    unittest.main(verbosity=2)
