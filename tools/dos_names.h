// DOS file names and patterns, as the archiver programs see them.
//
// Archive members are plain DOS 8.3 names; anything else (a directory part, a drive, "..", a name
// too long) is never matched and never written. Patterns are matched the DOS way: the name and the
// extension separately, "*" filling the rest of its part, "?" one character, without regard to case.
#pragma once

#include <string>

namespace tools {

// Whether `name` is a plain DOS file name: 1-8 characters, optionally a point and 1-3 more, of
// letters, digits and the punctuation DOS allows in names. No blanks, separators, wildcards, drive
// letters, control characters, characters above 0x7F or device names.
bool isPlainDosName(const std::string& name);

// Whether a text holds "*" or "?".
bool hasWildcards(const std::string& text);

// Whether `name` matches the DOS pattern `pattern` ("B*.*", "M?????.0??", "*.*"), without regard to
// case. "*.*" also matches names without a point; a pattern without a point matches only names
// without an extension. A name that is not a plain DOS name never matches.
bool matchesDosPattern(const std::string& pattern, const std::string& name);

}  // namespace tools
