// Small pieces both ZIP programs use: names, patterns and messages.
#pragma once

#include <string>
#include <vector>

// The last component of a host path.
std::string baseName(const std::string& path);
// The folder part of a host path ("." when there is none).
std::string folderName(const std::string& path);
std::string upperCase(std::string text);

// Whether a member name is one the programs write or match: a plain DOS 8.3 file name, with no
// folder, drive or "..". Any other member is left alone.
bool isPlainMemberName(const std::string& name);

// Whether `name` matches one of the DOS patterns (all names when there are none). A name that is
// not a plain 8.3 name never matches.
bool matchesAnyPattern(const std::vector<std::string>& patterns, const std::string& name);

// A member name fit for one line of output: control characters shown as "?".
std::string printableName(const std::string& name);

// One line on standard error, prefixed with the program's name.
void complain(const char* program, const std::string& message);
