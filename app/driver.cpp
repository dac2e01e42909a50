/*
 * Runs the console dialogue: it asks for two angles between projected axes and optional first
 * guesses, fits a projective configuration to them, writes the report and a drawing of the
 * configuration, then offers to transform a DXF file. A failure is left pending and CheckIo acts
 * on it, so the order of read, SkipLine and CheckIo matters in the asking helpers. The DXF step
 * chooses between a line rule, which works by file name, and an entity-aware transformer, which
 * works on open descriptors. Both can write to a Replacement that is committed only at the end.
 */
#include "app/driver.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <string>

#include "app/error_explanation.h"
#include "app/standard_error.h"
#include "app/transform_settings.h"
#include "dxf/config_drawing.h"
#include "dxf/entities/entity_transformer.h"
#include "dxf/line_rule_choice.h"
#include "dxf/transformer.h"
#include "projection/fit_configuration.h"
#include "projection/parallel_map.h"
#include "projection/report.h"
#include "textio/platform.h"
#include "textio/replace_file.h"
#include "textio/run_time_error.h"
#include "textio/text_file.h"

namespace sarvin {

namespace {

// Exit code of a run refused before the fit.
constexpr int kExitRefused = 1;
constexpr int kStandardInput = 0;
constexpr int kStandardOutput = 1;

constexpr std::string_view kAskInput =
    "Immetti il nome completo del file DXF da trasformare <Invio per uscire> ";
constexpr std::string_view kAskOutput = "Immetti il nome completo del file DXF trasformato ";

// Someone types the answers: a mistake is told and the question asked again.
// A script keeps the rule that the first failure ends the run.
bool Forgiving() {
  // Asked once and kept, so the whole run follows one policy even though the question comes up at
  // several points.
  static const bool terminal = platform::IsTerminal(kStandardInput);
  return terminal;
}

void WriteConsoleLine(std::string_view text) {
  WriteTextLine(ConsoleOut(), text);
}

// A number; what is missing names the answer when the input ends before it.
long double AskReal(std::string_view prompt, std::string_view missing) {
  for (;;) {
    WritePrompt(prompt);
    TextFile& in = ConsoleIn();
    const long double value = ReadReal(in);
    // The bad number is only pending here, which leaves room to ask again. Its text is copied into
    // the facts before the error is cleared, and the rest of the line is skipped so that the next
    // attempt starts on fresh input. Any other error, or a script's bad number, goes on to the
    // CheckIo below.
    if (Forgiving() && PendingError() == kErrorInvalidNumber) {
      FailureFacts facts;
      facts.code = kErrorInvalidNumber;
      facts.action = FailedAction::kReadNumber;
      facts.numberText = PendingRunTimeError().unreadText;
      ClearPendingError();
      SkipLine(in);
      CheckIo();
      TellOnStandardError(ExplainFailure(facts));
      continue;
    }
    // Taken before SkipLine reads further, so that it describes the number itself. An input that
    // ends here without an error gives a warning naming the missing answer, and the run goes on
    // with the value read.
    const bool ended = in.numberMetEnd();
    SkipLine(in);
    CheckIo();
    if (ended && PendingError() == 0) {
      TellOnStandardError("Attenzione: l'input e' finito senza " + std::string(missing) +
                          ": preso 0");
    }
    return value;
  }
}

// Whatever follows the answer on the same line is dropped, so it cannot be taken for the reply to
// the next question.
char AskAnswerChar(std::string_view prompt) {
  WritePrompt(prompt);
  TextFile& in = ConsoleIn();
  const char answer = ReadAnswerChar(in);
  SkipLine(in);
  CheckIo();
  return answer;
}

// An empty answer is returned as it is and the caller gives it a meaning: no input name ends the
// dialogue, no output name selects the standard output.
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

// The order of the questions is the order in which a script must supply its lines: two angles, the
// S or N answer and, unless that is N, four guesses.
FitRequest AskAngles() {
  FitRequest request;
  request.angleZYDegrees = AskReal("Inserire l'angolo in gradi tra gli assi Z e Y proiettati ",
                                   "l'angolo tra gli assi Z e Y proiettati");
  request.angleZXDegrees = AskReal("Inserire l'angolo in gradi tra gli assi Z e X proiettati ",
                                   "l'angolo tra gli assi Z e X proiettati");

  // Only N or n declines. Anything else, a bare Enter included, counts as the default S, and the
  // four guesses are then asked for.
  const char answer =
      AskAnswerChar("Si conoscono gli angoli approssimati tra gli assi? (S..N) <S> ");
  if (answer == 'N' || answer == 'n') return request;
  request.guessesGiven = true;
  // The slots are in a fixed order: azimuth and zenith of the perpendicular to the projection
  // plane in 0 and 1, azimuth and zenith of the projection direction in 2 and 3.
  request.guessDegrees[0] =
      AskReal("Azimut approssimato della direzione perp. al piano di proiezione ",
              "l'azimut approssimato della direzione perpendicolare al piano di proiezione");
  request.guessDegrees[1] =
      AskReal("Zenit approssimato della direzione perp. al piano di proiezione ",
              "lo zenit approssimato della direzione perpendicolare al piano di proiezione");
  request.guessDegrees[2] = AskReal("Azimut approssimato della direzione di proiezione ",
                                    "l'azimut approssimato della direzione di proiezione");
  request.guessDegrees[3] = AskReal("Zenit approssimato della direzione di proiezione ",
                                    "lo zenit approssimato della direzione di proiezione");
  return request;
}

// The DXF file to transform, open for reading when it is a regular file. A
// FIFO or a device is left to the line rule, which reads it once as it comes.
struct DxfInput {
  std::string name;
  // Stays -1 while nothing is open, as it does for a FIFO or a device, so test it before closing.
  int fd = -1;
  platform::FileId id;
  bool regular = false;
};

// Returns 0 or an error number. A path that stat cannot examine, and a directory, both go on to
// OpenForReading, which supplies the error.
int OpenInput(DxfInput& input) {
  struct stat info;
  if (stat(input.name.c_str(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode)) {
    // The identity is recorded even though the file is not opened, because Inputs needs it to keep
    // OUT from being the same file. Only read permission is tested here.
    input.id = {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
    return access(input.name.c_str(), R_OK) == 0 ? 0 : platform::OpenError(errno, input.name, true);
  }
  const int error = platform::OpenForReading(input.name, input.fd, input.id);
  input.regular = error == 0;
  return error;
}

// The files that OUT may not be: the input, and whatever else is being read.
std::vector<platform::FileId> Inputs(const DxfInput& input) {
  std::vector<platform::FileId> inputs = FilesBeingRead();
  inputs.push_back(input.id);
  return inputs;
}

// The entity-aware transformer's refusal in the words of the dialogue's
// other failures: "Errore N: " and the file, its line, the cause.
std::string EntityRefusalLine(const DxfInput& input, const std::string& output,
                              const entities::EntityOutcome& outcome, bool writing) {
  std::string where = QuotedForMessage(writing ? output : input.name);
  if (writing && output.empty()) where = "lo standard output";
  std::string told = EntityMessageAfterPlace(where, outcome.message, outcome.line);
  const std::string number = " (errore " + std::to_string(outcome.errorNumber) + ")";
  if (told.size() >= number.size() && told.compare(told.size() - number.size(), number.size(),
                                                   number) == 0) {
    // The number already opens the line, so the same number at the end of the message is cut. With
    // error 5, a message ending in " (errore 5)" loses that ending and the line starts with
    // "Errore 5: ".
    told.erase(told.size() - number.size());
  }
  if (outcome.errorNumber == kErrorInvalidNumber) told += NumberHint(told);
  return "Errore " + std::to_string(outcome.errorNumber) + ": " + where + ": " + told;
}

void TransformByEntities(const Configuration& configuration, DxfInput& input,
                         const std::string& output, Replacement& replacement,
                         const ParallelOptions& parallel) {
  int outputFd = replacement.fd;
  if (output.empty()) {
    // What the console holds goes first, in the order it was written.
    CloseConsole();
    CheckIo();
    outputFd = kStandardOutput;
  }
  const entities::EntityOutcome outcome =
      entities::TransformEntities(input.fd, outputFd, ParallelMapOf(configuration),
                                  EntityOptionsFor(parallel));
  // Closed on success and failure alike, then set to -1 so that the caller's struct no longer
  // refers to a closed descriptor.
  platform::Close(input.fd);
  input.fd = -1;
  if (!outcome.ok) {
    // Must come before EndWithExplainedError, which ends the run and leaves no later chance to
    // drop the unfinished output.
    AbandonReplacement(replacement);
    // A failure that carries no number becomes EIO, so the code passed on is never 0.
    const int code = outcome.errorNumber != 0 ? outcome.errorNumber : EIO;
    // A failure with no line to blame is the system's, of a read or a write.
    const bool writing =
        outcome.line == 0 && outcome.message.find("scrittura") != std::string::npos;
    // An invalid number takes precedence. Otherwise read or write is told apart by the word
    // "scrittura" in the message, so rewording the transformer's messages can change the operation
    // reported.
    const IoOperation operation = code == kErrorInvalidNumber ? IoOperation::kReadNumber
                                  : writing                   ? IoOperation::kWrite
                                                              : IoOperation::kRead;
    EndWithExplainedError(code, operation, EntityRefusalLine(input, output, outcome, writing));
  }
  // Goes to the standard error because the standard output may be carrying the drawing.
  const std::string leftOut = entities::LeftOutLine(outcome);
  if (!leftOut.empty()) TellOnStandardError(leftOut);
}

}  // namespace

void AskAndTransformDxf(const Configuration& configuration, const ParallelOptions& parallel) {
  DxfInput input;
  for (;;) {
    input.name = AskLine(kAskInput);
    if (input.name.empty()) return;
    // A script leaves the loop with the file unopened, so both names are read before either file
    // is touched. At a terminal the file is opened at once, while the name can still be asked for
    // again.
    if (!Forgiving()) break;
    const int error = OpenInput(input);
    if (error == 0) break;
    TellOnStandardError(ExplainFailure(FactsOf(error, FailedAction::kOpenForReading, input.name)));
  }
  std::string output;
  Replacement replacement;
  for (;;) {
    output = AskLine(kAskOutput);
    if (!Forgiving() || output.empty()) break;
    // The input's identity must already be set by OpenInput, since Inputs passes it on as a file
    // that OUT may not be.
    const int error = BeginReplacement(output, Inputs(input), replacement);
    if (error == 0) break;
    TellOnStandardError(ExplainFailure(FactsOf(error, FailedAction::kCreateForWriting, output)));
  }
  if (!Forgiving()) {
    // As the names were typed: the input opened first, then OUT created.
    if (const int error = OpenInput(input)) {
      SetPendingError(error, IoOperation::kOpenForReading, input.name);
      CheckIo();
    }
    if (!output.empty()) {
      if (const int error = BeginReplacement(output, Inputs(input), replacement)) {
        SetPendingError(error, IoOperation::kCreateForWriting, output);
        CheckIo();
      }
    }
  }

  LineRuleChoice choice;
  bool transformed = false;
  if (input.regular && !replacement.temporary.empty()) {
    // A new file, which can be thrown away: the line rule checks the
    // entities for the choice on its way through them.
    const ChoiceBeforeEntities start = ChooseBeforeEntities(input.fd);
    // When start.open is false this choice is final and no trial run is made. Otherwise the fold
    // follows the line rule through the entities, and a refusal replaces the choice with its own.
    choice = start.decided;
    if (start.open) {
      FoldedChoice fold(input.fd, parallel.workers, start.entitiesLine);
      try {
        TransformDxf(configuration, input.name, WrittenName(replacement), parallel, &fold);
        transformed = true;
      } catch (const LineRuleRefusal& refusal) {
        choice = refusal.choice;
        // What the line rule wrote goes before the entities are written.
        if (ftruncate(replacement.fd, 0) != 0) {
          SetPendingError(errno, IoOperation::kWrite, output);
          CheckIo();
        }
      }
    }
  } else if (input.regular) {
    // Without a temporary file there is no output that can be emptied and written again, so the
    // choice is settled before anything is written. A FIFO or a device reaches neither branch and
    // keeps the default choice, because examining it would use up its data.
    choice = ChooseTransformer(input.fd, parallel.workers);
  }
  if (transformed) {
    platform::Close(input.fd);
    input.fd = -1;
  } else if (choice.lineRule) {
    // The line rule is given the name and not this descriptor, so the descriptor is released
    // first. A special file was never opened, hence the test.
    if (input.fd >= 0) platform::Close(input.fd);
    input.fd = -1;
    TransformDxf(configuration, input.name, output.empty() ? output : WrittenName(replacement),
                 parallel);
  } else {
    TellOnStandardError(EntityChoiceLine(choice));
    TransformByEntities(configuration, input, output, replacement, parallel);
  }
  if (output.empty()) return;
  // Comes last, after the transformer has finished. An error is reported under the name that was
  // typed, not the one being written.
  if (const int error = CommitReplacement(replacement)) {
    SetPendingError(error, IoOperation::kClose, output);
    CheckIo();
  }
}

// Returns 1 when the fit is refused and 0 at the normal end, which includes leaving the DXF
// question empty.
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
  // A rescued fit is still used: the warning gives its residual and the run goes on.
  if (outcome.rescued) TellOnStandardError(RescueMessage(outcome.residual));
  const Configuration& configuration = outcome.configuration;
  // Both files are written before the DXF question, so they exist even if the user then quits.
  WriteReport(configuration, std::string(kReportFileName));
  WriteConfigurationDxf(configuration, std::string(kConfigurationDrawingName));
  AskAndTransformDxf(configuration, parallel);

  // The entity path to the standard output has already closed the console by now, so CloseConsole
  // has to accept a second call.
  CloseConsole();
  CheckIo();
  return 0;
}

}  // namespace sarvin
