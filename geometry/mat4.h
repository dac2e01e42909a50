#ifndef SARVIN_GEOMETRY_MAT4_H_
#define SARVIN_GEOMETRY_MAT4_H_

#include "geometry/vec3.h"

namespace sarvin {

// A homogeneous 4x4 matrix acting on column vectors (x, y, z, 1): translation
// in column 4, the homogeneous weight in row 4. Rows and columns are numbered
// from 1, as in the geometry they come from.
struct Mat4 {
  long double e[16] = {};  // row after row

  long double& operator()(int row, int col) { return e[(row - 1) * 4 + (col - 1)]; }
  long double operator()(int row, int col) const { return e[(row - 1) * 4 + (col - 1)]; }
};

void MatIdentity(Mat4& result);
void MatZero(Mat4& result);
// result := second x first: apply first, then second. Composing in place,
// M := MatMultiply(M, X), appends X after everything already in M.
void MatMultiply(Mat4 first, Mat4 second, Mat4& result);
void TransformPoint(Mat4 matrix, Vec3 point, Vec3& result);
void MatTranslation(long double tx, long double ty, long double tz, Mat4& result);
void MatScale(long double s, Mat4& result);
// A positive angle turns X towards Y.
void MatRotationZ(long double angle, Mat4& result);
// Right-handed rotation about the line through axisPoint along axisDirection
// (which need not be of unit length).
void MatRotationAboutAxis(Vec3 axisPoint, Vec3 axisDirection, long double angle, Mat4& result);

}  // namespace sarvin

#endif  // SARVIN_GEOMETRY_MAT4_H_
