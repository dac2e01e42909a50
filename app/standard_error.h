#ifndef SARVIN_APP_STANDARD_ERROR_H_
#define SARVIN_APP_STANDARD_ERROR_H_

#include <string_view>

// What the program says on the standard error, apart from the line rule's own
// diagnosis: warnings of the fit and the explanations of failures.
namespace sarvin {

// One line, its CR LF added; a line that cannot be shown changes nothing else.
void TellOnStandardError(std::string_view line);

// The dialogue keeps its run-time error message on the standard output and
// adds, when one ends the run, one Italian line here saying what failed.
void ExplainDialogueFailures();

}  // namespace sarvin

#endif  // SARVIN_APP_STANDARD_ERROR_H_
