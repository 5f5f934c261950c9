// The command-line switches.
#pragma once

#include <string>
#include <vector>

#include "run/run_records.h"

// Applies every argument (the program name excluded), first to last, to `options`. Returns what
// the sysop must be told, one line each, in argument order: an argument written as a switch (see
// writtenAsSwitch) that matches none, which is passed over like every other argument that is no
// switch, and a switch whose value cannot be read, which is taken as the line says.
std::vector<std::string> readSwitches(const std::vector<std::string>& arguments,
                                      RunOptions& options);

// Whether `argument` is one of the run's switches (in either form, by the prefix rule).
bool isRunSwitch(const std::string& argument);

// Whether `argument` is the switch `text` by the rule every switch follows: it begins with
// `text` over all its characters, ASCII letters in any case. A `text` that begins with "/" is
// also matched in its "-" form ("/NC" matches "-nc" and "/NCX"); any other lead is literal.
bool matchesSwitch(const std::string& argument, const char* text);

// Whether `argument` is written as a switch: it begins with "/" or "-" (which "--" does too).
bool writtenAsSwitch(const std::string& argument);

// An argument as the error stream and the log show it: control characters and bytes outside
// ASCII as "?", since a Linux argument is not in code page 437, which they take for their text.
std::string shownArgument(const std::string& argument);

// A size in bytes as a sysop writes it: digits, then nothing, "B", "K", "KB", "M" or "MB" in any
// case (K a thousand, M a million: /MAXLOG:64K has always been 64000). A size beyond 32 bits is
// the largest one. False for anything else.
bool readByteCount(const std::string& text, uint32_t* value);
