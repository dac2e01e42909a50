// The DXF coordinate transformer on any bytes as its input file.
//
// At start-up the configuration of the drawing 120/100 is fitted once, as a
// run does. Each input is then written to "in.dxf", and the transformer runs
// on that configuration with the dialogue "in.dxf", "out.dxf" on its standard
// input, in this process (see RunUntilExit).
//
// Every other input goes through the threaded transformer with chunks of 64
// bytes and three workers, so that chunk boundaries fall everywhere in small
// inputs; the rest keep to one thread.
//
// Properties, for the inputs the dialogue leaves to the line rule, against a
// model of the transformer's line rules written on reference_reader.h:
// - the run ends normally or with run-time error 106, and nothing else;
// - the input file is unchanged;
// - the output file holds the model's output, or, at error 106, is not there
//   at all (an output is never left cut short);
// - the console shows the two questions, and at error 106 the message.
// For the inputs sent to the entity-aware transformer: the input is
// unchanged, and a run that fails leaves no output file.
// The dialogue makes its choice on the line rule's way through the file:
// the standard error tells the choice and reason of the pass made first
// (ChooseTransformerForBytes), word for word, and only for the inputs that
// pass sends entity by entity.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include <unistd.h>

#include "app/driver.h"
#include "dxf/line_rule.h"
#include "dxf/line_rule_choice.h"
#include "dxf/parallel_transform.h"
#include "fuzz_support.h"
#include "geometry/mat4.h"
#include "geometry/vec3.h"
#include "projection/centre.h"
#include "projection/fit_configuration.h"
#include "reference_reader.h"
#include "textio/fixed_format.h"
#include "textio/number_reader.h"
#include "textio/text_file.h"

namespace sarvin::fuzz {
namespace {

constexpr std::string_view kQuestions =
    "Immetti il nome completo del file DXF da trasformare <Invio per uscire> "
    "Immetti il nome completo del file DXF trasformato ";
constexpr std::string_view kNotANumber = "Runtime error 106 at 00401050\r\n";

const Configuration& Fitted() {
  static const auto* fitted = [] {
    FitRequest request;
    request.angleZYDegrees = 120;
    request.angleZXDegrees = 100;
    const FitOutcome outcome = FitConfiguration(request);
    if (outcome.Refused()) Fail("the fit was refused");
    return new Configuration(outcome.configuration);
  }();
  return *fitted;
}

struct Expected {
  int code = 0;
  std::string output;  // everything handed to the output file
};

// A value line: false when its token is not a number. missing: the input
// ended before any token.
bool Value(ReferenceReader& in, long double& value, bool* missing = nullptr) {
  const std::string token = in.NumberToken();
  if (missing) *missing = token.empty();
  value = 0;
  if (!token.empty() && !ParseReal(token, value)) return false;
  in.SkipLine();
  return true;
}

std::string Line(ReferenceReader& in) {
  std::string line = in.RestOfLine();
  in.SkipLine();
  return line;
}

void AppendLine(std::string& out, std::string_view line) {
  out += line;
  out += "\r\n";
}

void AppendValue(std::string& out, long double value) {
  AppendFixed(out, value, 7, 6);
  out += "\r\n";
}

Expected Model(std::string_view bytes, const Configuration& configuration) {
  ReferenceReader in(bytes);
  Expected e;
  bool inBody = false;
  while (!inBody && !in.AtEnd()) {
    const std::string line = Line(in);
    AppendLine(e.output, line);
    inBody = line == "ENTITIES";
  }
  while (inBody && !in.AtEnd()) {
    const std::string code = Line(in);
    AppendLine(e.output, code);
    if (!IsCoordinateCode(code)) continue;
    // The end of the input inside a group (also a byte 26 at the start of a
    // line) ends the transformation there; the group is dropped.
    Vec3 p;
    if (in.AtEnd()) break;
    if (!Value(in, p.x)) return {106, e.output};
    if (in.AtEnd()) break;
    const std::string second = Line(in);
    if (in.AtEnd()) break;
    if (!Value(in, p.y)) return {106, e.output};
    if (in.AtEnd()) break;
    const std::string third = Line(in);
    if (in.AtEnd()) break;
    bool zMissing = false;
    if (!Value(in, p.z, &zMissing)) return {106, e.output};
    if (zMissing) break;
    Vec3 q;
    IntersectLinePlane(p, configuration.projectionCentre, configuration.parallelPlane, q);
    const long double depth = fabsl(Distance3(p, configuration.projectionCentre) - kCentreDistance);
    TransformPoint(configuration.drawingMatrix, q, q);
    AppendValue(e.output, q.x);
    AppendLine(e.output, second);
    AppendValue(e.output, q.y);
    AppendLine(e.output, third);
    AppendValue(e.output, depth);
  }
  return e;
}

}  // namespace
}  // namespace sarvin::fuzz

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  sarvin::fuzz::Fitted();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace sarvin;
  using namespace sarvin::fuzz;
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::string& folder = WorkFolder();
  const Configuration& fitted = Fitted();
  WriteFile(folder + "/in.dxf", input);
  WriteFile(folder + "/dialogue.txt", "in.dxf\nout.dxf\n");
  const std::string outPath = folder + "/out.dxf";
  // What an earlier input left there is kept by a run that fails.
  if (Exists(outPath)) unlink(outPath.c_str());
  const bool threaded = size % 2 == 1;
  const ParallelOptions parallel = ParallelOptionsFor(threaded ? 3 : 1, 64);

  Ending ending;
  {
    InFolder inFolder(folder);
    ConsoleRedirect console(folder + "/dialogue.txt", folder + "/console.txt",
                            folder + "/diagnosis.txt");
    ending = RunUntilExit([&fitted, &parallel] {
      AskAndTransformDxf(fitted, parallel);
      CloseConsole();
      CheckIo();
    });
  }

  const int code = ending.exited ? ending.code : 0;
  if (ReadFile(folder + "/in.dxf") != input) Fail("the input file has changed");
  const LineRuleChoice choice = ChooseTransformerForBytes(input);
  const std::string diagnosis = ReadFile(folder + "/diagnosis.txt");
  const bool told = diagnosis.find(": trasformato entita' per entita'\r\n") != std::string::npos;
  const bool toldFirst = diagnosis.rfind(EntityChoiceLine(choice) + "\r\n", 0) == 0;
  if (choice.lineRule ? told : !toldFirst) {
    Fail("the standard error \"%s\" for the choice \"%s\"", Shown(diagnosis, 200).c_str(),
         choice.reason.c_str());
  }
  if (!choice.lineRule) {
    if (code != 0 && Exists(outPath)) Fail("a failed run left its output, exit code %d", code);
    return 0;
  }
  const Expected expected = Model(input, fitted);
  if (code != expected.code) Fail("exit code %d, expected %d", code, expected.code);
  std::string console(kQuestions);
  if (code != 0) {
    if (Exists(outPath)) Fail("a failed run left its output");
    console = std::string(kNotANumber) + console;
  } else {
    const std::string written = ReadFile(outPath);
    const std::string& output = expected.output;
    if (written != output) {
      std::size_t at = 0;
      while (at < written.size() && at < output.size() && written[at] == output[at]) ++at;
      Fail("output differs from byte %zu on (%zu bytes written, %zu expected): \"%s\" for \"%s\"",
           at, written.size(), output.size(), Shown(written.substr(at), 80).c_str(),
           Shown(output.substr(at), 80).c_str());
    }
  }
  const std::string shown = ReadFile(folder + "/console.txt");
  if (shown != console) Fail("console shows \"%s\"", Shown(shown).c_str());
  return 0;
}
