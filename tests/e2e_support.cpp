/*
 * Builds throwaway mail areas on disk and runs real programs over them, so that tests can judge
 * exit codes, output and the files left behind. A test creates a TempFolder, fills it through the
 * area writers, then starts a program. The program runners end in runProgram, which gives the
 * child its own environment, streams and working folder and waits for it to end. Setup steps throw
 * or return a status, while a failed start shows up as exit code -1 in the ProgramResult.
 */
#include "tests/e2e_support.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

extern char** environ;

namespace fs = std::filesystem;

namespace e2e {

// mkdtemp replaces the six X's in place, so the pattern must be a writable string. If it fails,
// path_ stays empty, which the destructor takes as nothing to remove.
TempFolder::TempFolder() {
  std::string pattern = (fs::temp_directory_path() / "quillfen-e2e-XXXXXX").string();
  char* made = mkdtemp(pattern.data());
  if (made != nullptr) path_ = made;
}

TempFolder::~TempFolder() {
  std::error_code ec;
  if (path_.empty()) return;
  // Read-only files and folders left by a test must not keep the folder alive.
  for (auto it = fs::recursive_directory_iterator(path_, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    // The iterator reaches a folder before it descends, so the owner's rights are back in time for
    // it to be entered and later emptied.
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
  fs::remove_all(path_, ec);
}

void TempFolder::write(const std::string& relative, const std::string& content) const {
  fs::path p = fs::path(path_) / relative;
  fs::create_directories(p.parent_path());
  // The unnamed stream closes at the end of the statement, so the content is in the file before
  // any program is started on it. Binary mode keeps CR LF and NUL bytes as given.
  std::ofstream(p, std::ios::binary) << content;
}

// A file that cannot be opened reads as "", just like an empty one; where the difference matters,
// ask exists() as well.
static std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string TempFolder::read(const std::string& relative) const {
  return slurp(fs::path(path_) / relative);
}

bool TempFolder::exists(const std::string& relative) const {
  return fs::exists(fs::path(path_) / relative);
}

ProgramResult runProgram(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& folder, const std::map<std::string, std::string>& set,
                         const std::vector<std::string>& unset, bool closedPipes) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry = *e;
    std::string name = entry.substr(0, entry.find('='));
    // Inherited entries named in `set` are dropped too, so the child never sees two values for one
    // name. A name in both `set` and `unset` ends up with the value from `set`.
    bool drop = set.count(name) > 0;
    for (const std::string& u : unset) drop = drop || u == name;
    if (!drop) env.push_back(entry);
  }
  for (const auto& [name, value] : set) env.push_back(name + "=" + value);

  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // These pointers lead into the strings of `env`, which must not grow or change from here until
  // the spawn.
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  TempFolder capture;
  std::string outPath = capture.path() + "/out";
  std::string errPath = capture.path() + "/err";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  int closedPipe[2] = {-1, -1};
  // Both ends are close-on-exec, but the copies dup2 makes on 1 and 2 are not, so the child keeps
  // just those. With the reading end closed first, its writes fail with EPIPE or raise SIGPIPE.
  if (closedPipes && pipe2(closedPipe, O_CLOEXEC) == 0) {
    close(closedPipe[0]);
    posix_spawn_file_actions_adddup2(&actions, closedPipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, closedPipe[1], 2);
  } else {
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
  }
  // File actions run in the order added, so the folder changes last; a relative `program` is then
  // looked up from `folder`.
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());

  ProgramResult result;
  pid_t pid = 0;
  if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) == 0) {
    int status = 0;
    waitpid(pid, &status, 0);
    // A child ended by a signal keeps the initial -1, as does one that could not be started.
    if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  }
  posix_spawn_file_actions_destroy(&actions);
  if (closedPipe[1] >= 0) close(closedPipe[1]);
  // With closed pipes no capture files are made, and both texts come back empty.
  result.out = slurp(outPath);
  result.err = slurp(errPath);
  return result;
}

std::string binPath(const std::string& name) { return std::string(QF_BIN_DIR) + "/" + name; }

ProgramResult runQuillfenAt(const TempFolder& area, const std::string& when,
                            const std::vector<std::string>& switches,
                            const std::map<std::string, std::string>& set) {
  std::vector<std::string> args = {when, binPath("quillfen")};
  args.insert(args.end(), switches.begin(), switches.end());
  // faketime preloads its library, and the sanitizer runtime wants to come first: it is told not
  // to insist.
  const char* asan = getenv("ASAN_OPTIONS");
  // The sanitizer setting is appended after a colon, keeping options already in the environment.
  // Entries in `set` replace these defaults whole, so a caller passing ASAN_OPTIONS must include
  // the link order setting itself.
  std::map<std::string, std::string> env = {
      {"GTPATH", "C:\\GT\\"},
      {"TZ", "UTC"},
      {"ASAN_OPTIONS", std::string(asan ? asan : "") + ":verify_asan_link_order=0"}};
  for (const auto& [name, value] : set) env[name] = value;
  return runProgram("/usr/bin/faketime", args, area.path(), env);
}

void writeMessageBase(const TempFolder& area) {
  area.write("GT/GT.CNF", dosText("BB=C:\\GT\\\nSM=C:\\GT\\MSGS\\\n"));
  area.write("GT/SYSOP.BBS", dosText("Joan\nAmes\nJoan Ames\n"));
  std::string record(128, '\0');
  record[1] = 1;
  area.write("GT/MSGS/MESSAGE.CTL", record);
  fs::create_directories(fs::path(area.path()) / "GT/MSGS/GTMSGS");
}

// "NET=10\n" becomes "NET=10\r\n", 7 bytes to 8. Pass bare "\n" only: an existing "\r\n" would
// turn into "\r\r\n".
std::string dosText(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

void writeSmallHost(const TempFolder& area) {
  area.write("GT/SCHEDULE.BBS", dosText("NET=10\nNODE=201\n"));
  fs::create_directories(fs::path(area.path()) / "MAILOUT");
}

bool writeSampleArea(const std::string& drive) {
  return runTool("python3", {std::string(QF_SOURCE_DIR) + "/bench/make_sample_area.py", drive}).exitCode == 0;
}

// Faults accumulate, one after another, so a failed comparison with "" shows them all at once.
std::string sampleRunFaults(const std::string& drive, const ProgramResult& run) {
  std::string faults;
  if (run.exitCode != 0) faults += "ended with " + std::to_string(run.exitCode) + "\n";
  // The unconsolidated bag and the corrupted one are left alone on purpose, and said so.
  std::istringstream lines(run.err);
  for (std::string line; std::getline(lines, line);)
    if (line.find("B0000023.E05") == std::string::npos && line.find("B0005300.010") == std::string::npos)
      faults += "standard error: " + line + "\n";
  for (const char* trapped : {"B0004300.010", "B0008400.010"})
    if (!fs::exists(drive + "/MAILOUT/LOOPING/" + trapped)) faults += std::string(trapped) + " not in LOOPING\n";
  if (fs::exists(drive + "/MAILOUT/B0004300.010")) faults += "B0004300.010 still in MAILOUT\n";
  // If unzip is missing or fails, the listing lacks G0001400.010 and is reported as a fault
  // instead of passing unseen.
  const std::string members = runTool("unzip", {"-Z1", drive + "/MAILOUT/G0000400.010"}).out;
  if (members.find("B0008400.010") != std::string::npos || members.find("G0001400.010") == std::string::npos)
    faults += "G0000400.010 holds: " + members;
  return faults;
}

std::string findProgram(const std::string& name) {
  const char* path = getenv("PATH");
  std::istringstream folders(path ? path : "/usr/bin:/bin");
  std::string folder;
  while (std::getline(folders, folder, ':')) {
    std::string candidate = folder + "/" + name;
    // Empty PATH entries, which a shell reads as the current folder, are skipped; the first match
    // wins.
    if (!folder.empty() && access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return "";
}

ProgramResult runTool(const std::string& name, const std::vector<std::string>& arguments,
                      const std::string& folder) {
  std::string program = findProgram(name);
  if (program.empty()) return {-1, "", name + " is not installed"};
  return runProgram(program, arguments, folder);
}

}  // namespace e2e
