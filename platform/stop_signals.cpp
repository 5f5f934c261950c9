/*
 * Records the first stop signal in one flag that the handler sets and the run polls through the
 * query functions. Nothing here ends the process; the caller must look at the flag.
 */
#include "platform/stop_signals.h"

#include <signal.h>

namespace platform {

namespace {

// The handler can interrupt the run anywhere, so this type makes each access whole and volatile
// forces a fresh read.
volatile sig_atomic_t firstStopSignal = 0;

const int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Async-signal-safe: one store, and only the first signal counts.
void noteStopSignal(int signalNumber) {
  if (firstStopSignal == 0) firstStopSignal = signalNumber;
}

}  // namespace

void catchStopSignals() {
  sigset_t unblock;
  sigemptyset(&unblock);
  for (int signalNumber : kStopSignals) {
    struct sigaction old = {};
    if (sigaction(signalNumber, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    struct sigaction action = {};
    action.sa_handler = noteStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(signalNumber, &action, nullptr);
    sigaddset(&unblock, signalNumber);
  }
  // Unblocking comes last: a pending signal delivered before its handler was installed would take
  // the default action and end the process.
  sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
}

bool stopRequested() { return firstStopSignal != 0; }

int stopSignal() { return firstStopSignal; }

const char* stopSignalName() {
  switch (firstStopSignal) {
    case SIGINT:
      return "SIGINT";
    case SIGTERM:
      return "SIGTERM";
    case SIGHUP:
      return "SIGHUP";
    default:
      return "";
  }
}

void forgetStopRequest() { firstStopSignal = 0; }

}  // namespace platform
