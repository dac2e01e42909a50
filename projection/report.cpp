// Not written yet.
#include "projection/report.h"
namespace sarvin {
void WriteResults(ProgramState&) {}
void WriteProjectionAngle(ProgramState&) {}
void CloseReport(ProgramState&) {}
}  // namespace sarvin
