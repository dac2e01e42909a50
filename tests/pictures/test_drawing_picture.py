"""The transformed drawing as a picture (-t IN OUT.svg) through the real
program, on drawings built with ezdxf with every entity family: the picture's
strokes, after its transforms, lie on the entity-aware DXF output of the same
map and the other way round; its elliptical arcs are the output's ellipses to
1e-9 of the extent; its texts carry the output's exact frames; hatches fill
their boundaries; layers, colours, line weights and the page follow the
drawing; and the picture keeps the rules of every output."""
import math
import os
import subprocess
import unittest

import ezdxf
import ezdxf.path
import ezdxf.render.hatching
import numpy as np

import picture_support as support
import entities_support as entities
import test_entities_geometry as geometry
from e2e_entities_binary import recovered_map

SVG = support.SVG
ANGLES = ("120", "100")
CURVES = ("LINE", "ELLIPSE", "SPLINE", "LWPOLYLINE", "POLYLINE")


def build(version, path):
    """The geometry tests' drawing, with hatches, a block and layers of their own."""
    doc = geometry.build(version, path)
    doc.layers.add("ROSSO", color=1, lineweight=50)
    msp = doc.modelspace()
    msp.add_line((0, 0, 0), (5, 5, 5), dxfattribs={"layer": "ROSSO"})
    msp.add_line((0, 0, 0), (-5, 5, 5), dxfattribs={"layer": "ROSSO", "color": 5})
    block = doc.blocks.new("FINESTRA")
    block.add_circle((0, 0), 1)
    block.add_line((-1, 0), (1, 0))
    msp.add_blockref("FINESTRA", (3, 4, 2), dxfattribs={"xscale": 2, "rotation": 30})
    if version != "R12":
        solid = msp.add_hatch(color=3)
        solid.paths.add_polyline_path([(20, 0, 0), (24, 0, 0.5), (24, 4, -1), (20, 4, 0)], is_closed=True)
        edges = solid.paths.add_edge_path()
        edges.add_line((21, 1), (23, 1))
        edges.add_arc((22, 1), 1, 0, 180, ccw=True)
        pattern = msp.add_hatch(color=4, dxfattribs={"extrusion": (0, 1, 0)})
        pattern.set_pattern_fill("ANSI31", scale=0.3)
        edges = pattern.paths.add_edge_path()
        edges.add_ellipse((30, 2), (3, 1), 0.5, 0, 360)
        edges = pattern.paths.add_edge_path()
        edges.add_arc((30, 2), 1, 0, 360, ccw=False)
        # Dashes and gaps, whose phase along each line must be the pattern's.
        dashed = msp.add_hatch(color=6)
        dashed.set_pattern_fill("ANSI33", scale=0.4, angle=20)
        dashed.paths.add_polyline_path([(40, 0), (46, 1), (44, 6), (39, 4)], is_closed=True)
    doc.saveas(path)
    return doc


def picture_elements(root):
    """The drawn elements of the picture in order: (tag, element, matrix, layer)."""
    out = []
    clips = {id(c) for clip in root.iter(SVG + "clipPath") for c in clip.iter()}
    for e, matrix, layer in support.walk(root):
        tag = e.tag[len(SVG):]
        if tag in ("path", "text") and layer is not None and id(e) not in clips:
            out.append((tag, e, matrix, layer))
    return out


def flipped(points):
    """Drawing coordinates to the picture's own (y down)."""
    p = np.asarray(points, float)[:, :2].copy()
    p[:, 1] = -p[:, 1]
    return p


def reference_curves(e):
    return [flipped(c) for c in entities.curve_polylines(e, entities.DENSE)]


class DrawingPicture(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = support.temporary_folder()
        cls.runs = {}
        for version in ("R12", "R2000", "R2018"):
            folder = os.path.join(cls.tmp.name, version)
            os.mkdir(folder)
            build(version, os.path.join(folder, "casa.dxf"))
            code, _, err = support.run(folder, "-q", "-n", "-t", "casa.dxf", "casa.svg",
                                       "-t", "casa.dxf", "casa-asso.dxf", *ANGLES)
            assert code == 0, err
            # The flat drawing the picture is read from: the program's map,
            # read off its DXF output, with its depth row zero, and curves
            # as ellipses in every version.
            source = ezdxf.readfile(os.path.join(folder, "casa.dxf"))
            m, residual = recovered_map(source, ezdxf.readfile(os.path.join(folder, "casa-asso.dxf")))
            assert residual < 1e-9, residual
            m[2, :] = 0
            done = subprocess.run([support.PROBE, "--ellipses"] + entities.map_arguments(m) +
                                  [os.path.join(folder, "casa.dxf"), os.path.join(folder, "piano.dxf")],
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=300)
            assert done.returncode == 0, done.stderr
            cls.runs[version] = (folder, err)

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def load(self, version):
        folder, err = self.runs[version]
        root = support.read_svg(os.path.join(folder, "casa.svg"))
        solid = ezdxf.readfile(os.path.join(folder, "casa-asso.dxf"))
        flat = ezdxf.readfile(os.path.join(folder, "piano.dxf"))
        return root, solid, flat, err

    def pairs(self, root, flat):
        """The flat drawing's entities with the picture's elements drawn for
        them, in order: one element each, an MTEXT one per line."""
        elements = picture_elements(root)
        out = []
        k = 0
        for e in flat.modelspace():
            t = e.dxftype()
            if t in ("MESH", "TOLERANCE"):
                continue
            n = 1
            if t == "MTEXT":
                n = len([line for line in e.plain_text().split("\n") if line])
            out.append((e, elements[k:k + n]))
            k += n
        self.assertEqual(k, len(elements), "one element per entity")
        return out

    def extent(self, flat):
        low, high = np.array(flat.header["$EXTMIN"])[:2], np.array(flat.header["$EXTMAX"])[:2]
        return float(np.linalg.norm(high - low))

    def test_strokes_lie_on_the_transformed_drawing(self):
        for version in self.runs:
            with self.subTest(version=version):
                root, solid, flat, _ = self.load(version)
                source = ezdxf.readfile(os.path.join(self.runs[version][0], "casa.dxf"))
                handles = {e.dxf.handle for e in source.modelspace()}
                extent = self.extent(flat)
                # By source entity: the pieces it became in either output.
                flat_groups = entities.group_output(handles, flat)
                solid_groups = entities.group_output(handles, solid)
                by_entity = {id(e): elements for e, elements in self.pairs(root, flat)}
                judged = 0
                for handle, group in flat_groups.items():
                    if any(e.dxftype() not in CURVES or e.dxftype() == "SPLINE" and not e.control_points or
                           e.dxftype() == "POLYLINE" and (e.is_poly_face_mesh or e.is_polygon_mesh)
                           for e in group):
                        continue
                    got = []
                    for e in group:
                        (tag, element, matrix, _), = by_entity[id(e)]
                        self.assertEqual(tag, "path")
                        got += support.path_polylines(element.get("d"), matrix)
                    want = [c for e in solid_groups[handle] for c in reference_curves(e)]
                    a = entities._worst(entities._samples(got), want)
                    b = entities._worst(entities._samples(want), got)
                    self.assertLess(max(a, b), 1e-3 * extent, (handle, [e.dxftype() for e in group]))
                    judged += 1
                self.assertGreater(judged, 20)

    def test_ellipses_are_exact_arcs(self):
        for version in self.runs:
            with self.subTest(version=version):
                root, _, flat, _ = self.load(version)
                tolerance = 1e-9 * self.extent(flat)
                count = 0
                for e, elements in self.pairs(root, flat):
                    if e.dxftype() != "ELLIPSE":
                        continue
                    (_, element, matrix, _), = elements
                    np.testing.assert_array_equal(matrix, np.diag([1.0, -1.0, 1.0]))
                    commands = support.path_commands(element.get("d"))
                    self.assertEqual(commands[0][0], "M")
                    self.assertTrue(all(c == "A" for c, _ in commands[1:]), commands)
                    d = e.dxf
                    major = np.array(d.major_axis)[:2]
                    rx, ry = np.linalg.norm(major), np.linalg.norm(major) * d.ratio
                    start = np.array(e.start_point)[:2]
                    end = np.array(e.end_point)[:2]
                    self.assertLess(np.linalg.norm(np.array(commands[0][1]) - start), tolerance)
                    for c, v in commands[1:]:
                        self.assertLess(abs(v[0] - rx), tolerance)
                        self.assertLess(abs(v[1] - ry), tolerance)
                        turn = (v[2] - math.degrees(math.atan2(major[1], major[0]))) % 180
                        self.assertLess(min(turn, 180 - turn), 1e-9)
                    self.assertLess(np.linalg.norm(np.array(commands[-1][1][5:7]) - end), tolerance)
                    count += 1
                self.assertGreater(count, 10)

    def test_texts_carry_their_frames(self):
        for version in self.runs:
            with self.subTest(version=version):
                root, _, flat, _ = self.load(version)
                count = 0
                for e, elements in self.pairs(root, flat):
                    if e.dxftype() not in ("TEXT", "ATTRIB"):
                        continue
                    (tag, element, matrix, _), = elements
                    self.assertEqual(tag, "text")
                    origin, baseline, up, align = entities.text_frame(e)
                    # Glyph x along the baseline, glyph y (down) against up;
                    # the picture's own flip after it.
                    m = np.diag([1.0, -1.0, 1.0]) @ support.parse_transform(element.get("transform"))
                    self.assertTrue(np.allclose(matrix, m))
                    inner = support.parse_transform(element.get("transform"))
                    anchor = align if (e.dxf.get("halign", 0) or e.dxf.get("valign", 0)) and \
                        e.dxf.get("halign", 0) not in (3, 5) and align is not None else origin
                    size = np.linalg.norm(baseline) + np.linalg.norm(up)
                    for want, have in [(baseline[:2], inner[:2, 0]), (-up[:2], inner[:2, 1])]:
                        self.assertLess(np.linalg.norm(want - have), 1e-9 * size)
                    self.assertLess(np.linalg.norm(anchor[:2] - inner[:2, 2]), 1e-9 * (size + np.linalg.norm(anchor)))
                    self.assertEqual("".join(element.itertext()), e.dxf.text)
                    count += 1
                self.assertGreater(count, 20)

    def test_hatches_fill_their_boundaries(self):
        for version in ("R2000", "R2018"):
            with self.subTest(version=version):
                root, _, flat, _ = self.load(version)
                extent = self.extent(flat)
                clips = {c.get("id"): c.find(SVG + "path") for c in root.iter(SVG + "clipPath")}
                kinds = []
                for e, elements in self.pairs(root, flat):
                    if e.dxftype() != "HATCH":
                        continue
                    (tag, element, matrix, _), = elements
                    want = [flipped(np.array(list(p.flattening(1e-4 * extent)))) for p in
                            ezdxf.path.from_hatch(e)]
                    clip = element.get("clip-path")
                    if clip is None:
                        # A solid fill: the path is the boundary, filled.
                        kinds.append("solid")
                        self.assertEqual(element.get("fill-rule"), "evenodd")
                        self.assertNotEqual(element.get("fill"), "none")
                        boundary = element
                    else:
                        # A pattern: its lines, clipped to the boundary.
                        kinds.append("pattern")
                        boundary = clips[clip[len("url(#"):-1]]
                        self.assertEqual(boundary.get("clip-rule"), "evenodd")
                        lines = support.path_polylines(element.get("d"), matrix)
                        segments = list(ezdxf.render.hatching.hatch_entity(e))
                        self.assertGreater(len(segments), 2)
                        ends = np.vstack([flipped(np.array([a, b])) for a, b in segments] +
                                         [flipped(np.array([(np.array(a) + np.array(b)) / 2])) for a, b in segments])
                        self.assertLess(entities._worst(ends, lines), 1e-3 * extent)
                    got = support.path_polylines(boundary.get("d"), matrix)
                    a = entities._worst(entities._samples(got), want)
                    b = entities._worst(entities._samples(want), got)
                    self.assertLess(max(a, b), 1e-3 * extent)
                self.assertEqual(sorted(kinds), ["pattern", "pattern", "solid"])

    def test_layers_colours_weights_and_page(self):
        for version in self.runs:
            with self.subTest(version=version):
                root, _, flat, _ = self.load(version)
                pairs = self.pairs(root, flat)
                runs = []
                for e, _ in pairs:
                    if not runs or runs[-1] != e.dxf.layer:
                        runs.append(e.dxf.layer)
                groups = [g.get("data-layer") for g in root.iter(SVG + "g") if g.get("data-layer") is not None]
                self.assertEqual(groups, runs)
                width = float(root.get("width")[:-2])
                height = float(root.get("height")[:-2])
                page = (297, 210) if width >= height else (210, 297)
                self.assertTrue(width <= page[0] + 1e-3 and height <= page[1] + 1e-3)
                self.assertTrue(abs(width - page[0]) < 1e-3 or abs(height - page[1]) < 1e-3)
                box = [float(v) for v in root.get("viewBox").split()]
                mm = width / box[2]  # the page's size has three decimals
                self.assertLess(abs(height / box[3] / mm - 1), 1e-5)
                red = [el for e, ((_, el, _, _),) in ((e, x) for e, x in pairs if len(x) == 1)
                       if e.dxf.layer == "ROSSO"]
                self.assertEqual([el.get("stroke") for el in red], ["#ff0000", "#0000ff"])
                for el in red:
                    weight = 0.25 if version == "R12" else 0.5  # R12 has no line weights
                    self.assertLess(abs(float(el.get("stroke-width")) * mm / weight - 1), 1e-5)
                plain = [el for e, x in pairs if e.dxftype() == "LINE" and e.dxf.layer == "0"
                         for (_, el, _, _) in x]
                self.assertTrue(plain)
                for el in plain:
                    self.assertEqual(el.get("stroke"), "#000000")  # colour 7 on white
                    self.assertLess(abs(float(el.get("stroke-width")) * mm / 0.25 - 1), 1e-5)

    def test_outputs_rules(self):
        solid_body = ("  0\nSECTION\n  2\nENTITIES\n  0\n3DSOLID\n  8\n0\n  1\nxx\n"
                      "  0\nLINE\n  8\n0\n 10\n0\n 20\n0\n 30\n0\n 11\n1\n 21\n1\n 31\n1\n"
                      "  0\nENDSEC\n  0\nEOF\n")
        empty = "  0\nSECTION\n  2\nENTITIES\n  0\nENDSEC\n  0\nEOF\n"
        # (input text, extra arguments, exit code, picture written, lines told)
        cases = [
            (solid_body, [], 0, True, ["sarvin: \"in.dxf\": Entita' tralasciate perche' la loro geometria "
                                       "non si puo' trasformare: 3DSOLID 1"]),
            (empty, [], 0, True, ["sarvin: \"in.dxf\": Attenzione: nel disegno non c'e' nulla da disegnare; "
                                  "l'immagine in \"OUT.SVG\" e' vuota"]),
            ("not a drawing\n", [], 74, False, None),
            (solid_body, ["-l"], 2, False, None),
        ]
        for text, extra, code, written, told in cases:
            with support.temporary_folder() as folder, self.subTest(extra=extra, code=code, text=text[:20]):
                with open(os.path.join(folder, "in.dxf"), "w") as f:
                    f.write(text)
                got, out, err = support.run(folder, "-q", "-n", *extra, "-t", "in.dxf", "OUT.SVG", *ANGLES)
                self.assertEqual(got, code, err)
                with open(os.path.join(folder, "in.dxf")) as f:
                    self.assertEqual(f.read(), text)
                self.assertEqual(os.path.exists(os.path.join(folder, "OUT.SVG")), written)
                self.assertEqual(sorted(os.listdir(folder)), sorted(["in.dxf"] + (["OUT.SVG"] if written else [])))
                if told is not None:
                    self.assertEqual(err.splitlines(), told)
                if written:
                    root = support.read_svg(os.path.join(folder, "OUT.SVG"))
                    self.assertEqual(root.get("version"), "1.1")
                    drawn = picture_elements(root)
                    self.assertEqual(len(drawn), 0 if text == empty else 1)

    def test_true_colours_on_the_white_page(self):
        # Writers often put a true white beside ACI 7: it draws black, as 7
        # does; any other true colour is drawn as it is.
        line = ("  0\nLINE\n  8\n0\n 62\n7\n420\n%d\n"
                " 10\n0\n 20\n0\n 30\n0\n 11\n1\n 21\n%d\n 31\n0\n")
        text = ("  0\nSECTION\n  2\nENTITIES\n" + line % (0xFFFFFF, 1) + line % (0x123456, 2) +
                "  0\nENDSEC\n  0\nEOF\n")
        with support.temporary_folder() as folder:
            with open(os.path.join(folder, "in.dxf"), "w") as f:
                f.write(text)
            got, _, err = support.run(folder, "-q", "-n", "-t", "in.dxf", "out.svg", *ANGLES)
            self.assertEqual(got, 0, err)
            root = support.read_svg(os.path.join(folder, "out.svg"))
            strokes = [el.get("stroke") for _, el, _, _ in picture_elements(root)]
            self.assertEqual(strokes, ["#000000", "#123456"])


if __name__ == "__main__":
    support.take_arguments()
    entities.PROBE = support.PROBE
    unittest.main(verbosity=2)
