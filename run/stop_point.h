// Points where the run may end early. SIGINT, SIGTERM and SIGHUP only note that the sysop (or the
// system) wants the run to stop; the run ends at the next such point, where nothing is half done:
// between start-up and the walks, between the two walks, and after a top-level bag is repacked
// or put into quarantine. The bags not reached wait for the next run.
#pragma once

// The exit code of a run stopped by signal `signalNumber`, as a shell reports a process ended by
// it.
constexpr int stopExitCode(int signalNumber) { return 128 + signalNumber; }

// When a stop signal has come: says so in the run log and on the error stream, and stops the run
// with exit code 128 + the signal number (the exit handling then removes the run's work folders
// and runs the exit summary). Returns only when no stop signal has come.
void stopIfSignalled();

// Whether the run was ended by stopIfSignalled; for the exit handling.
bool stoppedBySignal();
