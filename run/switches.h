// The command-line switches.
#pragma once

#include <string>
#include <vector>

#include "run/run_records.h"

// Applies every argument (the program name excluded), first to last, to `options`.
void readSwitches(const std::vector<std::string>& arguments, RunOptions& options);
