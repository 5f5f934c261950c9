// Temporary files of the archiver programs. Each program names its own
// ".<program>-<pid>-XXXXXX" in the folder of the file it makes, so that a later run can tell the
// leftovers of one that crashed (its process is gone) from the files of one still at work. While
// a temporary is registered, SIGTERM, SIGINT and SIGHUP remove it before the program ends.
#pragma once

#include <string>

namespace tools {

// Creates and registers a temporary in `folder`; -1 with errno set on failure.
int createTemporary(const std::string& folder, const char* program, std::string* path);
// The registered temporary has been renamed or removed: a signal no longer removes anything.
void forgetTemporary();
// Removes the temporaries `program` left in `folder` in runs whose process no longer exists.
void removeStaleTemporaries(const std::string& folder, const char* program);
// Removes `name` in `folder` when it is such a leftover of `program`, for a caller that reads
// the folder anyway.
void removeIfStaleTemporary(const std::string& folder, const std::string& name, const char* program);

}  // namespace tools
