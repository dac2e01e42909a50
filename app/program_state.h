#ifndef SARVIN_APP_PROGRAM_STATE_H_
#define SARVIN_APP_PROGRAM_STATE_H_

#include <array>
#include <cstdint>
#include <string>

#include "geometry/mat4.h"
#include "geometry/vec3.h"
#include "textio/text_file.h"

namespace sarvin {

// A fixed-capacity array indexed from 1, as the geometry and the fit number
// their points, segments and parameters.
template <typename T, int N>
struct OneBased {
  std::array<T, N> items{};

  T& operator[](int i) { return items[static_cast<std::size_t>(i - 1)]; }
  const T& operator[](int i) const { return items[static_cast<std::size_t>(i - 1)]; }
  static constexpr int Capacity() { return N; }
};

inline constexpr int kMaxPoints = 100;
inline constexpr int kMaxSegments = 100;
inline constexpr int kMaxFitParams = 20;

// 1, 2: azimuth and zenith of the normal to the projection plane; 3, 4: azimuth
// and zenith of the projection direction (radians); 5: the scale.
using FitParams = OneBased<long double, kMaxFitParams>;

// A point of the target drawing: u across, v up.
struct DrawnPoint {
  long double u = 0;
  long double v = 0;
};

struct TargetSegment {
  std::int32_t firstPoint = 0;  // 1-based, into modelPoints and projectedPoints
  std::int32_t secondPoint = 0;
  long double targetLength = 0;
};

// Everything the run knows, zero at the start. The driver owns the one
// instance and hands it to each phase in turn.
struct ProgramState {
  // Dialogue, fit and target drawing.
  long double angleZY = 0;  // radians once the dialogue is over
  long double angleZX = 0;
  DrawnPoint drawnEndX;
  DrawnPoint drawnEndY;
  DrawnPoint drawnEndZ;
  FitParams fitParams;
  std::int32_t fitParamCount = 0;
  OneBased<Vec3, kMaxPoints> modelPoints;
  std::int32_t modelPointCount = 0;
  OneBased<Vec3, kMaxPoints> projectedPoints;
  OneBased<TargetSegment, kMaxSegments> segments;
  std::int32_t segmentCount = 0;

  // Geometry of the configuration.
  Vec3 origin;
  Vec3 normalPoint;
  Plane projectionPlane;
  Vec3 directionPoint;
  Vec3 projectionCentre;
  Vec3 directionUnit;
  long double workAngle = 0;
  Mat4 drawingMatrix;
  Mat4 workMatrix;

  // Files and the DXF transformation.
  TextFile reportFile;  // "sarvin.txt", then the DXF file read
  TextFile configDxfFile;
  TextFile dxfOutFile;
  std::string inputDxfName;
  std::string outputDxfName;
  std::string dxfLine;
  std::string dxfLine2;
  std::string dxfLine3;
  Vec3 dxfPointIn;
  Vec3 dxfPointOut;
  long double dxfDepth = 0;
};

}  // namespace sarvin

#endif  // SARVIN_APP_PROGRAM_STATE_H_
