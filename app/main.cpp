#include <csignal>
#include <string>
#include <vector>

#include "app/command_run.h"
#include "app/driver.h"
#include "app/standard_error.h"
#include "app/transform_settings.h"
#include "textio/replace_file.h"

int main(int argc, char** argv) {
  // A closed pipe on the console is a write failure like any other, reported
  // as a run-time error, not a silent kill.
  std::signal(SIGPIPE, SIG_IGN);
  // An interrupted run leaves none of its outputs cut short.
  sarvin::AbandonOnSignals();
  // Without arguments the program is the dialogue, byte for byte as it has
  // always been; its failures are only explained on the standard error.
  if (argc <= 1) {
    sarvin::ExplainDialogueFailures();
    return sarvin::RunProgram();
  }
  return sarvin::RunCommandLine(std::vector<std::string>(argv + 1, argv + argc),
                                sarvin::TransformSettingsFromEnvironment());
}
