// The geometry of the entity-aware transformer, checked against the one thing
// it must honour: the image of every point, drawn the way a reader of the file
// draws it, is the map of the source point.

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "dxf/entities/conic.h"
#include "dxf/entities/ocs.h"
#include "dxf/entities/text_frame.h"
#include "geometry/constants.h"
#include "geometry/vector_ops.h"
#include "near.h"

namespace sarvin::entities {
namespace {

bool Finite(Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Points and frames computed through the transformer's trigonometry, which
// works in double precision, agree to a few roundings of a double.
constexpr long double kTrigTolerance = 1e-14L;

AffineMap MapOf(const long double l[3][3], Vec3 t) {
  AffineMap m;
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) m.m[r][c] = l[r][c];
  }
  m.m[0][3] = t.x;
  m.m[1][3] = t.y;
  m.m[2][3] = t.z;
  return m;
}

// Random maps of every kind the transformer meets and more: a rotation, then
// a scale per axis (a negative one mirrors), then a shear, then a rotation,
// then a translation. The kind picks which parts are the identity.
class Maps {
 public:
  explicit Maps(unsigned seed) : rng_(seed) {}
  long double Uniform(long double lo, long double hi) {
    return std::uniform_real_distribution<long double>(lo, hi)(rng_);
  }
  Vec3 Point(long double extent) {
    return {Uniform(-extent, extent), Uniform(-extent, extent), Uniform(-extent, extent)};
  }
  Vec3 Direction() {
    for (;;) {
      const Vec3 v = Point(1);
      const long double l = Length(v);
      if (l > 0.1L && l <= 1) return Scale(v, 1 / l);
    }
  }
  AffineMap Rotation() {
    const Vec3 a = Direction();
    const long double angle = Uniform(-kPi, kPi);
    const long double c = cosl(angle), s = sinl(angle), k = 1 - c;
    const long double l[3][3] = {
        {c + a.x * a.x * k, a.x * a.y * k - a.z * s, a.x * a.z * k + a.y * s},
        {a.y * a.x * k + a.z * s, c + a.y * a.y * k, a.y * a.z * k - a.x * s},
        {a.z * a.x * k - a.y * s, a.z * a.y * k + a.x * s, c + a.z * a.z * k}};
    return MapOf(l, {});
  }
  // kind: 0 rotation, 1 uniform scale, 2 non-uniform scale, 3 shear, 4 mirror, 5 all.
  AffineMap Map(int kind) {
    AffineMap m = Rotation();
    long double sx = 1, sy = 1, sz = 1;
    if (kind == 1) sx = sy = sz = Uniform(0.01L, 100);
    if (kind == 2 || kind == 5) {
      sx = Uniform(0.05L, 20);
      sy = Uniform(0.05L, 20);
      sz = Uniform(0.05L, 20);
    }
    if (kind == 4 || (kind == 5 && Uniform(0, 1) < 0.5L)) sx = -sx;
    const long double scale[3][3] = {{sx, 0, 0}, {0, sy, 0}, {0, 0, sz}};
    m = ComposeMaps(m, MapOf(scale, {}));
    if (kind == 3 || kind == 5) {
      const long double shear[3][3] = {
          {1, Uniform(-4, 4), Uniform(-4, 4)}, {0, 1, Uniform(-4, 4)}, {0, 0, 1}};
      m = ComposeMaps(m, MapOf(shear, {}));
    }
    m = ComposeMaps(m, Rotation());
    const long double one[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    return ComposeMaps(m, MapOf(one, Point(1000)));
  }

 private:
  std::mt19937_64 rng_;
};

// The largest stretch of the map's linear part, bounded by its Frobenius norm.
long double Stretch(const AffineMap& m) {
  long double s = 0;
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) s += m.m[r][c] * m.m[r][c];
  }
  return sqrtl(s);
}

constexpr int kMapKinds = 6;

// --- OCS ------------------------------------------------------------------

TEST(Ocs, ArbitraryAxesOfTheFormat) {
  // Reference axes of the format's algorithm; the fifth row lies inside the
  // 1/64 square about Z (x axis from world Y), the sixth just outside it.
  struct Case {
    Vec3 extrusion, ax, ay, az;
  };
  const Case cases[] = {
      {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
      {{0, 0, -1}, {-1, 0, 0}, {0, 1, 0}, {0, 0, -1}},
      {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}},
      {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
      {{1, 2, 3},
       {-0.89442719099991586L, 0.44721359549995793L, 0},
       {-0.35856858280031811L, -0.71713716560063623L, 0.59761430466719678L},
       {0.2672612419124244L, 0.53452248382484879L, 0.80178372573727319L}},
      {{0.01L, -0.015L, 1},
       {0.99995000374968745L, 0, -0.0099995000374968751L},
       {0.00014996813272061233L, 0.99988753022589605L, 0.014996813272061234L},
       {0.0099983753959865061L, -0.014997563093979758L, 0.99983753959865063L}},
      {{0.0157L, 0, 1},
       {0, 1, 0},
       {-0.99987677777931616L, 0, 0.015698065411135262L},
       {0.015698065411135258L, 0, 0.99987677777931594L}},
      {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
      {{0, 0, 7}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
  };
  for (const Case& c : cases) {
    const OcsAxes a = ArbitraryAxes(c.extrusion);
    EXPECT_TRUE(Near(a.ax, c.ax, 1, 1e-15L));
    EXPECT_TRUE(Near(a.ay, c.ay, 1, 1e-15L));
    EXPECT_TRUE(Near(a.az, c.az, 1, 1e-15L));
  }
}

TEST(Ocs, AxesAreARightHandedFrameAndTheMapsInvertEachOther) {
  Maps random(1);
  for (int i = 0; i < 500; ++i) {
    // Half of them close to Z, where the algorithm switches.
    Vec3 e = random.Point(1);
    if (i % 2) e = {e.x * 0.03L, e.y * 0.03L, e.z < 0 ? -1.0L : 1.0L};
    const OcsAxes a = ArbitraryAxes(e);
    EXPECT_TRUE(Near(Cross(a.ax, a.ay), a.az, 1, 1e-17L));
    EXPECT_NEAR(static_cast<double>(Length(a.ax)), 1, 1e-17);
    EXPECT_NEAR(static_cast<double>(Dot(a.ax, a.ay)), 0, 1e-17);
    EXPECT_TRUE(Near(a.az, Scale(e, 1 / Length(e)), 1, 1e-17L));
    const Vec3 p = random.Point(1e4L);
    EXPECT_TRUE(Near(WorldToOcs(a, OcsToWorld(a, p)), p, 1e4L, 1e-17L));
    EXPECT_TRUE(Near(OcsToWorld(a, {1, 0, 0}), a.ax, 1, 0));
  }
}

TEST(Ocs, WorldExtrusion) {
  EXPECT_TRUE(IsWorldExtrusion({0, 0, 1}));
  EXPECT_TRUE(IsWorldExtrusion({0, 0, 2.5L}));
  EXPECT_TRUE(IsWorldExtrusion({1e-14L, -1e-14L, 1}));
  EXPECT_TRUE(IsWorldExtrusion({0, 0, 0}));  // a missing extrusion
  EXPECT_FALSE(IsWorldExtrusion({0, 0, -1}));
  EXPECT_FALSE(IsWorldExtrusion({1e-9L, 0, 1}));
  EXPECT_FALSE(IsWorldExtrusion({1, 0, 0}));
}

// The world's axes take a short way, which must give the bits the sums of
// products by ones and zeros give, signed zeros and non-finite values too.
TEST(Ocs, WorldAxesGiveTheBitsOfTheFullProducts) {
  const OcsAxes world = ArbitraryAxes({0, 0, 1});
  ASSERT_TRUE(world.world);
  OcsAxes full = world;
  full.world = false;
  const long double inf = INFINITY;
  const long double values[] = {0.0L, -0.0L, 1.5L, -2.25L, 1e-4930L, inf, -inf, NAN};
  auto same = [](long double a, long double b) {
    return (std::isnan(a) && std::isnan(b)) || (a == b && std::signbit(a) == std::signbit(b));
  };
  for (long double x : values) {
    for (long double y : values) {
      for (long double z : values) {
        const Vec3 p{x, y, z};
        for (const auto& [fast, slow] : {std::pair{OcsToWorld(world, p), OcsToWorld(full, p)},
                                         std::pair{WorldToOcs(world, p), WorldToOcs(full, p)}}) {
          EXPECT_TRUE(same(fast.x, slow.x) && same(fast.y, slow.y) && same(fast.z, slow.z))
              << x << " " << y << " " << z;
        }
      }
    }
  }
}

// The axes kept for the last few extrusions are those computed afresh,
// whatever the order the extrusions come in (more of them than are kept).
TEST(Ocs, KeptAxesAreTheComputedOnes) {
  const std::vector<Vec3> extrusions = {{0.1L, 0.2L, 0.9L},  {0, 0, -1},   {1, 0, 0},
                                        {0.0L, -0.0L, 2.0L}, {0, 1, 1e-3L}, {-0.0L, 0, -1},
                                        {3, 4, 12}};
  std::vector<OcsAxes> first;
  for (const Vec3& e : extrusions) first.push_back(ArbitraryAxes(e));
  std::mt19937 random(7);
  for (int k = 0; k < 200; ++k) {
    const std::size_t i = random() % extrusions.size();
    const OcsAxes a = ArbitraryAxes(extrusions[i]);
    for (const auto& [u, v] : {std::pair{a.ax, first[i].ax}, std::pair{a.ay, first[i].ay},
                               std::pair{a.az, first[i].az}}) {
      EXPECT_TRUE(u.x == v.x && u.y == v.y && u.z == v.z &&
                  std::signbit(u.x) == std::signbit(v.x) &&
                  std::signbit(u.y) == std::signbit(v.y) &&
                  std::signbit(u.z) == std::signbit(v.z))
          << i;
    }
    EXPECT_EQ(a.world, first[i].world) << i;
  }
}

TEST(Ocs, ExtrusionImageKeepsTheTurnOfTheMappedAxes) {
  // The mapped OCS of a planar entity: its points stay in the plane of the
  // new extrusion, and the mapped x axis turns into the mapped y axis
  // counter-clockwise about it, so a polygon keeps its winding.
  Maps random(5);
  for (int i = 0; i < 600; ++i) {
    const AffineMap map = random.Map(i % kMapKinds);
    const Vec3 e = random.Point(1);
    const Vec3 image = ExtrusionImage(map, e);
    const OcsAxes from = ArbitraryAxes(e);
    const OcsAxes to = ArbitraryAxes(image);
    EXPECT_NEAR(static_cast<double>(Length(image)), 1, 1e-17);
    const Vec3 x = WorldToOcs(to, ApplyToVector(map, from.ax));
    const Vec3 y = WorldToOcs(to, ApplyToVector(map, from.ay));
    EXPECT_NEAR(static_cast<double>(x.z / Length(x)), 0, 1e-15);
    EXPECT_NEAR(static_cast<double>(y.z / Length(y)), 0, 1e-15);
    EXPECT_GT(x.x * y.y - x.y * y.x, 0);
  }
  AffineMap mirror;
  mirror.m[2][2] = -1;
  EXPECT_TRUE(Near(ExtrusionImage(mirror, {0, 0, 1}), {0, 0, 1}, 1, 0));
  EXPECT_TRUE(Near(ExtrusionImage(mirror, {1, 0, 0}), {-1, 0, 0}, 1, 1e-18L));
  AffineMap flat;
  flat.m[2][2] = 0;
  EXPECT_TRUE(Near(ExtrusionImage(flat, {1, 0, 0}), {0, 0, 1}, 1, 0));
}

// --- Ellipses ---------------------------------------------------------------

// A random ellipse or arc: full, ordinary, wrapping through 2 pi, tiny, or
// almost a whole turn.
SpaceEllipse RandomEllipse(Maps& random, int i) {
  SpaceEllipse e;
  e.centre = random.Point(500);
  e.normal = random.Direction();
  e.majorAxis = Scale(Cross(e.normal, random.Direction()), random.Uniform(0.1L, 100));
  e.ratio = random.Uniform(0.001L, 1);
  switch (i % 5) {
    case 0:
      e.startParam = 0;
      e.endParam = kTwoPi;
      break;
    case 1:
      e.startParam = random.Uniform(0, 3);
      e.endParam = random.Uniform(3.2L, 6.2L);
      break;
    case 2:
      e.startParam = random.Uniform(4, 6.2L);
      e.endParam = random.Uniform(0, 3);
      break;
    case 3:
      e.startParam = random.Uniform(0, kTwoPi);
      e.endParam = e.startParam + 1e-6L;
      break;
    default:
      e.startParam = random.Uniform(0, kTwoPi);
      e.endParam = e.startParam + kTwoPi - 1e-6L;
      break;
  }
  return e;
}

// The parameter of the point of e nearest to q, read off its axes.
long double ParamOf(const SpaceEllipse& e, Vec3 q) {
  const Vec3 minor = MinorAxis(e);
  const Vec3 d = Sub(q, e.centre);
  return atan2l(Dot(d, minor) / Dot(minor, minor),
                Dot(d, e.majorAxis) / Dot(e.majorAxis, e.majorAxis));
}

// Every one of 51 points, at equal steps of parameter over the source arc,
// is where the image puts the same step of its own span (a full ellipse,
// which starts where it likes, has them anywhere on it); and the image is a
// curve any reader may write.
void ExpectImageOf(const AffineMap& map, const SpaceEllipse& e, const SpaceEllipse& image) {
  const long double scale = Stretch(map) * (Length(e.centre) + Length(e.majorAxis)) + 1000;
  const long double span = ParamSpan(e);
  const long double imageSpan = ParamSpan(image);
  ASSERT_NEAR(static_cast<double>(imageSpan), static_cast<double>(span), 1e-15);
  ASSERT_EQ(IsFullEllipse(image), IsFullEllipse(e));
  for (int k = 0; k <= 50; ++k) {
    const Vec3 want = ApplyToPoint(map, EllipsePoint(e, e.startParam + span * k / 50));
    const Vec3 got = IsFullEllipse(e) ? EllipsePoint(image, ParamOf(image, want))
                                      : EllipsePoint(image, image.startParam + imageSpan * k / 50);
    ASSERT_TRUE(Near(got, want, scale)) << "step " << k;
  }
  if (!IsFullEllipse(e)) {
    EXPECT_TRUE(Near(ApplyToPoint(map, EllipsePoint(e, e.endParam)),
                     EllipsePoint(image, image.endParam), scale));
  }
  EXPECT_GT(image.ratio, 0);
  EXPECT_LE(image.ratio, 1);
  EXPECT_NEAR(static_cast<double>(Length(image.normal)), 1, 1e-17);
  EXPECT_NEAR(static_cast<double>(Dot(image.normal, image.majorAxis) / Length(image.majorAxis)), 0,
              1e-15);
  EXPECT_GE(image.startParam, 0);
  EXPECT_LT(image.startParam, kTwoPi);
  EXPECT_GE(image.endParam, 0);
  EXPECT_LE(image.endParam, kTwoPi);
}

TEST(Ellipse, ImageIsTheMapOfEveryPoint) {
  Maps random(2);
  for (int i = 0; i < 3000; ++i) {
    const AffineMap map = random.Map(i % kMapKinds);
    const SpaceEllipse e = RandomEllipse(random, i / kMapKinds);
    SCOPED_TRACE(i);
    ExpectImageOf(map, e, EllipseImage(map, e));
    if (HasFatalFailure()) return;
  }
}

TEST(Ellipse, MirrorTurnsTheNormalOverAndKeepsTheArc) {
  // The upper half of the unit circle through the mirror y -> -y is the lower
  // half, still from (1,0) to (-1,0): about -Z, counter-clockwise.
  SpaceEllipse e;
  e.endParam = kPi;
  AffineMap mirror;
  mirror.m[1][1] = -1;
  const SpaceEllipse image = EllipseImage(mirror, e);
  EXPECT_TRUE(Near(image.normal, {0, 0, -1}, 1));
  EXPECT_TRUE(Near(EllipsePoint(image, image.startParam), {1, 0, 0}, 1));
  EXPECT_TRUE(Near(EllipsePoint(image, (image.startParam + image.endParam) / 2), {0, -1, 0}, 1));
  EXPECT_TRUE(Near(EllipsePoint(image, image.endParam), {-1, 0, 0}, 1));
}

TEST(Ellipse, CirclesAndArcsFromTheirOcs) {
  struct Case {
    Vec3 centre;
    long double radius, start, end;
    Vec3 extrusion;
    long double spanDeg;
  };
  const Case cases[] = {
      {{1, 2, 3}, 5, 0, 360, {0, 0, 1}, 360},    {{1, 2, 3}, 5, 30, 120, {0, 0, 1}, 90},
      {{1, 2, 3}, 5, 350, 10, {0, 0, 1}, 20},    {{1, 2, 3}, 5, -90, 90, {0, 0, -1}, 180},
      {{-4, 0, 2}, 0.5L, 200, 100, {1, 0, 0}, 260}, {{7, 7, -1}, 3, 45, 405, {1, 2, 3}, 360},
      {{0, 0, 0}, 2, 10, 10, {0, 1, 0}, 0},
  };
  for (const Case& c : cases) {
    const SpaceEllipse e = CircleToEllipse(c.centre, c.radius, c.start, c.end, c.extrusion);
    const OcsAxes axes = ArbitraryAxes(c.extrusion);
    EXPECT_NEAR(static_cast<double>(ParamSpan(e) * kRadToDeg), static_cast<double>(c.spanDeg),
                1e-13);
    EXPECT_EQ(IsFullEllipse(e), c.spanDeg == 360);
    // A full circle starts at the OCS x axis, whatever the file said.
    const long double first = c.spanDeg == 360 ? 0 : c.start;
    for (int k = 0; k <= 12; ++k) {
      const long double angle = (first + c.spanDeg * k / 12) * kDegToRad;
      const Vec3 want =
          OcsToWorld(axes, Add(c.centre, Vec3{c.radius * cosl(angle), c.radius * sinl(angle), 0}));
      EXPECT_TRUE(
          Near(EllipsePoint(e, e.startParam + ParamSpan(e) * k / 12), want, 10, kTrigTolerance));
    }
  }
  const SpaceEllipse full = CircleToEllipse({}, 1, 0, 360, {0, 0, 1});
  EXPECT_EQ(full.startParam, 0);
  EXPECT_EQ(full.endParam, kTwoPi);
}

TEST(Ellipse, BulgesRunFromTheFirstPointToTheSecond) {
  // The middle of the arc lies off the chord's middle by the sagitta b L / 2,
  // to the right of the chord for a positive (counter-clockwise) bulge.
  struct Case {
    Vec3 p1, p2;
    long double bulge;
    Vec3 extrusion;
  };
  const Case cases[] = {
      {{0, 0, 0}, {2, 0, 0}, 1, {0, 0, 1}},         {{0, 0, 0}, {2, 0, 0}, -1, {0, 0, 1}},
      {{1, 1, 5}, {3, 4, 5}, 0.25L, {0, 0, 1}},     {{1, 1, 5}, {3, 4, 5}, -0.25L, {0, 0, -1}},
      {{-2, 3, 1}, {4, -1, 1}, 3.5L, {1, 0, 0}},    {{-2, 3, 1}, {4, -1, 1}, -1e-4L, {1, 2, 3}},
      {{10, 10, 0}, {10.5L, 9, 0}, -20, {-0.3L, 0.2L, -0.9L}},
  };
  for (const Case& c : cases) {
    const SpaceEllipse e = BulgeToEllipse(c.p1, c.p2, c.bulge, c.extrusion);
    const OcsAxes axes = ArbitraryAxes(c.extrusion);
    const Vec3 chord = Sub(c.p2, c.p1);
    const Vec3 middle =
        Add(Scale(Add(c.p1, c.p2), 0.5L), Scale(Vec3{chord.y, -chord.x, 0}, c.bulge / 2));
    const long double scale = Length(c.p1) + Length(c.p2) + Length(e.majorAxis);
    EXPECT_TRUE(Near(EllipsePoint(e, e.startParam), OcsToWorld(axes, c.p1), scale, kTrigTolerance));
    EXPECT_TRUE(Near(EllipsePoint(e, e.endParam), OcsToWorld(axes, c.p2), scale, kTrigTolerance));
    EXPECT_TRUE(Near(EllipsePoint(e, e.startParam + ParamSpan(e) / 2), OcsToWorld(axes, middle),
                     scale, kTrigTolerance));
    EXPECT_NEAR(static_cast<double>(ParamSpan(e)), static_cast<double>(4 * atanl(fabsl(c.bulge))),
                1e-17);
    EXPECT_EQ(e.ratio, 1);
    EXPECT_FALSE(IsDegenerateEllipse(e));
  }
}

TEST(Ellipse, DegenerateInputsGiveFinitePoints) {
  // A collapsing map (the plane of the ellipse onto a line), a point circle,
  // a straight segment, a zero-length bulge, an arc of no length.
  AffineMap flatten;
  flatten.m[1][1] = 0;
  flatten.m[2][2] = 0;
  SpaceEllipse circle;
  circle.endParam = kTwoPi;
  struct Case {
    SpaceEllipse e;
    bool degenerate;
    Vec3 start, end;
  };
  const Case cases[] = {
      {EllipseImage(flatten, circle), true, {1, 0, 0}, {1, 0, 0}},
      {EllipseImage(flatten, CircleToEllipse({}, 1, 0, 90, {0, 1, 0})),
       true,
       {-1, 0, 0},
       {0, 0, 0}},
      {CircleToEllipse({1, 2, 3}, 0, 0, 360, {0, 0, 1}), true, {1, 2, 3}, {1, 2, 3}},
      {BulgeToEllipse({1, 1, 2}, {4, 5, 2}, 0, {0, 0, 1}), true, {1, 1, 2}, {4, 5, 2}},
      {BulgeToEllipse({1, 1, 2}, {4, 5, 2}, NAN, {0, 0, 1}), true, {1, 1, 2}, {4, 5, 2}},
      {BulgeToEllipse({1, 1, 2}, {1, 1, 2}, 0.5L, {0, 0, 1}), true, {1, 1, 2}, {1, 1, 2}},
      {CircleToEllipse({}, 2, 30, 30, {0, 0, 1}),
       false,
       {2 * cosl(kPi / 6), 1, 0},
       {2 * cosl(kPi / 6), 1, 0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsDegenerateEllipse(c.e), c.degenerate);
    EXPECT_TRUE(Finite(c.e.centre) && Finite(c.e.majorAxis) && Finite(c.e.normal));
    EXPECT_TRUE(std::isfinite(c.e.ratio));
    EXPECT_NEAR(static_cast<double>(Length(c.e.normal)), 1, 1e-17);
    EXPECT_TRUE(Near(EllipsePoint(c.e, c.e.startParam), c.start, 10, kTrigTolerance));
    EXPECT_TRUE(Near(EllipsePoint(c.e, c.e.endParam), c.end, 10, kTrigTolerance));
    for (const Vec3& p : FlattenEllipse(c.e, 1e-3L)) EXPECT_TRUE(Finite(p));
    const SpaceEllipse again = EllipseImage(AffineMap{}, c.e);
    EXPECT_TRUE(Finite(again.majorAxis) && Finite(again.normal) && std::isfinite(again.ratio));
  }
}

// The farthest any of `samples` points of the curve between parameters t0
// and t1 lies from the chord between their ends.
long double ChordDeviation(const SpaceEllipse& e, Vec3 a, Vec3 b, long double t0, long double t1) {
  const Vec3 ab = Sub(b, a);
  const long double ab2 = Dot(ab, ab);
  long double worst = 0;
  for (int k = 1; k < 16; ++k) {
    const Vec3 p = EllipsePoint(e, t0 + (t1 - t0) * k / 16);
    long double f = ab2 > 0 ? Dot(Sub(p, a), ab) / ab2 : 0;
    f = f < 0 ? 0 : f > 1 ? 1 : f;
    worst = std::max(worst, Length(Sub(p, Add(a, Scale(ab, f)))));
  }
  return worst;
}

TEST(Ellipse, FlatteningKeepsToleranceAndEnds) {
  Maps random(3);
  for (int i = 0; i < 400; ++i) {
    const SpaceEllipse e = RandomEllipse(random, i);
    const long double major = Length(e.majorAxis);
    const long double tolerance = major * powl(10, -random.Uniform(1, 6.5L));
    const std::vector<Vec3> points = FlattenEllipse(e, tolerance);
    ASSERT_GE(points.size(), 2u);
    ASSERT_LE(points.size(), static_cast<size_t>(kMaxFlattenPoints));
    EXPECT_TRUE(Near(points.front(), EllipsePoint(e, e.startParam), 0, 0));
    EXPECT_TRUE(Near(points.back(), EllipsePoint(e, e.endParam), 0, 0));
    const long double span = ParamSpan(e);
    const size_t n = points.size() - 1;
    for (size_t k = 0; k < n; ++k) {
      const long double t0 = e.startParam + span * k / n;
      ASSERT_LE(ChordDeviation(e, points[k], points[k + 1], t0, e.startParam + span * (k + 1) / n),
                tolerance * (1 + 1e-9L))
          << i << " chord " << k << " of " << n;
    }
  }
}

TEST(Ellipse, FlatteningIsBoundedForAbsurdTolerances) {
  SpaceEllipse e;
  e.majorAxis = {1e6L, 0, 0};
  e.ratio = 0.5L;
  e.endParam = kTwoPi;
  for (long double tolerance : {1e-30L, 0.0L, -1.0L, static_cast<long double>(NAN)}) {
    EXPECT_EQ(FlattenEllipse(e, tolerance).size(), static_cast<size_t>(kMaxFlattenPoints));
  }
  // A tolerance larger than the curve still keeps its shape: a quarter turn
  // at most per chord.
  EXPECT_EQ(FlattenEllipse(e, 1e9L).size(), 5u);
  e.endParam = 0.1L;
  EXPECT_EQ(FlattenEllipse(e, 1e9L).size(), 2u);
}

// --- Text --------------------------------------------------------------------

TEST(Text, FlagsMirrorTheGlyphsAboutTheTextsOwnAxes) {
  // Height 2, width factor 1.5, oblique 45 degrees, rotation 90: the text
  // runs along +Y, its upright strokes lean towards +Y, by the slant
  // stretched with the width.
  struct Case {
    int flags;
    Vec3 baseline, up;
  };
  const Case cases[] = {
      {0, {0, 3, 0}, {-2, 3, 0}},
      {kTextBackward, {0, -3, 0}, {-2, -3, 0}},
      {kTextUpsideDown, {0, 3, 0}, {2, 3, 0}},
      {kTextBackward | kTextUpsideDown, {0, -3, 0}, {2, -3, 0}},
  };
  for (const Case& c : cases) {
    TextPlacement p;
    p.insertOcs = {5, 6, 7};
    p.height = 2;
    p.widthFactor = 1.5L;
    p.rotationDeg = 90;
    p.obliqueDeg = 45;
    p.mirrorFlags = c.flags;
    const TextFrame f = FrameOf(p);
    EXPECT_TRUE(Near(f.origin, {5, 6, 7}, 1, 0));
    EXPECT_TRUE(Near(f.baseline, c.baseline, 1, kTrigTolerance)) << c.flags;
    EXPECT_TRUE(Near(f.up, c.up, 1, kTrigTolerance)) << c.flags;
  }
}

TEST(Text, MirroredFramesAreWrittenWithTheFlags) {
  // The flags a map leaves, read from above: a mirror of the frame toggles
  // the backward flag (a backward text at 330 degrees runs towards 150); a
  // mirror through the text's own plane changes nothing; a text seen from
  // below (extrusion -Z) is backward seen from above.
  const long double identity[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  const long double mirrorX[3][3] = {{-1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  const long double mirrorY[3][3] = {{1, 0, 0}, {0, -1, 0}, {0, 0, 1}};
  const long double mirrorZ[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, -1}};
  struct Case {
    const long double (*map)[3];
    int flags;
    Vec3 extrusion;
    int wantFlags;
    long double wantRotation;
  };
  const Case cases[] = {
      {identity, 0, {0, 0, 1}, 0, 30},
      {identity, kTextBackward | kTextUpsideDown, {0, 0, 1}, kTextBackward | kTextUpsideDown, 30},
      {mirrorX, 0, {0, 0, 1}, kTextBackward, 330},
      {mirrorX, kTextBackward, {0, 0, 1}, 0, 330},
      {mirrorY, kTextUpsideDown, {0, 0, 1}, kTextUpsideDown | kTextBackward, 150},
      {mirrorZ, 0, {0, 0, 1}, 0, 30},
      {identity, 0, {0, 0, -1}, kTextBackward, 330},
      {mirrorX, 0, {0, 0, -1}, 0, 30},
  };
  for (const Case& c : cases) {
    TextPlacement p;
    p.height = 2.5L;
    p.rotationDeg = 30;
    p.mirrorFlags = c.flags;
    p.extrusion = c.extrusion;
    const TextPlacement out = TextImage(MapOf(c.map, {}), p);
    EXPECT_EQ(out.mirrorFlags, c.wantFlags) << c.flags;
    EXPECT_NEAR(static_cast<double>(out.rotationDeg), static_cast<double>(c.wantRotation), 1e-13)
        << c.flags;
    EXPECT_TRUE(Near(out.extrusion, {0, 0, 1}, 1, 0));
    EXPECT_NEAR(static_cast<double>(out.height), 2.5, 1e-15);
    EXPECT_NEAR(static_cast<double>(out.widthFactor), 1, 1e-15);
    EXPECT_NEAR(static_cast<double>(fmodl(out.obliqueDeg + 180, 360) - 180), 0, 1e-13);
  }
}

TEST(Text, ImageIsTheMapOfTheFrame) {
  const Vec3 extrusions[] = {
      {0, 0, 1}, {0, 0, -1}, {1, 0, 0}, {0.3L, -0.5L, 0.8L}, {0.01L, 0.005L, -1}};
  Maps random(4);
  for (int i = 0; i < 6000; ++i) {
    const AffineMap map = random.Map(i % kMapKinds);
    TextPlacement p;
    p.insertOcs = random.Point(500);
    p.alignOcs = {random.Uniform(-500, 500), random.Uniform(-500, 500), p.insertOcs.z};
    p.hasAlign = i % 2 == 0;
    p.height = random.Uniform(0.01L, 50);
    p.widthFactor = random.Uniform(0.1L, 5);
    p.rotationDeg = random.Uniform(-720, 720);
    p.obliqueDeg = i % 3 ? random.Uniform(-80, 80) : 0;
    p.mirrorFlags = (i / 7) % 4 * 2;
    p.extrusion = extrusions[(i / 3) % 5];
    const TextPlacement out = TextImage(map, p);
    const TextFrame want = FrameOf(p);
    const TextFrame got = FrameOf(out);
    const long double size =
        Stretch(map) * p.height * (1 + p.widthFactor * (1 + fabsl(tanl(p.obliqueDeg * kDegToRad))));
    SCOPED_TRACE(i);
    ASSERT_TRUE(Near(got.origin, ApplyToPoint(map, want.origin), Stretch(map) * 1000 + 1000));
    ASSERT_TRUE(Near(got.baseline, ApplyToVector(map, want.baseline), size));
    ASSERT_TRUE(Near(got.up, ApplyToVector(map, want.up), size));
    const OcsAxes from = ArbitraryAxes(p.extrusion);
    const OcsAxes to = ArbitraryAxes(out.extrusion);
    ASSERT_TRUE(Near(OcsToWorld(to, out.alignOcs), ApplyToPoint(map, OcsToWorld(from, p.alignOcs)),
                     Stretch(map) * 1000 + 1000));
    EXPECT_NEAR(static_cast<double>(out.insertOcs.z), static_cast<double>(out.alignOcs.z),
                static_cast<double>(1e-12L * (Stretch(map) * 1000 + 1000)));
    EXPECT_GT(out.height, 0);
    EXPECT_GT(out.widthFactor, 0);
    EXPECT_GE(out.extrusion.z, -1e-9L);
    EXPECT_NEAR(static_cast<double>(Length(out.extrusion)), 1, 1e-17);
    EXPECT_GE(out.rotationDeg, 0);
    EXPECT_LT(out.rotationDeg, 360);
    EXPECT_GE(out.obliqueDeg, 0);
    EXPECT_LT(out.obliqueDeg, 360);
    EXPECT_EQ(out.hasAlign, p.hasAlign);
    EXPECT_EQ(out.mirrorFlags & kTextUpsideDown, p.mirrorFlags & kTextUpsideDown);
  }
}

TEST(Text, UprightPlanesKeepTheFlagsAndDegenerateFramesStayFinite) {
  // A text turned into the plane x = 0 keeps its flags; a text of no height
  // or width, or a map flattening its plane, gives finite values and the
  // mapped points.
  const long double upright[3][3] = {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}};
  const long double flat[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 0}};
  TextPlacement p;
  p.insertOcs = {1, 2, 3};
  p.height = 2;
  p.rotationDeg = 10;
  p.mirrorFlags = kTextBackward;
  const TextPlacement stood = TextImage(MapOf(upright, {}), p);
  EXPECT_EQ(stood.mirrorFlags, kTextBackward);
  EXPECT_TRUE(Near(stood.extrusion, {1, 0, 0}, 1, 1e-18L));

  TextPlacement noHeight = p;
  noHeight.height = 0;
  TextPlacement noWidth = p;
  noWidth.widthFactor = 0;
  TextPlacement tilted = p;
  tilted.extrusion = {0, 1, 0};
  const std::pair<AffineMap, TextPlacement> cases[] = {
      {AffineMap{}, noHeight}, {AffineMap{}, noWidth}, {MapOf(flat, {}), tilted}};
  for (const auto& [map, q] : cases) {
    const TextPlacement out = TextImage(map, q);
    EXPECT_TRUE(Finite(out.insertOcs) && Finite(out.extrusion));
    EXPECT_TRUE(std::isfinite(out.height) && std::isfinite(out.widthFactor) &&
                std::isfinite(out.rotationDeg) && std::isfinite(out.obliqueDeg));
    EXPECT_NEAR(static_cast<double>(Length(out.extrusion)), 1, 1e-17);
    EXPECT_TRUE(Near(OcsToWorld(ArbitraryAxes(out.extrusion), out.insertOcs),
                     ApplyToPoint(map, OcsToWorld(ArbitraryAxes(q.extrusion), q.insertOcs)), 10,
                     1e-17L));
    const TextFrame f = FrameOf(out);
    EXPECT_TRUE(Finite(f.baseline) && Finite(f.up));
  }
  // With no width the up vector alone is kept, exactly.
  const TextPlacement thin = TextImage(AffineMap{}, noWidth);
  EXPECT_TRUE(Near(FrameOf(thin).up, FrameOf(noWidth).up, 1, kTrigTolerance));
}

}  // namespace
}  // namespace sarvin::entities
