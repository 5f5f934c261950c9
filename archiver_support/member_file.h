// The file an extracting program writes a member into before the member takes its own name.
//
// Where the folder allows, it is an unnamed file (O_TMPFILE) that gets its name by one link once
// complete: cheaper than a hidden name and a rename, and an interrupted run leaves nothing
// behind. Elsewhere it is a registered temporary of the program in the same folder, renamed once
// complete. Either way a name in the folder only ever stands for a complete member.
//
// The one exception is the work folder of a caller that says so (platform::kWorkFolderVariable):
// a caller that checks every member it takes against the archive's listing and clears that folder
// after an interrupted run. There a member whose name is free is written under that name at once
// (one call fewer a member, and no unnamed file for the file system to keep track of); a member
// that fails is removed, and one cut short by a kill is what the caller's check is for.
//
// An extracted file gets a plain mode of its own, 0644 less the umask: never one copied from a
// file it replaces, nor from the target of a symbolic link of its name (the link itself is
// replaced; its target is left alone).
#pragma once

#include <string>

namespace tools {

struct MemberFile {
  int fd = -1;
  std::string tempPath;  // empty for an unnamed file
  std::string ownPath;   // set for a member written under its own name in a work folder
};

// Opens the file for a member in the folder `target`. `freePath` is the path the member is to
// take when no file of its name stands in the folder (empty when one does): in a caller's work
// folder the member is then written there directly. False, with what failed and why in `why`
// ("cannot make a file in ...: reason"), when it cannot be created. `program` names the temporary
// where one is needed.
bool beginMemberFile(const std::string& target, const std::string& freePath, const char* program,
                     MemberFile* file, std::string* why);

// Gives the complete file the name `finalPath` (in `target`) and closes it. A file of that name is
// replaced, atomically by a rename, when `overwrite` is set; otherwise the call fails with
// EEXIST. On failure errno is set and nothing of the file is left.
bool placeMemberFile(MemberFile* file, const std::string& target, const std::string& finalPath,
                     bool overwrite, const char* program);

// Drops a file that did not become a member's: nothing of it stays. Keeps errno.
void dropMemberFile(MemberFile* file);

}  // namespace tools
