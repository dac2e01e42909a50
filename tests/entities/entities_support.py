"""What the tests of the entity-aware transformer share: running it (through
the probe or the real binary), the maps, ezdxf's reference image of a drawing
under a map, and the comparison of an output's geometry with it.

Every test_entities_*.py script is run as

    /usr/bin/python3 SCRIPT ENTITIES_PROBE

and is then a unittest module.

The reference is ezdxf's own: it reads the input, turns circles and arcs into
ellipses, breaks polylines with bulges into lines and arcs, and transforms
the result by a Matrix44 of the map. The output is grouped by source entity
(an entity keeps its handle; the pieces it is split into follow it with new
handles), and each group is judged as a whole: every point sampled along a
reference curve lies within 1e-6 of the drawing's extent of the output's
curves and the other way round; discrete points (vertices, insertion points)
agree in order; text frames agree within 1e-9 relative.
"""
import math
import os
import subprocess
import sys
import tempfile

import ezdxf
import numpy as np
from ezdxf.entities import Ellipse
from ezdxf.entities.boundary_paths import ArcEdge, EllipseEdge, LineEdge, PolylinePath, SplineEdge
from ezdxf.math import OCS, ConstructionArc, Matrix44, Vec3

PROBE = None
CURVE_TOLERANCE = 1e-6
FRAME_TOLERANCE = 1e-9
SAMPLES = 41
DENSE = 6000


def take_arguments():
    """The probe's path from the command line; the rest is unittest's."""
    global PROBE
    PROBE = os.path.abspath(sys.argv[1])
    del sys.argv[1]


# Maps of every kind the transformer must get right: a shear with a
# translation, a non-uniform scale under a rotation, a mirror, and an oblique
# axonometry like the program's (drawing x and y, depth as z).
def _rotation(axis, angle):
    a = np.array(axis, float) / np.linalg.norm(axis)
    c, s = math.cos(angle), math.sin(angle)
    k = np.array([[0, -a[2], a[1]], [a[2], 0, -a[0]], [-a[1], a[0], 0]])
    return np.eye(3) * c + s * k + (1 - c) * np.outer(a, a)


def _affine(linear, translation):
    m = np.zeros((3, 4))
    m[:, :3] = linear
    m[:, 3] = translation
    return m


MAPS = {
    "shear": _affine([[1, 0.4, 0.2], [0.1, 1.2, -0.3], [0.05, 0.3, 0.9]], [3, -2, 1]),
    "scale": _affine(_rotation((1, 2, 3), 0.7) @ np.diag([2.0, 0.5, 1.5]) @ _rotation((3, -1, 1), 0.4),
                     [-10, 4, 0.5]),
    "mirror": _affine(np.diag([-1.0, 1.0, 1.0]) @ _rotation((0, 1, 1), 0.3) @ np.diag([1.0, 1.3, 0.8]),
                      [0, 0, 0]),
    "oblique": _affine([[0.7071067811865476, -0.7071067811865476, 0.0],
                        [-0.4082482904638631, -0.4082482904638631, 0.816496580927726],
                        [0.6, 0.55, 0.58]], [0, 0, 0]),
}


def matrix44(m):
    """ezdxf's matrix of the map: row vectors, the translation in the last row."""
    m = np.asarray(m, float)
    return Matrix44([m[0][0], m[1][0], m[2][0], 0, m[0][1], m[1][1], m[2][1], 0,
                     m[0][2], m[1][2], m[2][2], 0, m[0][3], m[1][3], m[2][3], 1])


def map_arguments(m):
    return [repr(float(v)) for v in np.asarray(m, float).reshape(12)]


def run_probe(m, source, target, max_entities=None):
    """Runs the probe; returns (exit code, standard error text)."""
    extra = [] if max_entities is None else [str(max_entities)]
    done = subprocess.run([PROBE] + map_arguments(m) + [source, target] + extra,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=600)
    return done.returncode, done.stderr.decode("utf-8", "replace")


# --- Geometry of entities -------------------------------------------------

def _ellipse_points(e, count):
    d = e.dxf
    centre = np.array(d.center)
    major = np.array(d.major_axis)
    normal = np.array(Vec3(d.extrusion).normalize())
    minor = np.cross(normal, major) * d.ratio
    start, end = d.start_param % math.tau, d.end_param % math.tau
    span = (end - start) % math.tau
    if span < 1e-12 or abs(span - math.tau) < 1e-12:
        span = math.tau
    t = start + np.linspace(0, span, count)
    return centre + np.outer(np.cos(t), major) + np.outer(np.sin(t), minor)


def _polyline_vertices(e):
    if e.dxftype() == "LWPOLYLINE":
        points = [np.array(p) for p in e.vertices_in_wcs()]
        closed = e.closed
    else:
        ocs = e.ocs() if e.is_2d_polyline else None
        points = []
        for v in e.vertices:
            if e.dxf.flags & 6 and v.dxf.flags & 16:
                continue  # a fitted polyline's frame is not drawn
            p = Vec3(v.dxf.location)
            if ocs is not None:
                p = ocs.to_wcs(Vec3(p.x, p.y, e.dxf.elevation.z))
            points.append(np.array(p))
        closed = e.is_closed
    if closed and points:
        points.append(points[0])
    return np.array(points)


def _has_bulges(e):
    if e.dxftype() == "LWPOLYLINE":
        return any(b for *_, b in e.get_points("xyb"))
    return e.is_2d_polyline and any(v.dxf.bulge for v in e.vertices)


def _ellipse_count(e, dense, extent):
    """Points for an ellipse: dense for one the size of the drawing, fewer
    for a smaller one, with the same chord error against the extent."""
    if extent is None:
        return dense
    size = np.linalg.norm(np.array(e.dxf.major_axis))
    return int(min(dense, max(200, dense * math.sqrt(size / extent))))


def curve_polylines(e, dense, extent=None):
    """The entity's curves as polylines (arrays of points); empty when it is
    not a curve. With the drawing's extent, small ellipses get fewer points."""
    t = e.dxftype()
    if t == "LINE":
        return [np.array([e.dxf.start, e.dxf.end])]
    if t in ("CIRCLE", "ARC"):
        circle = Ellipse.from_arc(e)
        return [_ellipse_points(circle, _ellipse_count(circle, dense, extent))]
    if t == "ELLIPSE":
        return [_ellipse_points(e, _ellipse_count(e, dense, extent))]
    if t == "SPLINE":
        return [np.array(list(e.construction_tool().approximate(min(dense, 4000))))]
    if t in ("LWPOLYLINE", "POLYLINE"):
        if t == "POLYLINE" and (e.is_poly_face_mesh or e.is_polygon_mesh):
            return []
        if _has_bulges(e):
            out = []
            for piece in e.virtual_entities():
                out += curve_polylines(piece, dense, extent)
            return out
        return [_polyline_vertices(e)]
    return []


def text_frame(e):
    """Origin, baseline and up vector of a TEXT or ATTRIB in world space, and
    its alignment point when it has one."""
    d = e.dxf
    ocs = OCS(d.extrusion)
    h, w = d.height, d.get("width", 1.0)
    rot = math.radians(d.get("rotation", 0.0))
    k = math.tan(math.radians(d.get("oblique", 0.0)))
    flags = d.get("text_generation_flag", 0)
    sx = -1 if flags & 2 else 1
    sy = -1 if flags & 4 else 1
    along = Vec3(math.cos(rot), math.sin(rot), 0)
    across = Vec3(-math.sin(rot), math.cos(rot), 0)
    baseline = ocs.to_wcs(along * (sx * h * w))
    # Slanted upright, then stretched: the strokes lean by atan(w k).
    up = ocs.to_wcs(along * (sx * h * w * k) + across * (sy * h))
    origin = ocs.to_wcs(d.insert)
    align = ocs.to_wcs(d.align_point) if d.hasattr("align_point") else None
    return np.array(origin), np.array(baseline), np.array(up), None if align is None else np.array(align)


def discrete_points(e):
    """Points an entity is made of where it is not a curve, in order."""
    t = e.dxftype()
    d = e.dxf
    if t == "POINT":
        return np.array([d.location])
    if t == "3DFACE":
        return np.array([d.vtx0, d.vtx1, d.vtx2, d.vtx3])
    if t in ("SOLID", "TRACE"):
        return np.array(e.wcs_vertices())
    if t in ("XLINE", "RAY"):
        return np.array([d.start, Vec3(d.start) + Vec3(d.unit_vector).normalize()])
    if t == "POLYLINE" and (e.is_poly_face_mesh or e.is_polygon_mesh):
        return np.array([v.dxf.location for v in e.vertices if v.dxf.flags & 64])
    if t == "LEADER":
        return np.array(list(e.vertices))
    if t == "MESH":
        return np.array(list(e.vertices))
    if t == "MTEXT":
        return np.array([d.insert])
    return None


def mtext_frame(e):
    """Insertion point, unit direction and the up vector of an MTEXT."""
    d = e.dxf
    normal = Vec3(d.extrusion).normalize()
    if d.hasattr("text_direction"):
        x = Vec3(d.text_direction).normalize()
    else:
        x = OCS(normal).to_wcs(Vec3.from_deg_angle(d.get("rotation", 0.0)))
    return np.array(d.insert), np.array(x), np.array(normal.cross(x) * d.char_height)


def hatch_ocs_world(hatch):
    ocs = OCS(hatch.dxf.extrusion)
    z = Vec3(hatch.dxf.elevation).z
    return lambda p: np.array(ocs.to_wcs(Vec3(p[0], p[1], z)))


def hatch_edge_curves(hatch, samples=64):
    """Each path as a list of edges, each (kind, points along it in the order
    it is traversed, in world coordinates)."""
    world = hatch_ocs_world(hatch)
    paths = []
    for path in hatch.paths:
        edges = []
        if isinstance(path, PolylinePath):
            points = [world(v) for v in path.vertices]
            assert not any(v[2] for v in path.vertices), "bulges left in a polyline path"
            if path.is_closed:
                points.append(points[0])
            for a, b in zip(points, points[1:]):
                edges.append(("line", np.array([a, b])))
        else:
            for e in path.edges:
                if isinstance(e, LineEdge):
                    edges.append(("line", np.array([world(e.start), world(e.end)])))
                    continue
                if isinstance(e, ArcEdge):
                    tool = ConstructionArc(e.center, e.radius, e.start_angle, e.end_angle)
                    span = (e.end_angle - e.start_angle) % 360 or 360
                    points = list(tool.vertices(np.linspace(e.start_angle, e.start_angle + span, samples)))
                elif isinstance(e, EllipseEdge):
                    tool = e.construction_tool()
                    points = list(tool.vertices(tool.params(samples)))
                else:
                    points = list(e.construction_tool().approximate(samples))
                points = [world(q) for q in points]
                if not isinstance(e, SplineEdge) and not e.ccw:
                    points.reverse()
                edges.append(("spline" if isinstance(e, SplineEdge) else "ellipse", np.array(points)))
        paths.append(edges)
    return paths


# --- The reference --------------------------------------------------------

def reference_pieces(e, m44):
    """ezdxf's image of one source entity: the entities it becomes."""
    t = e.dxftype()
    if t in ("CIRCLE", "ARC"):
        return [Ellipse.from_arc(e).transform(m44)]
    if t in ("LWPOLYLINE", "POLYLINE") and _has_bulges(e):
        out = []
        for piece in e.virtual_entities():
            out += reference_pieces(piece, m44)
        return out
    if t in ("TEXT", "ATTRIB", "MTEXT"):
        return [e]  # judged by its frame, mapped here
    if t == "SPLINE" and e.fit_point_count() and not e.control_point_count():
        # Drawn through the control points CAD computes from the fit points:
        # those are mapped, not the fit points (interpolation is no affine map).
        copy = e.copy()
        copy.apply_construction_tool(e.construction_tool())
        copy.fit_points = []
        copy.transform(m44)
        return [copy]
    copy = e.copy()
    copy.transform(m44)
    return [copy]


def _segment_distances(points, polyline):
    """Distance of each point to the polyline: to the segments at its nearest
    few vertices (the vertices are dense against the curve's bends, and a
    few of them let another stretch of curve pass close by)."""
    if len(polyline) == 1:
        return np.linalg.norm(points - polyline[0], axis=1)
    if len(points) > 256:  # in chunks, to keep the arrays small
        return np.concatenate([_segment_distances(points[k:k + 256], polyline)
                               for k in range(0, len(points), 256)])
    diff = points[:, None, :] - polyline[None, :, :]
    d2 = np.einsum("kij,kij->ki", diff, diff)
    few = min(16, len(polyline))
    nearest = np.argpartition(d2, few - 1, axis=1)[:, :few]
    best = np.sqrt(np.min(d2, axis=1))
    last = len(polyline) - 2
    index = np.concatenate([np.clip(nearest - 1, 0, last), np.clip(nearest, 0, last)], axis=1)
    a, b = polyline[index], polyline[index + 1]
    ab = b - a
    ap = points[:, None, :] - a
    ab2 = np.einsum("kij,kij->ki", ab, ab)
    f = np.clip(np.einsum("kij,kij->ki", ap, ab) / np.where(ab2 > 0, ab2, 1), 0, 1)
    along = np.linalg.norm(ap - f[:, :, None] * ab, axis=2)
    return np.minimum(best, np.min(along, axis=1))


def _samples(polylines):
    """Points along each polyline: SAMPLES of each, fewer when there are many
    (a polyline of hundreds of segments), never fewer than its ends and middle."""
    out = []
    count = max(3, min(SAMPLES, 4000 // max(1, len(polylines))))
    for line in polylines:
        if len(line) <= 2:
            line = np.array([line[0] + (line[-1] - line[0]) * f for f in np.linspace(0, 1, count)])
        else:
            idx = np.linspace(0, len(line) - 1, max(count, min(len(line), SAMPLES))).round().astype(int)
            line = line[idx]
        out.append(line)
    return np.vstack(out) if out else np.zeros((0, 3))


def _densified(line, pieces=1000):
    """The polyline with its long segments cut, so that a point's nearest
    vertex lies on the segment nearest to it."""
    if len(line) < 2:
        return line
    lengths = np.linalg.norm(np.diff(line, axis=0), axis=1)
    step = max(float(np.sum(lengths)) / pieces, 1e-300)
    out = [line[:1]]
    for a, b, length in zip(line[:-1], line[1:], lengths):
        n = max(1, int(math.ceil(length / step)))
        out.append(a + np.outer(np.arange(1, n + 1) / n, b - a))
    return np.vstack(out)


def _worst(points, polylines):
    """The largest distance from a point to the nearest of the polylines. A
    polyline is measured only for the points its bounding box could bring
    nearer than the nearest one found so far."""
    if len(points) == 0:
        return 0.0
    best = np.full(len(points), np.inf)
    for line in polylines:
        low, high = line.min(axis=0), line.max(axis=0)
        to_box = np.linalg.norm(np.maximum(0, np.maximum(low - points, points - high)), axis=1)
        near = to_box < best
        if near.any():
            best[near] = np.minimum(best[near], _segment_distances(points[near], _densified(line)))
    return float(np.max(best))


# --- Polylines with width --------------------------------------------------

WIDE_SEGMENTS = 3000  # ezdxf's segments for a whole turn of a band's reference


def has_width(e):
    if e.dxftype() == "LWPOLYLINE":
        return bool(e.dxf.const_width) or any(s or w for s, w in e.get_points("se"))
    if e.dxftype() != "POLYLINE" or not e.is_2d_polyline:
        return False
    d = e.dxf
    return bool(d.default_start_width or d.default_end_width) or \
        any(v.dxf.get("start_width", 0) or v.dxf.get("end_width", 0) for v in e.vertices)


def _to_world(ocs, elevation, points):
    return np.array([np.array(ocs.to_wcs(Vec3(p.x, p.y, elevation))) for p in points])


def wide_reference(e, m44):
    """ezdxf's trace of a polyline with width, mapped: ("face", corners in
    SOLID order) and ("band", dense outline, its start line, its end line,
    True for a band of no width)."""
    from ezdxf.render.trace import LinearTrace, TraceBuilder
    ocs = e.ocs()
    elevation = e.dxf.elevation if e.dxftype() == "LWPOLYLINE" else e.dxf.elevation.z
    coarse = TraceBuilder.from_polyline(e)
    dense = TraceBuilder.from_polyline(e, segments=WIDE_SEGMENTS)
    out = []
    for trace, fine in zip(coarse, dense):
        if isinstance(trace, LinearTrace):
            for face in trace.faces():
                corners = _to_world(ocs, elevation, [face[0], face[1], face[3], face[2]])
                out.append(("face", np.array([_apply(m44, c) for c in corners])))
            continue
        stations = fine._stations
        outline = [s.vertex1 for s in stations] + [s.vertex0 for s in reversed(stations)]
        outline.append(outline[0])
        world = np.array([_apply(m44, c) for c in _to_world(ocs, elevation, outline)])
        ends = [_to_world(ocs, elevation, [s.vertex1, s.vertex0]) for s in (stations[0], stations[-1])]
        ends = [np.array([_apply(m44, c) for c in pair]) for pair in ends]
        zero = all(s.vertex0.isclose(s.vertex1) for s in stations)
        out.append(("band", world, ends[0], ends[1], zero))
    return out


def solid_corners(e):
    ocs = OCS(e.dxf.extrusion)
    return np.array([np.array(ocs.to_wcs(e.dxf.get("vtx%d" % k))) for k in range(4)])


def _compare_wide(judged, name, e, got, m44, tolerance):
    """The output of a polyline with width against ezdxf's trace: each
    straight face a SOLID with its corners; each bulge's band the outline of
    a solid HATCH (or a chain of SOLIDs from the band's start line to its end
    line) lying on the dense band and the band on it; a band of no width its
    curve. Returns the count of output entities judged."""
    k = 0
    for piece in wide_reference(e, m44):
        if k >= len(got):
            judged.fail("%s: the output ends before the trace" % name)
            return k
        if piece[0] == "face":
            if got[k].dxftype() != "SOLID":
                judged.fail("%s: %s for a face" % (name, got[k].dxftype()))
                return k
            apart = float(np.max(np.linalg.norm(solid_corners(got[k]) - piece[1], axis=1)))
            if apart > tolerance:
                judged.fail("%s: face %d apart by %.3g" % (name, k, apart))
            k += 1
            continue
        _, outline, start, end, zero = piece
        t = got[k].dxftype()
        if zero:
            lines = curve_polylines(got[k], 4000)
            k += 1
        elif t == "HATCH":
            if got[k].dxf.solid_fill != 1:
                judged.fail("%s: a band's HATCH not filled" % name)
            lines = [points for path in hatch_edge_curves(got[k], 800) for _, points in path]
            k += 1
        elif t == "SOLID":
            chain = []
            while k < len(got) and got[k].dxftype() == "SOLID":
                chain.append(solid_corners(got[k]))
                k += 1
                if np.max(np.linalg.norm(chain[-1][2:] - end, axis=1)) < tolerance:
                    break
            if np.max(np.linalg.norm(chain[0][:2] - start, axis=1)) > tolerance or \
                    np.max(np.linalg.norm(chain[-1][2:] - end, axis=1)) > tolerance:
                judged.fail("%s: a band's SOLIDs do not run from its start to its end" % name)
                return k
            inner = np.array([c[0] for c in chain] + [chain[-1][2]])
            outer = np.array([c[1] for c in chain] + [chain[-1][3]])
            lines = [inner, outer, chain[0][:2], chain[-1][2:]]
        else:
            judged.fail("%s: %s for a band" % (name, t))
            return k
        if not lines:
            judged.fail("%s: a band with no outline" % name)
            continue
        a = _worst(_samples([outline]), lines)
        b = _worst(_samples(lines), [outline])
        if max(a, b) > tolerance:
            judged.fail("%s: band apart by %.3g (tolerance %.3g)" % (name, max(a, b), tolerance))
    return k


class Judgement:
    """The differences found between an output and the reference."""

    def __init__(self):
        self.failures = []
        self.groups = 0
        self.unreferenced = 0

    def fail(self, text):
        if len(self.failures) < 20:
            self.failures.append(text)


def model_entities(doc):
    return [e for e in doc.modelspace()]


def group_output(source_handles, output_doc, loose=False):
    """Output entities grouped under the source handle they came from (when
    loose, entities before the first such one, from an exploded reference,
    are passed over)."""
    groups = {}
    current = None
    for e in output_doc.modelspace():
        h = e.dxf.handle
        if h in source_handles:
            current = h
            groups.setdefault(h, [])
        if current is None:
            if loose:
                continue
            raise AssertionError("output entity %s %s before any source entity" % (e.dxftype(), h))
        groups[current].append(e)
    return groups


def drawing_extent(points):
    if len(points) == 0:
        return 1.0
    span = np.max(points, axis=0) - np.min(points, axis=0)
    return max(float(np.max(span)), 1e-9)


def compare(source_path, output_path, m, curve_tolerance=CURVE_TOLERANCE, left_out=(), only=None, limit=None):
    """Compares the output's geometry with ezdxf's reference image of the
    source under the map, leaving aside the types named in left_out and
    paper space; returns a Judgement.

    With only (a set of types), just the source entities of those types are
    judged, and loosely, for drawings where other entities (block references
    exploded into entities with new handles of their own) may follow one in
    its group: each reference curve lies on the group's curves, and the
    entity that kept the source's handle lies on the reference. An entity
    ezdxf cannot build a reference for is counted in judged.unreferenced.
    With limit, only that many of the source's entities are judged (every
    n-th one, spread over the drawing)."""
    m44 = matrix44(m)
    linear = np.asarray(m, float)[:, :3]
    source = ezdxf.readfile(source_path)
    output = ezdxf.readfile(output_path)
    judged = Judgement()
    entries = []
    reference_points = []
    for e in model_entities(source):
        if e.dxftype() in left_out or (only is not None and e.dxftype() not in only):
            continue
        try:
            pieces = reference_pieces(e, m44)
        except Exception:  # ezdxf's own limits (a map it cannot write back)
            if only is None:
                raise
            judged.unreferenced += 1
            continue
        entries.append((e, pieces))
        for p in pieces:
            for line in curve_polylines(p, 2000):
                reference_points.append(line)
            d = discrete_points(p)
            if d is not None and p.dxftype() != "MTEXT":
                reference_points.append(d)
    extent = drawing_extent(np.vstack(reference_points) if reference_points else np.zeros((0, 3)))
    tolerance = curve_tolerance * extent
    handles = {e.dxf.handle for e in model_entities(source)} if only is not None else \
        {e.dxf.handle for e, _ in entries}
    groups = group_output(handles, output, loose=only is not None)
    if limit is not None and len(entries) > limit:
        entries = entries[::int(math.ceil(len(entries) / limit))]
    for e, pieces in entries:
        name = "%s %s (line of the source's handle)" % (e.dxftype(), e.dxf.handle)
        got = groups.get(e.dxf.handle)
        if got is None:
            judged.fail(name + ": not in the output")
            continue
        loose = only is not None
        if e.dxftype() in ("LWPOLYLINE", "POLYLINE") and has_width(e):
            judged.groups += 1
            used = _compare_wide(judged, name, e, got, m44, tolerance)
            if not loose and used != len(got):
                judged.fail("%s: %d more pieces than the trace" % (name, len(got) - used))
            continue
        if loose:
            # No more than the pieces the entity itself can become.
            most = 1
            if e.dxftype() == "LWPOLYLINE":
                most = 2 * len(e) + 2
            elif e.dxftype() == "POLYLINE":
                most = 2 * len(e.vertices) + 2
            got = got[:most]
        judged.groups += 1
        t = e.dxftype()
        if t in ("TEXT", "ATTRIB"):
            _compare_text(judged, name, e, got, m44, linear, extent)
            continue
        if t == "MTEXT":
            _compare_mtext(judged, name, e, got, m44, linear, extent)
            continue
        want_curves = [c for p in pieces for c in curve_polylines(p, DENSE, extent)]
        got_curves = [c for g in got for c in curve_polylines(g, DENSE, extent)]
        if want_curves or got_curves:
            if not want_curves or not got_curves:
                judged.fail("%s: curves %d in the reference, %d in the output" % (name, len(want_curves), len(got_curves)))
                continue
            a = _worst(_samples(want_curves), got_curves)
            kept = got_curves if not loose else [c for c in curve_polylines(got[0], DENSE, extent)]
            b = _worst(_samples(kept), want_curves) if kept else 0.0
            if max(a, b) > tolerance:
                judged.fail("%s: curves apart by %.3g (tolerance %.3g) into %s" %
                            (name, max(a, b), tolerance, [g.dxftype() for g in got]))
            continue
        want = [discrete_points(p) for p in pieces]
        have = [discrete_points(g) for g in got]
        if any(w is None for w in want) or any(h is None for h in have):
            judged.fail("%s: no geometry to compare in %s" % (name, [g.dxftype() for g in got]))
            continue
        want, have = np.vstack(want), np.vstack(have)
        if want.shape != have.shape:
            judged.fail("%s: %s points against %s" % (name, have.shape, want.shape))
        elif float(np.max(np.linalg.norm(want - have, axis=1))) > tolerance:
            judged.fail("%s: points apart by %.3g" % (name, float(np.max(np.linalg.norm(want - have, axis=1)))))
    return judged


def _apply(m44, p):
    return np.array(m44.transform(Vec3(*p)))


def _compare_text(judged, name, e, got, m44, linear, extent):
    if len(got) != 1 or got[0].dxftype() != e.dxftype():
        judged.fail("%s: became %s" % (name, [g.dxftype() for g in got]))
        return
    origin, baseline, up, align = text_frame(e)
    o2, b2, u2, a2 = text_frame(got[0])
    size = np.linalg.norm(linear @ baseline) + np.linalg.norm(linear @ up)
    checks = [("origin", _apply(m44, origin), o2, extent + np.linalg.norm(o2)),
              ("baseline", linear @ baseline, b2, size), ("up", linear @ up, u2, size)]
    if align is not None:
        if a2 is None:
            judged.fail(name + ": alignment point lost")
            return
        checks.append(("alignment", _apply(m44, align), a2, extent + np.linalg.norm(a2)))
    for what, want, have, scale in checks:
        if np.linalg.norm(want - have) > FRAME_TOLERANCE * scale:
            judged.fail("%s: %s %s against %s" % (name, what, have, want))


def _compare_mtext(judged, name, e, got, m44, linear, extent):
    if len(got) != 1 or got[0].dxftype() != "MTEXT":
        judged.fail("%s: became %s" % (name, [g.dxftype() for g in got]))
        return
    insert, x, up = mtext_frame(e)
    i2, x2, u2 = mtext_frame(got[0])
    xi, ui = linear @ x, linear @ up
    direction = xi / np.linalg.norm(xi)
    height = np.linalg.norm(ui - direction * np.dot(ui, direction))
    normal = np.cross(xi, ui)
    normal /= np.linalg.norm(normal)
    got_normal = np.array(Vec3(got[0].dxf.extrusion).normalize())
    checks = [("insertion", _apply(m44, insert), i2, extent + np.linalg.norm(i2)),
              ("direction", direction, x2, 1), ("normal", normal, got_normal, 1),
              ("height", np.array([height]), np.array([got[0].dxf.char_height]), height)]
    for what, want, have, scale in checks:
        if np.linalg.norm(want - have) > FRAME_TOLERANCE * scale:
            judged.fail("%s: %s %s against %s" % (name, what, have, want))


def audit_errors(path):
    doc = ezdxf.readfile(path)
    auditor = doc.audit()
    return len(auditor.errors), doc


def transform_audited(test, m, source, target):
    """Runs the probe on source under m and asserts what every whole drawing
    must give: exit 0, nothing left out, and an output that ezdxf's auditor
    finds no more errors in than the input. The audited documents, source
    and output."""
    code, err = run_probe(m, source, target)
    test.assertEqual(code, 0, err)
    test.assertNotIn("tralasciate", err)
    before, src = audit_errors(source)
    after, out = audit_errors(target)
    test.assertLessEqual(after, before)
    return src, out


def check_each_map(test, doc, name, check):
    """Saves doc as name in a temporary folder, transforms it under each of
    MAPS (audited, see transform_audited) and calls check(src, out, m44) on
    each result inside a subtest of its own."""
    with temporary_folder() as folder:
        source = os.path.join(folder, name)
        doc.saveas(source)
        for map_name, m in MAPS.items():
            with test.subTest(map=map_name):
                target = os.path.join(folder, "out-%s.dxf" % map_name)
                src, out = transform_audited(test, m, source, target)
                check(src, out, matrix44(m))


def temporary_folder():
    return tempfile.TemporaryDirectory(prefix="sarvin-entities-")
