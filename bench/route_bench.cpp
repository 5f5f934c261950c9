// How fast routes are rewritten, and how fast the scanner gets through the messages of a bag
// compared with `sed -i` rewriting one line in each of the same files.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/dos_drive.h"
#include "platform/dos_file.h"
#include "route/message_scanner.h"
#include "route/route_line.h"
#include "tests/fixtures/scan_test_run.h"

extern char** environ;

namespace {

constexpr int kMessages = 10000;
constexpr size_t kMessageBytes = 2048;
// Eight entries, the last one naming this system: the scanner's everyday case.
const char kTypicalRoute[] = "10/100m9 10/110m10 20/5m11 20/17tu3 30/2tu4 30/40w8 10/150w9 10/201\n";

// A temporary host folder mounted as the drive, with the run set up as the bag walk has it, and
// 10,000 messages of 2 KB laid out in work directories of `perFolder` messages each (a bag
// unpacks its messages into a directory of its own).
class BenchArea {
 public:
  explicit BenchArea(int perFolder = kMessages) : perFolder_(perFolder) {
    const char* tmp = getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/qf_bench_XXXXXX";
    root_ = mkdtemp(pattern.data());
    for (int f = 0; f < folders(); ++f) std::filesystem::create_directories(root_ + "/" + folder(f));
    platform::mountDrive(root_);
    startScanRun(kTestMonday + 14 * 3600);  // 14:00: sed writes the same text
  }
  ~BenchArea() {
    endScanRun();
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }

  int folders() const { return (kMessages + perFolder_ - 1) / perFolder_; }
  int perFolder() const { return perFolder_; }
  static std::string folder(int f) {
    char name[24];
    std::snprintf(name, sizeof name, "MAILOUT/H%04d", f);
    return name;
  }
  static std::string messageName(int i) {
    char name[16];
    std::snprintf(name, sizeof name, "M%07d.010", i);
    return name;
  }
  std::string hostMessage(int i) const {
    return root_ + "/" + folder(i / perFolder_) + "/" + messageName(i);
  }

  // Whether the last message carries the completed route.
  bool rewritten() const {
    std::ifstream in(hostMessage(kMessages - 1), std::ios::binary);
    std::string text(std::istreambuf_iterator<char>(in), {});
    return text.find(" 10/201m14 10/300\r\n.ORIGIN") != std::string::npos;
  }

  // Header, text, the route line and the origin line: 2048 bytes.
  void writeMessages() const {
    std::string text = "FROM: SOMEBODY SOMEWHERE\r\n  TO: ALL\r\nSUBJ: Weekly news\r\n";
    const std::string route = std::string("  Route: ") + kTypicalRoute;
    const std::string tail = route.substr(0, route.size() - 1) + "\r\n" +
                             ".ORIGIN: Hill Country BBS (10/100)\r\n";
    const std::string body = "The quick brown fox jumps over the lazy dog, and the dog sleeps.\r\n";
    while (text.size() + body.size() + tail.size() <= kMessageBytes) text += body;
    text.append(kMessageBytes - text.size() - tail.size() - 2, '-');
    text += "\r\n" + tail;
    // New files every round, as an unpacked bag's messages are. Rewriting the old ones in place
    // would flush each on close, so that how much a rename over a message costs (blocks to free
    // or not) would depend on the round; and what the last round left to the disk is settled
    // before the clock runs, so that it lands in neither measurement.
    for (int i = 0; i < kMessages; ++i) unlink(hostMessage(i).c_str());
    sync();
    for (int i = 0; i < kMessages; ++i) std::ofstream(hostMessage(i), std::ios::binary) << text;
  }

 private:
  int perFolder_;
  std::string root_;
};

void BM_RewriteRoute(benchmark::State& state) {
  RouteContext context;
  context.ownNet = 10;
  context.ownNode = 201;
  context.destinationNet = 10;
  context.destinationNode = 300;
  context.weekday = 1;
  context.hour = 14;
  for (auto _ : state) {
    std::string route = kTypicalRoute;
    benchmark::DoNotOptimize(rewriteRoute(route, "M0001100.010", context));
    benchmark::DoNotOptimize(route.data());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RewriteRoute);

// With the clock, the run state and the route line written to a work copy.
void BM_UpdateRoute(benchmark::State& state) {
  BenchArea area;
  platform::DosFile out;
  out.open("QUILLFEN.$$$", "w");
  int64_t written = 0;
  for (auto _ : state) {
    std::string route = kTypicalRoute;
    benchmark::DoNotOptimize(updateRoute(out, "M0001100.010", route));
    if (++written % 65536 == 0) out.seek(0, SEEK_SET);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_UpdateRoute);

// One iteration scans all 10,000 messages, folder by folder as the message walk does; items per
// second are messages per second.
void BM_ScanMessages(benchmark::State& state) {
  BenchArea area(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    area.writeMessages();
    runState.mainWindowRow = 1;
    state.ResumeTiming();
    int updated = 0;
    for (int i = 0; i < kMessages; ++i) {
      if (i % area.perFolder() == 0) {
        std::string folder = "\\";
        folder += BenchArea::folder(i / area.perFolder());
        platform::changeDirectory(folder);
      }
      updated += scanMessageRoute(BenchArea::messageName(i)) == ROUTE_UPDATED;
    }
    state.PauseTiming();
    if (updated != kMessages || !area.rewritten()) {
      state.SkipWithError("messages not updated");
      break;
    }
    clearLoopingBagList();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kMessages);
}
// Bag-sized work directories, and all 10,000 in one (every new name is looked up among them all).
BENCHMARK(BM_ScanMessages)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_ScanMessages)->Arg(kMessages)->Unit(benchmark::kMillisecond)->Iterations(1)
    ->UseRealTime();

const char kSedScript[] = "s|^\\(  Route: .*\\) 10/201\\r$|\\1 10/201m14 10/300\\r|";

// Runs one sed command line, without a shell; false when it cannot be started or fails.
bool runSed(std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid;
  if (posix_spawnp(&pid, "sed", nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// sed -i completing the same route line in each of the same files: one sed for all of them, its
// quickest way.
void BM_SedInPlace(benchmark::State& state) {
  BenchArea area(static_cast<int>(state.range(0)));
  std::vector<std::string> args = {"sed", "-i", kSedScript};
  for (int i = 0; i < kMessages; ++i) args.push_back(area.hostMessage(i));
  setenv("LC_ALL", "C", 1);  // sed's quickest character handling
  for (auto _ : state) {
    state.PauseTiming();
    area.writeMessages();
    state.ResumeTiming();
    if (!runSed(args) || !area.rewritten()) {
      state.SkipWithError("sed failed");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * kMessages);
}
BENCHMARK(BM_SedInPlace)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_SedInPlace)->Arg(kMessages)->Unit(benchmark::kMillisecond)->Iterations(1)
    ->UseRealTime();

// The same with one sed for every file, as a loop over the files would run it.
void BM_SedPerFile(benchmark::State& state) {
  BenchArea area(static_cast<int>(state.range(0)));
  setenv("LC_ALL", "C", 1);
  for (auto _ : state) {
    state.PauseTiming();
    area.writeMessages();
    state.ResumeTiming();
    for (int i = 0; i < kMessages; ++i) {
      std::vector<std::string> args = {"sed", "-i", kSedScript, area.hostMessage(i)};
      if (!runSed(args)) {
        state.SkipWithError("sed failed");
        break;
      }
    }
  }
  state.SetItemsProcessed(state.iterations() * kMessages);
}
BENCHMARK(BM_SedPerFile)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
