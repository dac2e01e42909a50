"""Writes the two pictures the README shows, with the program itself:

    /usr/bin/python3 docs/make_pictures.py [SARVIN]

SARVIN is the program (default build/app/sarvin). The script builds its own
small drawing with ezdxf (a house: walls, a pitched roof, a round window,
a door, a hatched floor and a name), then runs

    sarvin -q -n --svg docs/configurazione.svg -t casa.dxf docs/casa.svg 120 130

in a temporary folder and keeps the two pictures."""
import os
import shutil
import subprocess
import sys
import tempfile

import ezdxf

HERE = os.path.dirname(os.path.abspath(__file__))


def house(path):
    doc = ezdxf.new("R2000")
    doc.layers.add("MURI", color=7, lineweight=50)
    doc.layers.add("TETTO", color=1, lineweight=35)
    doc.layers.add("APERTURE", color=5)
    doc.layers.add("PAVIMENTO", color=8)
    doc.layers.add("TESTI", color=3)
    msp = doc.modelspace()
    w, d, h, ridge = 10.0, 6.0, 4.0, 6.5
    floor = [(0, 0, 0), (w, 0, 0), (w, d, 0), (0, d, 0)]
    top = [(x, y, h) for x, y, _ in floor]
    # The floor's fill first, so that the lines drawn after it stay in view.
    hatch = msp.add_hatch(color=254, dxfattribs={"layer": "PAVIMENTO"})
    hatch.paths.add_polyline_path([(x, y) for x, y, _ in floor], is_closed=True)
    for k in range(4):
        msp.add_line(floor[k], floor[(k + 1) % 4], dxfattribs={"layer": "MURI"})
        msp.add_line(top[k], top[(k + 1) % 4], dxfattribs={"layer": "MURI"})
        msp.add_line(floor[k], top[k], dxfattribs={"layer": "MURI"})
    a, b = (0, d / 2, ridge), (w, d / 2, ridge)
    msp.add_line(a, b, dxfattribs={"layer": "TETTO"})
    for p in (top[0], top[3]):
        msp.add_line(p, a, dxfattribs={"layer": "TETTO"})
    for p in (top[1], top[2]):
        msp.add_line(p, b, dxfattribs={"layer": "TETTO"})
    # A round window and a door on the front wall (the plane y = 0).
    msp.add_circle((3, 2.2, 0), 0.8, dxfattribs={"layer": "APERTURE", "extrusion": (0, -1, 0)})
    msp.add_lwpolyline([(6, 0), (7.6, 0), (7.6, 2.6), (6, 2.6)], close=True,
                       dxfattribs={"layer": "APERTURE", "extrusion": (0, -1, 0)})
    # An arched window on the side wall (the plane x = w).
    msp.add_lwpolyline([(2, 1.2, 0, 0, 0), (4, 1.2, 0, 0, 0), (4, 2.4, 0, 0, 1), (2, 2.4, 0, 0, 0)],
                       format="xyseb", close=True,
                       dxfattribs={"layer": "APERTURE", "extrusion": (1, 0, 0), "elevation": w})
    msp.add_text("Casa", dxfattribs={"layer": "TESTI", "height": 0.9}).set_placement((1, 1, 0))
    doc.saveas(path)


def main():
    sarvin = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else
                             os.path.join(HERE, "..", "build", "app", "sarvin"))
    with tempfile.TemporaryDirectory(prefix="sarvin-docs-") as folder:
        house(os.path.join(folder, "casa.dxf"))
        subprocess.run([sarvin, "-q", "-n", "--svg", "configurazione.svg", "-t", "casa.dxf", "casa.svg",
                        "120", "130"], cwd=folder, check=True)
        for name in ("configurazione.svg", "casa.svg"):
            shutil.copy(os.path.join(folder, name), os.path.join(HERE, name))


if __name__ == "__main__":
    main()
