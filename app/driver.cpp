#include "app/driver.h"

#include <string>

#include "app/standard_error.h"
#include "app/transform_settings.h"
#include "dxf/config_drawing.h"
#include "dxf/transformer.h"
#include "projection/fit_configuration.h"
#include "projection/report.h"
#include "textio/text_file.h"

namespace sarvin {

namespace {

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

std::string AskLine(std::string_view prompt) {
  WritePrompt(prompt);
  TextFile& in = ConsoleIn();
  std::string answer;
  ReadRestOfLine(in, answer);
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

FitRequest AskAngles() {
  FitRequest request;
  request.angleZYDegrees = AskReal("Inserire l'angolo in gradi tra gli assi Z e Y proiettati ");
  request.angleZXDegrees = AskReal("Inserire l'angolo in gradi tra gli assi Z e X proiettati ");

  const char answer =
      AskAnswerChar("Si conoscono gli angoli approssimati tra gli assi? (S..N) <S> ");
  if (answer == 'N' || answer == 'n') return request;
  request.guessesGiven = true;
  request.guessDegrees[0] =
      AskReal("Azimut approssimato della direzione perp. al piano di proiezione ");
  request.guessDegrees[1] =
      AskReal("Zenit approssimato della direzione perp. al piano di proiezione ");
  request.guessDegrees[2] = AskReal("Azimut approssimato della direzione di proiezione ");
  request.guessDegrees[3] = AskReal("Zenit approssimato della direzione di proiezione ");
  return request;
}

}  // namespace

void AskAndTransformDxf(const Configuration& configuration, const ParallelOptions& parallel) {
  const std::string input =
      AskLine("Immetti il nome completo del file DXF da trasformare <Invio per uscire> ");
  if (input.empty()) return;
  const std::string output = AskLine("Immetti il nome completo del file DXF trasformato ");
  TransformDxf(configuration, input, output, parallel);
}

int RunProgram() {
  const ParallelOptions parallel = TransformSettingsFromEnvironment();
  Banner();
  const FitRequest request = AskAngles();

  const FitOutcome outcome = FitConfiguration(request);
  if (outcome.Refused()) {
    WriteConsoleLine(RefusalMessage(outcome.refusal));
    CloseConsole();
    CheckIo();
    return kExitRefused;
  }
  if (outcome.rescued) TellOnStandardError(RescueMessage(outcome.residual));
  const Configuration& configuration = outcome.configuration;
  WriteReport(configuration, std::string(kReportFileName));
  WriteConfigurationDxf(configuration, std::string(kConfigurationDrawingName));
  AskAndTransformDxf(configuration, parallel);

  CloseConsole();
  CheckIo();
  return 0;
}

}  // namespace sarvin
