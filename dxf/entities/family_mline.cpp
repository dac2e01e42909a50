// MLINE. Its vertices hold the final geometry (scale and justification
// applied): at each vertex, element k of the style meets the miter at the
// vertex plus the miter direction times the element's first parameter. It
// is drawn, as ezdxf draws it (ezdxf.render.mline), by
// - the fill, when the style has one: a solid HATCH between the outermost
//   elements, closed by the ends (half circles for round caps), in the
//   style's fill colour;
// - the start caps of an open MLINE: a square one as two LINEs from the
//   outermost elements to their middle, a round one as the arc between them
//   (two quarter arcs for elements of two colours), inner arcs between the
//   next elements in;
// - one LINE per element and segment, in the element's colour and
//   linetype;
// - the miters, when the style shows them, at the inner vertices;
// - the end caps of an open MLINE.
// Each piece is a record of its own type, mapped by its family like any
// other entity of the drawing; they are all new entities (an MLINE has no
// image of its own type). The dashes the element parameters may describe
// are not drawn, as the elements' linetypes draw them. An MLINE whose style
// the file does not define, or whose vertices do not match its style, is
// left out and counted.

#include "dxf/entities/family_mline.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "dxf/entities/entity_error.h"
#include "dxf/entities/families.h"
#include "dxf/entities/family_support.h"
#include "dxf/entities/pair_reader.h"
#include "dxf/entities/pair_writer.h"
#include "dxf/entities/trig.h"
#include "geometry/constants.h"

namespace sarvin::entities {

namespace {

constexpr long long kFill = 1;
constexpr long long kMiters = 2;
constexpr long long kStartSquare = 16;
constexpr long long kStartInnerArcs = 32;
constexpr long long kStartRound = 64;
constexpr long long kEndSquare = 256;
constexpr long long kEndInnerArcs = 512;
constexpr long long kEndRound = 1024;
constexpr long long kClosed = 2;  // MLINE flag

// Builds the record of one piece: its type, the MLINE's common groups, then
// the piece's own groups.
class PieceRecord {
 public:
  PieceRecord(const View& mline, const EntityParts& parts) : mline_(mline), parts_(parts) {}

  Record& Begin(std::string_view type, std::string_view colour, std::string_view linetype) {
    record_.Clear();
    record_.Add(RawPair{0, type, mline_.Line()});
    for (int code : kCommonCodes) {
      // The pieces take their colour and linetype from the style; a true
      // colour of the MLINE is not a CAD program's colour of its lines.
      if (code == 420) continue;
      std::string_view value = CommonValue(mline_, parts_, code);
      if (code == 62 && !colour.empty()) value = colour;
      if (code == 6 && !linetype.empty()) value = linetype;
      if (!value.empty()) Text(code, value);
    }
    return record_;
  }
  void Text(int code, std::string_view value) { record_.Add(RawPair{code, value, mline_.Line()}); }
  void Real(int code, long double value) {
    char text[kShortestRoom];
    std::size_t size = 0;
    if (!FormatReal(value, text, size))
      ThrowBadFile(mline_.Line(), "MLINE con coordinate fuori misura");
    record_.Add(RawPair{code, std::string_view(text, size), mline_.Line()});
  }
  void Int(int code, long long value) { Text(code, std::to_string(value)); }
  void Point(int code, Vec3 p) {
    Real(code, p.x);
    Real(code + 10, p.y);
    Real(code + 20, p.z);
  }
  const Record& Done() const { return record_; }

 private:
  const View& mline_;
  const EntityParts& parts_;
  Record record_;
};

struct MlineVertex {
  Vec3 location, direction, miter;
  std::vector<long double> firstParams;  // per element; 0 where it has none
};

}  // namespace

void MlineStyles::Load() {
  loaded_ = true;
  // At given offsets: the readers of the entities go on where they are.
  PairReader reader(fd_, PairReader::WholeFile{});
  RawPair p;
  MlineStyle* style = nullptr;
  bool elements = false;
  while (reader.Next(p)) {
    if (p.code == 0) {
      style = nullptr;
      if (Stripped(p.value) == "MLINESTYLE") {
        styles_.emplace_back();
        style = &styles_.back();
        elements = false;
      }
      continue;
    }
    if (style == nullptr) continue;
    const std::string_view value = Stripped(p.value);
    long double real = 0;
    switch (p.code) {
      case 5:
        style->handle = std::string(value);
        break;
      case 2:
        style->name = std::string(value);
        break;
      case 70:
        ParseInt(value, style->flags);
        break;
      case 71:
        elements = true;
        break;
      case 62:
        if (!elements) {
          style->fillColour = std::string(value);
        } else if (!style->elements.empty()) {
          style->elements.back().colour = std::string(value);
        }
        break;
      case 49:
        if (elements && ParseReal(value, real)) style->elements.push_back({real});
        break;
      case 6:
        if (elements && !style->elements.empty())
          style->elements.back().linetype = std::string(value);
        break;
      default:
        break;
    }
  }
}

const MlineStyle* MlineStyles::Find(std::string_view handle, std::string_view name) {
  {
    const std::lock_guard<std::mutex> lock(loading_);
    if (!loaded_) {
      try {
        Load();
      } catch (...) {
        failed_ = std::current_exception();
      }
    }
    if (failed_) std::rethrow_exception(failed_);
  }
  handle = Stripped(handle);
  name = Stripped(name);
  for (const MlineStyle& s : styles_) {
    if (!handle.empty() && SameName(s.handle, handle)) return &s;
  }
  for (const MlineStyle& s : styles_) {
    if (!name.empty() && SameName(s.name, name)) return &s;
  }
  return nullptr;
}

void TransformMline(const EntityContext& context, const Record& record, const AffineMap& map,
                    EntitySink& sink) {
  const View v(record, 0);
  const EntityParts parts = PartsOf(v);
  const MlineStyle* style =
      context.mlineStyles == nullptr ? nullptr : context.mlineStyles->Find(v.Text(340), v.Text(2));
  // The vertices, each followed by its parameters element by element: 74
  // counts an element's 41s (the first places it), 75 its 42s.
  std::vector<MlineVertex> vertices;
  long long pending = 0;
  bool first = false;
  for (std::size_t i = parts.bodyBegin; i < parts.xdataBegin; ++i) {
    if (!IsBodyField(v, parts, i)) continue;
    const int code = v.Code(i);
    if (code == 11 || code == 12 || code == 13) {
      Vec3 p{v.RealAt(i), 0, 0};
      if (i + 1 < parts.xdataBegin && v.Code(i + 1) == code + 10) {
        p.y = v.RealAt(++i);
        if (i + 1 < parts.xdataBegin && v.Code(i + 1) == code + 20) p.z = v.RealAt(++i);
      }
      if (code == 11) {
        vertices.push_back({p, {}, {}, {}});
      } else if (!vertices.empty()) {
        (code == 12 ? vertices.back().direction : vertices.back().miter) = p;
      }
    } else if (code == 74 && !vertices.empty()) {
      vertices.back().firstParams.push_back(0);
      pending = v.IntAt(i);
      first = true;
    } else if (code == 41 && pending > 0 && !vertices.empty()) {
      if (first) vertices.back().firstParams.back() = v.RealAt(i);
      first = false;
      --pending;
    }
  }
  const std::size_t count = style == nullptr ? 0 : style->elements.size();
  bool drawable = count > 0 && vertices.size() >= 2;
  for (const MlineVertex& m : vertices)
    drawable = drawable && m.firstParams.size() == count;
  if (!drawable) {
    sink.LeaveOut(v.Type());
    return;
  }

  const Vec3 extrusion = v.Extrusion();
  const OcsAxes axes = ArbitraryAxes(extrusion);
  const bool closed = (v.Int(71, 0) & kClosed) != 0;
  const long long flags = style->flags;
  // The elements from the lowest offset up (the first of equal ones).
  std::vector<std::size_t> ordered;
  {
    std::vector<long double> offsets;
    for (const MlineStyle::Element& e : style->elements)
      offsets.push_back(e.offset);
    std::vector<long double> sorted = offsets;
    std::sort(sorted.begin(), sorted.end());
    for (long double o : sorted) {
      ordered.push_back(
          static_cast<std::size_t>(std::find(offsets.begin(), offsets.end(), o) - offsets.begin()));
    }
  }
  const std::size_t bottom = ordered.front(), top = ordered.back();
  std::vector<std::vector<Vec3>> miters;
  for (const MlineVertex& m : vertices) {
    std::vector<Vec3> points;
    for (long double offset : m.firstParams)
      points.push_back(Add(m.location, Scale(m.miter, offset)));
    miters.push_back(std::move(points));
  }
  if (closed) miters.push_back(miters.front());

  PieceRecord piece(v, parts);
  auto emit = [&]() { TransformRecord(context, piece.Done(), map, sink); };
  auto line = [&](Vec3 a, Vec3 b, const MlineStyle::Element& e) {
    piece.Begin("LINE", e.colour, e.linetype);
    piece.Point(10, a);
    piece.Point(11, b);
    emit();
  };
  // A square cap or a miter: each outer element to their middle.
  auto across = [&](const std::vector<Vec3>& m) {
    const Vec3 middle = Scale(Add(m[bottom], m[top]), 0.5L);
    line(m[top], middle, style->elements[top]);
    line(m[bottom], middle, style->elements[bottom]);
  };
  // Half a circle from element a to element b about their middle, counter-
  // clockwise in the MLINE's OCS; in two colours, a quarter each.
  auto arcs = [&](const std::vector<Vec3>& m, std::size_t a, std::size_t b) {
    const Vec3 s = WorldToOcs(axes, m[a]), e = WorldToOcs(axes, m[b]);
    const Vec3 centre = Scale(Add(s, e), 0.5L);
    const long double radius = Length(Sub(e, s)) / 2;
    const long double angle = Atan2(s.y - centre.y, s.x - centre.x) * kRadToDeg;
    const std::string& c1 = style->elements[a].colour;
    const std::string& c2 = style->elements[b].colour;
    const bool one = c1 == c2;
    for (int k = 0; k < (one ? 1 : 2); ++k) {
      piece.Begin("ARC", k == 0 ? c1 : c2, {});
      piece.Point(10, centre);
      piece.Real(40, radius);
      piece.Point(210, extrusion);
      piece.Real(50, angle + (k == 0 ? 0 : 90));
      piece.Real(51, angle + (one ? 180 : k == 0 ? 90 : 180));
      emit();
    }
  };
  auto caps = [&](bool start) {
    const std::vector<Vec3>& m = start ? miters.front() : miters.back();
    if ((flags & (start ? kStartSquare : kEndSquare)) != 0) across(m);
    if ((flags & (start ? kStartRound : kEndRound)) != 0) {
      if (start) {
        arcs(m, top, bottom);
      } else {
        arcs(m, bottom, top);
      }
    }
    if ((flags & (start ? kStartInnerArcs : kEndInnerArcs)) != 0 && count > 3) {
      const std::size_t low = ordered[1], high = ordered[ordered.size() - 2];
      if (start) {
        arcs(m, high, low);
      } else {
        arcs(m, low, high);
      }
    }
  };

  if ((flags & kFill) != 0) {
    // Along the bottom element, back along the top one; a round cap closes
    // its end with a half circle.
    std::vector<Vec3> outline;
    for (const auto& m : miters)
      outline.push_back(WorldToOcs(axes, m[bottom]));
    for (std::size_t k = miters.size(); k-- > 0;)
      outline.push_back(WorldToOcs(axes, miters[k][top]));
    std::vector<long double> bulges(outline.size(), 0);
    if (!closed) {
      if ((flags & kEndRound) != 0) bulges[miters.size() - 1] = 1;
      if ((flags & kStartRound) != 0) bulges.back() = 1;
    }
    const bool bulged =
        std::any_of(bulges.begin(), bulges.end(), [](long double b) { return b != 0; });
    piece.Begin("HATCH", style->fillColour.empty() ? "256" : style->fillColour, {});
    piece.Point(10, {0, 0, outline.front().z});
    piece.Point(210, extrusion);
    piece.Text(2, "SOLID");
    piece.Int(70, 1);
    piece.Int(71, 0);
    piece.Int(91, 1);
    piece.Int(92, 3);
    piece.Int(72, bulged ? 1 : 0);
    piece.Int(73, 1);
    piece.Int(93, static_cast<long long>(outline.size()));
    for (std::size_t k = 0; k < outline.size(); ++k) {
      piece.Real(10, outline[k].x);
      piece.Real(20, outline[k].y);
      if (bulged) piece.Real(42, bulges[k]);
    }
    piece.Int(97, 0);
    piece.Int(75, 0);
    piece.Int(76, 1);
    piece.Int(98, 0);
    emit();
  }
  if (!closed) caps(true);
  for (std::size_t k = 1; k < miters.size(); ++k) {
    for (std::size_t e = 0; e < count; ++e)
      line(miters[k - 1][e], miters[k][e], style->elements[e]);
  }
  if ((flags & kMiters) != 0) {
    for (std::size_t k = closed ? 0 : 1; k + 1 < miters.size(); ++k)
      across(miters[k]);
  }
  if (!closed) caps(false);
}

}  // namespace sarvin::entities
