/*
 * Writes single lines on the standard error and chooses, through the run-time error observer, what
 * is told there when such an error ends the run: a line built from the error, or one prepared
 * beforehand.
 */
#include "app/standard_error.h"

#include <unistd.h>

#include <string>

#include "app/error_explanation.h"
#include "textio/platform.h"
#include "textio/replace_file.h"
#include "textio/run_time_error.h"

namespace sarvin {

namespace {

void ExplainDialogueFailure(const RunTimeError& error) {
  FailureFacts facts = FactsOf(error);
  facts.file = GivenNameOf(facts.file);
  TellOnStandardError(DialogueFailureLine(facts));
}

// Allocated once and never freed, so the text has no destructor to run at exit and stays valid
// however late the observer reads it.
std::string& TheExplanation() {
  static auto* line = new std::string;
  return *line;
}

void TellTheExplanation(const RunTimeError&) { TellOnStandardError(TheExplanation()); }

}  // namespace

void TellOnStandardError(std::string_view line) {
  const std::string text = std::string(line) + "\r\n";
  platform::Write(STDERR_FILENO, text.data(), text.size());
}

void ExplainDialogueFailures() {
  SetRunTimeErrorObserver(ExplainDialogueFailure);
}

void EndWithExplainedError(int code, IoOperation operation, std::string explanation) {
  // The text and its observer must both be in place before the last call, which does not return.
  TheExplanation() = std::move(explanation);
  SetRunTimeErrorObserver(TellTheExplanation);
  EndWithRunTimeError(code, operation);
}

}  // namespace sarvin
