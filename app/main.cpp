#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string>
#include <vector>

#include "app/command_run.h"
#include "app/driver.h"
#include "app/standard_error.h"
#include "app/transform_settings.h"
#include "textio/replace_file.h"

namespace {

// A standard descriptor that was closed when the program started would be
// taken by the first file it opens: an output DXF would then receive the
// messages meant for the standard error, or the report. Each closed one is
// opened on /dev/null, in order, so that each open takes the lowest number.
// It is opened the wrong way round (the input for writing, the outputs for
// reading), so that using it still fails as a closed descriptor does, with
// error 9: a run keeps telling that its console is missing.
void OpenClosedStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int opened = open("/dev/null", fd == 0 ? O_WRONLY : O_RDONLY);
    if (opened != fd && opened >= 0) close(opened);
  }
}

}  // namespace

int main(int argc, char** argv) {
  OpenClosedStandardDescriptors();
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
