// Program entry: the platform is set up over the working directory, then the run takes over.
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/platform.h"
#include "platform/stop_signals.h"
#include "run/run_driver.h"

int main(int argc, char** argv) {
  // From the first moment on, SIGINT, SIGTERM and SIGHUP only ask the run to stop.
  platform::catchStopSignals();
  platform::initialisePlatform(argc > 0 ? argv[0] : "quillfen");
  std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  int exitCode = runQuillfen(arguments);
  platform::console().flush();
  return exitCode;
}
