#include <string_view>

#include "dxf/entities/families.h"
#include "dxf/entities/family_hatch.h"
#include "dxf/entities/family_inserts.h"

namespace sarvin::entities {

namespace {

struct FamilyEntry {
  std::string_view type;
  FamilyTransform transform;
};

constexpr FamilyEntry kFamilies[] = {
    {"LINE", TransformPoints},        {"3DLINE", TransformPoints},
    {"POINT", TransformPoints},
    {"3DFACE", TransformPoints},      {"SOLID", TransformPoints},
    {"TRACE", TransformPoints},       {"XLINE", TransformPoints},
    {"RAY", TransformPoints},         {"LWPOLYLINE", TransformPolylines},
    {"POLYLINE", TransformPolylines}, {"CIRCLE", TransformCurves},
    {"ARC", TransformCurves},         {"ELLIPSE", TransformCurves},
    {"SPLINE", TransformCurves},      {"HELIX", TransformCurves},
    {"TEXT", TransformText},          {"ATTRIB", TransformText},
    {"ATTDEF", TransformText},        {"MTEXT", TransformText},
    {"LEADER", TransformOthers},      {"MESH", TransformOthers},
    {"TOLERANCE", TransformOthers},
    {"INSERT", TransformInserts},     {"DIMENSION", TransformDimensions},
    {"ARC_DIMENSION", TransformDimensions}, {"LARGE_RADIAL_DIMENSION", TransformDimensions},
    {"HATCH", TransformHatch},
    {"IMAGE", TransformImages},       {"WIPEOUT", TransformImages},
    {"ACAD_TABLE", TransformAcadTable}, {"MLINE", TransformMline},
};

// Types whose geometry cannot be written again under an affine map: solids
// and surfaces in their own modeller's data, OLE frames, proxies, and the
// annotation objects whose look comes from styles or fonts a map cannot
// follow.
constexpr std::string_view kUnmappable[] = {
    "3DSOLID",        "BODY",           "REGION",            "SURFACE",
    "EXTRUDEDSURFACE", "LOFTEDSURFACE", "NURBSURFACE",       "PLANESURFACE",
    "REVOLVEDSURFACE", "SWEPTSURFACE",  "OLEFRAME",          "OLE2FRAME",
    "ACAD_PROXY_ENTITY", "PDFUNDERLAY", "DWFUNDERLAY",       "DGNUNDERLAY",
    "UNDERLAY",       "POINTCLOUD",     "MULTILEADER",       "MLEADER",
    "SHAPE",          "LIGHT",          "SECTION",           "VIEWPORT",
    "ARCALIGNEDTEXT", "RTEXT",          "GEOPOSITIONMARKER", "CAMERA",
    "SEQEND",         "MPOLYGON",
};

}  // namespace

FamilyTransform FindFamily(std::string_view type) {
  // Length and first letter tell nearly every other name apart before a
  // comparison of the whole.
  if (type.empty()) return nullptr;
  for (const FamilyEntry& e : kFamilies) {
    if (e.type.size() == type.size() && e.type[0] == type[0] && e.type == type) return e.transform;
  }
  return nullptr;
}

bool IsUnmappableType(std::string_view type) {
  for (std::string_view t : kUnmappable) {
    if (t == type) return true;
  }
  return false;
}

}  // namespace sarvin::entities
