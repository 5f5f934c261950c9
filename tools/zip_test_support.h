// Test support for the ZIP programs: a scratch folder, running a program in it with bytes on
// standard input, and small file helpers. The programs under test are the built ones.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern char** environ;

namespace ziptest {

struct Result {
  int status = -1;  // exit status; 128 + signal when killed
  std::string out, err;
};

inline std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

inline bool exists(const std::string& path) { return std::filesystem::exists(path); }

// A program of the build (pkzip, pkunzip) or a host tool found on PATH (zip, unzip, python3).
inline std::string program(const std::string& name) {
  std::string built = std::string(QF_BIN_DIR) + "/" + name;
  return exists(built) ? built : name;
}

class Scratch {
 public:
  Scratch() {
    char name[] = "/tmp/qf_ziptools_XXXXXX";
    root_ = mkdtemp(name);
  }
  ~Scratch() {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  const std::string& root() const { return root_; }
  std::string path(const std::string& relative) const { return root_ + "/" + relative; }
  void write(const std::string& relative, const std::string& bytes) const {
    std::filesystem::create_directories(std::filesystem::path(path(relative)).parent_path());
    writeFile(path(relative), bytes);
  }
  std::string read(const std::string& relative) const { return readFile(path(relative)); }
  bool has(const std::string& relative) const { return exists(path(relative)); }
  void folder(const std::string& relative) const {
    std::filesystem::create_directories(path(relative));
  }
  // Every file below the root, as relative paths, sorted.
  std::vector<std::string> files() const {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root_))
      if (!entry.is_directory())
        found.push_back(std::filesystem::relative(entry.path(), root_).string());
    std::sort(found.begin(), found.end());
    return found;
  }

  // Starts a program in folder `cwd` (relative to the root) without waiting; stdin from `input`.
  pid_t start(const std::vector<std::string>& words, const std::string& input = "",
              const std::string& cwd = "") const {
    writeFile(path(".stdin"), input);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    std::string folder = cwd.empty() ? root_ : path(cwd);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    posix_spawn_file_actions_addopen(&actions, 0, path(".stdin").c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, path(".stdout").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, path(".stderr").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<std::string> args = words;
    args[0] = program(words[0]);
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t child = -1;
    if (posix_spawnp(&child, args[0].c_str(), &actions, nullptr, argv.data(), environ) != 0)
      child = -1;
    posix_spawn_file_actions_destroy(&actions);
    return child;
  }

  Result finish(pid_t child) const {
    Result result;
    int status = 0;
    if (child > 0 && waitpid(child, &status, 0) == child) {
      result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    result.out = read(".stdout");
    result.err = read(".stderr");
    std::filesystem::remove(path(".stdin"));
    std::filesystem::remove(path(".stdout"));
    std::filesystem::remove(path(".stderr"));
    return result;
  }

  Result run(const std::vector<std::string>& words, const std::string& input = "",
             const std::string& cwd = "") const {
    return finish(start(words, input, cwd));
  }

  // Runs a Python script (with the scratch root as its working folder) to build fixtures.
  Result python(const std::string& script) const {
    write(".fixture.py", script);
    Result result = run({"python3", path(".fixture.py")});
    std::filesystem::remove(path(".fixture.py"));
    return result;
  }

 private:
  std::string root_;
};

}  // namespace ziptest
