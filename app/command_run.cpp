#include "app/command_run.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>

#include "app/command_line.h"
#include "app/error_explanation.h"
#include "app/progress.h"
#include "app/standard_error.h"
#include "app/transform_settings.h"
#include "dxf/config_drawing.h"
#include "dxf/entities/entity_error.h"
#include "dxf/diagnosis.h"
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
// The shell's figure for a process ended by SIGPIPE: what a transformation
// to the standard output ends with when its reader has gone.
constexpr int kExitClosedPipe = 128 + SIGPIPE;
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

void TellFailure(FailureFacts facts) {
  facts.file = GivenNameOf(facts.file);
  TellOnStandardError(CommandLineFailureMessage(facts));
}

// A run-time error of the text layer ends a command-line run: its message in
// words, and no output left half written.
void ExplainCommandLineFailure(const RunTimeError& error) {
  TellFailure(FactsOf(error));
  AbandonAllReplacements();
}

// The same in the child process of one transformation, which ends only that
// transformation. Its reader gone from the standard output, it ends quietly,
// as a process killed by SIGPIPE would.
void ExplainTransformationFailure(const RunTimeError& error) {
  const FailureFacts facts = FactsOf(error);
  if (facts.code == EPIPE && facts.action == FailedAction::kWrite && facts.file.empty()) {
    platform::Exit(kExitClosedPipe);
  }
  TellFailure(facts);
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

// Text for the standard output, written as it stands. A reader that has gone
// (a closed pipe) is no failure: the run has nothing more to show it. Returns
// the error of any other failure, 0 otherwise.
int Show(std::string_view text, bool& readerGone) {
  if (readerGone) return 0;
  const int error = platform::Write(kStandardOutput, text.data(), text.size());
  if (error == EPIPE) {
    readerGone = true;
    return 0;
  }
  return error;
}

int ShowOrFail(std::string_view text) {
  bool readerGone = false;
  if (const int error = Show(text, readerGone)) {
    TellFailure(FactsOf(error, FailedAction::kWrite, ""));
    return error;
  }
  return 0;
}

int RefuseArguments(const std::string& problem) {
  TellOnStandardError(CommandLineErrorMessage(problem));
  TellOnStandardError(UsageLine());
  return kExitCommandLineMistake;
}

// The picture of --svg the same, and not the file of an OUT either.
std::string PictureOverRunFiles(const CommandLine& line, const std::string& reportName,
                                const std::string& drawingName) {
  const std::string& picture = line.picture;
  if (picture.empty()) return "";
  for (const std::string& own : {reportName, drawingName}) {
    if (line.noFiles || !SameDestination(picture, own)) continue;
    return "il file dell'immagine " + QuotedForMessage(picture) + " e' " +
           QuotedForMessage(own) + ", che questa esecuzione scrive; dare un altro nome";
  }
  for (const Transformation& asked : line.transformations) {
    if (asked.output == kStandardOutputName || !SameDestination(picture, asked.output)) continue;
    return "il file dell'immagine " + QuotedForMessage(picture) +
           " e' anche l'uscita di una trasformazione, " + QuotedForMessage(asked.output);
  }
  return "";
}

// An OUT that is this run's own report or drawing would be overwritten by the
// run, or would overwrite it: a mistake in the arguments.
std::string OutputOverRunFiles(const CommandLine& line, const std::string& reportName,
                               const std::string& drawingName) {
  for (const Transformation& asked : line.transformations) {
    if (line.noFiles || asked.output == kStandardOutputName) continue;
    for (const std::string& own : {reportName, drawingName}) {
      if (!SameDestination(asked.output, own)) continue;
      return "il file di uscita " + QuotedForMessage(asked.output) + " e' " +
             QuotedForMessage(own) +
             ", che questa esecuzione scrive; dare un altro nome, o -n per non scrivere "
             "sarvin.txt e sarvin.dxf";
    }
  }
  return PictureOverRunFiles(line, reportName, drawingName);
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
      Fail(FactsOf(error, FailedAction::kOpenForReading, name));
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
      Fail(FactsOf(kErrorSharingViolation, FailedAction::kCreateForWriting, name));
    }
  }
  for (Job& job : jobs) {
    const std::string& name = job.asked->output;
    if (name == kStandardOutputName) {
      job.toStandardOutput = true;
      platform::FileId id;
      if (platform::RegularFileId(kStandardOutput, id) && IsOneOf(id, inputs)) {
        Fail(FactsOf(kErrorSharingViolation, FailedAction::kCreateForWriting, ""));
      }
      continue;
    }
    if (const int error = BeginReplacement(name, inputs, job.output)) {
      Fail(FactsOf(error, FailedAction::kCreateForWriting, name));
    }
  }
  if (!line.picture.empty()) {
    const std::string& name = line.picture;
    if (const int error = BeginReplacement(name, inputs, picture)) {
      Fail(FactsOf(error, FailedAction::kCreateForWriting, name));
    }
  }
  return jobs;
}

// Writes the whole text to the picture being written, then puts it in place.
void WritePicture(Replacement& picture, const std::string& shownName, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(picture.fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) Fail(FactsOf(errno, FailedAction::kWrite, shownName));
    done += static_cast<std::size_t>(n);
  }
  if (const int error = CommitReplacement(picture)) {
    Fail(FactsOf(error, FailedAction::kClose, shownName));
  }
}

std::string Destination(const Job& job) {
  return job.toStandardOutput ? std::string("sullo standard output")
                              : "in " + QuotedForMessage(job.asked->output);
}

// The start of every line about one file: "sarvin: "IN": ".
std::string AboutInput(const Job& job) {
  return "sarvin: " + QuotedForMessage(job.asked->input) + ": ";
}

// A step around one transformation has failed: what it could not do, then
// the cause and number of the error.
void TellStepFailure(const Job& job, const std::string& what, int error, FailedAction action) {
  TellOnStandardError(AboutInput(job) + what + ": " + ErrorCause(error, action) + " (errore " +
                      std::to_string(error) + ")");
}

bool EndsWith(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// The entity transformer's own words, put in the form of every other failure
// of a command-line run: the file and its line first, the number last.
std::string EntityFailureMessage(const Job& job, const entities::EntityOutcome& outcome) {
  std::string where = QuotedForMessage(job.asked->input);
  std::string told = EntityMessageAfterPlace(where, outcome.message, outcome.line);
  const std::string number = "(errore " + std::to_string(outcome.errorNumber) + ")";
  if (EndsWith(told, number)) told.erase(told.size() - number.size());
  while (!told.empty() && told.back() == ' ')
    told.pop_back();
  if (outcome.errorNumber == kErrorInvalidNumber) told += NumberHint(told);
  return "sarvin: " + where + ": " + told + " " + number;
}

// The folder for a copy of an input that cannot be read twice.
std::string SpoolFolder() {
  const char* folder = std::getenv("TMPDIR");
  return folder != nullptr && folder[0] == '/' ? folder : "/tmp";
}

// A file in the folder that no name reaches: it is gone whatever way the run
// ends. -1 when none can be had (errno tells why).
int FileOfNoName(const std::string& folder) {
  const int fd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
  std::string name = folder + "/.sarvin-XXXXXX";
  const int named = mkostemp(name.data(), O_CLOEXEC);
  if (named >= 0) unlink(name.c_str());
  return named;
}

// Copies an input that can be read only once (a pipe, a FIFO, a device) into
// a file of no name, which the entity transformer may read again. Returns 0
// or the error, told.
int Spool(const Job& job, int& spoolFd) {
  const std::string folder = SpoolFolder();
  spoolFd = FileOfNoName(folder);
  const auto spoolFailure = [&](int error) {
    TellStepFailure(job, "impossibile copiarlo in un file temporaneo in " + QuotedForMessage(folder),
                    error, FailedAction::kWrite);
    return error;
  };
  if (spoolFd < 0) return spoolFailure(errno);
  std::vector<char> block(std::size_t{1} << 16);
  for (;;) {
    std::size_t got = 0;
    if (const int error = platform::Read(job.inputFd, block.data(), block.size(), got)) {
      TellFailure(FactsOf(error, FailedAction::kRead, job.asked->input));
      return error;
    }
    if (got == 0) break;
    if (const int error = platform::Write(spoolFd, block.data(), got)) return spoolFailure(error);
  }
  if (lseek(spoolFd, 0, SEEK_SET) < 0) return spoolFailure(errno);
  return 0;
}

bool ReadableTwice(int fd) {
  struct stat info;
  return fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && lseek(fd, 0, SEEK_CUR) >= 0;
}

// The input as a descriptor the transformer can read twice: the job's own
// when it is a plain file, otherwise a copy of it in spoolFd, which the
// caller closes. Returns 0 or the failure's exit code, told.
int InputToReadTwice(const Job& job, int& inputFd, int& spoolFd) {
  inputFd = job.inputFd;
  spoolFd = -1;
  if (ReadableTwice(inputFd)) return 0;
  if (const int error = Spool(job, spoolFd)) {
    if (spoolFd >= 0) platform::Close(spoolFd);
    spoolFd = -1;
    return error;
  }
  inputFd = spoolFd;
  return 0;
}

// The drawing as a picture: the transformer writes it flat, curves as
// ellipses, to a file of no name, and the picture is read off that. Returns
// 0 or the failure's exit code, told.
int TransformToPicture(const Configuration& configuration, Job& job, bool quiet,
                       std::uint64_t maxEntities, const ParallelOptions& parallel) {
  const AffineMap map = FlatMap(ParallelMapOf(configuration));
  const int outputFd = job.toStandardOutput ? kStandardOutput : job.output.fd;
  int inputFd = -1;
  int spoolFd = -1;
  if (const int error = InputToReadTwice(job, inputFd, spoolFd)) return error;
  const std::string folder = SpoolFolder();
  const int flatFd = FileOfNoName(folder);
  if (flatFd < 0) {
    const int error = errno;
    if (spoolFd >= 0) platform::Close(spoolFd);
    TellStepFailure(job, "impossibile creare un file temporaneo in " + QuotedForMessage(folder),
                    error, FailedAction::kWrite);
    return error;
  }
  entities::EntityOutcome outcome;
  entities::EntityOptions options = EntityOptionsFor(parallel);
  options.ellipses = true;
  if (maxEntities != 0) options.maxEntities = maxEntities;
  {
    const ProgressWatch watch(QuotedForMessage(job.asked->input), flatFd, job.inputSize);
    outcome = entities::TransformEntities(inputFd, flatFd, map, options);
  }
  if (spoolFd >= 0) platform::Close(spoolFd);
  if (!outcome.ok) {
    platform::Close(flatFd);
    const int code = outcome.errorNumber != 0 ? outcome.errorNumber : EIO;
    if (!outcome.whileWriting) {
      TellOnStandardError(EntityFailureMessage(job, outcome));
    } else {
      TellFailure(FactsOf(code, FailedAction::kWrite, "(file temporaneo)"));
    }
    return code;
  }
  pictures::DrawingPictureOutcome drawn;
  int failure = 0;
  try {
    if (lseek(flatFd, 0, SEEK_SET) != 0) entities::ThrowSystem(errno, "");
    drawn = pictures::WriteDrawingPicture(flatFd, outputFd);
  } catch (const entities::EntityError& e) {
    failure = e.number != 0 ? e.number : EIO;
  }
  platform::Close(flatFd);
  if (failure != 0) {
    if (job.toStandardOutput && failure == EPIPE) return kExitClosedPipe;
    TellFailure(FactsOf(failure, FailedAction::kWrite,
                      job.toStandardOutput ? std::string() : job.asked->output));
    return failure;
  }
  const std::string leftOut = entities::LeftOutLine(outcome);
  if (!leftOut.empty()) TellOnStandardError(AboutInput(job) + leftOut);
  if (!drawn.notDrawn.empty()) {
    std::string line = AboutInput(job) + "entita' che l'immagine non sa disegnare:";
    bool first = true;
    for (const auto& [type, count] : drawn.notDrawn) {
      line += (first ? " " : ", ") + type + " " + std::to_string(count);
      first = false;
    }
    TellOnStandardError(line);
  }
  if (drawn.drawn == 0) {
    TellOnStandardError(AboutInput(job) + "Attenzione: nel disegno non c'e' nulla da disegnare; "
                        "l'immagine " + Destination(job) + " e' vuota");
  }
  if (!quiet) {
    TellOnStandardError("sarvin: " + QuotedForMessage(job.asked->input) + " trasformato " +
                        Destination(job) + ": " + std::to_string(drawn.drawn) +
                        " entita' disegnate");
  }
  return 0;
}

// Returns 0 or the failure's exit code, told.
int TransformByEntities(const Configuration& configuration, Job& job, bool quiet, bool flat,
                        std::uint64_t maxEntities, const ParallelOptions& parallel) {
  const AffineMap map = flat ? FlatMap(ParallelMapOf(configuration)) : ParallelMapOf(configuration);
  const int outputFd = job.toStandardOutput ? kStandardOutput : job.output.fd;
  int inputFd = -1;
  int spoolFd = -1;
  if (const int error = InputToReadTwice(job, inputFd, spoolFd)) return error;
  entities::EntityOutcome outcome;
  {
    const ProgressWatch watch(QuotedForMessage(job.asked->input), outputFd, job.inputSize);
    entities::EntityOptions options = EntityOptionsFor(parallel);
    if (maxEntities != 0) options.maxEntities = maxEntities;
    outcome = entities::TransformEntities(inputFd, outputFd, map, options);
  }
  if (spoolFd >= 0) platform::Close(spoolFd);
  if (!outcome.ok) {
    const int code = outcome.errorNumber != 0 ? outcome.errorNumber : EIO;
    if (!outcome.whileWriting) {
      TellOnStandardError(EntityFailureMessage(job, outcome));
    } else if (job.toStandardOutput && code == EPIPE) {
      return kExitClosedPipe;
    } else {
      TellFailure(FactsOf(code, FailedAction::kWrite,
                        job.toStandardOutput ? std::string() : job.asked->output));
    }
    return code;
  }
  const std::string leftOut = entities::LeftOutLine(outcome);
  if (!leftOut.empty()) TellOnStandardError(AboutInput(job) + leftOut);
  if (!quiet) {
    TellOnStandardError("sarvin: " + QuotedForMessage(job.asked->input) + " trasformato " +
                        Destination(job) + ": " + std::to_string(outcome.entitiesWritten) +
                        " entita' scritte");
  }
  return 0;
}

// The line rule's failures are run-time errors, which end the process as they
// end the dialogue; each transformation runs in a child process of its own,
// so that a failure ends only that one and the run goes on to the next file.
// The child hands the count of groups rewritten through countFd.
[[noreturn]] void LineRuleChild(const Configuration& configuration, const std::vector<Job>& jobs,
                                const Job& job, const ParallelOptions& parallel, pid_t parent,
                                int countFd) {
  // Nothing is left running when the run itself is ended.
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  if (getppid() != parent) platform::Exit(128 + SIGTERM);
  for (const Job& other : jobs) {
    if (&other != &job) ForgetReplacement(other.output);
  }
  SetRunTimeErrorObserver(ExplainTransformationFailure);
  PrefixDiagnosisLines(AboutInput(job));
  std::uint64_t groups = 0;
  if (job.toStandardOutput) {
    groups = TransformDxf(configuration, job.asked->input, "", parallel);
  } else {
    groups = TransformDxf(
        configuration, job.asked->input,
        job.output.temporary.empty() ? job.output.destination : job.output.temporary, parallel);
  }
  CloseConsole();
  CheckIo();
  platform::Write(countFd, reinterpret_cast<const char*>(&groups), sizeof groups);
  platform::Exit(0);
}

// Returns 0 or the failure's exit code, told.
int TransformByLineRule(const Configuration& configuration, const std::vector<Job>& jobs,
                        const Job& job, bool quiet, const ParallelOptions& parallel) {
  // What the console holds must not be written twice, by both processes.
  CloseConsole();
  CheckIo();
  int count[2];
  const pid_t parent = getpid();
  const pid_t child = pipe2(count, O_CLOEXEC) == 0 ? fork() : -1;
  if (child == 0) {
    close(count[0]);
    LineRuleChild(configuration, jobs, job, parallel, parent, count[1]);
  }
  if (child < 0) {
    const int error = errno;
    TellStepFailure(job, "impossibile avviare la trasformazione", error, FailedAction::kOther);
    return error;
  }
  close(count[1]);
  int status = 0;
  {
    const ProgressWatch watch(QuotedForMessage(job.asked->input),
                              job.toStandardOutput ? kStandardOutput : job.output.fd,
                              job.inputSize);
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
  }
  std::uint64_t groups = 0;
  std::size_t got = 0;
  platform::Read(count[0], reinterpret_cast<char*>(&groups), sizeof groups, got);
  close(count[0]);
  if (WIFEXITED(status) && WEXITSTATUS(status) != 0) return WEXITSTATUS(status);
  if (!WIFEXITED(status) || got != sizeof groups) {
    const int signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    TellOnStandardError(AboutInput(job) + "trasformazione interrotta dal segnale " +
                        std::to_string(signal));
    return 128 + signal;
  }
  if (!quiet) {
    TellOnStandardError("sarvin: " + QuotedForMessage(job.asked->input) + " trasformato " +
                        Destination(job) + ": " + std::to_string(groups) +
                        " gruppi di coordinate riscritti");
  }
  return 0;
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

// The report as WriteReport shows it on the console, taken from a file of no
// name standing in for the standard output, so that the run may show it as
// it likes: a reader that goes away after a line does not fail the run.
// Empty when no such file can be had: the report then goes straight to the
// console.
bool ReportThroughMemory(const Configuration& configuration, const std::string& fileName,
                         std::string& text) {
  const int memory = memfd_create("sarvin-report", MFD_CLOEXEC);
  if (memory < 0) return false;
  const int saved = fcntl(kStandardOutput, F_DUPFD_CLOEXEC, 3);
  if (saved < 0 || dup2(memory, kStandardOutput) < 0) {
    if (saved >= 0) close(saved);
    close(memory);
    return false;
  }
  RebindConsole();
  WriteReport(configuration, fileName, true);
  CloseConsole();
  CheckIo();
  dup2(saved, kStandardOutput);
  close(saved);
  RebindConsole();
  struct stat info;
  if (fstat(memory, &info) == 0) {
    text.resize(static_cast<std::size_t>(info.st_size));
    std::size_t got = 0;
    if (lseek(memory, 0, SEEK_SET) != 0 ||
        platform::Read(memory, text.data(), text.size(), got) != 0) {
      got = 0;
    }
    text.resize(got);
  }
  close(memory);
  return true;
}

// sarvin.txt, the report on the console and sarvin.dxf, as asked.
void WriteFilesAndReport(const CommandLine& line, const Configuration& configuration,
                         const std::string& reportName, const std::string& drawingName) {
  const bool shown = ReportShown(line);
  // With no files, the report's file goes nowhere.
  const std::string fileName = line.noFiles ? std::string(kNullDevice) : reportName;
  if (shown || !line.noFiles) {
    std::string text;
    if (!shown) {
      WriteReport(configuration, fileName, false);
    } else if (ReportThroughMemory(configuration, fileName, text)) {
      bool readerGone = false;
      if (const int error = Show(text, readerGone)) Fail(FactsOf(error, FailedAction::kWrite, ""));
    } else {
      WriteReport(configuration, fileName, true);
    }
  }
  if (!line.noFiles) WriteConfigurationDxf(configuration, drawingName);
}

// Returns 0 or the failure's exit code, told; what it wrote under OUT is
// taken back on a failure.
int Transform(const Configuration& configuration, const CommandLine& line,
              const std::vector<Job>& jobs, Job& job, const ParallelOptions& parallel) {
  int code = 0;
  if (line.lineRule) {
    code = TransformByLineRule(configuration, jobs, job, line.quiet, parallel);
  } else if (IsPictureName(job.asked->output)) {
    code = TransformToPicture(configuration, job, line.quiet, line.maxEntities, parallel);
  } else {
    code = TransformByEntities(configuration, job, line.quiet, line.flat, line.maxEntities, parallel);
  }
  if (job.toStandardOutput) return code;
  if (code != 0) {
    AbandonReplacement(job.output);
    return code;
  }
  if (const int error = CommitReplacement(job.output)) {
    TellFailure(FactsOf(error, FailedAction::kClose, job.asked->output));
    return error;
  }
  return 0;
}

int Run(const CommandLine& line, const ParallelOptions& parallel) {
  const std::string reportName = InFolder(line.folder, kReportFileName);
  const std::string drawingName = InFolder(line.folder, kConfigurationDrawingName);
  const std::string overRunFiles = OutputOverRunFiles(line, reportName, drawingName);
  if (!overRunFiles.empty()) return RefuseArguments(overRunFiles);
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
    TellOnStandardError(RefusalMessage(outcome.refusal));
    return kExitRefused;
  }
  // Told as the dialogue tells it, also when quiet: the report alone would not
  // say that the search failed.
  if (outcome.rescued) TellOnStandardError(RescueMessage(outcome.residual));
  const Configuration& configuration = outcome.configuration;
  WriteFilesAndReport(line, configuration, reportName, drawingName);
  if (!line.picture.empty())
    WritePicture(picture, line.picture, pictures::ConfigurationPicture(configuration));

  // A failed transformation is told and the next one is still done; the run
  // ends with the code of the first failure.
  int firstFailure = 0;
  for (Job& job : jobs) {
    const int code = Transform(configuration, line, jobs, job, parallel);
    if (firstFailure == 0) firstFailure = code;
  }
  for (Job& job : jobs)
    platform::Close(job.inputFd);
  CloseConsole();
  CheckIo();
  return firstFailure;
}

}  // namespace

int RunCommandLine(const std::vector<std::string>& arguments, const ParallelOptions& parallel) {
  SetRunTimeMessageShown(false);
  SetRunTimeErrorObserver(ExplainCommandLineFailure);

  const ParsedCommandLine parsed = ParseCommandLine(arguments);
  if (!parsed.ok()) return RefuseArguments(parsed.error);
  switch (parsed.line.mode) {
    case CommandMode::kHelp:
      return ShowOrFail(UsageText());
    case CommandMode::kVersion:
      return ShowOrFail(VersionLine() + "\r\n");
    case CommandMode::kDialogue:
    case CommandMode::kRun:
      break;
  }
  return Run(parsed.line, parallel);
}

}  // namespace sarvin
