// Two runs over one host: the built quillfen finds the run lock held by another process and
// leaves everything as it is; once the holder is gone, even killed, the next run goes ahead.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/e2e_support.h"

namespace {

namespace fs = std::filesystem;
using e2e::ProgramResult;
using e2e::TempFolder;

// Every file and folder under `folder`: name, size, modification time and contents.
std::string snapshot(const std::string& folder) {
  std::ostringstream out;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    struct stat st;
    lstat(entry.path().c_str(), &st);
    out << entry.path().string().substr(folder.size()) << ' ' << st.st_mode << ' ' << st.st_size
        << ' ' << st.st_mtim.tv_sec << '.' << st.st_mtim.tv_nsec << '\n';
    if (entry.is_regular_file()) {
      std::ifstream in(entry.path(), std::ios::binary);
      out << in.rdbuf() << '\n';
    }
  }
  return out.str();
}

// A process of its own that takes the lock on `file` and keeps it until it is killed.
pid_t holdLock(const std::string& file) {
  int ready[2];
  if (pipe(ready) != 0) return -1;
  pid_t pid = fork();
  if (pid == 0) {
    prctl(PR_SET_NAME, "quillfen");  // as another run shows among the processes
    int fd = open(file.c_str(), O_RDWR | O_CREAT, 0644);
    char ok = fd >= 0 && flock(fd, LOCK_EX) == 0 ? 'y' : 'n';
    if (write(ready[1], &ok, 1) != 1) _exit(1);
    for (;;) pause();
  }
  close(ready[1]);
  char ok = 'n';
  if (read(ready[0], &ok, 1) != 1 || ok != 'y') pid = -1;
  close(ready[0]);
  return pid;
}

ProgramResult quillfen(const TempFolder& area, const std::vector<std::string>& args) {
  return e2e::runProgram(e2e::binPath("quillfen"), args, area.path(), {{"GTPATH", "C:\\GT"}});
}

// A host that has run before: ledgers, a log, a left-over work folder, a bag waiting.
void writeUsedHost(const TempFolder& area) {
  e2e::writeSmallHost(area);
  area.write("GT/QUILLFEN.DAT", e2e::dosText("B0001300.010 0000000000 0000000000\n"));
  area.write("GT/QUILLFEN.$$$", e2e::dosText("B0001299.010 0000000000 0000000000\n"));
  area.write("GT/MOSSBAY/QUILLFEN.LOG", e2e::dosText("an earlier run\n"));
  area.write("MAILOUT/H/M0001201.010", e2e::dosText("FROM: A\n  TO: B\n"));
  area.write("MAILOUT/B0001300.010", "not really a bag");
}

TEST(RunLockEndToEnd, SecondRunLeavesEverythingAsItIsUntilTheHolderDies) {
  TempFolder area;
  writeUsedHost(area);
  pid_t holder = holdLock(area.path() + "/GT/QUILLFEN.LCK");
  ASSERT_GT(holder, 0);
  const std::string before = snapshot(area.path());

  ProgramResult r = quillfen(area, {"/NEWLOG", "/STATS", "/ARCLOG", "/MAXLOG:10"});
  EXPECT_EQ(r.exitCode, 8);
  EXPECT_NE(r.err.find("Quillfen Is Already Running"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("C:\\GT\\QUILLFEN.LCK"), std::string::npos) << r.err;
  // No statistics of a run that did not run.
  EXPECT_EQ(r.out.find("Execution Statistics"), std::string::npos) << r.out;
  EXPECT_EQ(snapshot(area.path()), before);

  // The system drops the lock of a process that dies, however it dies.
  kill(holder, SIGKILL);
  waitpid(holder, nullptr, 0);
  r = quillfen(area, {"/NOLOG"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_FALSE(area.exists("MAILOUT/H"));  // this run did tidy up
  EXPECT_TRUE(area.exists("GT/QUILLFEN.LCK"));
}

TEST(RunLockEndToEnd, LockThatCannotBeTakenStopsTheRunUntouched) {
  TempFolder area;
  writeUsedHost(area);
  fs::create_directories(area.path() + "/GT/QUILLFEN.LCK");
  const std::string before = snapshot(area.path());
  ProgramResult r = quillfen(area, {});
  // A lock nobody holds but that cannot be had is not "another run": a code of its own, and why.
  EXPECT_EQ(r.exitCode, 10);
  EXPECT_NE(r.err.find("quillfen: Unable To Take The Run Lock C:\\GT\\QUILLFEN.LCK (" + area.path() +
                       "/GT/QUILLFEN.LCK): Is a directory; This Run Leaves Everything As It Is"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(snapshot(area.path()), before);
}

// A run refused for a held lock names the holders without asking the file system of any other
// open file: a file system that does not answer (a hung FUSE or NFS mount with files open on it)
// would hang the refused run. Only the holder's descriptor of the lock file is looked at.
TEST(RunLockEndToEnd, ARefusedRunLooksOnlyAtTheLockHoldersDescriptors) {
  if (e2e::runTool("strace", {"-V"}).exitCode != 0) GTEST_SKIP() << "strace is not installed";
  TempFolder area, trace;
  e2e::writeSmallHost(area);
  pid_t holder = holdLock(area.path() + "/GT/QUILLFEN.LCK");
  ASSERT_GT(holder, 0);
  // A file of the test's own held open beside: a descriptor of a process that holds no lock.
  std::ifstream beside(area.path() + "/GT/SCHEDULE.BBS");
  const char* asan = getenv("ASAN_OPTIONS");
  const std::string traceFile = trace.path() + "/TRACE";
  ProgramResult r = e2e::runProgram(
      "/usr/bin/strace",
      {"-f", "-qq", "-o", traceFile, "-e", "trace=stat,lstat,newfstatat,statx", e2e::binPath("quillfen"), "/NOLOG"},
      area.path(), {{"GTPATH", "C:\\GT"}, {"ASAN_OPTIONS", std::string(asan ? asan : "") + ":detect_leaks=0"}});
  kill(holder, SIGKILL);
  waitpid(holder, nullptr, 0);
  EXPECT_EQ(r.exitCode, 8) << r.err;
  EXPECT_NE(r.err.find("held by quillfen (pid " + std::to_string(holder) + ")"), std::string::npos) << r.err;
  const std::string own = "\"/proc/" + std::to_string(holder) + "/fd/";
  std::istringstream lines(trace.read("TRACE"));
  int looked = 0;
  for (std::string line; std::getline(lines, line);) {
    if (line.find("\"/proc/") == std::string::npos || line.find("/fd/") == std::string::npos) continue;
    EXPECT_NE(line.find(own), std::string::npos) << line;
    ++looked;
  }
  EXPECT_GT(looked, 0) << trace.read("TRACE");
}

// A quillfen started in the background over `area` with GTPATH `gtpath`; its output goes to files
// in `capture`.
pid_t startQuillfen(const TempFolder& area, const std::string& gtpath, const TempFolder& capture) {
  pid_t pid = fork();
  if (pid == 0) {
    setenv("GTPATH", gtpath.c_str(), 1);
    if (chdir(area.path().c_str()) != 0) _exit(127);
    int out = open((capture.path() + "/out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = open((capture.path() + "/err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int in = open("/dev/null", O_RDONLY);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    const std::string program = e2e::binPath("quillfen");
    execl(program.c_str(), program.c_str(), "/NOLOG", static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid;
}

// Waits up to `seconds` for `ready`, looking every millisecond.
template <typename Ready>
bool waitUntil(Ready ready, int seconds) {
  for (int i = 0; i < seconds * 1000; ++i) {
    if (ready()) return true;
    usleep(1000);
  }
  return ready();
}

int exitCodeOf(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// A mail area of `bags` ZIP bags from Python's zipfile, enough for a run that lasts a while.
void writeBusyArea(const TempFolder& area, int bags) {
  ProgramResult made = e2e::runTool(
      "python3", {std::string(QF_SOURCE_DIR) + "/bench/make_bench_area.py", "zip",
                  std::to_string(bags), "4", "400", area.path()});
  ASSERT_EQ(made.exitCode, 0) << made.err;
}

// The pid of a child of `parent` whose program name is `program` (any archiver's for "", any
// child at all for "*"), or 0.
pid_t archiverOf(pid_t parent, const std::string& program) {
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    std::getline(stat, line);
    size_t close = line.rfind(')');
    size_t open = line.find('(');
    if (close == std::string::npos || open == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 2));
    char state;
    int ppid = 0;
    rest >> state >> ppid;
    const std::string running = line.substr(open + 1, close - open - 1);
    if (ppid == parent && state != 'Z' &&
        (program == "*" || running == program ||
         (program.empty() && running.compare(0, 2, "pk") == 0)))
      return std::stoi(name);
  }
  return 0;
}

// The state letter of a process ('T' when stopped), or 0 when it is gone.
char processState(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  size_t close = line.rfind(')');
  return close == std::string::npos || close + 2 >= line.size() ? 0 : line[close + 2];
}

// Whether every thread of `pid` is stopped. kill() only asks for a stop: a process inside a system
// call (a fork, a write into the mail area) finishes that call first, and only then stops.
bool processStopped(pid_t pid) {
  std::error_code ec;
  bool any = false;
  for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
    std::ifstream stat(task.path() / "stat");
    std::string line;
    std::getline(stat, line);
    size_t close = line.rfind(')');
    if (close == std::string::npos || close + 2 >= line.size() || line[close + 2] != 'T') return false;
    any = true;
  }
  return !ec && any;
}

// Whether `pid` has a descriptor of `file`.
bool hasOpen(pid_t pid, const std::string& file) {
  std::error_code ec;
  for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
    std::error_code unreadable;
    if (fs::read_symlink(fd.path(), unreadable) == file) return true;
  }
  return false;
}

// Two host directories over one drive: the second run finds the mail area busy and leaves it, and
// the first one's work folder, alone; the first run goes on to its end unharmed.
TEST(RunLockEndToEnd, TwoHostDirectoriesNeverShareTheMailArea) {
  TempFolder area, capture;
  writeBusyArea(area, 60);
  fs::copy(area.path() + "/GT", area.path() + "/GT2", fs::copy_options::recursive);
  const std::string gt2Before = snapshot(area.path() + "/GT2");

  pid_t first = startQuillfen(area, "C:\\GT", capture);
  ASSERT_GT(first, 0);
  // (The limits below only end a hang: a loaded machine may take many times as long.)
  ASSERT_TRUE(waitUntil([&] { return area.exists("MAILOUT/H"); }, 60));
  // Held between two archiver runs, so that nothing in the mail area changes meanwhile. No child
  // of any name may be there: one caught between its start and its exec still bears the run's
  // name, and its end while the run is stopped would have the kernel hang up the stopped run.
  // Children are looked for only once the run has stopped: until then it may still be starting
  // one, or writing a bag.
  bool stopped = true;
  ASSERT_TRUE(waitUntil(
      [&] {
        kill(first, SIGSTOP);
        stopped = waitUntil([&] { return processStopped(first); }, 30);
        if (!stopped || archiverOf(first, "*") == 0) return true;
        kill(first, SIGCONT);
        return false;
      },
      60));
  ASSERT_TRUE(stopped) << "the run did not stop; its state: " << processState(first);
  const std::string mailoutBefore = snapshot(area.path() + "/MAILOUT");

  ProgramResult second = e2e::runProgram(e2e::binPath("quillfen"), {}, area.path(),
                                         {{"GTPATH", "C:\\GT2"}});
  EXPECT_EQ(second.exitCode, 8);
  EXPECT_NE(second.err.find("quillfen: Quillfen Is Already Running: Another Run Holds The Run Lock "
                            "C:\\MAILOUT (" + area.path() + "/MAILOUT): held by quillfen (pid " +
                            std::to_string(first) + ")"),
            std::string::npos)
      << second.err;
  EXPECT_TRUE(snapshot(area.path() + "/MAILOUT") == mailoutBefore);
  EXPECT_TRUE(snapshot(area.path() + "/GT2") == gt2Before);

  kill(first, SIGCONT);
  EXPECT_EQ(exitCodeOf(first), 0) << capture.read("err");
  EXPECT_EQ(capture.read("err"), "");
  EXPECT_FALSE(area.exists("MAILOUT/H"));
  EXPECT_NE(capture.read("out").find("60 Bags Processed"), std::string::npos) << capture.read("out");
}

// A mail area of one ZIP bag with a message of about 40 MB: its repack keeps an archiver busy for
// a while.
void writeAreaOfOneLargeBag(const TempFolder& area) {
  const std::string code =
      "import os, random, sys\n"
      "sys.path.insert(0, os.path.join(sys.argv[1], 'bench'))\n"
      "import mail_area as ma\n"
      "rng = random.Random(18)\n"
      "words = 'mail bag route node net sysop echo area reply message'.split()\n"
      "body = [' '.join(rng.choice(words) for _ in range(12)) for _ in range(600000)]\n"
      "ma.write_host(sys.argv[2])\n"
      "ma.zip_bag_python(os.path.join(sys.argv[2], 'MAILOUT', 'B0001300.010'),\n"
      "                  {'M0001100.010': ma.message('Ann Hill', 'All', body, '10/100m9 10/201')},\n"
      "                  'A large bag')\n";
  ProgramResult made = e2e::runTool("python3", {"-c", code, QF_SOURCE_DIR, area.path()});
  ASSERT_EQ(made.exitCode, 0) << made.err;
}

// The run alone is killed while an archiver it started runs: the archiver keeps the lock until it
// ends. A run started meanwhile waits a few seconds for it; when the archiver is still busy then,
// the run is refused and says that no quillfen runs, and which program holds the lock.
TEST(RunLockEndToEnd, AnArchiverOfAKilledRunHoldsTheLockOnlyUntilItEnds) {
  TempFolder area, capture;
  writeAreaOfOneLargeBag(area);
  pid_t first = startQuillfen(area, "C:\\GT", capture);
  ASSERT_GT(first, 0);
  // The repack of the large bag: the run is killed while it works, and the archiver is then held
  // where it is (stopped once its run is gone, so that it is not hung up as an orphan would be).
  pid_t archiver = 0;
  ASSERT_TRUE(waitUntil([&] { return (archiver = archiverOf(first, "pkzip")) > 0; }, 60));
  kill(first, SIGKILL);
  exitCodeOf(first);
  kill(archiver, SIGSTOP);
  ASSERT_TRUE(waitUntil([&] { return processState(archiver) == 'T'; }, 30));

  ProgramResult refused = quillfen(area, {"/NOLOG"});
  EXPECT_EQ(refused.exitCode, 8);
  EXPECT_EQ(refused.err.find("Quillfen Is Already Running"), std::string::npos) << refused.err;
  EXPECT_NE(refused.err.find("quillfen: No Quillfen Is Running, But A Program The Last Run Started "
                             "Still Holds The Run Lock C:\\MAILOUT (" + area.path() +
                             "/MAILOUT): held by pkzip (pid " + std::to_string(archiver) +
                             "), still after 3 seconds"),
            std::string::npos)
      << refused.err;

  // Once the archiver has finished its work, the next run goes ahead and tidies up after the
  // killed one.
  kill(archiver, SIGCONT);
  ASSERT_TRUE(waitUntil([&] { return processState(archiver) == 0; }, 120));
  ProgramResult next = quillfen(area, {"/NOLOG"});
  EXPECT_EQ(next.exitCode, 0) << next.err;
  EXPECT_FALSE(area.exists("MAILOUT/H"));
}

// A lock held a moment longer, as by an archiver that is about to end: the run waits for it.
TEST(RunLockEndToEnd, ALockReleasedWithinMomentsIsWaitedFor) {
  TempFolder area, capture;
  e2e::writeSmallHost(area);
  pid_t holder = holdLock(area.path() + "/GT/QUILLFEN.LCK");
  ASSERT_GT(holder, 0);
  pid_t waiting = startQuillfen(area, "C:\\GT", capture);
  // The holder lets go once the run has met the held lock and sleeps before its next try: it has
  // the lock file open and sleeps (nothing else it does after opening that file sleeps).
  const std::string lockFile = area.path() + "/GT/QUILLFEN.LCK";
  EXPECT_TRUE(waitUntil([&] { return processState(waiting) == 'S' && hasOpen(waiting, lockFile); }, 60));
  kill(holder, SIGKILL);
  waitpid(holder, nullptr, 0);
  EXPECT_EQ(exitCodeOf(waiting), 0) << capture.read("err");
  EXPECT_EQ(capture.read("err"), "");
}

}  // namespace
