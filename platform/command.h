// The command interpreter: runs one DOS command line as a child program and waits for it.
//
// No shell is ever involved. The line is split into words at blanks; ">NUL", ">FILE" and "<FILE"
// (with or without a blank after the sign) are redirections; the first word names the program,
// found first beside the quillfen executable and then on PATH, without regard to case. Every
// argument that is a DOS path (it holds a "\" or starts with a drive letter) is handed over as
// its host path; the last component may keep its wildcards. The child starts in the host folder
// of the current DOS directory.
#pragma once

#include <string>
#include <vector>

namespace platform {

// Returns the child's exit status, or -1 when the program cannot be found or started (an output
// redirection file is then left created and empty, as DOS leaves it); lastError() then says why
// a program was not started: ENOENT when it is neither beside quillfen nor on PATH.
// `environment` adds settings of the form NAME=VALUE to the run's environment, for this child
// only (a setting of the same name takes the place of the run's).
// With `data.handedBack`, the child may hand a short text back to the run: it gets a descriptor of
// its own, named by its number in kArchiverReportVariable, and what it last wrote there from the
// start (at most kHandBackMax bytes) is put in `handedBack` (empty when it wrote nothing).
// The run's own settings for its children are named kRunSettingPrefix + a name of their own: a
// child has only those that the run gives it in `environment`, never any of them that the run's
// own environment holds.
constexpr size_t kHandBackMax = 256;
extern const char kRunSettingPrefix[];  // "QUILLFEN_"
// `data` gives the child's standard input from memory and takes its standard output into memory
// (in place of a "<FILE" or ">FILE" redirection): data that never is part of the line and never
// stands as a file on any drive.
struct CommandData {
  const std::string* input = nullptr;  // the whole of the child's standard input, when set
  std::string* output = nullptr;       // receives all the child wrote on standard output, when set
  std::string* handedBack = nullptr;   // receives what the child handed back (see above), when set
};
int runCommandLine(const std::string& commandLine, const std::vector<std::string>& environment = {},
                   const CommandData& data = {});

// A command line started now and collected later, while the run goes on with other work: for a
// child that writes nothing on any drive (a listing), whose output is taken into memory. Nothing
// of it reaches the run (its complaints, the drive's catching up with changes) until the run takes
// it with deliver(). One that is let go (abandon(), the end of its record, the end of the run,
// even a run killed outright) is ended by SIGKILL and reaped, and leaves nothing behind.
struct BackgroundResult {
  std::string output;      // all the child wrote on standard output
  std::string handedBack;  // what it handed back (kArchiverReportVariable), when asked for
  std::string errors;      // what it wrote on standard error (empty on a terminal: see below)
};
class BackgroundCommand {
 public:
  BackgroundCommand() = default;
  BackgroundCommand(const BackgroundCommand&) = delete;
  BackgroundCommand& operator=(const BackgroundCommand&) = delete;
  ~BackgroundCommand() { abandon(); }

  // Starts the line as runCommandLine would (its standard output into memory, with `handBack` a
  // descriptor to hand back on). False when no child runs: it could not be started, and the caller
  // runs the line itself, which names why.
  bool start(const std::string& commandLine, const std::vector<std::string>& environment, bool handBack);
  bool running() const { return pid_ > 0; }
  // Whether the child has ended, without waiting for it.
  bool ended();
  // Waits for the child and takes what it left. False when that is no result: it was ended by a
  // signal, or its output could not be read.
  bool collect(BackgroundResult* result);
  // Ends the child (SIGKILL) and reaps it, if one is running; what it left is thrown away.
  void abandon();

 private:
  int pid_ = -1;
  int output_ = -1, errors_ = -1, handBack_ = -1;
  bool reaped_ = false;
  int waitStatus_ = 0;
};
// Takes a collected child's result into the run, where a run-and-wait of the same line would have
// ended: the screen brought up to date, its complaints passed on as the run's own lines, the drive
// catching up with changes.
void deliverBackgroundResult(const BackgroundResult& result);

// How many children so far were ended by a signal (a kill of every process of the job, say, as a
// service manager stops it). What such a child left is not a result: callers compare two readings
// to know whether it happened.
unsigned long childrenEndedBySignal();

// The folder holding the running executable; programs there are found first. Set at start-up
// from the program's path; tests set it to the build's bin folder.
void setProgramFolder(const std::string& hostFolder);
const std::string& programFolderPath();

// Whether a command line's first word `name` names a program that would be found.
bool programFound(const std::string& name);

// Environment lookup; false when the variable is not set.
bool getEnvironment(const std::string& name, std::string* value);

}  // namespace platform
