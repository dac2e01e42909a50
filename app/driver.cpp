#include "app/driver.h"

#include <memory>

#include "app/program_state.h"
#include "dxf/config_drawing.h"
#include "dxf/transformer.h"
#include "geometry/constants.h"
#include "projection/drawing_transform.h"
#include "projection/report.h"
#include "solver/fit_error.h"
#include "solver/pattern_search.h"
#include "solver/tripod.h"
#include "textio/text_file.h"

namespace sarvin {

namespace {

constexpr int kCheckInterval = 100;
constexpr long double kDefaultGuessDegrees = 45;
// Exit code of a run refused before the fit.
constexpr int kExitRefused = 1;

void WriteConsoleLine(std::string_view text) {
  WriteTextLine(ConsoleOut(), text);
}

long double AskReal(std::string_view prompt) {
  WritePrompt(prompt);
  TextFile& in = ConsoleIn();
  const long double value = ReadReal(in);
  SkipLine(in);
  CheckIo();
  return value;
}

char AskAnswerChar(std::string_view prompt) {
  WritePrompt(prompt);
  TextFile& in = ConsoleIn();
  const char answer = ReadAnswerChar(in);
  SkipLine(in);
  CheckIo();
  return answer;
}

void Banner() {
  WriteConsoleLine("Software Sarvin per la definizione della configurazione proiettiva");
  WriteConsoleLine("di assonometrie oblique isometriche generiche, dati gli angoli");
  WriteConsoleLine("tra gli assi proiettati e per la trasformazione di file DXF");
  WriteConsoleLine("Brennor fecit MMIV");
  WriteConsoleLine("");
}

void AskAngles(ProgramState& state) {
  state.angleZY = AskReal("Inserire l'angolo in gradi tra gli assi Z e Y proiettati ");
  state.angleZX = AskReal("Inserire l'angolo in gradi tra gli assi Z e X proiettati ");
  state.angleZY = state.angleZY * kDegToRad;
  state.angleZX = state.angleZX * kDegToRad;

  const char answer =
      AskAnswerChar("Si conoscono gli angoli approssimati tra gli assi? (S..N) <S> ");
  if (answer == 'N' || answer == 'n') {
    for (int k = 1; k <= 4; ++k)
      state.fitParams[k] = kDefaultGuessDegrees;
    return;
  }
  state.fitParams[1] = AskReal("Azimut approssimato della direzione perp. al piano di proiezione ");
  state.fitParams[2] = AskReal("Zenit approssimato della direzione perp. al piano di proiezione ");
  state.fitParams[3] = AskReal("Azimut approssimato della direzione di proiezione ");
  state.fitParams[4] = AskReal("Zenit approssimato della direzione di proiezione ");
}

}  // namespace

int RunProgram() {
  // Large enough to keep off the stack; owned here for the whole run.
  auto owned = std::make_unique<ProgramState>();
  ProgramState& state = *owned;

  Banner();
  AskAngles(state);

  SetUpFit(state);
  // Two drawn axis ends on one point give a target length of zero, which the
  // fit error divides by: no configuration can be fitted to such a drawing.
  if (HasZeroTargetLength(state)) {
    WriteConsoleLine(
        "Angoli non validi: con questi valori le estremita' di due assi proiettati "
        "coincidono e la configurazione non si puo' calcolare.");
    CloseConsole();
    CheckIo();
    return kExitRefused;
  }
  MinimiseFit(state, kCheckInterval);
  NormaliseAngles(state);

  WriteResults(state);
  BuildProjectionGeometry(state);
  WriteProjectionAngle(state);
  ComposeDrawingMatrix(state);
  CloseReport(state);

  WriteConfigurationDxf(state);
  TransformDxf(state);

  CloseConsole();
  CheckIo();
  return 0;
}

}  // namespace sarvin
