"""Block references exploded: nested, scaled, rotated and mirrored INSERTs in
their own coordinate systems, a MINSERT, attributes, the inheritance of
layer 0 and BYBLOCK, and a DIMENSION drawn by its block, in R12, R2000 and
R2018. The reference is ezdxf's: it explodes each reference by the matrix of
the INSERT (every cell of a MINSERT, attributes moved with the cells and
turned into TEXT), and the result goes through the Matrix44 of the map.
Output and reference agree entity by entity, in order."""
import math
import os
import unittest

import ezdxf
import numpy as np
from ezdxf.explode import attrib_to_text
from ezdxf.math import Matrix44, Vec3

import entities_support as support
from test_entities_hatch import reference_curves

VERSIONS = ["R12", "R2000", "R2018"]
# Samples along each hatch edge: the chords of so many stay well within the
# tolerance for edges of the size drawn here.
HATCH_SAMPLES = 1000


def build(version):
    doc = ezdxf.new(version, setup=True)
    part = doc.blocks.new("PART", base_point=(1, 0.5, 0.25))
    part.add_line((0, 0), (3, 1, 0.5), dxfattribs={"layer": "0", "color": 0, "linetype": "BYBLOCK"})
    part.add_circle((1, 1, 0.5), 0.75, dxfattribs={"layer": "L1", "color": 1})
    part.add_arc((2, -1), 1.5, 20, 200, dxfattribs={"layer": "0", "extrusion": (0.2, 0.1, -0.9)})
    part.add_point((0.5, 2, 1), dxfattribs={"color": 0})
    part.add_text("pezzo", dxfattribs={"height": 0.4, "rotation": 15, "insert": (0, 3), "oblique": 10})
    if version != "R12":
        part.add_lwpolyline([(0, 0), (2, 0), (2, 2)], dxfattribs={"lineweight": -2, "color": 0})
        part.add_ellipse((4, 4, 0), (1, 0.5, 0), 0.4, 0.3, 4.0)
        hatch = part.add_hatch(color=0, dxfattribs={"extrusion": (0, 0.6, 0.8), "elevation": (0, 0, 0.5)})
        hatch.set_pattern_fill("ANSI31", scale=0.2)
        hatch.paths.add_polyline_path([(0, 0, 0.4), (2, 0, 0), (2, 1.5, -0.3), (0, 1.5, 0)], is_closed=True)
        edges = hatch.paths.add_edge_path(flags=16)
        edges.add_line((0.5, 0.5), (1.5, 0.5))
        edges.add_arc((1, 0.5), 0.5, 0, 180)
    part.add_attdef("TAG", (0, -1), dxfattribs={"height": 0.3})  # a template: draws nothing
    part.add_attdef("FISSO", (0, -2), "costante", dxfattribs={"height": 0.3, "flags": 2})

    nest = doc.blocks.new("NEST", base_point=(-2, 0, 0))
    nest.add_blockref("PART", (3, 1, 0), dxfattribs={"xscale": 1.5, "yscale": 0.75, "zscale": 2,
                                                     "rotation": 40, "layer": "0", "color": 0})
    nest.add_line((0, 0), (0, 5), dxfattribs={"layer": "0", "linetype": "BYBLOCK"})

    top = doc.blocks.new("TOP")
    top.add_blockref("NEST", (1, 1, 1), dxfattribs={"xscale": -1, "rotation": 10,
                                                    "extrusion": (0.3, -0.5, 0.8)})
    top.add_circle((0, 0), 2, dxfattribs={"layer": "0", "color": 0})

    msp = doc.modelspace()
    msp.add_blockref("PART", (10, 5, 2), dxfattribs={"xscale": 2, "yscale": 0.5, "zscale": 1.5,
                                                     "rotation": 30, "layer": "MURO", "color": 3,
                                                     "linetype": "DASHED"})
    msp.add_blockref("PART", (-5, 2, 0), dxfattribs={"xscale": -1.25, "yscale": 1.25, "rotation": -70,
                                                     "extrusion": (0, 0, -1), "color": 5})
    msp.add_blockref("NEST", (0, -8, 3), dxfattribs={"extrusion": (1, 0, 0), "layer": "ESTERNO",
                                                     "color": 6})
    msp.add_blockref("TOP", (4, 4, -1), dxfattribs={"xscale": 0.8, "yscale": -0.8, "zscale": 0.8,
                                                    "layer": "CIMA", "color": 2})
    grid = msp.add_blockref("PART", (20, 0, 0), dxfattribs={"rotation": 20, "xscale": 0.5, "yscale": 0.7,
                                                            "layer": "GRIGLIA"})
    grid.dxf.column_count, grid.dxf.row_count = 3, 2
    grid.dxf.column_spacing, grid.dxf.row_spacing = 4, -3
    tagged = msp.add_blockref("PART", (0, 20, 1), dxfattribs={"rotation": 25, "layer": "ETICHETTE",
                                                              "color": 4})
    tagged.add_attrib("TAG", "valore", (0.5, 19.5, 1), dxfattribs={"height": 0.5, "rotation": 25,
                                                                   "color": 0, "layer": "0"})
    tagged.add_attrib("NASCOSTO", "invisibile", (0.5, 18, 1), dxfattribs={"height": 0.5, "flags": 1})
    cells = msp.add_blockref("PART", (-20, -20, 0), dxfattribs={"rotation": -15, "layer": "CELLE"})
    cells.dxf.column_count, cells.dxf.row_count = 2, 2
    cells.dxf.column_spacing, cells.dxf.row_spacing = 6, 5
    cells.add_attrib("TAG", "in ogni cella", (-20, -21, 0), dxfattribs={"height": 0.4, "rotation": -15})
    dim = msp.add_linear_dim(base=(0, 33), p1=(0, 30), p2=(7, 30), dimstyle="EZDXF",
                             dxfattribs={"layer": "QUOTE"})
    dim.render()
    return doc


# --- The reference: ezdxf's explosion, with the format's inheritance -------

class Scope:
    """The layer, colour, linetype and lineweight a reference imposes."""

    def __init__(self, reference, parent):
        d = reference.dxf
        self.parent = parent
        self.layer = d.get("layer", "0")
        self.color = d.get("color", 256)
        self.true_color = d.get("true_color", None)
        self.linetype = d.get("linetype", "BYLAYER")
        self.lineweight = d.get("lineweight", -1)

    def resolve(self, look):
        if look["layer"] == "0":
            look["layer"] = self.layer
        if look["color"] == 0:
            look["color"] = self.color
            look["true_color"] = self.true_color
        if look["linetype"].upper() == "BYBLOCK":
            look["linetype"] = self.linetype
        if look["lineweight"] == -2:
            look["lineweight"] = self.lineweight
        return self.parent.resolve(look) if self.parent else look


def look_of(e, scope):
    d = e.dxf
    look = {"layer": d.get("layer", "0"), "color": d.get("color", 256), "true_color": d.get("true_color", None),
            "linetype": d.get("linetype", "BYLAYER"), "lineweight": d.get("lineweight", -1)}
    return scope.resolve(look) if scope else look


def explode(e, m44, scope, out):
    """Appends (entity, matrix from its coordinates to the output, look) for
    what e draws."""
    t = e.dxftype()
    if t == "INSERT":
        inner = Scope(e, scope)
        for cell in (e.multi_insert() if e.mcount > 1 else [e]):
            block_matrix = cell.matrix44() * m44
            for child in cell.block():
                if child.dxftype() == "ATTDEF":
                    if child.dxf.flags & 2:
                        out.append((attrib_to_text(child), block_matrix, look_of(child, inner)))
                    continue
                explode(child, block_matrix, inner, out)
            for attrib in cell.attribs:
                if not attrib.dxf.flags & 1:
                    out.append((attrib_to_text(attrib), m44, look_of(attrib, inner)))
        return
    if t == "DIMENSION":
        inner = Scope(e, scope)
        for child in e.get_geometry_block():
            explode(child, m44, inner, out)
        return
    out.append((e, m44, look_of(e, scope)))


def text_frame_mapped(e, m44):
    origin, baseline, up, align = support.text_frame(e)
    return (np.array(m44.transform(Vec3(*origin))), np.array(m44.transform_direction(Vec3(*baseline))),
            np.array(m44.transform_direction(Vec3(*up))),
            None if align is None else np.array(m44.transform(Vec3(*align))))


def geometry(e, m44):
    """('curves', polylines) or ('points', array) or ('text', frame) of the
    image of e under m44."""
    t = e.dxftype()
    if t in ("TEXT", "ATTRIB"):
        return "text", text_frame_mapped(e, m44)
    if t == "HATCH":
        if m44 is None:
            return "edges", [c for path in support.hatch_edge_curves(e, HATCH_SAMPLES) for _, c in path]
        return "edges", [c for path in reference_curves(e, m44, HATCH_SAMPLES) for _, c in path]
    if t == "MTEXT":
        insert, x, up = support.mtext_frame(e)
        return "points", np.array([m44.transform(Vec3(*insert))])
    if t == "SOLID":
        return "points", np.array([np.array(m44.transform(Vec3(*c))) for c in support.solid_corners(e)])
    if t in ("LWPOLYLINE", "POLYLINE") and support.has_width(e):
        # An arrowhead: the faces of its trace, one SOLID each.
        return "points", np.vstack([p[1] for p in support.wide_reference(e, m44) if p[0] == "face"])
    pieces = support.reference_pieces(e, m44)
    curves = [c for p in pieces for c in support.curve_polylines(p, support.DENSE)]
    if curves:
        return "curves", curves
    return "points", np.vstack([support.discrete_points(p) for p in pieces])


def output_geometry(e):
    if e.dxftype() == "HATCH":
        return geometry(e, None)
    return geometry(e, Matrix44())


class BlocksAgainstEzdxf(unittest.TestCase):
    def run_case(self, version, name, m):
        with support.temporary_folder() as folder:
            source = os.path.join(folder, "in.dxf")
            target = os.path.join(folder, "out.dxf")
            build(version).saveas(source)
            _, out = support.transform_audited(self, m, source, target)
            src = ezdxf.readfile(source)
            m44 = support.matrix44(m)
            want = []
            for e in src.modelspace():
                explode(e, m44, None, want)
            got = list(out.modelspace())
            self.assertEqual([g.dxftype() for g in got if g.dxftype() in ("TEXT", "INSERT", "DIMENSION")],
                             [w.dxftype() for w, _, _ in want if w.dxftype() == "TEXT"])
            self.assertEqual(len(got), len(want), [g.dxftype() for g in got])
            points = []
            for w, wm, _ in want:
                kind, g = geometry(w, wm)
                points += g if kind in ("curves", "edges") else [np.atleast_2d(g[0])] if kind == "text" else [g]
            extent = support.drawing_extent(np.vstack(points))
            # R12 has no ellipse: curves there are flattened within the same
            # part of the drawing's extent.
            tolerance = support.CURVE_TOLERANCE * extent
            for k, (g, (w, wm, look)) in enumerate(zip(got, want)):
                label = "%s %s: %s #%d from %s" % (version, name, g.dxftype(), k, w.dxftype())
                for key in ("layer", "color", "linetype"):
                    self.assertEqual(str(g.dxf.get(key, {"color": 256, "linetype": "BYLAYER"}.get(key))).upper(),
                                     str(look[key]).upper(), label + " " + key)
                if version != "R12":
                    self.assertEqual(g.dxf.get("lineweight", -1), look["lineweight"], label)
                kind, have = output_geometry(g)
                wkind, expect = geometry(w, wm)
                self.assertEqual(kind, wkind, label)
                if kind == "curves":
                    a = support._worst(support._samples(expect), have)
                    b = support._worst(support._samples(have), expect)
                    self.assertLessEqual(max(a, b), tolerance, label)
                elif kind == "edges":
                    # Edge by edge, in order: each against its own.
                    self.assertEqual(len(have), len(expect), label)
                    for h, x in zip(have, expect):
                        apart = max(support._worst(support._samples([x]), [h]),
                                    support._worst(support._samples([h]), [x]))
                        self.assertLessEqual(apart, tolerance, label)
                elif kind == "points":
                    self.assertEqual(have.shape, expect.shape, label)
                    self.assertLessEqual(float(np.max(np.linalg.norm(have - expect, axis=1))), tolerance, label)
                else:
                    size = np.linalg.norm(expect[1]) + np.linalg.norm(expect[2])
                    for what, a, b, scale in (("origin", have[0], expect[0], extent),
                                              ("baseline", have[1], expect[1], size),
                                              ("up", have[2], expect[2], size)):
                        self.assertLessEqual(np.linalg.norm(a - b), support.FRAME_TOLERANCE * scale,
                                             "%s %s %s against %s" % (label, what, a, b))

    def test_every_version_and_map(self):
        for version in VERSIONS:
            for name, m in support.MAPS.items():
                with self.subTest(version=version, map=name):
                    self.run_case(version, name, m)

    def test_block_containing_itself_is_refused(self):
        for version in ("R12", "R2000"):
            doc = ezdxf.new(version)
            a = doc.blocks.new("A")
            b = doc.blocks.new("B")
            a.add_line((0, 0), (1, 1))
            a.add_blockref("B", (1, 0))
            b.add_blockref("A", (0, 1))
            doc.modelspace().add_blockref("A", (0, 0))
            with support.temporary_folder() as folder, self.subTest(version=version):
                source = os.path.join(folder, "in.dxf")
                target = os.path.join(folder, "out.dxf")
                doc.saveas(source)
                with open(source, "rb") as f:
                    kept = f.read()
                code, err = support.run_probe(support.MAPS["shear"], source, target)
                self.assertEqual(code, 74, err)
                self.assertRegex(err, r"riga \d+: il blocco \"A\" contiene un riferimento a se stesso")
                with open(source, "rb") as f:
                    self.assertEqual(f.read(), kept)

    def test_missing_block_is_counted(self):
        doc = ezdxf.new("R2000")
        doc.blocks.new("VIA").add_line((0, 0), (1, 0))
        doc.modelspace().add_blockref("VIA", (0, 0))
        doc.modelspace().add_line((0, 0), (2, 2))
        doc.blocks.delete_block("VIA", safe=False)
        with support.temporary_folder() as folder:
            source = os.path.join(folder, "in.dxf")
            target = os.path.join(folder, "out.dxf")
            doc.saveas(source)
            code, err = support.run_probe(support.MAPS["scale"], source, target)
            self.assertEqual(code, 0, err)
            self.assertIn("INSERT 1", err)
            self.assertEqual([e.dxftype() for e in ezdxf.readfile(target).modelspace()], ["LINE"])

if __name__ == "__main__":
    support.take_arguments()
    unittest.main()
