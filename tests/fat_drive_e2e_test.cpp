// The BBS drive on a FAT16 image mounted through FUSE (fusefat), as a sysop shares it with a DOS
// emulator: no modes kept, no owners, no exchange of two names in one step. The built quillfen
// runs the sample mail area there whole, again after a remount, and keeps its run lock. Skipped,
// with the reason, where fusefat, mkfs.fat or a FUSE mount is not to be had.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e_support.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using e2e::ProgramResult;
using e2e::TempFolder;

// A FAT16 image in a temporary folder, mounted at `drive()` while the object lives.
class FatImage {
 public:
  FatImage() : image_(folder_.path() + "/fat16.img"), drive_(folder_.path() + "/C") {}
  ~FatImage() { unmount(); }
  FatImage(const FatImage&) = delete;
  FatImage& operator=(const FatImage&) = delete;

  // Makes the image; "" when done, else why it could not be.
  std::string make() {
    const std::string mkfs = fs::exists("/usr/sbin/mkfs.fat") ? "/usr/sbin/mkfs.fat" : "/sbin/mkfs.fat";
    if (!fs::exists(mkfs)) return "mkfs.fat (dosfstools) is not installed";
    if (e2e::findProgram("fusefat").empty()) return "fusefat is not installed";
    if (access("/dev/fuse", R_OK | W_OK) != 0) return "/dev/fuse cannot be opened here";
    fs::create_directory(drive_);
    ProgramResult made = e2e::runProgram(mkfs, {"-F", "16", "-C", image_, "65536"}, "/");
    return made.exitCode == 0 ? "" : "mkfs.fat failed: " + made.out + made.err;
  }
  // Mounts it; "" when done, else why not.
  std::string mount() {
    ProgramResult mounted = e2e::runTool("fusefat", {"-o", "rw+", image_, drive_});
    if (mounted.exitCode != 0 || !fs::exists(drive_ + "/.") || !isMounted())
      return "fusefat could not mount the image: " + mounted.out + mounted.err;
    mounted_ = true;
    return "";
  }
  void unmount() {
    if (!mounted_) return;
    if (e2e::runTool("fusermount", {"-u", drive_}).exitCode != 0) umount2(drive_.c_str(), MNT_DETACH);
    mounted_ = false;
  }
  const std::string& drive() const { return drive_; }

 private:
  bool isMounted() const {
    std::ifstream mounts("/proc/self/mounts");
    for (std::string line; std::getline(mounts, line);)
      if (line.find(" " + drive_ + " fuse") != std::string::npos) return true;
    return false;
  }
  TempFolder folder_;
  std::string image_, drive_;
  bool mounted_ = false;
};

ProgramResult quillfen(const std::string& drive, const std::vector<std::string>& switches) {
  return e2e::runProgram(e2e::binPath("quillfen"), switches, drive, {{"GTPATH", "C:\\GT"}, {"TZ", "UTC"}});
}

// fusefat loses a write over the last cluster of a file while it stays open, and refuses the
// next write at its end (EPERM; Info-ZIP fails there for it too): the bag ledger, which puts a gathering bag's final line over its
// first, then cannot be written. The run says so and the next run processes those bags again,
// which loses nothing; the line is no fault of the run's.
ProgramResult withoutTheLedgerLine(ProgramResult run) {
  std::istringstream lines(run.err);
  run.err.clear();
  for (std::string line; std::getline(lines, line);)
    if (line.find("The bag ledger C:\\GT\\QUILLFEN.DAT") == std::string::npos) run.err += line + "\n";
  return run;
}

// Every message of the bags at the top of MAILOUT, as Info-ZIP and nomarch read them.
std::string messagesOf(const std::string& drive) {
  std::string all;
  for (const char* bag : {"B0001300.010", "B0002300.010"})
    all += e2e::runTool("unzip", {"-p", drive + "/MAILOUT/" + bag}).out;
  all += e2e::runTool("nomarch", {"-p", drive + "/MAILOUT/B0003300.010"}).out;
  return all;
}

// A message of the bag B0006400.010 inside the gathering bag: its messages were swapped with their
// work copies on the FAT drive itself.
std::string innerMessage(const std::string& drive, const std::string& message) {
  TempFolder out;
  e2e::runTool("unzip", {"-q", drive + "/MAILOUT/G0000400.010", "B0006400.010", "-d", out.path()});
  return e2e::runTool("unzip", {"-p", out.path() + "/B0006400.010", message}).out;
}

// Whether `text` holds a route line that went from `from` (this system's entry last) on to `to`:
// "  Route: <from><day letters><hour> <to>", this system named once.
bool routedOnce(const std::string& text, const std::string& from, const std::string& to) {
  const std::string start = "  Route: " + from;
  for (size_t at = text.find(start); at != std::string::npos; at = text.find(start, at + 1)) {
    size_t i = at + start.size();
    if (i + 2 > text.size() || !std::islower(static_cast<unsigned char>(text[i])) ||
        !std::islower(static_cast<unsigned char>(text[i + 1])))
      continue;
    for (i += 2; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
    }
    if (text.compare(i, to.size() + 3, " " + to + "\r\n") == 0) return true;
  }
  return false;
}

// Whether another process holds the lock of `path`: a try of our own finds it taken.
bool lockIsHeld(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool held = flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  close(fd);  // (a lock of our own goes with the descriptor)
  return held;
}

// Holds the lock of `path` (flock) in another process until it is killed; returns once the lock
// is held (flock may take a while to start on a loaded machine), or -1.
pid_t holdLock(const std::string& path) {
  std::vector<std::string> words = {"/usr/bin/flock", path, "/bin/sleep", "30"};
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  // A group of its own, so that the sleep that holds the lock ends with flock.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  pid_t pid = 0;
  const int failed = posix_spawn(&pid, argv[0], nullptr, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  if (failed != 0) return -1;
  // The limit only ends a hang; a holder that ends on its way is no holder.
  for (int i = 0; i < 60000 && !lockIsHeld(path); ++i) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) return -1;
    usleep(1000);
  }
  return pid;
}

// Each test has its image made and mounted, or is skipped with the reason.
class FatDriveEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::string why = fat.make(); !why.empty()) GTEST_SKIP() << why;
    if (std::string why = fat.mount(); !why.empty()) GTEST_SKIP() << why;
  }
  FatImage fat;
};

TEST_F(FatDriveEndToEnd, AFuseFat16DriveRunsWholeAgainAfterARemountAndKeepsItsLock) {
  const std::string& drive = fat.drive();
  // Made elsewhere and copied in: Info-ZIP itself cannot write a ZIP there (see below).
  TempFolder sample;
  ASSERT_TRUE(e2e::writeSampleArea(sample.path()));
  ASSERT_EQ(e2e::runTool("cp", {"-r", sample.path() + "/.", drive}).exitCode, 0);

  ProgramResult first = quillfen(drive, {"/STATS"});
  EXPECT_EQ(e2e::sampleRunFaults(drive, withoutTheLedgerLine(first)), "");
  const std::string routed = messagesOf(drive);
  EXPECT_TRUE(routedOnce(routed, "10/100m9 10/201", "10/300")) << routed;
  const std::string inner = innerMessage(drive, "M0005201.010");
  EXPECT_TRUE(routedOnce(inner, "10/201", "10/400")) << inner;
  EXPECT_FALSE(fs::exists(drive + "/MAILOUT/H"));

  // Unmounted and mounted again, as when the emulator has had the drive: the next run finds
  // every message routed once, and leaves it so.
  fat.unmount();
  ASSERT_EQ(fat.mount(), "");
  ProgramResult second = quillfen(drive, {"/STATS"});
  EXPECT_EQ(e2e::sampleRunFaults(drive, withoutTheLedgerLine(second)), "");
  EXPECT_EQ(messagesOf(drive), routed);
  EXPECT_EQ(innerMessage(drive, "M0005201.010"), inner);

  // The run lock holds there too: a run while another holds it touches nothing.
  pid_t holder = holdLock(drive + "/GT/QUILLFEN.LCK");
  ASSERT_GT(holder, 0);
  ProgramResult locked = quillfen(drive, {"/STATS"});
  kill(-holder, SIGKILL);
  waitpid(holder, nullptr, 0);
  EXPECT_EQ(locked.exitCode, 8) << locked.err;
  EXPECT_EQ(messagesOf(drive), routed);
}

// A killed archiver leaves its temporary behind, full. fusefat does not shorten a file, so a
// rewrite into that file would keep the killed run's bytes behind its own: the next writer makes
// a new temporary in its place, and the run is as sound as without it.
TEST_F(FatDriveEndToEnd, AKilledArchiversFullTemporaryNeverSpoilsTheNextRewrite) {
  TempFolder sample;
  ASSERT_TRUE(e2e::writeSampleArea(sample.path()));
  const std::string& drive = fat.drive();
  ASSERT_EQ(e2e::runTool("cp", {"-r", sample.path() + "/.", drive}).exitCode, 0);
  sample.write("left", std::string(6000, 'x'));
  for (const char* bag : {"B0001300.010", "B0003300.010"})
    ASSERT_EQ(e2e::runTool("cp", {sample.path() + "/left", drive + "/MAILOUT/." + bag + ".tmp"}).exitCode, 0);

  ProgramResult run = quillfen(drive, {"/NOLOG"});
  EXPECT_EQ(e2e::sampleRunFaults(drive, withoutTheLedgerLine(run)), "");
  EXPECT_EQ(e2e::runTool("unzip", {"-tqq", drive + "/MAILOUT/B0001300.010"}).exitCode, 0);
  EXPECT_EQ(e2e::runTool("nomarch", {"-t", drive + "/MAILOUT/B0003300.010"}).exitCode, 0);
  const std::string routed = messagesOf(drive);
  EXPECT_TRUE(routedOnce(routed, "10/100m9 10/201", "10/300")) << routed;
  EXPECT_TRUE(routedOnce(routed, "10/160m8 10/201", "10/300")) << routed;
  for (const char* bag : {"B0001300.010", "B0003300.010"})
    EXPECT_FALSE(fs::exists(drive + "/MAILOUT/." + bag + ".tmp")) << bag;
}

// Runs killed at random moments on the FAT drive, as a power cut would stop them, ZIP bags and
// ARC bags: the next run leaves every message once, routed, and no looping one in circulation.
// The bags are made elsewhere (Debian's arc cannot write an archive on fusefat either).
TEST_F(FatDriveEndToEnd, RunsKilledOnAFuseFat16DriveLoseNothing) {
  const std::string script = std::string(QF_SOURCE_DIR) + "/tests/kill_runs_test.py";
  for (const std::vector<std::string>& args : {std::vector<std::string>{script, e2e::binPath("quillfen"), "12"},
                                              std::vector<std::string>{script, "--arc", e2e::binPath("quillfen"), "6"}}) {
    ProgramResult killed = e2e::runProgram(e2e::findProgram("python3"), args, "/", {{"KILL_AREAS_IN", fat.drive()}});
    EXPECT_EQ(killed.exitCode, 0) << killed.out << killed.err;
  }
}

}  // namespace
