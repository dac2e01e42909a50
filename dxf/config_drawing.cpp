#include "dxf/config_drawing.h"

#include "textio/replace_file.h"
#include "textio/text_file.h"

namespace sarvin {

namespace {

// Coordinates carry eleven decimals: the drawing is read back by CAD programs
// that keep doubles, and the 80-bit values behind it deserve every digit of those.
constexpr int kCoordinateWidth = 16;
constexpr int kCoordinateDecimals = 11;
constexpr int kCodeWidth = 3;
constexpr int kColourWidth = 6;

void WriteDxfPoint(TextFile& file, Vec3 point, int k) {
  WriteIntLine(file, 10 + k, kCodeWidth);
  WriteFixedLine(file, point.x, kCoordinateWidth, kCoordinateDecimals);
  WriteIntLine(file, 20 + k, kCodeWidth);
  WriteFixedLine(file, point.y, kCoordinateWidth, kCoordinateDecimals);
  WriteIntLine(file, 30 + k, kCodeWidth);
  WriteFixedLine(file, point.z, kCoordinateWidth, kCoordinateDecimals);
}

void WriteDxfLine(TextFile& file, Vec3 first, Vec3 second, std::string_view layer, int colour) {
  WriteTextLine(file, "  0");
  WriteTextLine(file, "LINE");
  WriteTextLine(file, "  8");
  WriteTextLine(file, layer);
  WriteTextLine(file, " 62");
  WriteIntLine(file, colour, kColourWidth);
  WriteDxfPoint(file, first, 0);
  WriteDxfPoint(file, second, 1);
}

}  // namespace

void WriteConfigurationDxf(const Configuration& configuration, const std::string& fileName) {
  const Configuration& c = configuration;
  const OneBased<Vec3, kModelPoints>& tripod = c.problem.modelPoints;
  // Written beside its place and put there whole, so that a failure leaves
  // the file of an earlier run as it was.
  TextFile file;
  Replacement replacement;
  CreateReplacing(file, replacement, fileName);
  CheckIo();
  WriteTextLine(file, "  0");
  WriteTextLine(file, "SECTION");
  WriteTextLine(file, "  2");
  WriteTextLine(file, "ENTITIES");

  // The traces of the axes and the end of the projection ray on Pi'.
  const Plane& plane = c.parallelPlane;
  Vec3 traceX;
  Vec3 traceY;
  Vec3 traceZ;
  IntersectLinePlane(tripod[1], tripod[2], plane, traceX);
  IntersectLinePlane(tripod[1], tripod[3], plane, traceY);
  IntersectLinePlane(tripod[1], tripod[4], plane, traceZ);

  WriteDxfLine(file, traceX, traceY, "2", 0);
  WriteDxfLine(file, traceY, traceZ, "2", 0);
  WriteDxfLine(file, traceX, traceZ, "2", 0);
  WriteDxfLine(file, tripod[1], traceX, "1", 1);
  WriteDxfLine(file, tripod[1], traceY, "1", 3);
  WriteDxfLine(file, tripod[1], traceZ, "1", 4);
  WriteDxfLine(file, c.origin, c.normalPoint, "3", 6);

  Vec3 rayEnd;
  IntersectLinePlane(tripod[1], c.directionPoint, plane, rayEnd);
  WriteDxfLine(file, c.origin, rayEnd, "1", 2);
  WriteDxfLine(file, traceX, rayEnd, "4", 20);
  WriteDxfLine(file, traceY, rayEnd, "4", 80);
  WriteDxfLine(file, traceZ, rayEnd, "4", 140);

  WriteTextLine(file, "  0");
  WriteTextLine(file, "ENDSEC");
  WriteTextLine(file, "  0");
  WriteTextLine(file, "EOF");
  CloseReplacing(file, replacement, fileName);
  CheckIo();
}

}  // namespace sarvin
