#include "dxf/entities/entity_sink.h"

#include <cmath>

#include "dxf/entities/entity_error.h"
#include "geometry/constants.h"
#include "geometry/vector_ops.h"

namespace sarvin::entities {

namespace {

std::size_t SkipGroup(const View& v, std::size_t i) {
  // From a 102 "{NAME" to its closing 102 "}".
  for (++i; i < v.end; ++i) {
    if (v.Code(i) == 102) return i;
  }
  return v.end - 1;
}

}  // namespace

namespace {

// What a group code is to the parts of an entity, for codes below
// kCodeKinds: 1 + its common slot, or one of these.
enum : std::uint8_t { kPlain = 0, kCommonFirst = 1, kOtherHead = 32, kMarker, kEmbedded,
                      kGroup, kXdata };
constexpr std::size_t kCodeKinds = 1002;

constexpr std::array<std::uint8_t, kCodeKinds> MakeCodeKinds() {
  std::array<std::uint8_t, kCodeKinds> kinds{};
  for (std::size_t slot = 0; slot < kCommonCount; ++slot)
    kinds[kCommonCodes[slot]] = static_cast<std::uint8_t>(kCommonFirst + slot);
  for (int code : {5, 330, 410}) kinds[code] = kOtherHead;
  kinds[100] = kMarker;
  kinds[101] = kEmbedded;
  kinds[102] = kGroup;
  kinds[1001] = kXdata;
  return kinds;
}
constexpr std::array<std::uint8_t, kCodeKinds> kKinds = MakeCodeKinds();

std::uint8_t KindOf(int code) {
  return code >= 0 && code < static_cast<int>(kCodeKinds) ? kKinds[code] : std::uint8_t{kPlain};
}

// Subclasses whose own groups reuse codes of the common part (a table's cell
// colours, a viewport's visual style, a modeller's version): from them on a
// code is theirs.
bool OwnsCommonCodes(std::string_view marker) {
  switch (marker.size()) {
    case 9: return SameName(marker, "AcDbTable");
    case 11: return SameName(marker, "AcDbMLeader");
    case 12: return SameName(marker, "AcDbViewport");
    case 19: return SameName(marker, "AcDbModelerGeometry");
    default: return false;
  }
}

}  // namespace

bool IsHeadCode(int code) {
  const std::uint8_t kind = KindOf(code);
  return (kind >= kCommonFirst && kind <= kOtherHead) || kind == kGroup;
}

int CommonSlot(int code) {
  const std::uint8_t kind = KindOf(code);
  return kind >= kCommonFirst && kind < kCommonFirst + kCommonCount ? kind - kCommonFirst : -1;
}

EntityParts PartsOf(const View& v) {
  EntityParts parts;
  parts.common.fill(kNoField);
  parts.xdataBegin = v.end;
  parts.commonEnd = v.end;
  parts.bodyBegin = v.begin + 1;
  bool inBody = false;
  for (std::size_t i = v.begin + 1; i < v.end; ++i) {
    const std::uint8_t kind = KindOf(v.Code(i));
    if (kind == kPlain || kind == kOtherHead) continue;
    if (kind < kOtherHead) {
      // Looked for past the marker up to an embedded object or a subclass
      // that has the codes for itself.
      const int slot = kind - kCommonFirst;
      if ((i < parts.commonEnd || !inBody) && parts.common[slot] == kNoField) {
        parts.common[slot] = static_cast<std::uint32_t>(i - v.begin);
        if (inBody) parts.commonInBody |= 1u << slot;
      }
    } else if (kind == kXdata) {
      parts.xdataBegin = i;
      break;
    } else if (kind == kGroup) {
      if (!v.Value(i).empty() && v.Value(i)[0] == '{') i = SkipGroup(v, i);
    } else if (kind == kMarker) {
      parts.markers = true;
      const std::string_view marker = v.Value(i);
      if (!inBody && !IsEntityMarker(marker)) {
        parts.bodyBegin = i;
        inBody = true;
      }
      if (parts.commonEnd == v.end && OwnsCommonCodes(marker)) parts.commonEnd = i;
    } else if (kind == kEmbedded) {
      // An embedded object: its groups follow rules of their own.
      if (parts.commonEnd == v.end) parts.commonEnd = i;
    }
  }
  if (parts.markers && !inBody) parts.bodyBegin = parts.xdataBegin;
  if (parts.commonEnd > parts.xdataBegin) parts.commonEnd = parts.xdataBegin;
  if (!parts.markers) parts.commonInBody = 0;
  return parts;
}

bool IsBodyField(const View& v, const EntityParts& parts, std::size_t i) {
  if (i < parts.bodyBegin || i >= parts.xdataBegin) return false;
  const int code = v.Code(i);
  if (code == 100) return false;
  if (!parts.markers) return !IsHeadCode(code);
  // A common group after the marker is the common part's (a repeated one is
  // dropped), up to the subclasses that use its codes for themselves.
  return i >= parts.commonEnd || CommonSlot(code) < 0;
}

std::string_view CommonValue(const View& v, const EntityParts& parts, int code) {
  const int slot = CommonSlot(code);
  if (slot < 0 || parts.common[slot] == kNoField) return {};
  return v.Value(v.begin + parts.common[slot]);
}

EntitySink::EntitySink(PairWriter& writer, const DrawingFacts& facts, std::uint64_t firstNewHandle)
    : writer_(writer), facts_(facts), firstNewHandle_(firstNewHandle), nextHandle_(firstNewHandle) {}

EntitySink::EntitySink(PairWriter& writer, const DrawingFacts& facts, DeferredHandles)
    : EntitySink(writer, facts, kDeferredHandle) {}

SinkTally EntitySink::Tally() const {
  SinkTally t;
  t.newHandles = nextHandle_ - firstNewHandle_;
  t.hasExtents = hasExtents_;
  t.min = min_;
  t.max = max_;
  t.leftOut = leftOut_;
  t.written = written_;
  return t;
}

void EntitySink::CheckHandles(std::uint64_t newHandles) const {
  if (newHandles > kLastHandle - nextHandle_) ThrowNoHandles(firstNewHandle_, 0);
}

void EntitySink::Absorb(const SinkTally& chunk) {
  CheckHandles(chunk.newHandles);
  nextHandle_ += chunk.newHandles;
  if (chunk.hasExtents) {
    if (!hasExtents_) {
      min_ = chunk.min;
      max_ = chunk.max;
      hasExtents_ = true;
    } else {
      // The chunk's first point reaching each extreme is the first of the
      // whole output when no point before it went further.
      if (chunk.min.x < min_.x) min_.x = chunk.min.x;
      if (chunk.min.y < min_.y) min_.y = chunk.min.y;
      if (chunk.min.z < min_.z) min_.z = chunk.min.z;
      if (chunk.max.x > max_.x) max_.x = chunk.max.x;
      if (chunk.max.y > max_.y) max_.y = chunk.max.y;
      if (chunk.max.z > max_.z) max_.z = chunk.max.z;
    }
  }
  for (const auto& [type, count] : chunk.leftOut) leftOut_[type] += count;
  written_ += chunk.written;
}

std::uint64_t EntitySink::Begin(std::string_view type, const EntityHead& head) {
  const View& s = head.source;
  const bool hasSource = s.record != nullptr;
  // The head's own parts where it has them, not a copy.
  EntityParts found;
  if (hasSource && !head.partsKnown) found = PartsOf(s);
  const EntityParts& parts = head.partsKnown ? head.parts : found;
  writer_.Text(0, type);
  if (!head.child) ++written_;

  std::uint64_t handle = 0;
  if (facts_.handles) {
    const std::size_t at = hasSource && head.keepIdentity ? s.Find(5) : s.end;
    if (hasSource && at < parts.xdataBegin && ParseHandle(s.Value(at), handle)) {
      writer_.Text(5, s.Value(at));
    } else {
      if (nextHandle_ >= kLastHandle) ThrowNoHandles(firstNewHandle_, 0);
      handle = nextHandle_++;
      writer_.Handle(5, handle);
    }
  }

  std::string_view owner;
  if (hasSource) {
    // Persistent groups (reactors, extension dictionary) follow the handle,
    // and only for the entity that keeps its identity.
    for (std::size_t i = s.begin + 1; i < parts.xdataBegin; ++i) {
      if (s.Code(i) == 102 && !s.Value(i).empty() && s.Value(i)[0] == '{') {
        const std::size_t close = SkipGroup(s, i);
        if (head.keepIdentity && facts_.Markers()) {
          for (std::size_t k = i; k <= close; ++k) writer_.Text(s.Code(k), s.Value(k));
        }
        i = close;
      } else if (s.Code(i) == 330 && owner.empty() && (!parts.markers || i < parts.bodyBegin)) {
        owner = s.Value(i);
      } else if (parts.markers && i >= parts.bodyBegin) {
        break;
      }
    }
  }
  if (facts_.Markers()) {
    if (head.ownerHandle != 0) {
      writer_.Handle(330, head.ownerHandle);
    } else if (head.keepIdentity && !owner.empty()) {
      writer_.Text(330, owner);
    } else if (!facts_.modelSpaceRecord.empty()) {
      writer_.Text(330, facts_.modelSpaceRecord);
    }
    writer_.Text(100, "AcDbEntity");
  }

  bool layer = false, linetype = false, colour = false, lineweight = false, trueColour = false;
  // A common group's value with the override of the head in its place;
  // false when it is not to be written.
  auto common = [&](int code, std::string_view& value) {
    switch (code) {
      case 8:
        layer = true;
        if (!head.layer.empty()) value = head.layer;
        break;
      case 6:
        linetype = true;
        if (!head.linetype.empty()) value = head.linetype;
        break;
      case 62:
        colour = true;
        if (!head.colour.empty()) value = head.colour;
        break;
      case 370:
        lineweight = true;
        if (!head.lineweight.empty()) value = head.lineweight;
        break;
      case 420:
        trueColour = true;
        if (head.trueColour == "-") return false;
        if (!head.trueColour.empty()) value = head.trueColour;
        break;
      default: break;
    }
    return true;
  };
  if (hasSource) {
    // The common part where it stands, in its order...
    const std::size_t headEnd = parts.markers ? parts.bodyBegin : parts.xdataBegin;
    for (std::size_t i = s.begin + 1; i < headEnd && i < parts.xdataBegin; ++i) {
      // Handle and owner are written above; proxy graphics are not part of
      // the common part (nor written again anywhere).
      const int code = s.Code(i);
      const std::uint8_t kind = KindOf(code);
      if (kind == kPlain) continue;
      if (kind == kGroup) {
        if (!s.Value(i).empty() && s.Value(i)[0] == '{') i = SkipGroup(s, i);
        continue;
      }
      if (kind == kOtherHead) {
        if (code != 5 && code != 330) writer_.Text(code, s.Value(i));
        continue;
      }
      if (kind > kOtherHead) continue;
      if (parts.CommonField(kind - kCommonFirst, s.begin) != i) continue;  // a repeated group
      std::string_view value = s.Value(i);
      if (common(code, value)) writer_.Text(code, value);
    }
    // ...then the common groups that stand among the entity's own.
    for (std::uint32_t rest = parts.commonInBody; rest != 0; rest &= rest - 1) {
      const int slot = __builtin_ctz(rest);
      std::string_view value = s.Value(parts.CommonField(slot, s.begin));
      if (common(kCommonCodes[slot], value)) writer_.Text(kCommonCodes[slot], value);
    }
  }
  if (!layer) writer_.Text(8, head.layer.empty() ? std::string_view("0") : head.layer);
  if (!linetype && !head.linetype.empty()) writer_.Text(6, head.linetype);
  if (!colour && !head.colour.empty()) writer_.Text(62, head.colour);
  if (!lineweight && !head.lineweight.empty() && facts_.version >= 1015)
    writer_.Text(370, head.lineweight);
  if (!trueColour && !head.trueColour.empty() && head.trueColour != "-" && facts_.version >= 1018) {
    writer_.Text(420, head.trueColour);
  }
  return handle;
}

void EntitySink::Marker(std::string_view name) {
  if (facts_.Markers()) writer_.Text(100, name);
}

void EntitySink::End(const EntityHead& head) {
  const View& s = head.source;
  if (s.record == nullptr || !head.keepIdentity) return;
  const std::size_t from = head.partsKnown ? head.parts.xdataBegin : PartsOf(s).xdataBegin;
  for (std::size_t i = from; i < s.end; ++i) writer_.Text(s.Code(i), s.Value(i));
}

void EntitySink::Copy(const View& v) {
  for (std::size_t i = v.begin; i < v.end; ++i) writer_.Text(v.Code(i), v.Value(i));
}

void EntitySink::Extend(Vec3 p) {
  if (!hasExtents_) {
    min_ = max_ = p;
    hasExtents_ = true;
    return;
  }
  // Plain comparisons: the library's fminl is a call for every coordinate.
  if (p.x < min_.x) min_.x = p.x;
  if (p.y < min_.y) min_.y = p.y;
  if (p.z < min_.z) min_.z = p.z;
  if (p.x > max_.x) max_.x = p.x;
  if (p.y > max_.y) max_.y = p.y;
  if (p.z > max_.z) max_.z = p.z;
}

// True when the ellipse cannot reach beyond the extents so far, so that the
// exact extremes below would change nothing: every coordinate stays within
// |a| + |b| of the centre's, and the margin is far above the rounding of the
// double computation below.
bool EntitySink::InsideExtents(const SpaceEllipse& e) const {
  const long double major = Length(e.majorAxis);
  const long double reach = major + fabsl(e.ratio) * major;
  const long double c[3] = {e.centre.x, e.centre.y, e.centre.z};
  const long double low[3] = {min_.x, min_.y, min_.z};
  const long double high[3] = {max_.x, max_.y, max_.z};
  for (int k = 0; k < 3; ++k) {
    const long double margin = (fabsl(c[k]) + reach) * 1e-9L;
    if (!(c[k] - reach - margin >= low[k] && c[k] + reach + margin <= high[k])) return false;
  }
  return true;
}

void EntitySink::ExtendEllipse(const SpaceEllipse& e) {
  // Each coordinate is c + a cos t + b sin t, extreme (c +- |(a, b)|) where
  // tan t = b / a; the arc's ends and the extremes it passes through bound it.
  // The extents only frame the view, so this is done in double, with no
  // extended-precision trigonometry in the way of the stream.
  if (hasExtents_ && InsideExtents(e)) return;
  const Vec3 a = e.majorAxis, b = MinorAxis(e);
  const double ca[3] = {static_cast<double>(e.centre.x), static_cast<double>(e.centre.y),
                        static_cast<double>(e.centre.z)};
  const double aa[3] = {static_cast<double>(a.x), static_cast<double>(a.y),
                        static_cast<double>(a.z)};
  const double ba[3] = {static_cast<double>(b.x), static_cast<double>(b.y),
                        static_cast<double>(b.z)};
  constexpr double kTurn = 2 * kPi;
  const double start = static_cast<double>(e.startParam);
  double span = static_cast<double>(e.endParam) - start;
  if (span <= 0) span += kTurn;
  const bool full = e.startParam == e.endParam || span >= kTurn * (1 - 1e-14);
  double low[3], high[3];
  if (full) {
    for (int k = 0; k < 3; ++k) {
      const double r = std::hypot(aa[k], ba[k]);
      low[k] = ca[k] - r;
      high[k] = ca[k] + r;
    }
  } else {
    const double c0 = std::cos(start), s0 = std::sin(start);
    const double c1 = std::cos(start + span), s1 = std::sin(start + span);
    for (int k = 0; k < 3; ++k) {
      const double v0 = ca[k] + aa[k] * c0 + ba[k] * s0, v1 = ca[k] + aa[k] * c1 + ba[k] * s1;
      low[k] = v0 < v1 ? v0 : v1;
      high[k] = v0 < v1 ? v1 : v0;
      const double r = std::hypot(aa[k], ba[k]);
      const double t0 = std::atan2(ba[k], aa[k]);  // where the coordinate is largest
      for (int side = 0; side < 2; ++side) {
        double from = (side ? t0 + kPi : t0) - start;
        from -= kTurn * std::floor(from / kTurn);
        if (from > span) continue;
        if (side) {
          low[k] = std::fmin(low[k], ca[k] - r);
        } else {
          high[k] = std::fmax(high[k], ca[k] + r);
        }
      }
    }
  }
  Extend({low[0], low[1], low[2]});
  Extend({high[0], high[1], high[2]});
}

void EntitySink::LeaveOut(std::string_view type) { ++leftOut_[std::string(type)]; }

}  // namespace sarvin::entities
