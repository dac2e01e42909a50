#include "dxf/config_drawing.h"

#include "textio/text_file.h"

namespace sarvin {

namespace {

// Coordinates carry eleven decimals: the drawing is read back by CAD programs
// that keep doubles, and the 80-bit values behind it deserve every digit of those.
constexpr int kCoordinateWidth = 16;
constexpr int kCoordinateDecimals = 11;
constexpr int kCodeWidth = 3;
constexpr int kColourWidth = 6;
// Pi' stands at this distance from the origin, on the side of the normal.
constexpr long double kNormalLength = 10;

}  // namespace

void WriteDxfPoint(ProgramState& state, Vec3 point, int k) {
  TextFile& file = state.configDxfFile;
  WriteIntLine(file, 10 + k, kCodeWidth);
  WriteFixedLine(file, point.x, kCoordinateWidth, kCoordinateDecimals);
  WriteIntLine(file, 20 + k, kCodeWidth);
  WriteFixedLine(file, point.y, kCoordinateWidth, kCoordinateDecimals);
  WriteIntLine(file, 30 + k, kCodeWidth);
  WriteFixedLine(file, point.z, kCoordinateWidth, kCoordinateDecimals);
}

void WriteDxfLine(ProgramState& state, Vec3 first, Vec3 second, std::string_view layer,
                  int colour) {
  TextFile& file = state.configDxfFile;
  WriteTextLine(file, "  0");
  WriteTextLine(file, "LINE");
  WriteTextLine(file, "  8");
  WriteTextLine(file, layer);
  WriteTextLine(file, " 62");
  WriteIntLine(file, colour, kColourWidth);
  WriteDxfPoint(state, first, 0);
  WriteDxfPoint(state, second, 1);
}

void WriteConfigurationDxf(ProgramState& state) {
  TextFile& file = state.configDxfFile;
  CreateForWriting(file, "sarvin.dxf");
  CheckIo();
  WriteTextLine(file, "  0");
  WriteTextLine(file, "SECTION");
  WriteTextLine(file, "  2");
  WriteTextLine(file, "ENTITIES");

  SphericalPoint(state.fitParams[1], state.fitParams[2], kNormalLength, state.normalPoint);
  // From here on the projection plane is Pi', the parallel plane through the
  // normal point: the DXF transformer projects onto it too.
  PlaneFromNormal(state.origin, state.normalPoint, state.normalPoint, state.projectionPlane);
  const Plane& plane = state.projectionPlane;
  IntersectLinePlane(state.modelPoints[1], state.modelPoints[2], plane, state.projectedPoints[1]);
  IntersectLinePlane(state.modelPoints[1], state.modelPoints[3], plane, state.projectedPoints[2]);
  IntersectLinePlane(state.modelPoints[1], state.modelPoints[4], plane, state.projectedPoints[3]);
  const Vec3& traceX = state.projectedPoints[1];
  const Vec3& traceY = state.projectedPoints[2];
  const Vec3& traceZ = state.projectedPoints[3];

  WriteDxfLine(state, traceX, traceY, "2", 0);
  WriteDxfLine(state, traceY, traceZ, "2", 0);
  WriteDxfLine(state, traceX, traceZ, "2", 0);
  WriteDxfLine(state, state.modelPoints[1], traceX, "1", 1);
  WriteDxfLine(state, state.modelPoints[1], traceY, "1", 3);
  WriteDxfLine(state, state.modelPoints[1], traceZ, "1", 4);
  WriteDxfLine(state, state.origin, state.normalPoint, "3", 6);

  IntersectLinePlane(state.modelPoints[1], state.directionPoint, plane, state.directionPoint);
  const Vec3& rayEnd = state.directionPoint;
  WriteDxfLine(state, state.origin, rayEnd, "1", 2);
  WriteDxfLine(state, traceX, rayEnd, "4", 20);
  WriteDxfLine(state, traceY, rayEnd, "4", 80);
  WriteDxfLine(state, traceZ, rayEnd, "4", 140);

  WriteTextLine(file, "  0");
  WriteTextLine(file, "ENDSEC");
  WriteTextLine(file, "  0");
  WriteTextLine(file, "EOF");
  CloseTextFile(file);
  CheckIo();
}

}  // namespace sarvin
