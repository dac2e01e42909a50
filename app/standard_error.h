#ifndef SARVIN_APP_STANDARD_ERROR_H_
#define SARVIN_APP_STANDARD_ERROR_H_

#include <string>
#include <string_view>

#include "textio/run_time_error.h"

// What the program says on the standard error, apart from the line rule's own
// diagnosis: warnings of the fit and the explanations of failures.
namespace sarvin {

// One line, its CR LF added; a line that cannot be shown changes nothing else.
void TellOnStandardError(std::string_view line);

// The dialogue keeps its run-time error message on the standard output and
// adds, when one ends the run, one Italian line here saying what failed.
void ExplainDialogueFailures();

// Ends the run as a run-time error of that number and operation ends it, with
// this line on the standard error in place of the usual explanation.
[[noreturn]] void EndWithExplainedError(int code, IoOperation operation, std::string explanation);

}  // namespace sarvin

#endif  // SARVIN_APP_STANDARD_ERROR_H_
