#include <csignal>

#include "app/driver.h"

int main() {
  // A closed pipe on the console is a write failure like any other, reported
  // as a run-time error, not a silent kill.
  std::signal(SIGPIPE, SIG_IGN);
  return sarvin::RunProgram();
}
