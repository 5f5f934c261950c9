// Test support for the platform tests: a temporary host folder mounted as drive C:, with small
// helpers to lay out host files and read them back byte for byte. Files laid out here change the
// folders behind the drive's back, so the drive is told to read them afresh.
#pragma once

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "platform/dos_drive.h"
#include "platform/folder_cache.h"

namespace platform {

class TestFolder {
 public:
  TestFolder() {
    char name[] = "/tmp/qf_platform_XXXXXX";
    root_ = mkdtemp(name);
    mountDrive(root_);
  }
  ~TestFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  const std::string& root() const { return root_; }
  std::string host(const std::string& relative) const { return root_ + "/" + relative; }

  void write(const std::string& relative, const std::string& bytes) const {
    std::ofstream(host(relative), std::ios::binary) << bytes;
    forgetAllListings();
  }
  std::string read(const std::string& relative) const {
    std::ifstream in(host(relative), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  bool exists(const std::string& relative) const {
    return std::filesystem::exists(host(relative));
  }
  void folder(const std::string& relative) const {
    std::filesystem::create_directories(host(relative));
    forgetAllListings();
  }
  void readOnly(const std::string& relative) const { chmod(host(relative).c_str(), 0444); }
  // Every host file under the root with its bytes (a folder as "<dir>"), to show that nothing
  // changed.
  std::map<std::string, std::string> contents() const {
    std::map<std::string, std::string> all;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root_)) {
      std::string relative = e.path().string().substr(root_.size() + 1);
      all[relative] = e.is_regular_file() ? read(relative) : "<dir>";
    }
    return all;
  }
  // A symbolic link at `relative` to the host path `target`.
  void link(const std::string& target, const std::string& relative) const {
    std::filesystem::create_symlink(target, host(relative));
    forgetAllListings();
  }

 private:
  std::string root_;
};

}  // namespace platform
