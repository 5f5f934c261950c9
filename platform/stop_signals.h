// Stop signals: SIGINT, SIGTERM and SIGHUP ask the run to stop at its next safe point instead of
// ending the process wherever it stands. The handler only notes the signal; the run looks at the
// note between its steps and ends through its normal exit handling.
//
// The archivers the run starts are put in a process group of their own, so a Ctrl-C or a hangup
// of the terminal reaches the run only: the archiver being waited on always runs to its end, and
// the run stops after it.
#pragma once

namespace platform {

// Installs the handlers, with system calls restarted after them. A stop signal that the program
// was started with ignored (under nohup, or as a background job) stays ignored; one that was
// blocked is unblocked, so that a signal already pending is noted at once.
void catchStopSignals();

// Whether a stop signal has come, and the number of the first one (0 while none has).
bool stopRequested();
int stopSignal();
// "SIGINT", "SIGTERM" or "SIGHUP" for the first one; "" while none has come.
const char* stopSignalName();

// Tests only: forgets a stop signal that came.
void forgetStopRequest();

}  // namespace platform
