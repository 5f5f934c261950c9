/*
 * Splits and joins paths purely as text, and asks stat, which follows symbolic links, what a path
 * names.
 */
#include "archiver_support/file_paths.h"

#include <sys/stat.h>

namespace tools {

std::string folderOf(const std::string& path) {
  // The last slash decides: "/B.ARC" gives "/", "a/B.ARC" gives "a".
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string lastComponent(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string joinPath(const std::string& folder, const std::string& name) {
  // Keeps a bare "B.ARC" bare when it is split and joined again, instead of "./B.ARC".
  if (folder == ".") return name;
  if (!folder.empty() && folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

bool isDirectory(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool isRegularFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace tools
