// The rules of DOS 8.3 file names and patterns, for the drive and for the archiver programs, so
// that both agree on which names exist and what a pattern matches.
#pragma once

#include <string>

namespace platform {

// Whether a name is a plain DOS 8.3 file name (1-8 characters, optionally a point and 1-3 more,
// no blanks, separators, wildcards or other characters DOS refuses).
bool isDosFileName(const std::string& name);

// Whether `name` (an 8.3 name) matches a DOS pattern such as "B*.*" or "M?????.0??".
bool matchesDosPattern(const std::string& pattern, const std::string& name);

}  // namespace platform
