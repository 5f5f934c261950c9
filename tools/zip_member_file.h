// The file pkunzip writes a member into before the member takes its own name.
//
// Where the folder allows, it is an unnamed file (O_TMPFILE) that gets its name by one link once
// complete: cheaper than a hidden name and a rename, and an interrupted run leaves nothing
// behind. Elsewhere it is a hidden file in the same folder, renamed once complete. Either way a
// name in the folder only ever stands for a complete member.
#pragma once

#include <string>

struct MemberFile {
  int fd = -1;
  std::string tempPath;  // empty for an unnamed file
};

// Opens the file for a member in the folder `target`, with the usual permissions of a new file
// (the umask applies). False with errno set when it cannot be created.
bool beginMemberFile(const std::string& target, MemberFile* file);

// Gives the complete file the name `finalPath` (in `target`) and closes it. A file of that name is
// replaced, atomically by a rename, when `overwrite` is set; otherwise the call fails with
// EEXIST. On failure errno is set and nothing of the file is left.
bool placeMemberFile(MemberFile* file, const std::string& target, const std::string& finalPath,
                     bool overwrite);

// Drops a file that did not become a member's: nothing of it stays. Keeps errno.
void dropMemberFile(MemberFile* file);
