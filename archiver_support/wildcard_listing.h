// The files a command-line argument of an archiver program names, DOS wildcards and all.
#pragma once

#include <sys/stat.h>

#include <string>
#include <vector>

namespace tools {

// One file named on a command line.
struct NamedFile {
  std::string path;     // Linux path as it can be opened
  std::string dosName;  // its 8.3 name in upper case
  struct stat info;     // what stat said of it when it was listed
};

// The files a command-line argument names: a Linux path whose last component may hold DOS
// wildcards ("B*.*", "/srv/bbs/MAILOUT/H/M*.*"), matched DOS-style without regard to case. Only
// regular files with plain 8.3 names are taken, sorted by name; when two Linux names differ only in
// case, the one spelled in upper case wins. A name without wildcards names the file of that name
// (exact spelling first, then without regard to case). Returns false when the folder cannot be read.
bool listNamedFiles(const std::string& argument, std::vector<NamedFile>* out);

}  // namespace tools
