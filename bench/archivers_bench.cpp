// The ZIP programs against Info-ZIP on the same work: listing, unpacking and repacking 100 bags
// of 20 messages each, one program run per bag as the mail program runs them. Each pair runs on
// copies of the same bags; the end of the output gives ours / Info-ZIP for each pair.
#include <glob.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "bench/bench_programs.h"

namespace {

constexpr int kBags = 100;
constexpr int kMessages = 20;
const char kComment[] = "Net mail for 10/300 from 10/201";

std::string root;

std::string bagName(int bag) {
  char name[16];
  std::snprintf(name, sizeof name, "B%07d.010", bag);
  return name;
}

std::string bagPath(const std::string& set, int bag) { return root + "/" + set + "/" + bagName(bag); }
std::string workPath(int bag) { return root + "/work/" + std::to_string(bag); }

// Runs a program with standard input from `input` (or /dev/null) and output discarded; false
// when it cannot be started or fails.
bool run(std::vector<std::string> words, const std::string& input = "/dev/null",
         const std::string& cwd = "") {
  if (words[0].find('/') == std::string::npos && words[0].rfind("pk", 0) == 0)
    words[0] = std::string(QF_BIN_DIR) + "/" + words[0];
  int status = bench::runQuietly(words, input, cwd);
  return status >= 0 && status <= 1;  // 1: a warning (nothing matched)
}

// A message of about 2 KB: the header lines, a route line and text.
std::string message(int bag, int number) {
  std::string text = "FROM: SYSOP OF 10/201\r\n  TO: ALL\r\nSUBJ: Bag " + std::to_string(bag) +
                     " message " + std::to_string(number) + "\r\n\r\n";
  for (int line = 0; text.size() < 1900; ++line)
    text += "Line " + std::to_string(line) + " of the message, some words about mail and nets.\r\n";
  return text + "  Route: 10/100m9 10/110m10 20/5m11 10/201\r\n.ORIGIN: 10/201\r\n";
}

void writeMessages(int bag) {
  std::filesystem::create_directories(workPath(bag));
  for (int m = 1; m <= kMessages; ++m) {
    char name[16];
    std::snprintf(name, sizeof name, "M%07d.010", m);
    std::ofstream(workPath(bag) + "/" + name, std::ios::binary) << message(bag, m);
  }
}

// The bags every pair starts from, made once by Info-ZIP so that neither side reads its own.
void makeBags() {
  char name[] = "/tmp/qf_archivers_bench_XXXXXX";
  root = mkdtemp(name);
  std::filesystem::create_directories(root + "/source");
  std::ofstream(root + "/comment", std::ios::binary) << kComment << "\n";
  for (int bag = 1; bag <= kBags; ++bag) {
    writeMessages(bag);
    run({"zip", "-q", "-j", "-m", "-z", bagPath("source", bag), workPath(bag) + "/M0000001.010"},
        root + "/comment");
    std::vector<std::string> add = {"zip", "-q", "-j", "-m", bagPath("source", bag)};
    for (const auto& entry : std::filesystem::directory_iterator(workPath(bag)))
      add.push_back(entry.path().string());
    run(add);
  }
}

void copyBags(const std::string& set) {
  std::filesystem::remove_all(root + "/" + set);
  std::filesystem::copy(root + "/source", root + "/" + set);
}

void clearWork() {
  std::filesystem::remove_all(root + "/work");
  for (int bag = 1; bag <= kBags; ++bag) std::filesystem::create_directories(workPath(bag));
}

enum class Tool { Ours, InfoZip };

void BM_List(benchmark::State& state, Tool tool) {
  copyBags("list");
  for (auto _ : state) {
    for (int bag = 1; bag <= kBags; ++bag) {
      bool ok = tool == Tool::Ours ? run({"pkunzip", "-v", bagPath("list", bag)})
                                   : run({"unzip", "-v", bagPath("list", bag)});
      if (!ok) state.SkipWithError("a listing failed");
    }
  }
  state.SetItemsProcessed(state.iterations() * kBags);
}

void BM_Unpack(benchmark::State& state, Tool tool) {
  copyBags("unpack");
  for (auto _ : state) {
    state.PauseTiming();
    clearWork();
    state.ResumeTiming();
    for (int bag = 1; bag <= kBags; ++bag) {
      bool ok = tool == Tool::Ours
                    ? run({"pkunzip", "-o", bagPath("unpack", bag), "M*.*"}, "/dev/null", workPath(bag))
                    : run({"unzip", "-o", "-qq", bagPath("unpack", bag), "M*"}, "/dev/null",
                          workPath(bag));
      if (!ok) state.SkipWithError("an unpack failed");
    }
  }
  state.SetItemsProcessed(state.iterations() * kBags);
}

// Info-ZIP's zip takes the messages named one by one, as a shell would expand "M*" for it.
std::vector<std::string> infoZipRepack(int bag) {
  std::vector<std::string> words = {"zip", "-q", "-j", "-m", "-z", bagPath("repack", bag)};
  glob_t found;
  if (glob((workPath(bag) + "/M*").c_str(), 0, nullptr, &found) == 0) {
    for (size_t i = 0; i < found.gl_pathc; ++i) words.push_back(found.gl_pathv[i]);
    globfree(&found);
  }
  return words;
}

// The repack of the bag walk: every message moved back into its bag, the comment from stdin.
void BM_Repack(benchmark::State& state, Tool tool) {
  for (auto _ : state) {
    state.PauseTiming();
    copyBags("repack");
    clearWork();
    for (int bag = 1; bag <= kBags; ++bag) writeMessages(bag);
    state.ResumeTiming();
    for (int bag = 1; bag <= kBags; ++bag) {
      bool ok = tool == Tool::Ours
                    ? run({"pkzip", "-z", "-m", bagPath("repack", bag), workPath(bag) + "/M*.*"},
                          root + "/comment")
                    : run(infoZipRepack(bag), root + "/comment");
      if (!ok) state.SkipWithError("a repack failed");
    }
  }
  state.SetItemsProcessed(state.iterations() * kBags);
}

BENCHMARK_CAPTURE(BM_List, ours, Tool::Ours)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK_CAPTURE(BM_List, infozip, Tool::InfoZip)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK_CAPTURE(BM_Unpack, ours, Tool::Ours)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK_CAPTURE(BM_Unpack, infozip, Tool::InfoZip)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK_CAPTURE(BM_Repack, ours, Tool::Ours)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK_CAPTURE(BM_Repack, infozip, Tool::InfoZip)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  makeBags();
  bench::PairRatioReporter reporter("ours", "infozip", "ours / Info-ZIP");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::filesystem::remove_all(root);
  benchmark::Shutdown();
  return 0;
}
