// Axes drawn at any lengths: the configuration judged by what its maps draw
// of the unit tripod, independently of how the fit found it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "geometry/constants.h"
#include "geometry/vec3.h"
#include "geometry/vector_ops.h"
#include "projection/fit_configuration.h"
#include "projection/parallel_map.h"
#include "projection/point_map.h"
#include "projection/report.h"
#include "solver/fit_error.h"

namespace sarvin {
namespace {

struct Drawing {
  long double zy;  // degrees
  long double zx;
  AxisRatios ratios;
  bool guessed = false;
  std::array<long double, 4> guesses{};
};

std::string NameOf(const Drawing& d) {
  char text[160];
  std::snprintf(text, sizeof text, "%Lg/%Lg ratios %Lg %Lg %Lg%s", d.zy, d.zx, d.ratios[0],
                d.ratios[1], d.ratios[2], d.guessed ? " guessed" : "");
  return text;
}

FitOutcome Fit(const Drawing& d) {
  FitRequest request;
  request.angleZYDegrees = d.zy;
  request.angleZXDegrees = d.zx;
  request.guessesGiven = d.guessed;
  request.guessDegrees = d.guesses;
  request.ratios = d.ratios;
  return FitConfiguration(request);
}

// The named drawings of the schools, lengths off on each axis in turn, ratios
// of other units and a long axis just inside the limit of the direction's
// angle to the plane.
const Drawing kDrawings[] = {
    {90, 135, {0.5L, 1, 1}},       // cabinet
    {90, 135, {1, 1, 1}},          // cavalier
    {97, 132, {0.5L, 1, 1}},       // the standard dimetric
    {150, 120, {1, 1, 1}},         // military
    {150, 120, {1, 1, 2 / 3.0L}},  // military, the height foreshortened
    {120, 120, {1, 1, 1}},         // isometric
    {120, 120, {0.7L, 1, 1}},
    {120, 120, {1, 0.7L, 1}},
    {120, 120, {1, 1, 0.7L}},
    {100, 130, {1.3L, 0.8L, 1.1L}},
    {60, 30, {1, 1.1L, 1}},  // all three axes within a quarter turn
    {163, 169, {1, 1, 1}},   // the search does not converge
    {163, 169, {0.9L, 1, 1}},
    {100, 130, {0.5e-3L, 1e-3L, 1e-3L}},
    {100, 130, {0.5e3L, 1e3L, 1e3L}},
    {90, 135, {865, 1, 1}},
    {90, 135, {1, 1, 1060}},
    {90, 135, {0.5L, 1, 1}, true, {-20, 100, 200, 60}},
    {120, 120, {2, 2, 2}},
};

// The drawn axes of the entity-aware map: unit X, Y and Z mapped as vectors.
struct DrawnAxes {
  long double u[3];
  long double v[3];
};

DrawnAxes AxesOf(const AffineMap& map) {
  DrawnAxes axes{};
  for (int k = 0; k < 3; ++k) {
    axes.u[k] = map.m[0][k];
    axes.v[k] = map.m[1][k];
  }
  return axes;
}

long double DegreesBetween(const DrawnAxes& a, int first, int second) {
  const long double cross = a.u[first] * a.v[second] - a.v[first] * a.u[second];
  const long double dot = a.u[first] * a.u[second] + a.v[first] * a.v[second];
  return atan2l(fabsl(cross), dot) * kRadToDeg;
}

TEST(Ratios, TheMapDrawsTheTypedTripod) {
  for (const Drawing& d : kDrawings) {
    SCOPED_TRACE(NameOf(d));
    const FitOutcome outcome = Fit(d);
    ASSERT_FALSE(outcome.Refused());
    const Configuration& c = outcome.configuration;
    const bool closedForm = !EqualRatios(d.ratios);
    EXPECT_EQ(outcome.rescued, d.zy == 163 && !closedForm);
    // Every drawn length is off its target by at most sqrt(6) times the root
    // mean square of the percentage errors the search stopped at, which it
    // measures from the centre at 1e10: some 1e-9 off the parallel map.
    const long double relative =
        closedForm ? 1e-9L : sqrtl(6.0L) * FitError(c.problem, c.params) / 100 + 1e-8L;
    const DrawnAxes axes = AxesOf(ParallelMapOf(c));
    const std::array<long double, 3> lengths = DrawnUnitLengths(c);
    for (int k = 0; k < 3; ++k) {
      const std::size_t i = static_cast<std::size_t>(k);
      EXPECT_NEAR(hypotl(axes.u[k], axes.v[k]) / d.ratios[i], 1, relative) << "axis " << k;
      EXPECT_EQ(lengths[i], hypotl(axes.u[k], axes.v[k])) << "axis " << k;
    }
    // Z upright (as the centre at 1e10 draws it, some 1e-11 radians off the
    // parallel map), and the two typed angles.
    EXPECT_NEAR(axes.u[2] / axes.v[2], 0, 1e-10L);
    EXPECT_GT(axes.v[2], 0);
    EXPECT_NEAR(DegreesBetween(axes, 2, 1), d.zy, 0.002L);
    EXPECT_NEAR(DegreesBetween(axes, 2, 0), d.zx, 0.002L);
    if (closedForm) {
      EXPECT_NEAR(DegreesBetween(axes, 2, 1), d.zy, 1e-9L);
      EXPECT_NEAR(DegreesBetween(axes, 2, 0), d.zx, 1e-9L);
    }
    // The report of unequal lengths shows the drawn ones.
    if (closedForm) {
      for (int k = 0; k < 3; ++k)
        EXPECT_EQ(ReportValue(c, kReportLengthOfX + k), lengths[static_cast<std::size_t>(k)]);
    }
  }
}

// The depth row is the unit direction the report gives, the plane's image a
// similarity: every direction within the plane drawn as long as the others,
// the projection direction drawn as a point.
TEST(Ratios, TheMapAgreesWithTheReportedDirections) {
  for (const Drawing& d : kDrawings) {
    SCOPED_TRACE(NameOf(d));
    const FitOutcome outcome = Fit(d);
    ASSERT_FALSE(outcome.Refused());
    const Configuration& c = outcome.configuration;
    const AffineMap map = ParallelMapOf(c);
    Vec3 direction;
    SphericalPoint(ReportValue(c, 6) * kDegToRad, ReportValue(c, 7) * kDegToRad, 1, direction);
    Vec3 normal;
    SphericalPoint(ReportValue(c, 4) * kDegToRad, ReportValue(c, 5) * kDegToRad, 1, normal);
    const Vec3 depthRow{map.m[2][0], map.m[2][1], map.m[2][2]};
    EXPECT_NEAR(Dot(depthRow, depthRow), 1, 1e-15L);
    EXPECT_NEAR(Dot(depthRow, direction), 1, 1e-15L);
    EXPECT_EQ(map.m[2][3], 0);
    EXPECT_NEAR(sinl(ReportValue(c, 9) * kDegToRad), Dot(normal, direction), 1e-15L);

    const long double scale = std::max({d.ratios[0], d.ratios[1], d.ratios[2]});
    const Vec3 along = ApplyToVector(map, direction);
    EXPECT_NEAR(hypotl(along.x, along.y) / scale, 0, 1e-12L);
    // Two perpendicular directions within the plane.
    const Vec3 across = Cross(normal, Vec3{0.3L, -0.2L, 0.9L});
    const Vec3 first = Scale(across, 1 / Length(across));
    const Vec3 second = Cross(normal, first);
    const Vec3 a = ApplyToVector(map, first);
    const Vec3 b = ApplyToVector(map, second);
    EXPECT_NEAR((a.x * b.x + a.y * b.y) / (scale * scale), 0, 1e-12L);
    EXPECT_NEAR(hypotl(a.x, a.y) / hypotl(b.x, b.y), 1, 1e-12L);
  }
}

bool SameBits(long double a, long double b) {
  return std::memcmp(&a, &b, 10) == 0;
}

// Equal ratios are the equal-length fit itself, search and rescue alike: the
// same parameters to the bit, the same report, the drawing scaled by their
// value. A value of 1 scales by nothing at all.
TEST(Ratios, EqualRatiosScaleTheDrawingOnly) {
  for (const long double zy : {120.0L, 163.0L, 100.0L}) {
    const long double zx = zy == 100 ? 130 : zy == 163 ? 169 : 120;
    const FitOutcome plain = Fit(Drawing{zy, zx, kEqualRatios});
    ASSERT_FALSE(plain.Refused());
    for (const long double k : {1.0L, 2.0L, 0.37L, 1e-3L, 1e3L}) {
      SCOPED_TRACE(testing::Message()
                   << static_cast<double>(zy) << " k " << static_cast<double>(k));
      const FitOutcome scaled = Fit(Drawing{zy, zx, {k, k, k}});
      ASSERT_FALSE(scaled.Refused());
      EXPECT_EQ(scaled.rescued, plain.rescued);
      EXPECT_TRUE(SameBits(scaled.residual, plain.residual));
      const Configuration& p = plain.configuration;
      const Configuration& s = scaled.configuration;
      for (int i = 1; i <= kFitParamCount; ++i)
        EXPECT_TRUE(SameBits(s.params[i], p.params[i])) << "parameter " << i;
      for (const int value : ReportValuesOf(s))
        EXPECT_TRUE(SameBits(ReportValue(s, value), ReportValue(p, value))) << "line " << value;
      EXPECT_EQ(ReportValuesOf(s), ReportValuesOf(p));
      for (int r = 1; r <= 4; ++r) {
        for (int col = 1; col <= 4; ++col) {
          const long double expected =
              r <= 3 ? k * p.drawingMatrix(r, col) : p.drawingMatrix(r, col);
          if (k == 1) {
            EXPECT_TRUE(SameBits(s.drawingMatrix(r, col), expected)) << r << "," << col;
          } else {
            EXPECT_NEAR(s.drawingMatrix(r, col), expected, 1e-18L * fabsl(expected))
                << r << "," << col;
          }
        }
      }
    }
  }
}

// Unequal ratios in another unit give the same configuration, up to the
// rounding of their quotients, and the same refusals.
TEST(Ratios, TheUnitOfTheRatiosChangesNoAnswer) {
  const Drawing drawings[] = {
      {90, 135, {0.5L, 1, 1}},  {97, 132, {0.5L, 1, 1}},       {100, 130, {1.3L, 0.8L, 1.1L}},
      {90, 135, {865, 1, 1}},   {90, 135, {867, 1, 1}},        {90, 135, {1, 1, 1061}},
      {180, 180, {0.5L, 1, 1}}, {120, 120, {1, 1, 1.000001L}},
  };
  for (const Drawing& d : drawings) {
    const FitOutcome base = Fit(d);
    for (const long double unit : {1e-3L, 1e3L, 0.3L}) {
      Drawing other = d;
      for (long double& r : other.ratios)
        r *= unit;
      SCOPED_TRACE(NameOf(other));
      const FitOutcome outcome = Fit(other);
      ASSERT_EQ(outcome.refusal, base.refusal);
      if (outcome.Refused()) continue;
      for (int i = 1; i <= 4; ++i)
        EXPECT_NEAR(outcome.configuration.params[i], base.configuration.params[i], 1e-15L) << i;
      EXPECT_NEAR(outcome.configuration.params[5] / base.configuration.params[5], 1, 1e-15L);
      for (int value = kReportLengthOfX; value <= kReportLengthOfZ; ++value)
        EXPECT_NEAR(ReportValue(outcome.configuration, value) /
                        (unit * ReportValue(base.configuration, value)),
                    1, 1e-12L);
    }
  }
}

TEST(Ratios, DrawingsNoConfigurationDraws) {
  const long double inf = std::numeric_limits<long double>::infinity();
  const long double nan = std::numeric_limits<long double>::quiet_NaN();
  struct Case {
    Drawing drawing;
    FitRefusal refusal;
  };
  const Case cases[] = {
      // The angles alone put the axes on one line, whatever their lengths.
      {{180, 180, {0.5L, 1, 1}}, FitRefusal::kDrawnAxesOnOneLine},
      {{180, 180.1L, {1, 2, 3}}, FitRefusal::kDrawnAxesOnOneLine},
      {{0.05L, 0.05L, {1, 1, 0.5L}}, FitRefusal::kDrawnAxesOnOneLine},
      // One axis so long that the direction would graze the plane: the limit
      // is a squared sine of 4e-6 / (3 - 4e-6), here an X of 866.02 or a Z
      // of 1060.66.
      {{90, 135, {867, 1, 1}}, FitRefusal::kDirectionGrazesPlane},
      {{90, 135, {1, 1, 1061}}, FitRefusal::kDirectionGrazesPlane},
      {{90, 135, {0.867L, 1e-3L, 1e-3L}}, FitRefusal::kDirectionGrazesPlane},
      {{120, 120, {1e6L, 1, 1}}, FitRefusal::kDirectionGrazesPlane},
      // Ratios whose quotients leave the reals.
      {{120, 120, {1, 1, inf}}, FitRefusal::kDirectionGrazesPlane},
      {{120, 120, {inf, 1, 1}}, FitRefusal::kDirectionGrazesPlane},
      {{120, 120, {nan, 1, 1}}, FitRefusal::kDirectionGrazesPlane},
      {{120, 120, {1e4000L, 1, 1e-4000L}}, FitRefusal::kDirectionGrazesPlane},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Fit(c.drawing).refusal, c.refusal) << NameOf(c.drawing);
  }
  EXPECT_FALSE(RefusalMessage(FitRefusal::kDirectionGrazesPlane).empty());
  // Two ends on one point are drawn, by a direction along the line between
  // the two model ends: only the search could not measure them.
  const FitOutcome coincide = Fit(Drawing{0, 120, {0.5L, 1, 1}});
  ASSERT_FALSE(coincide.Refused());
  const DrawnAxes axes = AxesOf(ParallelMapOf(coincide.configuration));
  EXPECT_NEAR(axes.u[1] - axes.u[2], 0, 1e-15L);
  EXPECT_NEAR(axes.v[1] - axes.v[2], 0, 1e-15L);
  EXPECT_EQ(Fit(Drawing{0, 120, kEqualRatios}).refusal, FitRefusal::kDrawnEndsCoincide);
}

// Ratios close to equal are ill-conditioned: the plane turns with the square
// root of their difference, away from the isometric plane.
TEST(Ratios, NearlyEqualRatiosTurnThePlaneByTheSquareRoot) {
  const Vec3 equalNormal = Scale(Vec3{1, 1, 1}, 1 / sqrtl(3.0L));
  for (const long double difference : {1e-6L, 1e-8L, 1e-4L}) {
    const FitOutcome near = Fit(Drawing{120, 120, {1, 1, 1 + difference}});
    ASSERT_FALSE(near.Refused());
    Vec3 normal;
    SphericalPoint(near.configuration.params[1], near.configuration.params[2], 1, normal);
    const long double turn = acosl(std::min(1.0L, Dot(normal, equalNormal)));
    // With the Z axis drawn longer by d, the two eigenvalues 1.5 of the
    // isometric drawing part by 2d: the tilt is sqrt(2d / 1.5).
    EXPECT_NEAR(turn / sqrtl(difference / 0.75L), 1, 0.01L) << static_cast<double>(difference);
  }
}

}  // namespace
}  // namespace sarvin
