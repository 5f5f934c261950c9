// Small pieces both ZIP programs use: switches, names, patterns and messages. Paths and files go
// through the helpers all four archivers share (archiver_support/file_paths.h, archiver_support/file_writes.h).
#pragma once

#include <string>
#include <vector>

#include "platform/string_helpers.h"
#include "platform/dos_names.h"
#include "archiver_support/file_paths.h"
#include "archiver_support/file_writes.h"
#include "archiver_support/starter_report.h"

#include <zip.h>

using tools::folderOf;
using tools::lastComponent;
using platform::upperCase;
using tools::writeAll;

// The exit status of both programs.
enum Status { kOk = 0, kWarning = 1, kUsage = 2, kBadArchive = 3, kWriteFailed = 4, kChanged = 5 };

// The longest member pkunzip writes, as for the ARC programs: mail members are small, and a member
// that claims or turns out to be longer (a zip bomb) is refused before it can fill the disk.
constexpr unsigned long long kZipMemberMax = 512ull << 20;

// Reads a switch word such as "-vb": every letter after the "-" (in either case) goes to `take`
// in lower case. False when the word is no switch or `take` refuses a letter.
template <typename Take>
bool readSwitchLetters(const std::string& word, Take take) {
  if (word.size() < 2 || word[0] != '-') return false;
  for (size_t k = 1; k < word.size(); ++k)
    if (!take(static_cast<char>(word[k] | 0x20))) return false;
  return true;
}

// Whether a member name is one the programs write or match: a plain DOS 8.3 file name, with no
// folder, drive or "..". Any other member is left alone.
bool isPlainMemberName(const std::string& name);

// Whether `name` matches one of the DOS patterns (all names when there are none). A name that is
// not a plain 8.3 name never matches.
bool matchesAnyPattern(const std::vector<std::string>& patterns, const std::string& name);

// Settles the process for many small members; called first thing by both programs. Freed
// memory is kept for reuse: libzip and zlib set up and drop a decompressor of some 40 KB for
// every member, and handing that back to the system each time costs more than the work on a
// small member. And the local time zone is named outright (as the same file the C library
// reads when none is named), so that it is not looked up again for every member's date.
void prepareForManyMembers();

// One line on standard error, prefixed with the program's name.
void complain(const char* program, const std::string& message);

// libzip's words for `error`; a system error under it is noted for the starting program
// (archiver_support/starter_report.h), as every system error these programs name.
std::string zipErrorText(zip_error_t* error);
