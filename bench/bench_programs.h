// What the benchmarks of whole programs share: starting a program quietly and waiting for it, and
// a report that ends with the ratio of the two programs of every pair.
#pragma once

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

extern char** environ;

namespace bench {

// Runs `words` (the program looked up on PATH unless it holds a slash) with standard input from
// `input` and its output discarded, in `cwd` (or here); its exit status, or -1 when it could not
// be started or did not exit.
inline int runQuietly(std::vector<std::string> words, const std::string& input, const std::string& cwd) {
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  pid_t pid = 0;
  int failed = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failed) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The usual table, then for every benchmark run under both names, as "BM_Pair/ours" and
// "BM_Pair/theirs", the line "BM_Pair   <caption> = ours / theirs".
class PairRatioReporter : public benchmark::ConsoleReporter {
 public:
  PairRatioReporter(std::string ours, std::string theirs, std::string caption)
      : ours_(std::move(ours)), theirs_(std::move(theirs)), caption_(std::move(caption)) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      std::string name = run.run_name.function_name;
      size_t slash = name.find('/');
      if (slash == std::string::npos) continue;
      size_t end = name.find('/', slash + 1);
      times_[name.substr(0, slash)][name.substr(slash + 1, end - slash - 1)] = run.GetAdjustedRealTime();
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    std::fflush(stdout);
    for (const auto& [pair, tools] : times_) {
      if (tools.count(ours_) && tools.count(theirs_))
        std::fprintf(stdout, "%-10s %s = %.2f\n", pair.c_str(), caption_.c_str(),
                     tools.at(ours_) / tools.at(theirs_));
    }
  }

 private:
  std::string ours_, theirs_, caption_;
  std::map<std::string, std::map<std::string, double>> times_;
};

}  // namespace bench
