"""Small 3-D models written by ezdxf, the DXF writer the tests trust."""
import math

import ezdxf
from ezdxf.enums import TextEntityAlignment

TRIPOD_ENDS = ((10, 0, 0), (0, 10, 0), (0, 0, 10))


def add_tripod(msp):
    for end, colour in zip(TRIPOD_ENDS, (1, 3, 5)):
        msp.add_line((0, 0, 0), end, dxfattribs={"layer": "TRIPOD", "color": colour})


def add_cube(msp, corner=(2, 3, 1), side=4):
    x0, y0, z0 = corner
    x1, y1, z1 = x0 + side, y0 + side, z0 + side
    faces = [
        [(x0, y0, z0), (x1, y0, z0), (x1, y1, z0), (x0, y1, z0)],
        [(x0, y0, z1), (x1, y0, z1), (x1, y1, z1), (x0, y1, z1)],
        [(x0, y0, z0), (x1, y0, z0), (x1, y0, z1), (x0, y0, z1)],
        [(x0, y1, z0), (x1, y1, z0), (x1, y1, z1), (x0, y1, z1)],
        [(x0, y0, z0), (x0, y1, z0), (x0, y1, z1), (x0, y0, z1)],
        [(x1, y0, z0), (x1, y1, z0), (x1, y1, z1), (x1, y0, z1)],
    ]
    for face in faces:
        msp.add_3dface(face, dxfattribs={"layer": "CUBE", "color": 2})


def add_sphere(msp, centre=(-6.5, 4.25, 2.0), radius=5.0, rings=6, segments=10):
    """A latitude-longitude mesh; the faces at the poles are triangles (the
    fourth corner repeats the third)."""
    cx, cy, cz = centre

    def point(ring, segment):
        zenith = math.pi * ring / rings
        azimuth = 2 * math.pi * segment / segments
        return (cx + radius * math.sin(zenith) * math.cos(azimuth),
                cy + radius * math.sin(zenith) * math.sin(azimuth),
                cz + radius * math.cos(zenith))

    for ring in range(rings):
        for segment in range(segments):
            a, b = point(ring, segment), point(ring, segment + 1)
            c, d = point(ring + 1, segment + 1), point(ring + 1, segment)
            if ring == 0:
                corners = [a, c, d, d]
            elif ring == rings - 1:
                corners = [a, b, c, c]
            else:
                corners = [a, b, c, d]
            msp.add_3dface(corners, dxfattribs={"layer": "SPHERE", "color": 4})


def add_helix(msp, turns=2, steps=24):
    points = []
    for i in range(turns * steps + 1):
        angle = 2 * math.pi * i / steps
        points.append((3 * math.cos(angle) + 12, 3 * math.sin(angle) - 8, 0.25 * i))
    msp.add_polyline3d(points, dxfattribs={"layer": "HELIX", "color": 6})


def add_markers(msp, dxfversion):
    for location in ((0, 0, 0), (1234.5678, -250.125, 0.001), (-7.5, -7.5, -7.5),
                     (1e-7, 2e-7, -3e-7), (98765.4321, 12345.6789, -4321.125)):
        msp.add_point(location, dxfattribs={"layer": "POINTS"})
    msp.add_text("Sarvin", dxfattribs={"insert": (1.5, -2.25, 3.125), "height": 0.5,
                                       "layer": "TEXT"})
    centred = msp.add_text("centrato", dxfattribs={"height": 0.25, "layer": "TEXT"})
    centred.set_placement((4, 5, 6), align=TextEntityAlignment.MIDDLE_CENTER)
    msp.add_circle((3, -2, 5), 2.5, dxfattribs={"layer": "CIRCLE", "color": 1})
    if dxfversion != "R12":
        # Only x and y per vertex: the transformer pairs these up with the next
        # vertex; an even count keeps every value line a number.
        msp.add_lwpolyline([(0, 0), (5, 0), (5, 5), (0, 5)], dxfattribs={"layer": "FLAT"})


def write_tripod(path, dxfversion="R12"):
    doc = ezdxf.new(dxfversion)
    add_tripod(doc.modelspace())
    doc.saveas(path)


def write_scene(path, dxfversion):
    """Every kind of entity the tests look at, in one drawing."""
    doc = ezdxf.new(dxfversion)
    msp = doc.modelspace()
    add_tripod(msp)
    add_cube(msp)
    add_sphere(msp)
    add_helix(msp)
    add_markers(msp, dxfversion)
    doc.saveas(path)
