// Not written yet.
#include "dxf/config_drawing.h"
namespace sarvin {
void WriteConfigurationDxf(ProgramState&) {}
void WriteDxfPoint(ProgramState&, Vec3, int) {}
void WriteDxfLine(ProgramState&, Vec3, Vec3, std::string_view, int) {}
}  // namespace sarvin
