/*
 * Turns a noted stop signal into the end of the run; log and sysop are told first, because stopRun
 * throws and nothing after it is reached.
 */
#include "run/stop_point.h"

#include <string>

#include "platform/console.h"
#include "platform/stop_signals.h"
#include "run/run_log.h"
#include "run/sysop_notice.h"
#include "run/termination.h"

void stopIfSignalled() {
  if (!platform::stopRequested()) return;
  const std::string name = platform::stopSignalName();
  logWrite("Quillfen Stopped By %s, Bags Not Yet Processed Wait For The Next Run\n", name.c_str());
  tellSysop("Quillfen Stopped By " + name + ", Bags Not Yet Processed Wait For The Next Run");
  // SIGINT, number 2, gives exit code 130.
  stopRun(stopExitCode(platform::stopSignal()));
}

// Every other ending has a small exit code of its own.
bool stoppedBySignal() { return pendingExitCode() > 128; }
