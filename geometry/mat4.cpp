/*
 * Builds and composes homogeneous transforms. The translation, scale and Z-rotation builders start
 * from MatIdentity and overwrite a few elements. MatRotationAboutAxis chains such pieces through
 * MatMultiply, so the order of its calls is the order in which a point undergoes them.
 * TransformPoint applies the finished matrix. No state is kept between calls.
 */
#include "geometry/mat4.h"

#include <cmath>

namespace sarvin {

namespace {

constexpr long double kWeightThreshold = 1e-10L;
constexpr long double kAxisThreshold = 1e-8L;

}  // namespace

void MatIdentity(Mat4& result) {
  Mat4 m;
  for (int i = 1; i <= 4; ++i)
    m(i, i) = 1;
  result = m;
}

void MatZero(Mat4& result) {
  result = Mat4{};
}

// The factors are copies, so result may be the same variable as either of them;
// MatRotationAboutAxis relies on this at each step.
void MatMultiply(Mat4 first, Mat4 second, Mat4& result) {
  Mat4 product;
  MatZero(product);
  for (int r = 1; r <= 4; ++r) {
    for (int c = 1; c <= 4; ++c) {
      long double sum = 0;
      for (int k = 1; k <= 4; ++k)
        sum = sum + second(r, k) * first(k, c);
      product(r, c) = sum;
    }
  }
  result = product;
}

void TransformPoint(Mat4 m, Vec3 p, Vec3& result) {
  const long double h[4] = {p.x, p.y, p.z, 1};
  long double q[4];
  for (int i = 1; i <= 4; ++i) {
    long double sum = 0;
    for (int j = 1; j <= 4; ++j)
      sum = sum + m(i, j) * h[j - 1];
    q[i - 1] = sum;
  }
  long double w = q[3];
  // Matrices from the builders here have 0 0 0 1 as row 4, giving w = 1. A weight near zero is
  // replaced by 1, leaving the coordinates undivided.
  if (fabsl(w) < kWeightThreshold) w = 1;
  result = Vec3{q[0] / w, q[1] / w, q[2] / w};
}

void MatTranslation(long double tx, long double ty, long double tz, Mat4& result) {
  Mat4 m;
  MatIdentity(m);
  m(1, 4) = tx;
  m(2, 4) = ty;
  m(3, 4) = tz;
  result = m;
}

void MatScale(long double s, Mat4& result) {
  Mat4 m;
  MatIdentity(m);
  m(1, 1) = s;
  m(2, 2) = s;
  m(3, 3) = s;
  result = m;
}

void MatRotationZ(long double angle, Mat4& result) {
  Mat4 m;
  MatIdentity(m);
  const long double c = cosl(angle);
  const long double s = sinl(angle);
  m(1, 1) = c;
  m(1, 2) = -s;
  m(2, 1) = s;
  m(2, 2) = c;
  result = m;
}

void MatRotationAboutAxis(Vec3 p, Vec3 dir, long double angle, Mat4& result) {
  // The axis is carried onto +Z (about X, then about Y), turned about Z and
  // carried back; the way back flips the sine elements instead of inverting.
  Mat4 r;
  MatTranslation(-p.x, -p.y, -p.z, r);

  const long double d = sqrtl(dir.y * dir.y + dir.z * dir.z);
  long double length = sqrtl(dir.x * dir.x + dir.y * dir.y + dir.z * dir.z);
  if (fabsl(length) < kAxisThreshold) length = kAxisThreshold;

  Mat4 rx;
  Mat4 rxInverse;
  MatIdentity(rx);
  MatIdentity(rxInverse);
  // When d is tiny the axis already lies along X: rx stays the identity, and dividing by d is
  // avoided. Otherwise dir (0, 3, 4) has d = 5 and is carried to (0, 0, 5).
  if (d > kAxisThreshold) {
    rx(2, 2) = dir.z / d;
    rx(2, 3) = -dir.y / d;
    rx(3, 2) = dir.y / d;
    rx(3, 3) = dir.z / d;
    rxInverse = rx;
    rxInverse(2, 3) = dir.y / d;
    rxInverse(3, 2) = -dir.y / d;
  }
  MatMultiply(r, rx, r);

  Mat4 ry;
  MatIdentity(ry);
  // After rx the axis is (dir.x, 0, d), and this turn brings it to (0, 0, length).
  ry(1, 1) = d / length;
  ry(1, 3) = -dir.x / length;
  ry(3, 1) = dir.x / length;
  ry(3, 3) = d / length;
  Mat4 ryInverse = ry;
  ryInverse(1, 3) = dir.x / length;
  ryInverse(3, 1) = -dir.x / length;
  MatMultiply(r, ry, r);

  Mat4 rz;
  MatRotationZ(angle, rz);
  MatMultiply(r, rz, r);

  // Undo in reverse order: ry first, then rx, and the translation last.
  MatMultiply(r, ryInverse, r);
  MatMultiply(r, rxInverse, r);

  Mat4 back;
  MatTranslation(p.x, p.y, p.z, back);
  MatMultiply(r, back, r);
  result = r;
}

}  // namespace sarvin
