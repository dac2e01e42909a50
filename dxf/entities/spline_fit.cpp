#include "dxf/entities/spline_fit.h"

#include <cmath>
#include <utility>

#include "geometry/vector_ops.h"

namespace sarvin::entities {

namespace {

constexpr int kDegree = 3;
// The interpolation's matrix is banded: a column's entries lie within this
// many rows below its diagonal, before and after the pivoting.
constexpr std::size_t kBand = 8;

// The span of the knots whose interval holds u (The NURBS Book, A2.1).
std::size_t FindSpan(std::size_t count, long double u, const std::vector<long double>& knots) {
  if (u >= knots[count]) return count - 1;
  std::size_t lo = kDegree, hi = count;  // the last knot <= u in [lo, hi)
  while (hi - lo > 1) {
    const std::size_t mid = (lo + hi) / 2;
    if (knots[mid] <= u) {
      lo = mid;
    } else {
      hi = mid;
    }
  }
  return lo;
}

// The basis functions of the span that are not zero at u (A2.2).
void BasisAt(std::size_t span, long double u, const std::vector<long double>& knots,
             long double n[kDegree + 1]) {
  long double left[kDegree + 1], right[kDegree + 1];
  n[0] = 1;
  for (int j = 1; j <= kDegree; ++j) {
    left[j] = u - knots[span + 1 - j];
    right[j] = knots[span + j] - u;
    long double saved = 0;
    for (int r = 0; r < j; ++r) {
      const long double temp = n[r] / (right[r + 1] + left[j - r]);
      n[r] = saved + right[r + 1] * temp;
      saved = left[j - r] * temp;
    }
    n[j] = saved;
  }
}

// A sparse row of the system, its entries by column in order.
using Row = std::vector<std::pair<std::size_t, long double>>;

long double At(const Row& row, std::size_t column) {
  for (const auto& [c, v] : row) {
    if (c == column) return v;
  }
  return 0;
}

// row - f pivot, column `column` dropped (it is zero by construction).
Row Eliminate(const Row& row, const Row& pivot, long double f, std::size_t column) {
  Row out;
  std::size_t i = 0, j = 0;
  while (i < row.size() || j < pivot.size()) {
    std::size_t c;
    long double v;
    if (j == pivot.size() || (i < row.size() && row[i].first < pivot[j].first)) {
      c = row[i].first;
      v = row[i++].second;
    } else if (i == row.size() || pivot[j].first < row[i].first) {
      c = pivot[j].first;
      v = -f * pivot[j++].second;
    } else {
      c = row[i].first;
      v = row[i++].second - f * pivot[j++].second;
    }
    if (c != column) out.push_back({c, v});
  }
  return out;
}

// Solves rows x = rhs by Gaussian elimination with partial pivoting within
// the band; false for a singular system.
bool Solve(std::vector<Row> rows, std::vector<Vec3> rhs, std::vector<Vec3>& x) {
  const std::size_t n = rows.size();
  for (std::size_t k = 0; k < n; ++k) {
    const std::size_t last = std::min(n - 1, k + kBand);
    std::size_t best = k;
    long double bestAbs = 0;
    for (std::size_t r = k; r <= last; ++r) {
      const long double a = fabsl(At(rows[r], k));
      if (a > bestAbs) {
        bestAbs = a;
        best = r;
      }
    }
    if (!(bestAbs > 0) || !std::isfinite(bestAbs)) return false;
    std::swap(rows[k], rows[best]);
    std::swap(rhs[k], rhs[best]);
    const long double pivot = At(rows[k], k);
    for (std::size_t r = k + 1; r <= last; ++r) {
      const long double a = At(rows[r], k);
      if (a == 0) continue;
      const long double f = a / pivot;
      rows[r] = Eliminate(rows[r], rows[k], f, k);
      rhs[r] = Sub(rhs[r], Scale(rhs[k], f));
    }
  }
  x.assign(n, Vec3{});
  for (std::size_t k = n; k-- > 0;) {
    Vec3 s = rhs[k];
    long double diagonal = 0;
    for (const auto& [c, v] : rows[k]) {
      if (c == k) {
        diagonal = v;
      } else if (c > k) {
        s = Sub(s, Scale(x[c], v));
      }
    }
    x[k] = Scale(s, 1 / diagonal);
    if (!std::isfinite(x[k].x) || !std::isfinite(x[k].y) || !std::isfinite(x[k].z)) return false;
  }
  return true;
}

Vec3 WithLength(Vec3 v, long double length) {
  return Scale(v, length / Length(v));
}

// The end tangents' directions by the five-point estimate (Akima's): at an
// end, the differences beyond it are extrapolated linearly, and the tangent
// weighs the two differences around the point by the turn of the others.
void EstimateTangents(const std::vector<Vec3>& p, Vec3& start, Vec3& end) {
  const std::size_t n = p.size();
  if (n == 2) {
    start = end = Sub(p[1], p[0]);
    return;
  }
  // q(k) = p[k] - p[k - 1] for k in 1 .. n - 1, extended to -1 .. n + 1.
  auto delta = [&](std::size_t k) { return Sub(p[k], p[k - 1]); };
  const Vec3 q1 = delta(1), q2 = delta(2);
  const Vec3 q0 = Sub(Scale(q1, 2), q2);
  const Vec3 qm1 = Sub(Scale(q0, 2), q1);
  const Vec3 qa = delta(n - 2), qb = delta(n - 1);
  const Vec3 qn = Sub(Scale(qb, 2), qa);
  const Vec3 qn1 = Sub(Scale(qn, 2), qb);
  auto weighted = [](Vec3 before, Vec3 a, Vec3 b, Vec3 after) {
    const long double v1 = Length(Cross(before, a)), v2 = Length(Cross(b, after));
    const long double alpha = v1 + v2 > 0 ? v1 / (v1 + v2) : 0.5L;
    return Add(Scale(a, 1 - alpha), Scale(b, alpha));
  };
  start = weighted(qm1, q0, q1, q2);
  end = weighted(qa, qb, qn, qn1);
}

}  // namespace

bool SplineThroughFitPoints(const std::vector<Vec3>& fit, const Vec3* startTangent,
                            const Vec3* endTangent, ControlSpline& out) {
  const std::size_t points = fit.size();
  if (points < 2) return false;
  std::vector<long double> distances(points - 1);
  long double total = 0;
  for (std::size_t k = 0; k + 1 < points; ++k) {
    distances[k] = Length(Sub(fit[k + 1], fit[k]));
    if (!(distances[k] > 0) || !std::isfinite(distances[k])) return false;
    total += distances[k];
  }
  std::vector<long double> t(points);
  long double s = 0;
  for (std::size_t k = 1; k < points; ++k) {
    s += distances[k - 1];
    t[k] = s / total;
  }
  t.back() = 1;

  Vec3 start, end;
  const bool given = startTangent != nullptr && endTangent != nullptr &&
                     Length(*startTangent) > 0 && Length(*endTangent) > 0;
  if (given) {
    start = *startTangent;
    end = *endTangent;
  } else {
    EstimateTangents(fit, start, end);
  }
  if (!(Length(start) > 0) || !(Length(end) > 0)) return false;
  start = WithLength(start, total);
  end = WithLength(end, total);

  // Knots: clamped, the inner parameters between; two more control points
  // than fit points, for the end derivatives.
  const std::size_t count = points + 2;
  std::vector<long double>& knots = out.knots;
  knots.assign(kDegree + 1, 0);
  for (std::size_t k = 1; k + 1 < points; ++k)
    knots.push_back(t[k]);
  knots.insert(knots.end(), kDegree + 1, 1);

  std::vector<Row> rows;
  std::vector<Vec3> rhs;
  rows.reserve(count);
  rhs.reserve(count);
  for (std::size_t k = 0; k < points; ++k) {
    if (k == points - 1) {
      // The end derivative: (P[n] - P[n - 1]) p / (1 - u[m - p - 1]).
      rows.push_back({{count - 2, -1}, {count - 1, 1}});
      rhs.push_back(Scale(end, (1 - knots[knots.size() - kDegree - 2]) / kDegree));
    }
    const std::size_t span = FindSpan(count, t[k], knots);
    long double n[kDegree + 1];
    BasisAt(span, t[k], knots, n);
    Row row;
    for (int j = 0; j <= kDegree; ++j) {
      if (n[j] != 0) row.push_back({span - kDegree + j, n[j]});
    }
    rows.push_back(std::move(row));
    rhs.push_back(fit[k]);
    if (k == 0) {
      rows.push_back({{0, -1}, {1, 1}});
      rhs.push_back(Scale(start, knots[kDegree + 1] / kDegree));
    }
  }
  return Solve(std::move(rows), std::move(rhs), out.control);
}

}  // namespace sarvin::entities
