#include "solver/closed_form.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <string>

#include "geometry/constants.h"
#include "geometry/vec3.h"
#include "geometry/vector_ops.h"
#include "solver/fit_error.h"
#include "solver/tripod.h"

namespace sarvin {
namespace {

struct Pair {
  long double zy;  // degrees
  long double zx;
};

// Converging and non-converging pairs of the whole range, the isometric one,
// pairs whose sum is below 180, and pairs near 180.
const Pair kPairs[] = {
    {120, 120},
    {90, 135},
    {170, 170},
    {29.523L, 25.025L},
    {115.659L, 17.314L},
    {163.072L, 168.684L},
    {14.86L, 91.264L},
    {5, 5},
    {175, 175},
    {5, 175},
    {175, 5},
    {60, 30},
    {100, 100},
    {179, 1},
};

// The fit's own targets for the pair, as the dialogue sets them up.
FitProblem ProblemFor(Pair pair) {
  return SetUpFit(pair.zy * kDegToRad, pair.zx * kDegToRad);
}

DrawnTripod DrawnFor(const FitProblem& problem) {
  return DrawnTripod{{problem.drawnEndX.u / 10, problem.drawnEndX.v / 10},
                     {problem.drawnEndY.u / 10, problem.drawnEndY.v / 10},
                     {problem.drawnEndZ.u / 10, problem.drawnEndZ.v / 10}};
}

DrawnTripod DrawnFor(Pair pair) {
  return DrawnFor(ProblemFor(pair));
}

// Where the fit starts without typed guesses.
Orientation DefaultStart() {
  const FitParams start = StartingParams({45, 45, 45, 45});
  return Orientation{start[1], start[2], start[3], start[4]};
}

long double FitErrorAt(Pair pair, const ExactConfiguration& c) {
  FitParams params;
  params[1] = c.orientation.normalAzimuth;
  params[2] = c.orientation.normalZenith;
  params[3] = c.orientation.directionAzimuth;
  params[4] = c.orientation.directionZenith;
  params[5] = c.scale;
  return FitError(ProblemFor(pair), params);
}

Vec3 Unit(long double azimuth, long double zenith) {
  Vec3 v;
  SphericalPoint(azimuth, zenith, 1, v);
  return v;
}

Vec3 Normal(const ExactConfiguration& c) {
  return Unit(c.orientation.normalAzimuth, c.orientation.normalZenith);
}

Vec3 Direction(const ExactConfiguration& c) {
  return Unit(c.orientation.directionAzimuth, c.orientation.directionZenith);
}

// The unit axes projected in parallel along the direction onto the plane and
// multiplied by the scale.
std::array<Vec3, 3> ProjectedAxes(const ExactConfiguration& c) {
  const Vec3 n = Normal(c);
  const Vec3 d = Direction(c);
  const Vec3 axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  std::array<Vec3, 3> projected;
  for (int k = 0; k < 3; ++k) {
    const long double t = Dot(n, axes[k]) / Dot(n, d);
    projected[k] = Vec3{(axes[k].x - t * d.x) * c.scale, (axes[k].y - t * d.y) * c.scale,
                        (axes[k].z - t * d.z) * c.scale};
  }
  return projected;
}

// The projected axes are congruent to the drawn ones when all their dot
// products agree: every length and every angle between two of them.
void ExpectDrawsTheTripod(const ExactConfiguration& c, const DrawnTripod& drawn,
                          const std::string& what) {
  const std::array<Vec3, 3> p = ProjectedAxes(c);
  const DrawnAxis a[3] = {drawn.x, drawn.y, drawn.z};
  // Relative to the lengths, for axes drawn longer than 1.
  long double size[3];
  for (int i = 0; i < 3; ++i)
    size[i] = std::max(1.0L, hypotl(a[i].u, a[i].v));
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(Dot(p[i], Normal(c)), 0, 1e-15L * size[i]) << what << " axis " << i;
    for (int j = i; j < 3; ++j) {
      const long double expected = a[i].u * a[j].u + a[i].v * a[j].v;
      EXPECT_NEAR(Dot(p[i], p[j]), expected, 1e-15L * size[i] * size[j])
          << what << " axes " << i << j;
    }
  }
}

std::string NameOf(Pair pair) {
  return std::to_string(static_cast<double>(pair.zy)) + "/" +
         std::to_string(static_cast<double>(pair.zx));
}

// R = |sum of exp(2i t)| over the directions t of the drawn axes.
long double Resultant(const DrawnTripod& drawn) {
  std::complex<long double> sum = 0;
  for (const DrawnAxis& a : {drawn.x, drawn.y, drawn.z})
    sum += std::polar(1.0L, 2 * atan2l(a.v, a.u));
  return std::abs(sum);
}

TEST(ClosedForm, EightSetsAreExactAndDistinct) {
  for (const Pair pair : kPairs) {
    const DrawnTripod drawn = DrawnFor(pair);
    ASSERT_FALSE(DirectionGrazesPlane(drawn)) << NameOf(pair);
    const auto all = ExactConfigurations(drawn);
    for (int k = 0; k < 8; ++k) {
      const std::string what = NameOf(pair) + " set " + std::to_string(k);
      ExpectDrawsTheTripod(all[k], drawn, what);
      // Report line 8 is the inverse of the scale.
      EXPECT_NEAR(1 / all[k].scale, sqrtl(2 / (3 - Resultant(drawn))), 1e-15L) << what;
      EXPECT_NEAR(all[k].scale * all[k].scale, AxisSpread(drawn), 1e-17L) << what;
      for (int j = 0; j < k; ++j) {
        const long double sameness =
            Dot(Normal(all[k]), Normal(all[j])) + Dot(Direction(all[k]), Direction(all[j]));
        // Mirror images share their normal only where the drawing is the
        // isometric one, whose two mirror images are one plane.
        if (pair.zy != 120 || pair.zx != 120) {
          EXPECT_LT(sameness, 2 - 1e-6L) << what << " and set " << j;
        }
      }
    }
  }
}

TEST(ClosedForm, IsometricDrawingFromTheDefaultStart) {
  const ExactConfiguration c = NearestExactConfiguration(DrawnFor(Pair{120, 120}), DefaultStart());
  const long double isometricZenith = acosl(1 / sqrtl(3.0L));
  // The plane's tilt from the one normal to the direction is the square root of
  // the difference of the two eigenvalues, which here is the rounding of the
  // drawn axes: some 1e-19, a tilt of some 1e-10.
  EXPECT_NEAR(c.orientation.normalAzimuth, kPi / 4, 1e-9L);
  EXPECT_NEAR(c.orientation.normalZenith, isometricZenith, 1e-9L);
  EXPECT_NEAR(c.orientation.directionAzimuth, kPi / 4, 1e-17L);
  EXPECT_NEAR(c.orientation.directionZenith, isometricZenith, 1e-17L);
  EXPECT_NEAR(c.scale, sqrtl(1.5L), 1e-17L);
}

// A start a little away from any exact set chooses that set, whichever it is:
// the typed guesses choose among the mirror images and the sides. Little: near
// a line (179/1) a normal of one mirror image is within 0.02 radians of the
// opposite normal of the other.
TEST(ClosedForm, StartChoosesTheNearestSet) {
  for (const Pair pair : kPairs) {
    const DrawnTripod drawn = DrawnFor(pair);
    const auto all = ExactConfigurations(drawn);
    for (int k = 0; k < 8; ++k) {
      if (pair.zy == 120 && pair.zx == 120 && k >= 4) continue;  // the same four again
      const Orientation& o = all[k].orientation;
      const Orientation start{o.normalAzimuth + 1e-3L, o.normalZenith - 8e-4L,
                              o.directionAzimuth - 6e-4L, o.directionZenith + 1e-3L};
      const ExactConfiguration chosen = NearestExactConfiguration(drawn, start);
      const std::string what = NameOf(pair) + " set " + std::to_string(k);
      EXPECT_NEAR(Dot(Normal(chosen), Normal(all[k])), 1, 1e-15L) << what;
      EXPECT_NEAR(Dot(Direction(chosen), Direction(all[k])), 1, 1e-15L) << what;
    }
  }
}

// Swapping the two typed angles mirrors the drawing about its vertical and
// swaps the drawn X and Y: its exact sets are those of the first drawing
// mirrored in space by swapping x and y. The default start lies on that
// mirror, so the two drawings get mirrored choices from it.
TEST(ClosedForm, SwappedAnglesGiveTheMirroredSets) {
  const auto swapped = [](Vec3 v) { return Vec3{v.y, v.x, v.z}; };
  for (const Pair pair : {Pair{29.523L, 25.025L}, Pair{14.86L, 91.264L}, Pair{90, 135}}) {
    const Pair mirror{pair.zx, pair.zy};
    const auto all = ExactConfigurations(DrawnFor(pair));
    const auto mirrored = ExactConfigurations(DrawnFor(mirror));
    for (int k = 0; k < 8; ++k) {
      int matches = 0;
      for (int j = 0; j < 8; ++j) {
        const long double sameness = Dot(swapped(Normal(all[k])), Normal(mirrored[j])) +
                                     Dot(swapped(Direction(all[k])), Direction(mirrored[j]));
        if (sameness > 2 - 1e-15L) ++matches;
      }
      EXPECT_EQ(matches, 1) << NameOf(pair) << " set " << k;
    }
    const ExactConfiguration chosen = NearestExactConfiguration(DrawnFor(pair), DefaultStart());
    const ExactConfiguration mirrorChosen =
        NearestExactConfiguration(DrawnFor(mirror), DefaultStart());
    EXPECT_NEAR(Dot(swapped(Normal(chosen)), Normal(mirrorChosen)), 1, 1e-12L) << NameOf(pair);
    EXPECT_NEAR(Dot(swapped(Direction(chosen)), Direction(mirrorChosen)), 1, 1e-12L)
        << NameOf(pair);
  }
}

TEST(ClosedForm, CollinearDrawings) {
  struct Case {
    Pair pair;
    bool collinear;
  };
  const Case cases[] = {
      // Two ends on one point once rounded, or nearly: the drawing is a line.
      {{180, 180}, true},
      {{180, 0}, true},
      {{0, 180}, true},
      {{180, 360}, true},
      {{540, 180}, true},
      // Three distinct axes on one line cannot be drawn by three unit vectors;
      // these are within some hundredths of a degree of one, too near for the
      // centre at 1e10 to draw them within the error of a converged search.
      {{180, 180.001L}, true},
      {{179.999L, 0.001L}, true},
      {{0.001L, 180}, true},
      {{180, 180.1L}, true},
      {{179.97L, 179.97L}, true},
      {{0.05L, 0.05L}, true},
      // A tenth of a degree or two off a line: the projection direction is a
      // thousandth of a radian or more from the plane, and drawn well enough.
      {{180, 180.2L}, false},
      {{179.9L, 179.9L}, false},
      {{0.1L, 0.1L}, false},
      {{0.2L, 179.8L}, false},
      {{5, 5}, false},
      {{175, 175}, false},
      // Two ends on one point but the third axis across them: a tripod seen
      // along the line of those two ends.
      {{90, 270}, false},
      {{360, 120}, false},
  };
  for (const Case& c : cases) {
    const DrawnTripod drawn = DrawnFor(c.pair);
    EXPECT_EQ(DirectionGrazesPlane(drawn), c.collinear) << NameOf(c.pair);
    if (!c.collinear) {
      for (const ExactConfiguration& set : ExactConfigurations(drawn))
        ExpectDrawsTheTripod(set, drawn, NameOf(c.pair));
    }
  }
  // Just off the tolerance the fit's own error of the exact sets is still
  // within the error of a converged search. (Not where two ends coincide: the
  // fit error divides by their distance, some 1e-18.)
  for (const Pair pair :
       {Pair{180, 180.2L}, Pair{179.9L, 179.9L}, Pair{0.1L, 0.1L}, Pair{0.2L, 179.8L}}) {
    for (const ExactConfiguration& set : ExactConfigurations(DrawnFor(pair)))
      EXPECT_LT(FitErrorAt(pair, set), 1e-4L) << NameOf(pair);
  }
  const long double inf = std::numeric_limits<long double>::infinity();
  const long double nan = std::numeric_limits<long double>::quiet_NaN();
  EXPECT_TRUE(DirectionGrazesPlane(DrawnTripod{{nan, nan}, {0, 1}, {1, 0}}));
  EXPECT_TRUE(DirectionGrazesPlane(DrawnTripod{{inf, 0}, {0, 1}, {1, 0}}));
  EXPECT_TRUE(DirectionGrazesPlane(DrawnTripod{{0, 0}, {0, 0}, {0, 0}}));
}

// Axes of any lengths: every set draws them, the squared sine of the angle
// between its direction and its plane is the grazing measure, and a drawing
// scaled as a whole keeps that measure and the sets, its scale scaled.
TEST(ClosedForm, AxesOfAnyLengths) {
  struct Lengths {
    Pair pair;
    long double x, y, z;
  };
  const Lengths cases[] = {
      {{90, 135}, 0.5L, 1, 1},        {{97, 132}, 0.5L, 1, 1}, {{120, 120}, 1, 1, 0.7L},
      {{100, 130}, 1.3L, 0.8L, 1.1L}, {{90, 135}, 800, 1, 1},  {{60, 30}, 1, 1.1L, 1},
      {{0, 120}, 0.5L, 1, 1},  // Y drawn on Z
  };
  for (const Lengths& c : cases) {
    const DrawnTripod unit = DrawnFor(c.pair);
    const auto scaled = [&](long double k) {
      return DrawnTripod{{unit.x.u * c.x * k, unit.x.v * c.x * k},
                         {unit.y.u * c.y * k, unit.y.v * c.y * k},
                         {unit.z.u * c.z * k, unit.z.v * c.z * k}};
    };
    const DrawnTripod drawn = scaled(1);
    const std::string name = NameOf(c.pair) + " lengths " + std::to_string(double(c.x)) + " " +
                             std::to_string(double(c.y)) + " " + std::to_string(double(c.z));
    ASSERT_FALSE(DirectionGrazesPlane(drawn)) << name;
    const long double grazing = GrazingSquaredSine(drawn);
    const auto all = ExactConfigurations(drawn);
    for (int k = 0; k < 8; ++k) {
      const std::string what = name + " set " + std::to_string(k);
      ExpectDrawsTheTripod(all[k], drawn, what);
      const long double sine = Dot(Normal(all[k]), Direction(all[k]));
      EXPECT_NEAR(sine * sine / grazing, 1, 1e-15L) << what;
    }
    for (const long double k : {1e-3L, 1e3L}) {
      const DrawnTripod other = scaled(k);
      EXPECT_NEAR(GrazingSquaredSine(other) / grazing, 1, 1e-16L) << name << " by " << double(k);
      const auto otherSets = ExactConfigurations(other);
      for (int j = 0; j < 8; ++j) {
        EXPECT_NEAR(Dot(Normal(otherSets[j]), Normal(all[j])), 1, 1e-17L) << name;
        EXPECT_NEAR(Dot(Direction(otherSets[j]), Direction(all[j])), 1, 1e-17L) << name;
        EXPECT_NEAR(otherSets[j].scale / (k * all[j].scale), 1, 1e-17L) << name;
      }
    }
  }
  // The same limit as a spread of 4e-6 for unit axes; one long axis reaches
  // it too, at any scale.
  const DrawnTripod cabinet = DrawnFor(Pair{90, 135});
  for (const long double k : {1.0L, 1e-3L, 1e3L}) {
    for (const auto& [x, grazes] : {std::pair{866.0L, false}, std::pair{866.05L, true}}) {
      const DrawnTripod drawn{{cabinet.x.u * x * k, cabinet.x.v * x * k},
                              {cabinet.y.u * k, cabinet.y.v * k},
                              {cabinet.z.u * k, cabinet.z.v * k}};
      EXPECT_EQ(DirectionGrazesPlane(drawn), grazes) << double(x) << " by " << double(k);
    }
  }
}

// The fit's own error of the closed form: the centre at 1e10 leaves a residue of
// some 1e-8 percent, far below the error at which a search counts as converged.
TEST(ClosedForm, FitErrorOverTheWholeRange) {
  for (int zy = 5; zy <= 175; zy += 5) {
    for (int zx = 5; zx <= 175; zx += 5) {
      const Pair pair{static_cast<long double>(zy), static_cast<long double>(zx)};
      const DrawnTripod drawn = DrawnFor(pair);
      ASSERT_FALSE(DirectionGrazesPlane(drawn)) << NameOf(pair);
      const long double residual =
          FitErrorAt(pair, NearestExactConfiguration(drawn, DefaultStart()));
      EXPECT_LT(residual, 1e-5L) << NameOf(pair);
      for (const ExactConfiguration& set : ExactConfigurations(drawn))
        EXPECT_LT(FitErrorAt(pair, set), 1e-5L) << NameOf(pair);
    }
  }
}

}  // namespace
}  // namespace sarvin
