// Reads cases on standard input, one a line, and prints what the entity
// geometry makes of them, for the checks against ezdxf's own geometry:
//   O ex ey ez                                  -> the OCS axes
//   E map(12) centre(3) major(3) normal(3) ratio start end -> the image ellipse
//   T map(12) insert(3) height width rotation oblique flags extrusion(3)
//                                               -> the frame, then the image placement
// A map is its three rows of four: linear part and translation.

#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>

#include "dxf/entities/conic.h"
#include "dxf/entities/ocs.h"
#include "dxf/entities/text_frame.h"

namespace {

using sarvin::AffineMap;
using sarvin::Vec3;

Vec3 ReadVec(std::istream& in) {
  long double x = 0, y = 0, z = 0;
  in >> x >> y >> z;
  return {x, y, z};
}

AffineMap ReadMap(std::istream& in) {
  AffineMap m;
  for (auto& row : m.m) {
    for (long double& v : row) in >> v;
  }
  return m;
}

void Print(long double v) { std::printf(" %.21Lg", v); }
void Print(Vec3 v) {
  Print(v.x);
  Print(v.y);
  Print(v.z);
}

}  // namespace

int main() {
  using namespace sarvin::entities;
  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream in(line);
    std::string kind;
    in >> kind;
    if (kind == "O") {
      const OcsAxes a = ArbitraryAxes(ReadVec(in));
      Print(a.ax);
      Print(a.ay);
      Print(a.az);
    } else if (kind == "E") {
      const AffineMap map = ReadMap(in);
      SpaceEllipse e;
      e.centre = ReadVec(in);
      e.majorAxis = ReadVec(in);
      e.normal = ReadVec(in);
      in >> e.ratio >> e.startParam >> e.endParam;
      const SpaceEllipse o = EllipseImage(map, e);
      Print(o.centre);
      Print(o.majorAxis);
      Print(o.normal);
      Print(o.ratio);
      Print(o.startParam);
      Print(o.endParam);
    } else if (kind == "T") {
      const AffineMap map = ReadMap(in);
      TextPlacement p;
      p.insertOcs = ReadVec(in);
      in >> p.height >> p.widthFactor >> p.rotationDeg >> p.obliqueDeg >> p.mirrorFlags;
      p.extrusion = ReadVec(in);
      const TextFrame f = FrameOf(p);
      const TextPlacement o = TextImage(map, p);
      Print(f.origin);
      Print(f.baseline);
      Print(f.up);
      Print(o.insertOcs);
      Print(o.height);
      Print(o.widthFactor);
      Print(o.rotationDeg);
      Print(o.obliqueDeg);
      std::printf(" %d", o.mirrorFlags);
      Print(o.extrusion);
    } else {
      continue;
    }
    std::printf("\n");
  }
  return 0;
}
