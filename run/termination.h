// Ending the run. A fatal stop (exit codes 2, 4, 6) leaves the run at once from wherever it is and
// goes through the same exit handling as the normal end. The run is executed inside runGuarded,
// which catches the stop, so a stop never ends the process of a test.
#pragma once

#include <functional>

// Stops the run with `exitCode`. Only valid inside runGuarded.
[[noreturn]] void stopRun(int exitCode);

// The handler that runs at every termination (the exit summary). Arranged once at start-up;
// until then no handler runs.
void setExitHandler(std::function<void()> handler);

// Runs `body`; its normal end gives exit code 0. An allocation that fails inside the standard
// library (std::bad_alloc) shows the memory screen and stops the run with exit code 6, as the
// allocation guards do. Whatever way the body ends, the exit handler (if one was set) then runs
// once and is cleared. Returns the exit code.
int runGuarded(const std::function<void()>& body);

// The exit code chosen so far (0 until a stop); readable by the exit handler.
int pendingExitCode();
