// Program entry: the platform is set up over the working directory, then the run takes over.
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/platform.h"
#include "platform/stop_signals.h"
#include "app/command_help.h"
#include "app/run_driver.h"

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  // Asked for help or the version, the program answers before it reads or writes anything else.
  std::string answer = helpRequested(arguments);
  if (!answer.empty()) {
    platform::writeStandardOutput(answer);
    return 0;
  }
  // From here on, SIGINT, SIGTERM and SIGHUP only ask the run to stop.
  platform::catchStopSignals();
  platform::initialisePlatform(argc > 0 ? argv[0] : "quillfen");
  int exitCode = runQuillfen(arguments);
  platform::console().flush();
  return exitCode;
}
