"""What the picture tests share: running the real binary in a temporary
folder, reading an SVG picture, and following its paths through their
transforms to points of the plane.

The scripts are run as /usr/bin/python3 SCRIPT SARVIN [ENTITIES_PROBE] and
are then unittest modules."""
import math
import os
import re
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "entities"))

SVG = "{http://www.w3.org/2000/svg}"
SARVIN = None
PROBE = None


def take_arguments():
    global SARVIN, PROBE
    SARVIN = os.path.abspath(sys.argv.pop(1))
    if len(sys.argv) > 1 and os.path.exists(sys.argv[1]):
        PROBE = os.path.abspath(sys.argv.pop(1))


def run(folder, *arguments, timeout=300):
    done = subprocess.run([SARVIN] + list(arguments), cwd=folder, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, stdin=subprocess.DEVNULL, timeout=timeout)
    return done.returncode, done.stdout.decode("utf-8", "replace"), done.stderr.decode("utf-8", "replace")


def temporary_folder():
    return tempfile.TemporaryDirectory(prefix="sarvin-pictures-")


# --- Transforms --------------------------------------------------------------

def parse_transform(text):
    """The 3x3 matrix of an SVG transform attribute (matrix, translate, scale
    and rotate, as this program writes them)."""
    m = np.eye(3)
    for name, args in re.findall(r"(\w+)\s*\(([^)]*)\)", text or ""):
        v = [float(a) for a in re.split(r"[\s,]+", args.strip()) if a]
        if name == "matrix":
            t = np.array([[v[0], v[2], v[4]], [v[1], v[3], v[5]], [0, 0, 1]])
        elif name == "translate":
            t = np.array([[1, 0, v[0]], [0, 1, v[1] if len(v) > 1 else 0], [0, 0, 1]])
        elif name == "scale":
            sy = v[1] if len(v) > 1 else v[0]
            t = np.diag([v[0], sy, 1])
        elif name == "rotate":
            a = math.radians(v[0])
            t = np.array([[math.cos(a), -math.sin(a), 0], [math.sin(a), math.cos(a), 0], [0, 0, 1]])
        else:
            raise ValueError("transform " + name)
        m = m @ t
    return m


def walk(element, matrix=None, layer=None):
    """(element, its total transform, its layer) for every element, in order."""
    matrix = np.eye(3) if matrix is None else matrix
    own = matrix @ parse_transform(element.get("transform"))
    layer = element.get("data-layer", layer)
    yield element, own, layer
    for child in element:
        yield from walk(child, own, layer)


# --- Path data ----------------------------------------------------------------

TOKEN = re.compile(r"[MLHVCAZmlhvcaz]|[-+]?(?:\d+\.?\d*|\.\d+)(?:[eE][-+]?\d+)?")


def path_commands(d):
    """The commands of path data as (letter, [numbers]) with absolute letters
    (the program writes absolute ones, and h0 for a dot)."""
    out = []
    tokens = TOKEN.findall(d)
    i = 0
    counts = {"M": 2, "L": 2, "C": 6, "A": 7, "Z": 0, "H": 1, "V": 1, "h": 1}
    letter = None
    while i < len(tokens):
        t = tokens[i]
        if t.isalpha():
            letter = t
            i += 1
            if counts[letter.upper() if letter != "h" else "h"] == 0:
                out.append((letter.upper(), []))
                continue
        n = counts[letter if letter == "h" else letter.upper()]
        out.append((letter, [float(x) for x in tokens[i:i + n]]))
        i += n
        if letter == "M":
            letter = "L"
    return out


def _arc_points(x0, y0, rx, ry, phi_deg, large, sweep, x1, y1, count):
    """Points along an SVG elliptical arc, by the implementation notes of the
    SVG standard (endpoint to centre parameterisation)."""
    if rx == 0 or ry == 0:
        return [(x1, y1)]
    phi = math.radians(phi_deg)
    c, s = math.cos(phi), math.sin(phi)
    dx, dy = (x0 - x1) / 2, (y0 - y1) / 2
    x1p, y1p = c * dx + s * dy, -s * dx + c * dy
    rx, ry = abs(rx), abs(ry)
    lam = (x1p / rx) ** 2 + (y1p / ry) ** 2
    if lam > 1:
        rx, ry = rx * math.sqrt(lam), ry * math.sqrt(lam)
    num = rx * rx * ry * ry - rx * rx * y1p * y1p - ry * ry * x1p * x1p
    den = rx * rx * y1p * y1p + ry * ry * x1p * x1p
    k = math.sqrt(max(0.0, num / den)) if den > 0 else 0.0
    if large == sweep:
        k = -k
    cxp, cyp = k * rx * y1p / ry, -k * ry * x1p / rx
    cx = c * cxp - s * cyp + (x0 + x1) / 2
    cy = s * cxp + c * cyp + (y0 + y1) / 2

    def angle(ux, uy, vx, vy):
        a = math.atan2(ux * vy - uy * vx, ux * vx + uy * vy)
        return a

    t1 = angle(1, 0, (x1p - cxp) / rx, (y1p - cyp) / ry)
    dt = angle((x1p - cxp) / rx, (y1p - cyp) / ry, (-x1p - cxp) / rx, (-y1p - cyp) / ry)
    if not sweep and dt > 0:
        dt -= 2 * math.pi
    elif sweep and dt < 0:
        dt += 2 * math.pi
    out = []
    for j in range(1, count + 1):
        t = t1 + dt * j / count
        out.append((cx + rx * math.cos(t) * c - ry * math.sin(t) * s,
                    cy + rx * math.cos(t) * s + ry * math.sin(t) * c))
    return out


def path_polylines(d, matrix, dense=400):
    """The path as polylines of points of the plane after the matrix."""
    lines = []
    current = None
    start = None
    at = (0.0, 0.0)
    for letter, v in path_commands(d):
        if letter == "M":
            at = (v[0], v[1])
            start = at
            current = [at]
            lines.append(current)
        elif letter == "L":
            at = (v[0], v[1])
            current.append(at)
        elif letter == "h":
            at = (at[0] + v[0], at[1])
            current.append(at)
        elif letter == "C":
            p0, p1, p2, p3 = np.array(at), np.array(v[0:2]), np.array(v[2:4]), np.array(v[4:6])
            for j in range(1, dense + 1):
                t = j / dense
                q = (1 - t) ** 3 * p0 + 3 * (1 - t) ** 2 * t * p1 + 3 * (1 - t) * t * t * p2 + t ** 3 * p3
                current.append((q[0], q[1]))
            at = (v[4], v[5])
        elif letter == "A":
            current.extend(_arc_points(at[0], at[1], v[0], v[1], v[2], v[3] != 0, v[4] != 0, v[5], v[6], dense))
            at = (v[5], v[6])
        elif letter == "Z":
            current.append(start)
            at = start
    out = []
    for line in lines:
        p = np.array(line, float)
        q = np.hstack([p, np.ones((len(p), 1))]) @ matrix.T
        out.append(q[:, :2])
    return out


def read_svg(path):
    return ET.parse(path).getroot()
