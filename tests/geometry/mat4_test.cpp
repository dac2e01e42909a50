/*
 * Checks the 4x4 matrix builders, the matrix product, the point transform and the rotation about a
 * free axis, in long double arithmetic. Matrices act on column vectors, with the translation in
 * column 4 and the homogeneous weight made by row 4. Each operation writes its result through an
 * output argument, which the tests compare element by element or apply to points. The rotation
 * tests build on the simpler operations: one composes the expected matrix from MatRotationZ,
 * MatTranslation and MatMultiply, so a failure in those is worth settling first.
 */
#include "geometry/mat4.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/geometry/test_support.h"

namespace sarvin {
namespace {

using testing::Norm;
using testing::Random;
using testing::Scaled;
using testing::Transformed;

// Goes through operator(), whose indices start at 1, so the expected values read as written rows
// whatever the order of elements in e. Elements left out of the braces are zero, which makes
// FromRows({}) the zero matrix.
Mat4 FromRows(const long double (&rows)[4][4]) {
  Mat4 m;
  for (int r = 1; r <= 4; ++r) {
    for (int c = 1; c <= 4; ++c)
      m(r, c) = rows[r - 1][c - 1];
  }
  return m;
}

// Gives a builder a matrix full of old values, so that an element it forgets to write shows up.
Mat4 Filled(long double value) {
  Mat4 m;
  for (long double& e : m.e)
    e = value;
  return m;
}

// The comparison has no tolerance: a change in the order of operations that moves a last bit fails
// here, though 0 and -0 count as equal.
void ExpectMatEq(const Mat4& actual, const Mat4& expected) {
  for (int r = 1; r <= 4; ++r) {
    for (int c = 1; c <= 4; ++c) {
      EXPECT_EQ(actual(r, c), expected(r, c)) << "element (" << r << ", " << c << ")";
    }
  }
}

// The result is a separate matrix, never one of the inputs, so this also serves as the reference
// for the in-place products.
Mat4 Product(const Mat4& first, const Mat4& second) {
  Mat4 m;
  MatMultiply(first, second, m);
  return m;
}

// Row 4 is random as well, so a point sent through such a matrix generally gets a weight other
// than 1 and is divided by it.
Mat4 RandomMatrix(Random& random) {
  Mat4 m;
  for (long double& e : m.e)
    e = random.Uniform(-3, 3);
  return m;
}

TEST(MatBuilders, OverwriteEveryElement) {
  // The angle must stay the same as the 0.4L in the rotation case below, because the elements are
  // compared exactly.
  const long double c = cosl(0.4L);
  const long double s = sinl(0.4L);
  struct Case {
    const char* name;
    // A plain function pointer accepts only lambdas without captures, which is why each case
    // repeats its arguments as literals.
    void (*build)(Mat4&);
    Mat4 expected;
  };
  const Case cases[] = {
      {"identity", [](Mat4& m) { MatIdentity(m); },
       FromRows({{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}})},
      {"zero", [](Mat4& m) { MatZero(m); }, FromRows({})},
      {"translation", [](Mat4& m) { MatTranslation(1.5L, -2, 3.25L, m); },
       FromRows({{1, 0, 0, 1.5L}, {0, 1, 0, -2}, {0, 0, 1, 3.25L}, {0, 0, 0, 1}})},
      {"scale", [](Mat4& m) { MatScale(2.5L, m); },
       FromRows({{2.5L, 0, 0, 0}, {0, 2.5L, 0, 0}, {0, 0, 2.5L, 0}, {0, 0, 0, 1}})},
      {"rotation about z", [](Mat4& m) { MatRotationZ(0.4L, m); },
       FromRows({{c, -s, 0, 0}, {s, c, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}})},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // 7 occurs in none of the expected matrices, so an element left alone cannot pass by chance.
    Mat4 m = Filled(7);
    k.build(m);
    ExpectMatEq(m, k.expected);
  }
}

// Only the three upper diagonal elements may carry the factor. With 2.5 in element (4, 4) too, the
// weight would be 2.5 and the division would undo the scaling. The coordinates are exact in
// binary: 1.5 * 2.5 = 3.75.
TEST(MatScale, WeightStaysOne) {
  Mat4 m;
  MatScale(2.5L, m);
  EXPECT_VEC_EQ(Transformed(m, Vec3{1.5L, -2, 3.25L}), (Vec3{3.75L, -5, 8.125L}));
}

TEST(MatRotationZ, PositiveAngleTurnsXTowardsY) {
  Mat4 m;
  MatRotationZ(kHalfPi, m);
  EXPECT_VEC_NEAR(Transformed(m, Vec3{1, 0, 0}), (Vec3{0, 1, 0}), 1e-18L);
  EXPECT_VEC_NEAR(Transformed(m, Vec3{0, 1, 5}), (Vec3{-1, 0, 5}), 1e-18L);
}

// Element (1, 1) of Product(a, b) is row 1 of b times column 1 of a: 2*1 + 0*0 + 1*4 + 0*0 = 6.
// The swapped call gives 4 there, so the two orders cannot be confused.
TEST(MatMultiply, GivesSecondTimesFirst) {
  const Mat4 a = FromRows({{1, 2, 0, 1}, {0, 1, 3, 0}, {4, 0, 1, 2}, {0, 0, 0, 1}});
  const Mat4 b = FromRows({{2, 0, 1, 0}, {1, 1, 0, 3}, {0, 5, 1, 0}, {0, 0, 0, 1}});
  ExpectMatEq(Product(a, b), FromRows({{6, 4, 1, 4}, {1, 3, 3, 4}, {4, 5, 16, 2}, {0, 0, 0, 1}}));
  ExpectMatEq(Product(b, a), FromRows({{4, 2, 1, 7}, {1, 16, 3, 3}, {8, 5, 5, 2}, {0, 0, 0, 1}}));
}

// Shift then turn takes (1, 0, 0) to (2, 0, 0) and on to (0, 2, 0); turn then shift takes it to
// (0, 1, 0) and on to (1, 1, 0).
TEST(MatMultiply, FirstIsAppliedFirst) {
  Mat4 shift, turn;
  MatTranslation(1, 0, 0, shift);
  MatRotationZ(kHalfPi, turn);
  EXPECT_VEC_NEAR(Transformed(Product(shift, turn), Vec3{1, 0, 0}), (Vec3{0, 2, 0}), 1e-18L);
  EXPECT_VEC_NEAR(Transformed(Product(turn, shift), Vec3{1, 0, 0}), (Vec3{1, 1, 0}), 1e-18L);
}

TEST(MatMultiply, SumsRunFromKOneToFour) {
  // 1e20 + 1 loses the 1; only the order 1, 2, 3, 4 keeps the last 1.
  Mat4 first, second;
  MatZero(first);
  MatZero(second);
  first(1, 1) = 1e20L;
  first(2, 1) = 1;
  first(3, 1) = -1e20L;
  first(4, 1) = 1;
  // With row 1 of second all ones, the terms are column 1 of first: 1e20 + 1 stays 1e20, minus
  // 1e20 is 0, plus 1 is 1. Run backwards the sum would end at 0, and with the large terms paired
  // first at 2.
  for (int k = 1; k <= 4; ++k)
    second(1, k) = 1;
  EXPECT_EQ(Product(first, second)(1, 1), 1);
}

// Each element needs a whole row and a whole column of the inputs, so a product written straight
// into its result would read elements already replaced. All three ways of sharing are covered, the
// last with one matrix in all three places.
TEST(MatMultiply, ResultMayBeAnInput) {
  Random random(21);
  const Mat4 m = RandomMatrix(random);
  const Mat4 x = RandomMatrix(random);

  Mat4 intoFirst = m;
  MatMultiply(intoFirst, x, intoFirst);
  ExpectMatEq(intoFirst, Product(m, x));

  Mat4 intoSecond = x;
  MatMultiply(m, intoSecond, intoSecond);
  ExpectMatEq(intoSecond, Product(m, x));

  Mat4 square = m;
  MatMultiply(square, square, square);
  ExpectMatEq(square, Product(m, m));
}

// The weight is row 4 times (x, y, z, 1), and the result is divided by it unless its magnitude is
// below 1e-10. In the last case the weight is 0.25 * 2 = 0.5, so (2, 4, 6) becomes (4, 8, 12).
TEST(TransformPoint, HomogeneousWeight) {
  struct Case {
    const char* name;
    long double row4[4];
    Vec3 expected;
  };
  const Vec3 p{2, 4, 6};
  const Case cases[] = {
      {"weight 2", {0, 0, 0, 2}, {1, 2, 3}},
      {"weight 0 is taken as 1", {0, 0, 0, 0}, p},
      {"weight 1e-11 is taken as 1", {0, 0, 0, 1e-11L}, p},
      {"weight -1e-11 is taken as 1", {0, 0, 0, -1e-11L}, p},
      {"weight -2", {0, 0, 0, -2}, {-1, -2, -3}},
      {"weight exactly 1e-10 is used", {0, 0, 0, 1e-10L}, {2 / 1e-10L, 4 / 1e-10L, 6 / 1e-10L}},
      {"weight from the point", {0.25L, 0, 0, 0}, {4, 8, 12}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Mat4 m;
    MatIdentity(m);
    for (int j = 1; j <= 4; ++j)
      m(4, j) = c.row4[j - 1];
    EXPECT_VEC_EQ(Transformed(m, p), c.expected);
  }
}

// At (1, 1, 1) the terms of x are the elements of row 1, with the translation added last. Adding
// the translation first would lose it in 1e20 and give 0.
TEST(TransformPoint, SumsRunFromJOneToFour) {
  Mat4 m;
  MatIdentity(m);
  m(1, 1) = 1e20L;
  m(1, 2) = 1;
  m(1, 3) = -1e20L;
  m(1, 4) = 1;
  EXPECT_EQ(Transformed(m, Vec3{1, 1, 1}).x, 1);
}

// All of x, y and z enter each output coordinate and the weight, so none may be overwritten before
// the last of them is computed.
TEST(TransformPoint, ResultMayBeThePoint) {
  Random random(22);
  const Mat4 m = RandomMatrix(random);
  const Vec3 p{1.3L, -0.2L, 4.7L};
  Vec3 inPlace = p;
  TransformPoint(m, inPlace, inPlace);
  EXPECT_VEC_EQ(inPlace, Transformed(m, p));
}

// For a direction along +z the steps that bring the axis onto z are identities, and the zero point
// adds no shift. The result must therefore equal the plain z rotation exactly, whatever the
// direction's length.
TEST(MatRotationAboutAxis, AboutZAxisIsMatRotationZ) {
  for (const long double angle : {0.0L, 0.4L, -2.9L, kPi}) {
    Mat4 z;
    MatRotationZ(angle, z);
    for (const Vec3 direction : {Vec3{0, 0, 1}, Vec3{0, 0, 2}, Vec3{0, 0, 1e-3L}}) {
      Mat4 m = Filled(7);
      MatRotationAboutAxis(Vec3{0, 0, 0}, direction, angle, m);
      ExpectMatEq(m, z);
    }
  }
}

// In the third case (2, 1, 0) lies (1, 0, 0) from the axis point; the half turn makes that (-1, 0,
// 0), and adding the point back gives (0, 1, 0). The diagonal case turns by a third of a circle,
// which carries x onto y.
TEST(MatRotationAboutAxis, Examples) {
  struct Case {
    const char* name;
    Vec3 point, direction;
    long double angle;
    Vec3 from, to;
  };
  const Case cases[] = {
      {"about x", {0, 0, 0}, {1, 0, 0}, kHalfPi, {0, 1, 0}, {0, 0, 1}},
      {"about -z", {0, 0, 0}, {0, 0, -1}, kHalfPi, {1, 0, 0}, {0, -1, 0}},
      {"about a vertical line off the origin", {1, 1, 0}, {0, 0, 1}, kPi, {2, 1, 0}, {0, 1, 0}},
      {"about the diagonal", {0, 0, 0}, {1, 1, 1}, 2 * kPi / 3, {1, 0, 0}, {0, 1, 0}},
      {"about y", {0, 0, 0}, {0, 3, 0}, kHalfPi, {0, 0, 1}, {1, 0, 0}},
      {"about -x, off the origin", {0, 2, 2}, {-1, 0, 0}, kHalfPi, {0, 2, 3}, {0, 3, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Mat4 m;
    MatRotationAboutAxis(c.point, c.direction, c.angle, m);
    EXPECT_VEC_NEAR(Transformed(m, c.from), c.to, 1e-18L);
  }
}

TEST(MatRotationAboutAxis, ZeroDirectionIsNoError) {
  // The length is floored at 1e-8 and the X step is the identity, so the Y step
  // has all four of its rotation elements 0: a flattening, not a rotation.
  const Vec3 p{1, 2, 3};
  const long double angle = 0.7L;
  Mat4 m;
  MatRotationAboutAxis(p, Vec3{0, 0, 0}, angle, m);
  for (const Vec3 q : {Vec3{0, 0, 0}, Vec3{5, -4, 9}, Vec3{-1.5L, 7, 0.25L}}) {
    // The Y step keeps only the y offset from p, the z turn scales it by the cosine and adds an x
    // part, and the inverse Y step drops that x part again. Only y still depends on q.
    EXPECT_VEC_NEAR(Transformed(m, q), (Vec3{p.x, p.y + cosl(angle) * (q.y - p.y), p.z}), 1e-17L);
  }
  for (const long double e : m.e)
    EXPECT_TRUE(std::isfinite(e));
}

TEST(MatRotationAboutAxis, XStepNeedsProjectionLongerThan1e8) {
  // An axis along y whose projection on YZ is exactly 1e-8 gets no X step and,
  // with a Y step that is the identity too, turns about z.
  Mat4 z;
  MatRotationZ(0.9L, z);
  Mat4 m;
  MatRotationAboutAxis(Vec3{0, 0, 0}, Vec3{0, 1e-8L, 0}, 0.9L, m);
  ExpectMatEq(m, z);

  // One representable step above the limit the X step is made, and the same direction now gives a
  // true turn about y.
  MatRotationAboutAxis(Vec3{0, 0, 0}, Vec3{0, nextafterl(1e-8L, 1), 0}, 0.9L, m);
  EXPECT_VEC_NEAR(Transformed(m, Vec3{0, 0, 1}), (Vec3{sinl(0.9L), 0, cosl(0.9L)}), 1e-18L);
}

TEST(MatRotationAboutAxis, ComposesTheDocumentedSteps) {
  Random random(24);
  for (int i = 0; i < 500; ++i) {
    const Vec3 p{random.Uniform(-100, 100), random.Uniform(-100, 100), random.Uniform(-100, 100)};
    const Vec3 d{random.Uniform(-5, 5), random.Uniform(-5, 5), random.Uniform(-5, 5)};
    const long double angle = random.Uniform(-7, 7);

    // rx turns the direction about x into the XZ plane, giving (d.x, 0, yz); ry then turns it
    // about y onto +z, giving (0, 0, length). The quotients are spelt as they are because the
    // final comparison is exact.
    const long double yz = sqrtl(d.y * d.y + d.z * d.z);
    const long double length = sqrtl(d.x * d.x + d.y * d.y + d.z * d.z);
    Mat4 rx, rxInverse, ry, ryInverse, rz, there, back;
    MatIdentity(rx);
    rx(2, 2) = d.z / yz;
    rx(2, 3) = -d.y / yz;
    rx(3, 2) = d.y / yz;
    rx(3, 3) = d.z / yz;
    rxInverse = rx;
    rxInverse(2, 3) = d.y / yz;
    rxInverse(3, 2) = -d.y / yz;
    MatIdentity(ry);
    ry(1, 1) = yz / length;
    ry(1, 3) = -d.x / length;
    ry(3, 1) = d.x / length;
    ry(3, 3) = yz / length;
    ryInverse = ry;
    ryInverse(1, 3) = d.x / length;
    ryInverse(3, 1) = -d.x / length;
    MatRotationZ(angle, rz);
    MatTranslation(-p.x, -p.y, -p.z, there);
    MatTranslation(p.x, p.y, p.z, back);
    Mat4 expected = there;
    for (const Mat4* step : {&rx, &ry, &rz, &ryInverse, &rxInverse, &back}) {
      // Each product appends a step that acts after those already in expected; it relies on the
      // result being allowed to be an input.
      MatMultiply(expected, *step, expected);
    }

    Mat4 m;
    MatRotationAboutAxis(p, d, angle, m);
    ExpectMatEq(m, expected);
  }
}

// Rodrigues' formula: the rotation by angle about the unit axis k.
Vec3 Rotated(Vec3 v, Vec3 k, long double angle) {
  const long double c = cosl(angle);
  const long double s = sinl(angle);
  return Add(Add(Scaled(c, v), Scaled(s, Cross(k, v))), Scaled(Dot(k, v) * (1 - c), k));
}

TEST(MatRotationAboutAxis, IsTheRightHandedRotation) {
  Random random(23);
  for (int i = 0; i < 2000; ++i) {
    const Vec3 p{random.Uniform(-100, 100), random.Uniform(-100, 100), random.Uniform(-100, 100)};
    const Vec3 k = random.UnitVector();
    // The matrix gets an axis of length 0.01 to 50 while the reference formula uses the unit
    // vector, so a missing normalisation would show.
    const Vec3 d = Scaled(random.Uniform(0.01L, 50), k);
    const long double angle = random.Uniform(-2 * kPi, 2 * kPi);
    Mat4 m;
    MatRotationAboutAxis(p, d, angle, m);

    EXPECT_EQ(m(4, 1), 0);
    EXPECT_EQ(m(4, 2), 0);
    EXPECT_EQ(m(4, 3), 0);
    EXPECT_EQ(m(4, 4), 1);
    // Rows of unit length at right angles to each other mean that the upper 3x3 part neither
    // scales nor shears.
    for (int r = 1; r <= 3; ++r) {
      for (int s = 1; s <= 3; ++s) {
        long double dot = 0;
        for (int c = 1; c <= 3; ++c)
          dot = dot + m(r, c) * m(s, c);
        EXPECT_LD_NEAR(dot, r == s ? 1 : 0, 1e-17L);
      }
    }
    const Vec3 e1{m(1, 1), m(2, 1), m(3, 1)};
    const Vec3 e2{m(1, 2), m(2, 2), m(3, 2)};
    const Vec3 e3{m(1, 3), m(2, 3), m(3, 3)};
    EXPECT_LD_NEAR(Dot(Cross(e1, e2), e3), 1, 1e-17L);  // no mirror

    for (const long double t : {0.0L, 1.0L, -3.5L}) {
      const Vec3 onAxis = Add(p, Scaled(t, d));
      EXPECT_VEC_NEAR(Transformed(m, onAxis), onAxis, 1e-15L);
    }
    const Vec3 q{random.Uniform(-100, 100), random.Uniform(-100, 100), random.Uniform(-100, 100)};
    EXPECT_VEC_NEAR(Transformed(m, q), Add(p, Rotated(Sub(q, p), k, angle)), 1e-15L);
    EXPECT_LD_NEAR(Norm(Sub(Transformed(m, q), p)), Norm(Sub(q, p)), 1e-15L);
  }
}

}  // namespace
}  // namespace sarvin
