#ifndef SARVIN_APP_ERROR_EXPLANATION_H_
#define SARVIN_APP_ERROR_EXPLANATION_H_

#include <cstdint>
#include <string>
#include <utility>
#include <string_view>

#include "textio/run_time_error.h"

// The Italian words for what went wrong: the cause of each error number the
// program gives, and the one-line messages built from it. The numbers stay
// what they are (they are the exit codes); these texts only explain them.
namespace sarvin {

// What the program was doing when it failed. Some numbers mean two things
// (32 is both an output that is being read and a pipe closed by its reader;
// 5 is both a refused access and a device error), told apart by this.
enum class FailedAction {
  kOther,
  kOpenForReading,
  kCreateForWriting,
  kRead,
  kReadNumber,
  kWrite,
  kClose,
};

struct FailureFacts {
  int code = 0;
  FailedAction action = FailedAction::kOther;
  // The file whose operation failed; empty for the console.
  std::string file;
  // For a number that cannot be read: its text and, when known (not 0), the
  // number of the line it stands on.
  std::string numberText;
  std::uint64_t line = 0;
};

// The facts of a failure that has no number text.
inline FailureFacts FactsOf(int code, FailedAction action, std::string file) {
  FailureFacts facts;
  facts.code = code;
  facts.action = action;
  facts.file = std::move(file);
  return facts;
}

// Text from the user or from a file, quoted for a one-line message: control
// bytes are shown as '?', and text beyond limit bytes is cut with "...".
inline constexpr std::size_t kTextShown = 300;
std::string QuotedForMessage(std::string_view text, std::size_t limit = kTextShown);

// "; usare il punto come separatore decimale" for a number written with a
// decimal comma, otherwise nothing.
std::string NumberHint(std::string_view text);

// A message of the entity-aware transformer names its line in its own words
// ("Errore nel file DXF alla riga N: ..."); a failure line names it once,
// after the file. Adds ", riga N" to where (when line is not 0) and returns
// the message without those words.
std::string EntityMessageAfterPlace(std::string& where, std::string_view message,
                                    std::uint64_t line);

// The cause alone, as in "il file non esiste".
std::string ErrorCause(int code, FailedAction action);

// What failed and why, without a prefix: the file, the operation, the cause.
std::string ExplainFailure(const FailureFacts& facts);

// The message of a failure of a command-line run, without its line end:
// "sarvin: <what failed and why> (errore N)".
std::string CommandLineFailureMessage(const FailureFacts& facts);

// The line the dialogue adds on the standard error when a run-time error has
// ended it, without its line end: "Errore N: <what failed and why>".
std::string DialogueFailureLine(const FailureFacts& facts);

// The facts of a run-time error of the text layer.
FailureFacts FactsOf(const RunTimeError& error);

// The message of a mistake in the arguments, without its line end.
std::string CommandLineErrorMessage(std::string_view problem);

}  // namespace sarvin

#endif  // SARVIN_APP_ERROR_EXPLANATION_H_
