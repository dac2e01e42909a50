#include "app/standard_error.h"

#include <unistd.h>

#include <string>

#include "app/error_explanation.h"
#include "textio/platform.h"
#include "textio/run_time_error.h"

namespace sarvin {

namespace {

void ExplainDialogueFailure(const RunTimeError& error) {
  TellOnStandardError(DialogueFailureLine(FactsOf(error)));
}

}  // namespace

void TellOnStandardError(std::string_view line) {
  const std::string text = std::string(line) + "\r\n";
  platform::Write(STDERR_FILENO, text.data(), text.size());
}

void ExplainDialogueFailures() {
  SetRunTimeErrorObserver(ExplainDialogueFailure);
}

}  // namespace sarvin
