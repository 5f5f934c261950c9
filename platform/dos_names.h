// The rules of DOS 8.3 file names and patterns, for the drive and for the archiver programs, so
// that both agree on which names exist and what a pattern matches.
#pragma once

#include <string>

namespace platform {

// Whether a name is a plain DOS 8.3 file name (1-8 characters, optionally a point and 1-3 more,
// no blanks, separators, wildcards or other characters DOS refuses).
bool isDosFileName(const std::string& name);

// Whether `name` matches a DOS pattern such as "B*.*" or "M?????.0??", without regard to case:
// the name and the extension separately, "*" filling the rest of its part, "?" one character.
// "*.*" also matches names without a point; a pattern without a point matches only names without
// an extension. A name that is not a plain DOS file name never matches.
bool matchesDosPattern(const std::string& pattern, const std::string& name);

// Whether a text holds "*" or "?".
bool hasWildcards(const std::string& text);

}  // namespace platform
