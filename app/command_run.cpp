#include "app/command_run.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>

#include "app/command_line.h"
#include "app/error_explanation.h"
#include "app/progress.h"
#include "app/standard_error.h"
#include "dxf/config_drawing.h"
#include "dxf/entities/entity_error.h"
#include "dxf/entities/entity_transformer.h"
#include "dxf/transformer.h"
#include "pictures/config_picture.h"
#include "pictures/drawing_picture.h"
#include "projection/fit_configuration.h"
#include "projection/parallel_map.h"
#include "projection/report.h"
#include "textio/platform.h"
#include "textio/replace_file.h"
#include "textio/run_time_error.h"
#include "textio/text_file.h"

namespace sarvin {

namespace {

constexpr int kExitRefused = 1;
constexpr int kStandardInput = 0;
constexpr int kStandardOutput = 1;
constexpr std::string_view kNullDevice = "/dev/null";

// One transformation while the run prepares and does it.
struct Job {
  const Transformation* asked = nullptr;
  int inputFd = -1;
  platform::FileId inputId;
  std::uint64_t inputSize = 0;  // 0 for a file of no known size
  bool toStandardOutput = false;
  Replacement output;
};

// The names of the files being written as the user gave them, for the
// messages of a run-time error that names a file written under another name.
std::vector<std::pair<std::string, std::string>>& ShownNames() {
  static auto* names = new std::vector<std::pair<std::string, std::string>>;
  return *names;
}

std::string ShownName(const std::string& name) {
  for (const auto& [written, shown] : ShownNames()) {
    if (written == name) return shown;
  }
  return name;
}

void TellFailure(FailureFacts facts) {
  facts.file = ShownName(facts.file);
  TellOnStandardError(CommandLineFailureMessage(facts));
}

// A run-time error of the text layer ends a command-line run: its message in
// words, and no output left half written.
void ExplainCommandLineFailure(const RunTimeError& error) {
  TellFailure(FactsOf(error));
  AbandonAllReplacements();
}

// An interrupted run removes what it was writing, then ends as the signal
// would have ended it.
void AbandonOnSignal(int signal) {
  AbandonAllReplacements();
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

// Ends a run that has failed outside the text layer: what the console holds
// (the report) is written out first, as a run-time error writes it out, and
// nothing half written is left.
[[noreturn]] void EndRun(int code) {
  CloseConsole();
  AbandonAllReplacements();
  platform::Exit(code);
}

[[noreturn]] void Fail(const FailureFacts& facts) {
  TellFailure(facts);
  EndRun(facts.code);
}

FailureFacts Facts(int code, FailedAction action, const std::string& file) {
  FailureFacts facts;
  facts.code = code;
  facts.action = action;
  facts.file = file;
  return facts;
}

std::string InFolder(const std::string& folder, std::string_view name) {
  if (folder.empty()) return std::string(name);
  return folder.back() == '/' ? folder + std::string(name) : folder + "/" + std::string(name);
}

bool IdOfName(const std::string& name, platform::FileId& id) {
  struct stat info;
  if (stat(name.c_str(), &info) != 0) return false;
  id = {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
  return true;
}

bool IsOneOf(const platform::FileId& id, const std::vector<platform::FileId>& ids) {
  for (const platform::FileId& other : ids) {
    if (other == id) return true;
  }
  return false;
}

// Writes text to the standard output through the console, as every output of
// the program goes there.
void WriteToConsole(std::string_view text) {
  WriteStr(ConsoleOut(), text);
  CloseConsole();
  CheckIo();
}

int RefuseArguments(const std::string& problem) {
  TellOnStandardError(CommandLineErrorMessage(problem));
  TellOnStandardError(UsageLine());
  return kExitCommandLineMistake;
}

// Everything that can be found wrong before anything is written: every input
// opened, every output checked and begun beside its destination, and the
// report and drawing of this run kept off the inputs.
std::vector<Job> Prepare(const CommandLine& line, const std::string& reportName,
                         const std::string& drawingName, Replacement& picture) {
  std::vector<Job> jobs(line.transformations.size());
  std::vector<platform::FileId> inputs;
  for (std::size_t k = 0; k < jobs.size(); ++k) {
    Job& job = jobs[k];
    job.asked = &line.transformations[k];
    const std::string& name = job.asked->input;
    if (const int error = platform::OpenForReading(name, job.inputFd, job.inputId)) {
      Fail(Facts(error, FailedAction::kOpenForReading, name));
    }
    std::uint64_t position = 0;
    if (!platform::RegularFilePosition(job.inputFd, job.inputSize, position)) job.inputSize = 0;
    inputs.push_back(job.inputId);
  }
  // The console's input, when it is a file, is being read just as well.
  platform::FileId consoleInput;
  if (platform::RegularFileId(kStandardInput, consoleInput)) inputs.push_back(consoleInput);

  for (const std::string& name : {reportName, drawingName}) {
    if (line.noFiles) break;
    platform::FileId id;
    if (IdOfName(name, id) && IsOneOf(id, inputs)) {
      Fail(Facts(kErrorSharingViolation, FailedAction::kCreateForWriting, name));
    }
  }
  for (Job& job : jobs) {
    const std::string& name = job.asked->output;
    if (name == kStandardOutputName) {
      job.toStandardOutput = true;
      platform::FileId id;
      if (platform::RegularFileId(kStandardOutput, id) && IsOneOf(id, inputs)) {
        Fail(Facts(kErrorSharingViolation, FailedAction::kCreateForWriting, ""));
      }
      continue;
    }
    if (const int error = BeginReplacement(name, inputs, job.output)) {
      Fail(Facts(error, FailedAction::kCreateForWriting, name));
    }
    if (!job.output.temporary.empty()) ShownNames().push_back({job.output.temporary, name});
  }
  if (!line.picture.empty()) {
    // Not one of this run's other outputs either, by name or by the file
    // a name reaches.
    const std::string& name = line.picture;
    platform::FileId id;
    const bool exists = IdOfName(name, id);
    for (const std::string& other : {reportName, drawingName}) {
      platform::FileId otherId;
      if (name == other || (exists && IdOfName(other, otherId) && otherId == id)) {
        Fail(Facts(kErrorSharingViolation, FailedAction::kCreateForWriting, name));
      }
    }
    for (const Job& job : jobs) {
      platform::FileId otherId;
      if (!job.toStandardOutput && exists && IdOfName(job.output.destination, otherId) &&
          otherId == id) {
        Fail(Facts(kErrorSharingViolation, FailedAction::kCreateForWriting, name));
      }
    }
    if (const int error = BeginReplacement(name, inputs, picture)) {
      Fail(Facts(error, FailedAction::kCreateForWriting, name));
    }
    if (!picture.temporary.empty()) ShownNames().push_back({picture.temporary, name});
  }
  return jobs;
}

// Writes the whole text to the picture being written, then puts it in place.
void WritePicture(Replacement& picture, const std::string& shownName, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(picture.fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) Fail(Facts(errno, FailedAction::kWrite, shownName));
    done += static_cast<std::size_t>(n);
  }
  if (const int error = CommitReplacement(picture)) {
    Fail(Facts(error, FailedAction::kClose, shownName));
  }
}

// A file of no name for the flat drawing a picture is made from: it is gone
// whatever way the run ends.
int AnonymousFile() {
  const char* folder = std::getenv("TMPDIR");
  std::string where = folder != nullptr && *folder != '\0' ? folder : "/tmp";
  const int fd = open(where.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
  std::string name = where + "/.sarvin-XXXXXX";
  const int named = mkostemp(name.data(), O_CLOEXEC);
  if (named >= 0) unlink(name.c_str());
  return named;
}

std::string Destination(const Job& job) {
  return job.toStandardOutput ? std::string("sullo standard output")
                              : "in " + QuotedForMessage(job.asked->output);
}

bool StartsWith(std::string_view text, std::string_view start) {
  return text.substr(0, start.size()) == start;
}

bool EndsWith(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// The entity transformer's own words, put in the form of every other failure
// of a command-line run: the file and its line first, the number last.
std::string EntityFailureMessage(const Job& job, const entities::EntityOutcome& outcome) {
  std::string where = QuotedForMessage(job.asked->input);
  std::string told = outcome.message;
  if (outcome.line != 0) {
    where += ", riga " + std::to_string(outcome.line);
    const std::string lineAlready =
        "Errore nel file DXF alla riga " + std::to_string(outcome.line) + ": ";
    if (StartsWith(told, lineAlready)) told.erase(0, lineAlready.size());
  }
  const std::string number = "(errore " + std::to_string(outcome.errorNumber) + ")";
  if (EndsWith(told, number)) told.erase(told.size() - number.size());
  while (!told.empty() && told.back() == ' ')
    told.pop_back();
  if (outcome.errorNumber == kErrorInvalidNumber) told += NumberHint(told);
  return "sarvin: " + where + ": " + told + " " + number;
}

void TellEntityFailure(const Job& job, const entities::EntityOutcome& outcome) {
  TellOnStandardError(EntityFailureMessage(job, outcome));
  EndRun(outcome.errorNumber != 0 ? outcome.errorNumber : EIO);
}

void TellLeftOut(const Job& job, const entities::EntityOutcome& outcome) {
  const std::string leftOut = entities::LeftOutLine(outcome);
  if (!leftOut.empty())
    TellOnStandardError("sarvin: " + QuotedForMessage(job.asked->input) + ": " + leftOut);
}

// The drawing as a picture: the transformer writes it flat, curves as
// ellipses, to a file of no name, and the picture is read off that.
void TransformToPicture(const Configuration& configuration, Job& job, bool quiet) {
  const AffineMap map = FlatMap(ParallelMapOf(configuration));
  const int outputFd = job.toStandardOutput ? kStandardOutput : job.output.fd;
  const int flatFd = AnonymousFile();
  if (flatFd < 0) Fail(Facts(errno, FailedAction::kCreateForWriting, "(file temporaneo)"));
  entities::EntityOutcome outcome;
  entities::EntityOptions options;
  options.ellipses = true;
  {
    const ProgressWatch watch(QuotedForMessage(job.asked->input), flatFd, job.inputSize);
    outcome = entities::TransformEntities(job.inputFd, flatFd, map, options);
  }
  if (!outcome.ok) TellEntityFailure(job, outcome);
  pictures::DrawingPictureOutcome drawn;
  try {
    if (lseek(flatFd, 0, SEEK_SET) != 0) entities::ThrowSystem(errno, "errore di lettura");
    drawn = pictures::WriteDrawingPicture(flatFd, outputFd);
  } catch (const entities::EntityError& e) {
    close(flatFd);
    Fail(Facts(e.number != 0 ? e.number : EIO, FailedAction::kWrite, job.asked->output));
  }
  close(flatFd);
  TellLeftOut(job, outcome);
  const std::string in = QuotedForMessage(job.asked->input);
  if (!drawn.notDrawn.empty()) {
    std::string line = "sarvin: " + in + ": entita' che l'immagine non sa disegnare:";
    bool first = true;
    for (const auto& [type, count] : drawn.notDrawn) {
      line += (first ? " " : ", ") + type + " " + std::to_string(count);
      first = false;
    }
    TellOnStandardError(line);
  }
  if (drawn.drawn == 0) {
    TellOnStandardError("sarvin: " + in + ": Attenzione: nel disegno non c'e' nulla da "
                        "disegnare; l'immagine " + Destination(job) + " e' vuota");
  }
  if (!quiet) {
    TellOnStandardError("sarvin: " + in + " trasformato " + Destination(job) + ": " +
                        std::to_string(drawn.drawn) + " entita' disegnate");
  }
}

void TransformByEntities(const Configuration& configuration, Job& job, bool quiet, bool flat) {
  const AffineMap map = flat ? FlatMap(ParallelMapOf(configuration)) : ParallelMapOf(configuration);
  const int outputFd = job.toStandardOutput ? kStandardOutput : job.output.fd;
  entities::EntityOutcome outcome;
  {
    const ProgressWatch watch(QuotedForMessage(job.asked->input), outputFd, job.inputSize);
    outcome = entities::TransformEntities(job.inputFd, outputFd, map);
  }
  if (!outcome.ok) TellEntityFailure(job, outcome);
  TellLeftOut(job, outcome);
  if (!quiet) {
    TellOnStandardError("sarvin: " + QuotedForMessage(job.asked->input) + " trasformato " +
                        Destination(job) + ": " + std::to_string(outcome.entitiesWritten) +
                        " entita' scritte");
  }
}

void TransformByLineRule(const Configuration& configuration, Job& job, bool quiet,
                         const ParallelOptions& parallel) {
  std::uint64_t groups = 0;
  if (job.toStandardOutput) {
    groups = TransformDxf(configuration, job.asked->input, "", parallel);
  } else {
    const ProgressWatch watch(QuotedForMessage(job.asked->input), job.output.fd, job.inputSize);
    groups = TransformDxf(
        configuration, job.asked->input,
        job.output.temporary.empty() ? job.output.destination : job.output.temporary, parallel);
  }
  if (!quiet) {
    TellOnStandardError("sarvin: " + QuotedForMessage(job.asked->input) + " trasformato " +
                        Destination(job) + ": " + std::to_string(groups) +
                        " gruppi di coordinate riscritti");
  }
}

// A transformed file on the standard output takes it whole: the report there
// would put ten lines in front of the drawing.
bool ReportShown(const CommandLine& line) {
  if (line.quiet) return false;
  for (const Transformation& asked : line.transformations) {
    if (asked.output == kStandardOutputName) return false;
  }
  return true;
}

int Run(const CommandLine& line, const ParallelOptions& parallel) {
  const std::string reportName = InFolder(line.folder, kReportFileName);
  const std::string drawingName = InFolder(line.folder, kConfigurationDrawingName);
  Replacement picture;
  std::vector<Job> jobs = Prepare(line, reportName, drawingName, picture);

  FitRequest request;
  request.angleZYDegrees = line.angleZY;
  request.angleZXDegrees = line.angleZX;
  request.guessesGiven = line.hasGuesses;
  request.guessDegrees = line.guesses;
  request.ratios = line.ratios;
  const FitOutcome outcome = FitConfiguration(request);
  if (outcome.Refused()) {
    AbandonAllReplacements();
    WriteTextLine(ConsoleOut(), RefusalMessage(outcome.refusal));
    CloseConsole();
    CheckIo();
    return kExitRefused;
  }
  // Told as the dialogue tells it, also when quiet: the report alone would not
  // say that the search failed.
  if (outcome.rescued) TellOnStandardError(RescueMessage(outcome.residual));
  const Configuration& configuration = outcome.configuration;
  const bool reportShown = ReportShown(line);
  if (!line.noFiles) {
    WriteReport(configuration, reportName, reportShown);
    WriteConfigurationDxf(configuration, drawingName);
  } else if (reportShown) {
    // The report for the console alone: its file goes nowhere.
    WriteReport(configuration, std::string(kNullDevice), true);
  }
  if (!line.picture.empty())
    WritePicture(picture, line.picture, pictures::ConfigurationPicture(configuration));

  for (Job& job : jobs) {
    if (job.toStandardOutput) {
      // What the console holds goes first, in the order it was written.
      CloseConsole();
      CheckIo();
    }
    if (line.lineRule) {
      TransformByLineRule(configuration, job, line.quiet, parallel);
    } else if (IsPictureName(job.asked->output)) {
      TransformToPicture(configuration, job, line.quiet);
    } else {
      TransformByEntities(configuration, job, line.quiet, line.flat);
    }
    if (job.toStandardOutput) continue;
    if (const int error = CommitReplacement(job.output)) {
      Fail(Facts(error, FailedAction::kClose, job.asked->output));
    }
  }
  for (Job& job : jobs)
    platform::Close(job.inputFd);
  CloseConsole();
  CheckIo();
  return 0;
}

}  // namespace

int RunCommandLine(const std::vector<std::string>& arguments, const ParallelOptions& parallel) {
  SetRunTimeMessageShown(false);
  SetRunTimeErrorObserver(ExplainCommandLineFailure);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP})
    std::signal(signal, AbandonOnSignal);

  const ParsedCommandLine parsed = ParseCommandLine(arguments);
  if (!parsed.ok()) return RefuseArguments(parsed.error);
  switch (parsed.line.mode) {
    case CommandMode::kHelp:
      WriteToConsole(UsageText());
      return 0;
    case CommandMode::kVersion:
      WriteToConsole(VersionLine() + "\r\n");
      return 0;
    case CommandMode::kDialogue:
    case CommandMode::kRun:
      break;
  }
  return Run(parsed.line, parallel);
}

}  // namespace sarvin
