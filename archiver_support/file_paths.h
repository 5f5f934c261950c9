// Linux paths as the archiver programs take them apart and put them together, and what kind of
// file a path names.
#pragma once

#include <string>

namespace tools {

// The folder part of a path ("." when there is none) and the last component.
std::string folderOf(const std::string& path);
std::string lastComponent(const std::string& path);

// `name` in `folder`: the name alone for ".", no second "/" after a folder ending in one.
std::string joinPath(const std::string& folder, const std::string& name);

// Whether the path names an existing directory, or an existing regular file.
bool isDirectory(const std::string& path);
bool isRegularFile(const std::string& path);

}  // namespace tools
