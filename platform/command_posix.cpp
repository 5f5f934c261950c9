// The command interpreter on a POSIX host: a DOS command line becomes an argument vector for
// execve, never a shell command, so no character of an argument can start another program.
// Redirections become the child's standard input and output; DOS path arguments become host
// paths; the child runs in the host folder of the current DOS directory.
#include "platform/command.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/console.h"
#include "platform/dos_drive.h"
#include "platform/folder_cache.h"

extern char** environ;

namespace platform {

const char kRunSettingPrefix[] = "QUILLFEN_";

namespace {

std::string programFolder;

// The programs found so far, by the name the command gave, for the program folder and PATH they
// were found with.
struct FoundPrograms {
  std::string programFolder, path;
  std::unordered_map<std::string, std::string> programs;
} found;

// An open descriptor that closes itself.
struct Descriptor {
  int fd = -1;
  Descriptor() = default;
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

struct ParsedLine {
  std::vector<std::string> words;  // program and arguments
  std::string input, output;       // DOS names, empty when not redirected
  bool append = false;
};

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Splits at blanks and takes out the redirections (">FILE", ">>FILE", "<FILE", the name
// optionally after a blank). False when a sign has no name after it.
bool parseLine(const std::string& line, ParsedLine* out) {
  std::vector<std::string> words;
  for (size_t i = 0; i < line.size();) {
    while (i < line.size() && isBlank(line[i])) ++i;
    size_t start = i;
    while (i < line.size() && !isBlank(line[i])) ++i;
    if (i > start) words.push_back(line.substr(start, i - start));
  }
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    if (word[0] != '>' && word[0] != '<') {
      out->words.push_back(word);
      continue;
    }
    bool append = word.compare(0, 2, ">>") == 0;
    std::string name = word.substr(append ? 2 : 1);
    if (name.empty()) {
      if (++i == words.size()) return false;
      name = words[i];
    }
    if (word[0] == '<') {
      out->input = name;
    } else {
      out->output = name;
      out->append = append;
    }
  }
  return true;
}

bool isNul(const std::string& name) {
  std::string upper;
  for (char c : name) upper += char(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  return upper == "NUL" || upper == "NUL:";
}

// Opens a redirection target; -1 when it cannot be opened (or is read-only, for output).
int openRedirection(const std::string& dosName, bool output, bool append) {
  if (isNul(dosName)) return ::open("/dev/null", (output ? O_WRONLY : O_RDONLY) | O_CLOEXEC);
  std::string host;
  if (!hostPath(dosName, &host)) return -1;
  if (!output) return ::open(host.c_str(), O_RDONLY | O_CLOEXEC);
  FileInfo info;
  if (fileInfo(dosName, &info) && (info.attrib & (ATTR_READONLY | ATTR_DIRECTORY))) return -1;
  int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (append ? O_APPEND : O_TRUNC);
  int fd = ::open(host.c_str(), flags, 0666);
  if (fd >= 0) rememberName(host);
  return fd;
}

bool isDosPathWord(const std::string& word) {
  if (word.find('\\') != std::string::npos) return true;
  char c = word.size() >= 2 && word[1] == ':' ? word[0] : '\0';
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool isProgram(const std::string& hostFile) {
  struct stat st;
  return stat(hostFile.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
         access(hostFile.c_str(), X_OK) == 0;
}

// The host file of the program a command names: a DOS path as it resolves, a bare name first in
// the program folder and then along PATH, in any case.
bool findProgram(const std::string& name, std::string* out) {
  if (isDosPathWord(name)) return hostPath(name, out) && isProgram(*out);
  if (name.find('/') != std::string::npos) return false;
  std::string path;
  bool hasPath = getEnvironment("PATH", &path);
  // A run starts the same few archivers hundreds of times; a folder such as /usr/bin is searched
  // for each name once, while the program folder and PATH stay as they were, and a program found
  // is only checked to be still there.
  if (found.programFolder != programFolder || found.path != path) {
    found.programs.clear();
    found.programFolder = programFolder;
    found.path = path;
  }
  auto known = found.programs.find(name);
  if (known != found.programs.end() && isProgram(known->second)) {
    *out = known->second;
    return true;
  }
  std::vector<std::string> folders;
  if (!programFolder.empty()) folders.push_back(programFolder);
  if (hasPath) {
    for (size_t start = 0; start <= path.size();) {
      size_t end = path.find(':', start);
      if (end == std::string::npos) end = path.size();
      // An empty entry would mean the host's own working directory: not a place for programs.
      if (end > start) folders.push_back(path.substr(start, end - start));
      start = end + 1;
    }
  }
  for (const std::string& folder : folders) {
    std::string candidate = folder + "/" + matchHostName(folder, name);
    if (isProgram(candidate)) {
      found.programs[name] = candidate;
      *out = candidate;
      return true;
    }
  }
  return false;
}

// The host form of an argument: a DOS path resolves (its last part keeps its wildcards); any
// other word, or a path that names nothing on this drive, goes as it stands.
std::string hostArgument(const std::string& word) {
  if (!isDosPathWord(word)) return word;
  size_t cut = word.find_last_of("\\/");
  size_t lastStart = cut != std::string::npos ? cut + 1 : 2;  // else it is "C:NAME"
  std::string last = word.substr(lastStart);
  std::string host;
  if (last.find_first_of("*?") != std::string::npos) {
    if (!hostPath(word.substr(0, lastStart), &host)) return word;
    return host + "/" + last;
  }
  if (!hostPath(word, &host)) return word;
  if (last.empty() && host.back() != '/') host += '/';
  return host;
}

// A file in memory holding `text`, positioned at its start, for a child's standard input; -1 when
// it cannot be made.
int memoryFileOf(const std::string& text) {
  int fd = memfd_create("command input", MFD_CLOEXEC);
  if (fd < 0) return -1;
  for (size_t done = 0; done < text.size();) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ::close(fd);
      return -1;
    }
    done += size_t(n);
  }
  if (lseek(fd, 0, SEEK_SET) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Everything in the file from its start; false when it cannot be read.
bool readWhole(int fd, std::string* text) {
  if (lseek(fd, 0, SEEK_SET) != 0) return false;
  char buffer[1 << 14];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    text->append(buffer, size_t(n));
  }
}

unsigned long endedBySignal = 0;

// The end of a child whose outcome is no result (it never started, or the run let it go).
void reap(pid_t child) {
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
}

int waitFor(pid_t child) {
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (!WIFSIGNALED(status)) return -1;
  ++endedBySignal;
  return 128 + WTERMSIG(status);
}

// The child's side of a start, between vfork and exec. The child keeps the run's stop handlers
// until the exec (they only note the signal for the run, whose memory it shares until then), so
// that a Ctrl-C that reaches it before it has left the run's process group does not end it: the
// run stops after it as usual. It runs in a process group of its own, so that a Ctrl-C or hangup of
// the terminal reaches the run alone and the child is never cut off half way; away from the
// terminal's group it must not read the terminal either, which would stop it: its standard
// input is the redirection or NUL. On a terminal its complaints would land in the middle of the
// full-screen display (the result a caller relies on is the files it leaves), so they go to NUL;
// elsewhere (cron, a log) they are kept aside and passed on as the run's own lines. It gets the usual disposition of SIGPIPE, which the run
// ignores. When it cannot start, it writes errno into `report` and ends.
// A descriptor for handing back (`handBack`, or -1) loses its close-on-exec mark, for the child only.
// A child started in the background (`parent` set: the run's process id) ends with the run: a run
// killed outright leaves none of them behind.
[[noreturn]] void startChild(const std::string& folder, int input, int output, bool quietErrors,
                             int errors, int handBack, const std::string& program, char* const* argv,
                             char* const* envp, int report, pid_t parent) {
  int failure = 0;
  if (setpgid(0, 0) != 0 || chdir(folder.c_str()) != 0) failure = errno;
  if (!failure && parent > 0 && prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) failure = errno;
  if (!failure && parent > 0 && getppid() != parent) failure = ESRCH;
  if (!failure && handBack >= 0 && fcntl(handBack, F_SETFD, 0) != 0) failure = errno;
  if (!failure) {
    int in = input >= 0 ? input : ::open("/dev/null", O_RDONLY);
    if (in < 0 || dup2(in, STDIN_FILENO) < 0) failure = errno;
  }
  if (!failure && output >= 0 && dup2(output, STDOUT_FILENO) < 0) failure = errno;
  if (!failure && quietErrors) {
    int nul = ::open("/dev/null", O_WRONLY);
    if (nul < 0 || dup2(nul, STDERR_FILENO) < 0) failure = errno;
  } else if (!failure && errors >= 0 && dup2(errors, STDERR_FILENO) < 0) {
    failure = errno;
  }
  if (!failure) {
    signal(SIGPIPE, SIG_DFL);
    execve(program.c_str(), argv, envp);
    failure = errno;
  }
  while (::write(report, &failure, sizeof failure) < 0 && errno == EINTR) {
  }
  _exit(127);
}

// What a child wrote on its standard error, passed on as the run's own lines: each begins with
// "quillfen: ", so that every line on the run's error stream says which program speaks.
std::string errorsOf(int errors) {
  std::string text;
  if (errors < 0 || lseek(errors, 0, SEEK_SET) != 0) return text;
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(errors, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR)) {
    if (n > 0) text.append(buffer, size_t(n));
  }
  return text;
}

void passOnErrors(const std::string& text) {
  std::string out;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    out += "quillfen: " + text.substr(at, end - at) + "\n";
    at = end + 1;
  }
  for (size_t done = 0; done < out.size();) {
    ssize_t written = ::write(STDERR_FILENO, out.data() + done, out.size() - done);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) break;
    done += size_t(written);
  }
}

// The run's environment with `settings` (NAME=VALUE) in place of any of the same names, and
// without any of the run's own settings (kRunSettingPrefix) that the run did not give: one left
// in the sysop's shell from trying an archiver by hand must not reach the archivers of a run.
std::vector<std::string> childEnvironment(const std::vector<std::string>& settings) {
  const std::string runs = kRunSettingPrefix;
  std::vector<std::string> result;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    const std::string name = text.substr(0, text.find('=') + 1);
    if (text.compare(0, runs.size(), runs) == 0) continue;
    if (std::none_of(settings.begin(), settings.end(),
                     [&](const std::string& s) { return s.compare(0, name.size(), name) == 0; }))
      result.push_back(text);
  }
  result.insert(result.end(), settings.begin(), settings.end());
  return result;
}

// What a child handed back on `fd`: at most kHandBackMax bytes from the start.
std::string readHandBack(int fd) {
  char buffer[kHandBackMax];
  ssize_t n;
  while ((n = ::pread(fd, buffer, sizeof buffer, 0)) < 0 && errno == EINTR) {
  }
  return n > 0 ? std::string(buffer, size_t(n)) : std::string();
}

// A started child and what the run keeps of it until it is collected: the memory files of its
// standard output, its complaints and what it hands back (-1 where there is none).
struct Started {
  pid_t pid = -1;
  int output = -1, errors = -1, handBack = -1;
};

// The start of the child; false, with errno saying why, when it cannot start. A child started in
// the background (`background`) ends with the run, and the screen is not brought up to date for it:
// nothing is waited on.
bool launch(const std::string& commandLine, const std::vector<std::string>& environment,
            const CommandData& data, bool background, Started* started) {
  std::string* const handedBack = data.handedBack;
  if (handedBack) handedBack->clear();
  ParsedLine line;
  if (!parseLine(commandLine, &line)) return false;
  // The output file is made first, so that it stands empty even when the program is missing.
  Descriptor input, output;
  if (data.output) {
    data.output->clear();
    if ((output.fd = memfd_create("command output", MFD_CLOEXEC)) < 0) return false;
  } else if (!line.output.empty() && (output.fd = openRedirection(line.output, true, line.append)) < 0) {
    return false;
  }
  if (data.input) {
    if ((input.fd = memoryFileOf(*data.input)) < 0) return false;
  } else if (!line.input.empty() && (input.fd = openRedirection(line.input, false, false)) < 0) {
    return false;
  }
  std::string program, folder;
  if (line.words.empty() || !findProgram(line.words[0], &program)) {
    errno = ENOENT;
    return false;
  }
  if (!hostPath(currentDirectory(), &folder)) return false;

  std::vector<std::string> arguments{program};
  for (size_t i = 1; i < line.words.size(); ++i) arguments.push_back(hostArgument(line.words[i]));
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  // A descriptor above the standard three (which the child's redirections take over), in memory.
  Descriptor handBack;
  std::vector<std::string> given = environment;
  if (handedBack) {
    Descriptor made;
    made.fd = memfd_create("archiver report", MFD_CLOEXEC);
    if (made.fd < 0 || (handBack.fd = fcntl(made.fd, F_DUPFD_CLOEXEC, 3)) < 0) return false;
    given.push_back(std::string(kArchiverReportVariable) + "=" + std::to_string(handBack.fd));
  }
  std::vector<std::string> settings = childEnvironment(given);
  std::vector<char*> envp;
  for (std::string& setting : settings) envp.push_back(setting.data());
  envp.push_back(nullptr);

  // Everything the child needs is made before the start: the child shares the run's memory
  // until its exec (as a spawn does, without copying the run) and makes system calls only.
  const bool quietErrors = isatty(STDERR_FILENO);
  // Elsewhere its complaints are kept aside (in memory) and passed on when it has ended.
  Descriptor errors;
  if (!quietErrors) errors.fd = memfd_create("archiver errors", MFD_CLOEXEC);
  // The screen shows everything so far while the child works.
  if (!background) console().flush();
  const pid_t parent = background ? getpid() : 0;
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return false;
  pid_t child = vfork();
  if (child < 0) {
    ::close(report[0]);
    ::close(report[1]);
    return false;
  }
  if (child == 0)
    startChild(folder, input.fd, output.fd, quietErrors, errors.fd, handBack.fd, program, argv.data(),
               envp.data(), report[1], parent);
  ::close(report[1]);
  // The pipe closes unread at the exec; an errno comes through it when the child could not start.
  int childErrno = 0;
  ssize_t got;
  while ((got = ::read(report[0], &childErrno, sizeof childErrno)) < 0 && errno == EINTR) {
  }
  ::close(report[0]);
  if (got > 0) {
    reap(child);
    errno = childErrno;
    return false;
  }
  started->pid = child;
  std::swap(started->output, output.fd);
  std::swap(started->errors, errors.fd);
  std::swap(started->handBack, handBack.fd);
  return true;
}

// What the child left, once it has ended: its output and what it handed back into `data`, its
// complaints into `errors` (passed on at once when `errors` is null). Closes its descriptors.
// False when its output could not be read.
bool takeWhatItLeft(Started* started, const CommandData& data, std::string* errors) {
  Descriptor output, errorFile, handBack;
  output.fd = started->output;
  errorFile.fd = started->errors;
  handBack.fd = started->handBack;
  *started = Started();
  if (errors)
    *errors = errorsOf(errorFile.fd);
  else
    passOnErrors(errorsOf(errorFile.fd));
  bool read = !data.output || readWhole(output.fd, data.output);
  if (data.handedBack) *data.handedBack = readHandBack(handBack.fd);
  return read;
}

// The start of the child and the wait for it; -1, with errno saying why, when it cannot start.
int startAndWait(const std::string& commandLine, const std::vector<std::string>& environment,
                 const CommandData& data) {
  Started started;
  if (!launch(commandLine, environment, data, false, &started)) return -1;
  int status = waitFor(started.pid);
  if (!takeWhatItLeft(&started, data, nullptr)) status = -1;
  // The child made, removed and renamed whatever it liked: the drive takes that in.
  catchUpWithChanges();
  return status;
}

}  // namespace

int runCommandLine(const std::string& commandLine, const std::vector<std::string>& environment,
                   const CommandData& data) {
  errno = 0;
  const int status = startAndWait(commandLine, environment, data);
  // Why no status came back is kept for the caller: every step that fails leaves its errno.
  if (status < 0) keepError(errno != 0 ? errno : EIO);
  return status;
}

bool BackgroundCommand::start(const std::string& commandLine, const std::vector<std::string>& environment,
                              bool handBack) {
  abandon();
  std::string output, handedBack;
  CommandData data;
  data.output = &output;
  if (handBack) data.handedBack = &handedBack;
  Started started;
  if (!launch(commandLine, environment, data, true, &started)) return false;
  pid_ = started.pid;
  output_ = started.output;
  errors_ = started.errors;
  handBack_ = started.handBack;
  reaped_ = false;
  return true;
}

bool BackgroundCommand::ended() {
  if (pid_ <= 0 || reaped_) return pid_ > 0;
  pid_t got;
  while ((got = waitpid(pid_, &waitStatus_, WNOHANG)) < 0 && errno == EINTR) {
  }
  reaped_ = got == pid_;
  return reaped_;
}

bool BackgroundCommand::collect(BackgroundResult* result) {
  if (pid_ <= 0) return false;
  while (!reaped_) {
    if (waitpid(pid_, &waitStatus_, 0) == pid_) reaped_ = true;
    else if (errno != EINTR) break;
  }
  const bool exited = reaped_ && WIFEXITED(waitStatus_);
  Started started;
  started.output = output_;
  started.errors = errors_;
  started.handBack = handBack_;
  output_ = errors_ = handBack_ = -1;
  pid_ = -1;
  *result = BackgroundResult();
  CommandData data;
  data.output = &result->output;
  data.handedBack = started.handBack >= 0 ? &result->handedBack : nullptr;
  return takeWhatItLeft(&started, data, &result->errors) && exited;
}

void BackgroundCommand::abandon() {
  if (pid_ > 0 && !reaped_) {
    ::kill(pid_, SIGKILL);
    reap(pid_);
  }
  for (int fd : {output_, errors_, handBack_})
    if (fd >= 0) ::close(fd);
  pid_ = output_ = errors_ = handBack_ = -1;
  reaped_ = false;
}

void deliverBackgroundResult(const BackgroundResult& result) {
  console().flush();
  passOnErrors(result.errors);
  catchUpWithChanges();
}

unsigned long childrenEndedBySignal() { return endedBySignal; }

void setProgramFolder(const std::string& hostFolder) { programFolder = hostFolder; }

const std::string& programFolderPath() { return programFolder; }

bool programFound(const std::string& name) {
  std::string program;
  return findProgram(name, &program);
}

bool getEnvironment(const std::string& name, std::string* value) {
  const char* text = std::getenv(name.c_str());
  if (!text) return false;
  *value = text;
  return true;
}

}  // namespace platform
