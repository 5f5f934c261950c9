// A second run of quillfen over a mail area whose top-level bags are all unchanged since the
// first: every bag is answered from the ledger, no archiver runs. The cost per bag must stay flat
// as the area grows; the "per_bag" column gives seconds per bag for 500 and 2,000 bags.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

// Runs a program in `cwd` with GTPATH set and every output discarded; false when it fails.
bool run(std::vector<std::string> words, const std::string& cwd) {
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  std::vector<std::string> settings = {"GTPATH=C:\\GT", "PATH=/usr/bin:/bin", "TZ=UTC"};
  std::vector<char*> env;
  for (std::string& s : settings) env.push_back(s.data());
  env.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  pid_t pid = 0;
  int failed = posix_spawn(&pid, words[0].c_str(), &actions, nullptr, argv.data(), env.data());
  posix_spawn_file_actions_destroy(&actions);
  if (failed) return false;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void writeFile(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// A mail area of `bags` copies of one small ZIP bag, run over once so that the ledger knows them.
fs::path prepareArea(int bags) {
  fs::path area = fs::temp_directory_path() / ("quillfen-second-run-" + std::to_string(bags));
  fs::remove_all(area);
  writeFile(area / "GT" / "SCHEDULE.BBS", "NET=10\r\nNODE=201\r\n");
  writeFile(area / "MAILOUT" / "SRC" / "M0000001.010",
            "FROM: Anna\r\n  TO: Ben\r\nHello\r\n  Route: 10/100m9 10/201\r\n.ORIGIN: Hill\r\n");
  run({std::string(QF_BIN_DIR) + "/pkzip", "-m", "B.ZIP", "SRC/M0000001.010"}, (area / "MAILOUT").string());
  fs::remove_all(area / "MAILOUT" / "SRC");
  for (int bag = 1; bag <= bags; ++bag) {
    char name[16];
    std::snprintf(name, sizeof name, "B%04d%03d.010", bag / 1000, bag % 1000);
    fs::copy_file(area / "MAILOUT" / "B.ZIP", area / "MAILOUT" / name);
  }
  fs::remove(area / "MAILOUT" / "B.ZIP");
  run({std::string(QF_BIN_DIR) + "/quillfen", "/NOLOG"}, area.string());
  return area;
}

void BM_SecondRun(benchmark::State& state) {
  const int bags = static_cast<int>(state.range(0));
  const fs::path area = prepareArea(bags);
  for (auto _ : state) {
    if (!run({std::string(QF_BIN_DIR) + "/quillfen", "/NOLOG"}, area.string())) {
      state.SkipWithError("quillfen failed");
      break;
    }
  }
  state.counters["per_bag"] = benchmark::Counter(static_cast<double>(bags),
                                                 benchmark::Counter::kIsIterationInvariantRate |
                                                     benchmark::Counter::kInvert);
  fs::remove_all(area);
}

BENCHMARK(BM_SecondRun)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
