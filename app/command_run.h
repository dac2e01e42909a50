#ifndef SARVIN_APP_COMMAND_RUN_H_
#define SARVIN_APP_COMMAND_RUN_H_

#include <string>
#include <vector>

#include "dxf/parallel_transform.h"

namespace sarvin {

// Exit code of a mistake in the arguments (and of an option that cannot be
// served); the run-time failures keep the dialogue's error numbers.
inline constexpr int kExitCommandLineMistake = 2;

// A run from the command line (the arguments after the program's name, at
// least one): help, version, or the fit with its report, drawing and
// transformations, as command_line.h reads them. Returns the exit code; a
// run-time error ends the process with its own, after one Italian message on
// the standard error.
int RunCommandLine(const std::vector<std::string>& arguments, const ParallelOptions& parallel);

}  // namespace sarvin

#endif  // SARVIN_APP_COMMAND_RUN_H_
