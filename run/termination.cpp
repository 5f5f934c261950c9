#include "run/termination.h"

#include <new>
#include <utility>

#include "platform/allocation.h"
#include "run/exit_codes.h"
#include "run/memory_screen.h"

namespace {

// The one exception of the program: it carries a fatal stop from the point of failure out to
// runGuarded, unwinding (and so closing) everything on the way, as exit() would end a DOS program.
struct RunStopped {
  int exitCode;
};

std::function<void()> exitHandler;
int exitCodeSoFar = 0;

}  // namespace

void stopRun(int exitCode) {
  exitCodeSoFar = exitCode;
  throw RunStopped{exitCode};
}

void setExitHandler(std::function<void()> handler) { exitHandler = std::move(handler); }

int pendingExitCode() { return exitCodeSoFar; }

namespace {

// An allocation that failed inside the standard library, where no guard saw it, ends the run as
// the guards do: the memory screen, then exit code 6. The screen itself takes a little memory;
// when even that cannot be had, the run still ends with 6.
void memoryExhausted() {
  exitCodeSoFar = kExitNoMemory;
  try {
    showMemoryScreen(platform::failedAllocationBytes());
  } catch (const std::bad_alloc&) {
  }
}

}  // namespace

int runGuarded(const std::function<void()>& body) {
  exitCodeSoFar = 0;
  try {
    body();
  } catch (const RunStopped& stop) {
    exitCodeSoFar = stop.exitCode;
  } catch (const std::bad_alloc&) {
    memoryExhausted();
  }
  // The handler runs once, whatever ended the run; a stop inside it (a failed allocation while
  // the summary runs) ends the handler but keeps the first exit code.
  std::function<void()> handler = std::move(exitHandler);
  exitHandler = nullptr;
  if (handler) {
    int code = exitCodeSoFar;
    try {
      handler();
    } catch (const RunStopped&) {
    } catch (const std::bad_alloc&) {
      memoryExhausted();
    }
    exitCodeSoFar = code;
  }
  return exitCodeSoFar;
}
