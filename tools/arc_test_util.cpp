/*
 * Gives the tests their surroundings and their data. Programs run as child processes whose
 * standard streams are unlinked temporary files: start() forks, finish() waits, reads the results
 * back and closes the files, so each Started is finished once. The data makers are driven by a
 * seed and repeat their bytes for the same one. Their output can go through squeeze() or
 * crunchHashed() into a RawMember, and buildArchive() lays such members out as an archive without
 * checking that their fields agree.
 */
#include "tools/arc_test_util.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <queue>
#include <random>

#include "tools/arc_codec.h"
#include "tools/arc_hashed_table.h"

namespace arctest {

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/arc-test-XXXXXX";
  // mkdtemp writes the final name into its argument, so it needs a writable copy ending in NUL.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (mkdtemp(buffer.data()) == nullptr) std::abort();
  path_ = buffer.data();
}

namespace {

void removeTree(const std::string& path) {
  struct stat st;
  // lstat keeps a symbolic link from being followed: the link is removed, not what it points at.
  if (lstat(path.c_str(), &st) != 0) return;
  if (S_ISDIR(st.st_mode)) {
    // A test may have taken away the folder's permissions; without them it could be neither listed
    // nor emptied.
    chmod(path.c_str(), 0700);
    for (const std::string& name : listFolder(path)) removeTree(path + "/" + name);
    rmdir(path.c_str());
  } else {
    unlink(path.c_str());
  }
}

std::string slurp(int fd) {
  std::string out;
  // The child shares this descriptor's file offset and leaves it behind its output, so reading
  // must start over from 0.
  lseek(fd, 0, SEEK_SET);
  char buffer[4096];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<size_t>(n));
  return out;
}

int tempFd() {
  char name[] = "/tmp/arc-run-XXXXXX";
  int fd = mkstemp(name);
  if (fd < 0) std::abort();
  // The file lives on without a name until its last descriptor is closed, so nothing is left
  // behind even when a test aborts.
  unlink(name);
  return fd;
}

}  // namespace

TempDir::~TempDir() { removeTree(path_); }

RunResult run(const std::vector<std::string>& argv, const std::string& folder, const std::string& input) {
  return finish(start(argv, folder, input));
}

// Files rather than pipes hold the streams, so a program with much output cannot block while
// nobody reads, and the whole input is in place before the fork.
Started start(const std::vector<std::string>& argv, const std::string& folder, const std::string& input) {
  int inFd = tempFd(), outFd = tempFd(), errFd = tempFd();
  if (write(inFd, input.data(), input.size()) != static_cast<ssize_t>(input.size())) std::abort();
  lseek(inFd, 0, SEEK_SET);
  pid_t pid = fork();
  if (pid == 0) {
    if (input.empty()) {
      int nullFd = open("/dev/null", O_RDONLY);
      dup2(nullFd, 0);
    } else {
      dup2(inFd, 0);
    }
    dup2(outFd, 1);
    dup2(errFd, 2);
    // The folder is entered before the exec, so a relative argv[0] with a slash is looked up from
    // there. Status 126 tells a failed chdir, 127 a failed exec.
    if (chdir(folder.c_str()) != 0) _exit(126);
    // Ignored signals stay ignored across an exec; the reset lets a test stop the program with
    // them whatever the test runner had set.
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) signal(sig, SIG_DFL);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    // _exit skips the exit handlers and the stdio buffers copied from the parent, which exit would
    // run and flush a second time.
    _exit(127);
  }
  return Started{pid, inFd, outFd, errFd};
}

RunResult finish(const Started& started) {
  RunResult result;
  int status = 0;
  struct rusage usage {};
  // wait4 reports the usage of this one child, where getrusage would give the maximum over all
  // children waited for.
  wait4(started.pid, &status, 0, &usage);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.peakMemoryKb = usage.ru_maxrss;
  result.out = slurp(started.outFd);
  result.err = slurp(started.errFd);
  close(started.inFd);
  close(started.outFd);
  close(started.errFd);
  return result;
}

std::string tool(const std::string& name) { return std::string(QF_BIN_DIR) + "/" + name; }

bool onPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string rest = path ? path : "";
  size_t start = 0;
  while (start <= rest.size()) {
    size_t end = rest.find(':', start);
    if (end == std::string::npos) end = rest.size();
    std::string candidate = rest.substr(start, end - start) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return true;
    // After the last entry this is one past the size, which ends the loop.
    start = end + 1;
  }
  return false;
}

void writeFile(const std::string& path, const Bytes& data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

void writeFile(const std::string& path, const std::string& text) { writeFile(path, bytesOf(text)); }

Bytes readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool exists(const std::string& path) {
  struct stat st;
  // A symbolic link counts as existing even when its target is gone.
  return lstat(path.c_str(), &st) == 0;
}

std::vector<std::string> listFolder(const std::string& path) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(path.c_str())) {
    while (struct dirent* e = readdir(dir)) {
      std::string name = e->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);
  }
  // readdir gives no particular order; sorting makes the results comparable.
  std::sort(names.begin(), names.end());
  return names;
}

Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

Bytes sampleData(size_t size, unsigned seed) {
  std::mt19937 random(seed);
  static const char* words[] = {"  Route: 1/2 3/4 5/6\r\n", "FROM: SYSOP\r\n", "the ", "mail ", "bag ",
                                "looping ", "\r\n", "ORIGIN: ", "net/node "};
  Bytes out;
  while (out.size() < size) {
    // Half of the draws (3 to 5) add a word; the others add a run of up to 400 equal bytes, one to
    // five run flags, or 20 random bytes.
    switch (random() % 6) {
      case 0: out.insert(out.end(), 1 + random() % 400, static_cast<uint8_t>(random())); break;
      case 1: out.insert(out.end(), 1 + random() % 5, 0x90); break;
      case 2:
        for (int i = 0; i < 20; ++i) out.push_back(static_cast<uint8_t>(random()));
        break;
      default: {
        const char* w = words[random() % std::size(words)];
        out.insert(out.end(), w, w + std::strlen(w));
      }
    }
  }
  // The last piece usually overshoots, so it is cut off here.
  out.resize(size);
  return out;
}

Bytes noise(size_t size, unsigned seed) {
  std::mt19937 random(seed);
  Bytes out(size);
  for (uint8_t& b : out) b = static_cast<uint8_t>(random());
  return out;
}

Bytes unevenBytes(size_t size, unsigned seed) {
  std::mt19937 random(seed);
  Bytes out(size);
  // The product of two draws favours small values: it goes from 0 to 63 * 63 / 16 = 248, and 10 *
  // 20 / 16 gives 12.
  for (uint8_t& b : out) b = static_cast<uint8_t>((random() % 64) * (random() % 64) / 16);
  return out;
}

RawMember storedMember(const std::string& name, const Bytes& content) {
  RawMember m;
  m.name = name;
  m.method = 2;
  m.data = content;
  m.crc = tools::crc16(content);
  m.originalSize = static_cast<uint32_t>(content.size());
  return m;
}

Bytes buildArchive(const std::vector<RawMember>& members) {
  Bytes out;
  // Low byte first: 0x1234 in two bytes goes out as 34 12.
  auto put = [&](uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  for (const RawMember& m : members) {
    out.push_back(0x1A);
    out.push_back(m.method);
    uint8_t name[13] = {};
    // A name of 13 bytes fills the field and leaves no NUL; a longer one is cut.
    std::memcpy(name, m.name.data(), std::min<size_t>(m.name.size(), 13));
    out.insert(out.end(), name, name + 13);
    put(static_cast<uint32_t>(m.data.size()), 4);
    put(0x5D95, 2);  // 12-21-2026
    put(0x7060, 2);  // 14:03:00
    put(m.crc, 2);
    // Method 1 headers have no original size, so they take 25 bytes instead of 29.
    if (m.method != 1) put(m.originalSize, 4);
    out.insert(out.end(), m.data.begin(), m.data.end());
  }
  out.push_back(0x1A);
  out.push_back(0);
  return out;
}

// Builds the tree from the byte counts, numbers its nodes from the root, then writes the node
// table and the bits. Codes are kept as lists of bits, so their length is not limited here. Empty
// input gives 01 00 FF FE FF FE 01: one node, both children the end value -257, and one bit.
Bytes squeeze(const Bytes& packed) {
  constexpr int kEnd = 256;
  uint64_t freq[257] = {};
  for (uint8_t b : packed) ++freq[b];
  freq[kEnd] = 1;
  // Nodes are built bottom-up; a child is a leaf -(v + 1) or a node by its build index.
  std::vector<std::pair<int, int>> built;
  using Item = std::pair<uint64_t, int>;  // weight, child reference
  // Equal weights are ordered by the child reference, so the same input gives the same tree.
  std::priority_queue<Item, std::vector<Item>, std::greater<Item>> queue;
  for (int v = 0; v <= kEnd; ++v) {
    if (freq[v]) queue.push({freq[v], -(v + 1)});
  }
  if (queue.size() == 1) built.push_back({-(kEnd + 1), -(kEnd + 1)});
  while (queue.size() > 1) {
    Item a = queue.top();
    queue.pop();
    Item b = queue.top();
    queue.pop();
    built.push_back({a.second, b.second});
    queue.push({a.first + b.first, static_cast<int>(built.size()) - 1});
  }
  // The root must be node 0: number the nodes from the last built.
  int n = static_cast<int>(built.size());
  // With three nodes, build index 2 (the root) becomes 0 and index 0 becomes 2; leaves keep their
  // negative reference.
  auto renumber = [n](int ref) { return ref < 0 ? ref : n - 1 - ref; };
  std::vector<std::pair<int, int>> nodes(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) nodes[n - 1 - i] = {renumber(built[i].first), renumber(built[i].second)};
  std::vector<std::vector<int>> code(257);
  // Collects the bits on the way from the root to each leaf. The path is shared by all calls, so
  // each one takes its own bit off again.
  std::function<void(int, std::vector<int>&)> walk = [&](int ref, std::vector<int>& path) {
    if (ref < 0) {
      code[-(ref + 1)] = path;
      return;
    }
    path.push_back(0);
    walk(nodes[ref].first, path);
    path.back() = 1;
    walk(nodes[ref].second, path);
    path.pop_back();
  };
  std::vector<int> path;
  walk(0, path);
  Bytes out;
  out.push_back(static_cast<uint8_t>(n));
  out.push_back(static_cast<uint8_t>(n >> 8));
  for (auto [left, right] : nodes) {
    for (int v : {left, right}) {
      out.push_back(static_cast<uint8_t>(v));
      out.push_back(static_cast<uint8_t>(static_cast<unsigned>(v) >> 8));
    }
  }
  int bit = 0;
  auto emit = [&](const std::vector<int>& bits) {
    for (int b : bits) {
      // Bits fill a byte from the low end; a new byte is begun only when there is a bit for it.
      if (bit == 0) out.push_back(0);
      out.back() |= static_cast<uint8_t>(b << bit);
      bit = (bit + 1) & 7;
    }
  };
  for (uint8_t b : packed) emit(code[b]);
  emit(code[kEnd]);
  return out;
}

// LZW with 12-bit codes: w is the longest known string so far, and is emitted when the next byte
// no longer extends it. ABAB gives the codes of A, B and AB, five bytes in all.
Bytes crunchHashed(const Bytes& input) {
  auto table = std::make_unique<tools::HashedTable>();
  Bytes out;
  bool half = false;
  auto emit = [&](int code) {
    // Two codes share three bytes, high bits first: 0x123 writes 12 30, then 0x456 makes it 12 34
    // 56. After an odd number of codes the last four bits stay 0.
    if (!half) {
      out.push_back(static_cast<uint8_t>(code >> 4));
      out.push_back(static_cast<uint8_t>((code & 0x0F) << 4));
    } else {
      out.back() |= static_cast<uint8_t>(code >> 8);
      out.push_back(static_cast<uint8_t>(code));
    }
    half = !half;
  };
  if (input.empty()) return out;
  // The result is used unchecked, so the table must know every single byte from the start.
  int w = table->find(tools::kNoPred, input[0]);
  for (size_t i = 1; i < input.size(); ++i) {
    int k = table->find(static_cast<uint16_t>(w), input[i]);
    if (k >= 0) {
      w = k;
      continue;
    }
    emit(w);
    // A full table is kept as it is; coding goes on with the strings it has.
    if (!table->full()) table->add(static_cast<uint16_t>(w), input[i]);
    w = table->find(tools::kNoPred, input[i]);
  }
  // The loop emits only on a mismatch, so the last string is still waiting here.
  emit(w);
  return out;
}

}  // namespace arctest
