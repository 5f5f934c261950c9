// pkarc beside Debian's arc on the same files.
//
// Sizes first (printed before the timings): every set of files is archived by `pkarc` and by
// `arc a`, each into an archive of its own, and the table gives both sizes and pkarc / arc. The
// sets: 20 mail messages of 2 KB, a long text, binary records, unevenly spread bytes, data that is
// already compressed, and an empty and a one-byte file.
//
// Then the move the bag walk makes: 20 messages of 2 KB moved into a new bag, `pkarc -mx` (the
// comment from standard input) against `arc m`, one program run per bag; the files are written
// again, untimed, before every run. The end of the output gives pkarc / arc. The work folder is
// made in QF_BENCH_DIR (default /tmp).
#include <stdlib.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_programs.h"

namespace {

using Bytes = std::vector<uint8_t>;
namespace fs = std::filesystem;

constexpr int kMessages = 20;
const char kComment[] = "Net mail for 10/300 from 10/201";

std::string root;

// Runs a program with standard input from `input` and output discarded, in `cwd`; false when it
// cannot be started or fails. Debian's arc loops on its prompt at the end of input, so it runs
// under timeout, and pkarc does too, so that both timings carry the same extra process.
bool run(std::vector<std::string> words, const std::string& cwd, const std::string& input = "/dev/null") {
  if (words[0] == "pkarc") words[0] = std::string(QF_BIN_DIR) + "/pkarc";
  words.insert(words.begin(), {"timeout", "60"});
  return bench::runQuietly(words, input, cwd) == 0;
}

void writeFile(const std::string& path, const Bytes& data) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

Bytes bytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Mail text: the header lines, lines of ordinary words, a route line and the origin.
std::string mailText(size_t size, unsigned seed) {
  static const char* words[] = {"the",  "mail", "bag",   "route", "node",  "net",    "sysop", "message",
                                "echo", "area", "file",  "reply", "quote", "about",  "would", "there",
                                "when", "what", "their", "could", "think", "origin", "line",  "weekly"};
  std::mt19937 random(seed);
  std::string text =
      "FROM: SYSOP OF 10/201\r\n  TO: ALL\r\nSUBJ: Message " + std::to_string(seed) + "\r\n\r\n";
  while (text.size() + 60 < size) {
    int count = 5 + static_cast<int>(random() % 10);
    for (int i = 0; i < count; ++i) text += std::string(i ? " " : "") + words[random() % std::size(words)];
    text += "\r\n";
  }
  text += "  Route: 10/100m9 10/110m10 20/5m11 10/201\r\n.ORIGIN: 10/201\r\n";
  text.resize(size, ' ');
  return text;
}

std::string messageName(int number) {
  char name[16];
  std::snprintf(name, sizeof name, "M%07d.010", number);
  return name;
}

// Fixed-size records of counters, flags and names, as a node list or a log in binary form.
Bytes binaryRecords(size_t count) {
  std::mt19937 random(7);
  Bytes out;
  for (size_t i = 0; i < count; ++i) {
    uint8_t record[] = {static_cast<uint8_t>(i),
                        static_cast<uint8_t>(i >> 8),
                        0,
                        0,
                        static_cast<uint8_t>(random() % 16),
                        static_cast<uint8_t>(i % 7 ? 0 : 0x90),
                        'N',
                        'O',
                        'D'};
    out.insert(out.end(), record, record + sizeof record);
  }
  return out;
}

Bytes unevenBytes(size_t size) {
  std::mt19937 random(8);
  Bytes out(size);
  for (uint8_t& b : out) b = static_cast<uint8_t>((random() % 64) * (random() % 64) / 16);
  return out;
}

Bytes deflated(const std::string& text) {
  uLongf size = compressBound(text.size());
  Bytes out(size);
  compress2(out.data(), &size, reinterpret_cast<const Bytef*>(text.data()), text.size(), 9);
  out.resize(size);
  return out;
}

struct FileSet {
  std::string name;
  std::vector<std::pair<std::string, Bytes>> files;
};

std::vector<FileSet> fileSets() {
  FileSet messages{"20 messages of 2 KB", {}};
  for (int m = 1; m <= kMessages; ++m) messages.files.push_back({messageName(m), bytes(mailText(2048, m))});
  return {messages,
          {"long text (300 KB)", {{"NEWS.TXT", bytes(mailText(300000, 100))}}},
          {"binary records (180 KB)", {{"NODES.DAT", binaryRecords(20000)}}},
          {"uneven bytes (50 KB)", {{"SAMPLES.BIN", unevenBytes(50000)}}},
          {"compressed (deflated text)", {{"PACKED.GZ", deflated(mailText(100000, 101))}}},
          {"empty and one byte", {{"EMPTY.TXT", {}}, {"ONE.TXT", {'x'}}}}};
}

// Archives every set with both programs and prints the sizes; false when an archiver failed.
bool compareSizes() {
  std::printf("%-28s %10s %10s %8s\n", "files", "pkarc", "arc a", "ratio");
  uintmax_t totalOurs = 0, totalArc = 0;
  bool ok = true;
  int index = 0;
  for (const FileSet& set : fileSets()) {
    std::string folder = root + "/sizes/" + std::to_string(index++);
    fs::create_directories(folder);
    std::vector<std::string> ours = {"pkarc", "OURS.ARC"}, theirs = {"arc", "a", "THEIRS.ARC"};
    for (const auto& [name, data] : set.files) {
      writeFile(folder + "/" + name, data);
      ours.push_back(name);
      theirs.push_back(name);
    }
    ok = run(ours, folder) && ok;
    ok = run(theirs, folder) && ok;
    uintmax_t a = fs::file_size(folder + "/OURS.ARC"), b = fs::file_size(folder + "/THEIRS.ARC");
    totalOurs += a;
    totalArc += b;
    std::printf("%-28s %10ju %10ju %8.4f\n", set.name.c_str(), a, b, static_cast<double>(a) / b);
  }
  std::printf("%-28s %10ju %10ju %8.4f\n\n", "all", totalOurs, totalArc,
              static_cast<double>(totalOurs) / totalArc);
  std::fflush(stdout);
  return ok;
}

enum class Tool { Ours, Arc };

void BM_MoveBag(benchmark::State& state, Tool tool) {
  std::string folder = root + (tool == Tool::Ours ? "/move-ours" : "/move-arc");
  fs::create_directories(folder);
  std::vector<std::pair<std::string, Bytes>> messages = fileSets()[0].files;
  std::vector<std::string> words = {"pkarc", "-mx", "BAG.ARC", "M*.*"};
  if (tool == Tool::Arc) {
    words = {"arc", "m", "BAG.ARC"};
    for (const auto& [name, data] : messages) words.push_back(name);  // as a shell would expand M*
  }
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove(folder + "/BAG.ARC");
    for (const auto& [name, data] : messages) writeFile(folder + "/" + name, data);
    state.ResumeTiming();
    if (!run(words, folder, root + "/comment")) state.SkipWithError("the move failed");
  }
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK_CAPTURE(BM_MoveBag, pkarc, Tool::Ours)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK_CAPTURE(BM_MoveBag, arc, Tool::Arc)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // QF_BENCH_DIR picks the disk: pkarc flushes every archive it writes and arc does not, so on a
  // disk the flushes count, and in a memory folder (/dev/shm) they cost nothing.
  const char* base = std::getenv("QF_BENCH_DIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/qf_arc_bench_XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (mkdtemp(name.data()) == nullptr) {
    std::perror(pattern.c_str());
    return 1;
  }
  root = name.data();
  std::ofstream(root + "/comment", std::ios::binary) << kComment << "\n";
  bool ok = compareSizes();
  bench::PairRatioReporter reporter("pkarc", "arc", "pkarc -mx / arc m");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  fs::remove_all(root);
  benchmark::Shutdown();
  return ok ? 0 : 1;
}
