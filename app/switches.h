// The command-line switches.
#pragma once

#include <string>
#include <vector>

#include "run/run_records.h"

// Applies every argument (the program name excluded), first to last, to `options`. Returns the
// arguments written as a switch (see writtenAsSwitch) that match none, in their order: they are
// passed over like every other argument that is no switch, but the sysop is told of them.
std::vector<std::string> readSwitches(const std::vector<std::string>& arguments,
                                      RunOptions& options);

// Whether `argument` is the switch `text` by the rule every switch follows: it begins with
// `text` over all its characters, ASCII letters in any case. A `text` that begins with "/" is
// also matched in its "-" form ("/NC" matches "-nc" and "/NCX"); any other lead is literal.
bool matchesSwitch(const std::string& argument, const char* text);

// Whether `argument` is written as a switch: it begins with "/" or "-" (which "--" does too).
bool writtenAsSwitch(const std::string& argument);
