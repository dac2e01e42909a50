// The fitted configuration judged by what it draws, independently of how the
// minimiser got there.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>

#include "geometry/constants.h"
#include "geometry/mat4.h"
#include "geometry/vec3.h"
#include "projection/fit_configuration.h"
#include "projection/report.h"
#include "solver/fit_error.h"

namespace sarvin {
namespace {

struct Solved {
  Configuration configuration;
  long double fitError = 0;  // percent, at the parameters the configuration holds
  long double line8 = 0;
  long double line9 = 0;
};

// The fit and the configuration of the program, every guess 45.
Solved Solve(long double zyDegrees, long double zxDegrees) {
  FitRequest request;
  request.angleZYDegrees = zyDegrees;
  request.angleZXDegrees = zxDegrees;
  const FitOutcome outcome = FitConfiguration(request);
  EXPECT_FALSE(outcome.Refused());
  Solved solved{outcome.configuration};
  const Configuration& c = solved.configuration;
  solved.fitError = FitError(c.problem, c.params);
  solved.line8 = ReportValue(c, 8);
  solved.line9 = ReportValue(c, 9);
  return solved;
}

// Where the configuration draws a point of the model tripod.
Vec3 DrawnTripodPoint(const Configuration& c, int point) {
  Vec3 projected;
  IntersectLinePlane(c.projectionCentre, c.problem.modelPoints[point], c.projectionPlane,
                     projected);
  Vec3 drawn;
  TransformPoint(c.drawingMatrix, projected, drawn);
  return drawn;
}

long double CosineBetween(const Vec3& a, const Vec3& b) {
  return (a.x * b.x + a.y * b.y) / (hypotl(a.x, a.y) * hypotl(b.x, b.y));
}

TEST(Solution, DrawsTheTypedTripod) {
  const long double angles[] = {60, 75, 90, 105, 120, 135, 150, 165, 170};
  for (long double zy : angles) {
    for (long double zx : angles) {
      if (zy + zx >= 320) continue;
      const Solved solved = Solve(zy, zx);
      Vec3 drawn[5];
      for (int i = 1; i <= 4; ++i)
        drawn[i] = DrawnTripodPoint(solved.configuration, i);
      // Every drawn length is off its target by at most sqrt(6) times the
      // root mean square of the percentage errors.
      const long double delta = sqrtl(6.0L) * solved.fitError / 100;
      SCOPED_TRACE(testing::Message() << static_cast<double>(zy) << "/" << static_cast<double>(zx)
                                      << " fit error " << static_cast<double>(solved.fitError));
      ASSERT_LT(solved.fitError, 0.1L);

      // The centre at 1e10 leaves the projected points about 1e-9 off.
      EXPECT_NEAR(drawn[1].x, 0, 1e-8L);
      EXPECT_NEAR(drawn[1].y, 0, 1e-8L);
      EXPECT_NEAR(drawn[4].x, 0, 1e-8L);
      EXPECT_NEAR(drawn[4].x - drawn[1].x, 0, 1e-15L);
      EXPECT_GT(drawn[4].y, drawn[1].y);
      Vec3 axis[4];
      for (int i = 1; i <= 3; ++i) {
        axis[i] = Vec3{drawn[i + 1].x - drawn[1].x, drawn[i + 1].y - drawn[1].y,
                       drawn[i + 1].z - drawn[1].z};
        EXPECT_NEAR(hypotl(axis[i].x, axis[i].y), 10, 10 * delta + 1e-8L) << "axis " << i;
      }
      // A cosine from three lengths each within delta moves by at most 8 delta.
      struct Between {
        int first, second;
        long double typed;
      };
      const Between pairs[] = {{3, 2, zy}, {3, 1, zx}, {1, 2, 360 - zy - zx}};
      for (const Between& p : pairs) {
        EXPECT_NEAR(CosineBetween(axis[p.first], axis[p.second]), cosl(p.typed * kDegToRad),
                    16 * delta + 1e-9L)
            << "axes " << p.first << " and " << p.second;
      }
    }
  }
}

// Length of the drawn unit vectors and the angle between projection direction
// and plane in closed form, from the drawn axis directions.
void ClosedForm(long double zyDegrees, long double zxDegrees, long double& line8,
                long double& line9) {
  const long double directions[] = {90 - zxDegrees, 90 + zyDegrees, 90};
  std::complex<long double> sum = 0;
  for (long double t : directions)
    sum += std::polar(1.0L, 2 * t * kDegToRad);
  const long double r = std::abs(sum);
  line8 = sqrtl(2 / (3 - r));
  line9 = 90 - atanl(sqrtl(2 * r / (3 - r))) * kRadToDeg;
}

TEST(Solution, MatchesTheClosedForm) {
  struct Case {
    long double zy, zx;
    long double line8, line9;  // to four decimals
  };
  const Case cases[] = {
      {120, 120, 0.8165L, 90},
      {90, 135, 1, 45},
      {135, 90, 1, 45},
      {90, 90, 1, 45},
      {100, 130, 0.9231L, 53.2865L},
      {105, 120, 0.8976L, 57.1458L},
      {110, 110, 0.9002L, 56.7086L},
      {130, 130, 0.9231L, 53.2865L},
      {135, 135, 1, 45},
      {150, 120, 1, 45},
      {145, 110, 0.9221L, 53.4133L},
      {165, 105, 1, 45},
      {150, 150, 1.4142L, 26.5651L},
      {75, 135, 1.1570L, 35.1569L},
      {170, 90, 1, 45},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << static_cast<double>(c.zy) << "/" << static_cast<double>(c.zx));
    long double line8 = 0;
    long double line9 = 0;
    ClosedForm(c.zy, c.zx, line8, line9);
    EXPECT_NEAR(line8, c.line8, 1e-4L);
    EXPECT_NEAR(line9, c.line9, 1e-4L);
    const Solved solved = Solve(c.zy, c.zx);
    // One unit of the third printed decimal, and half a unit of its rounding.
    EXPECT_NEAR(solved.line8, line8, 1.5e-3L);
    EXPECT_NEAR(fabsl(solved.line9), line9, 1.5e-3L);
  }
}

TEST(Solution, NearlyDegenerateDrawingIsComputedDirectly) {
  // The X and Y axes 28 degrees apart: the search runs out of checks before
  // the error is small, and its lines 8 and 9 would miss the closed form by
  // more than a printed unit. The configuration is then computed directly.
  long double line8 = 0;
  long double line9 = 0;
  ClosedForm(163, 169, line8, line9);
  FitRequest request;
  request.angleZYDegrees = 163;
  request.angleZXDegrees = 169;
  const FitOutcome outcome = FitConfiguration(request);
  EXPECT_TRUE(outcome.rescued);
  EXPECT_GT(outcome.residual, 1e-3L);
  const Solved solved = Solve(163, 169);
  EXPECT_LT(solved.fitError, 1e-5L);
  EXPECT_NEAR(solved.line8, line8, 1e-12L);
  EXPECT_NEAR(fabsl(solved.line9), line9, 1e-6L);
}

}  // namespace
}  // namespace sarvin
