// Program entry: the platform is set up over the working directory, then the run takes over.
#include <cstring>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/platform.h"
#include "platform/run_identity.h"
#include "platform/stop_signals.h"
#include "app/command_help.h"
#include "app/run_driver.h"
#include "run/exit_codes.h"

namespace {

// A run started as root over a drive that another user owns runs as that user: said once, as the
// files it makes are theirs. Returns false when it cannot be: nothing is done then.
bool becomeDriveOwner() {
  platform::IdentityChange change;
  int error = platform::takeDriveOwnersIdentity(&change);
  if (error != 0) {
    platform::writeStandardError("quillfen: started as root over " + change.drive +
                                 ": cannot run as the drive's owner: " + std::strerror(error) +
                                 "; nothing done\n");
    return false;
  }
  if (change.changed) {
    const std::string user =
        change.userName.empty() ? "user " + std::to_string(change.user) : change.userName;
    platform::writeStandardError("quillfen: started as root over a drive that belongs to " + user + " (" +
                                 change.drive + "): runs as " + user + " (user " +
                                 std::to_string(change.user) + ", group " +
                                 std::to_string(change.group) + ")\n");
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  // Asked for help or the version, the program answers before it reads or writes anything else.
  // So does a command line with an option it does not know: a typo gets no live run.
  const CommandAnswer answer = answerCommandLine(arguments);
  if (answer.answered) {
    platform::writeStandardOutput(answer.out);
    platform::writeStandardError(answer.err);
    return answer.exitCode;
  }
  // Whose files the run makes is settled before it opens or makes any.
  if (!becomeDriveOwner()) return kExitNothingDone;
  // From here on, SIGINT, SIGTERM and SIGHUP only ask the run to stop.
  platform::catchStopSignals();
  platform::initialisePlatform(argc > 0 ? argv[0] : "quillfen");
  int exitCode = runQuillfen(arguments);
  platform::console().flush();
  return exitCode;
}
