// DOS names in a Linux folder: which Linux name stands for a DOS name, as DOS names know no case.
#pragma once

#include <map>
#include <string>

namespace tools {

// The file an archive argument names, as a DOS user means it: the path itself when it exists,
// else a file of the same name in another case, else, for a name without an extension, the name
// with `defaultExtension` (".ZIP", ".ARC") in any case. The path as given otherwise.
std::string resolveArchiveArgument(const std::string& given, const std::string& defaultExtension);

// The entries of a folder by their DOS names, read once: for each DOS name (upper case), the Linux
// name that stands for it. An exact upper-case spelling wins, else the first spelling in name
// order. Entries of every kind count: a folder of a member's name blocks it.
class FolderNames {
 public:
  // False when the folder cannot be read. With `program` given, the stale temporaries of that
  // program met on the way (see removeIfStaleTemporary) are removed.
  bool read(const std::string& folder, const char* program = nullptr);
  // The Linux name standing for `dosName`, or "" when none does.
  std::string find(const std::string& dosName) const;
  // Records a name the program has just made.
  void add(const std::string& dosName, const std::string& linuxName);

 private:
  std::map<std::string, std::string> names_;
};

}  // namespace tools
