// Support for the end-to-end tests: temporary mail areas and running the built programs.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace e2e {

// A temporary folder, removed with everything in it when the object goes.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::string& path() const { return path_; }
  // Writes a file (folders created as needed); `relative` uses "/" separators.
  void write(const std::string& relative, const std::string& content) const;
  std::string read(const std::string& relative) const;
  bool exists(const std::string& relative) const;

 private:
  std::string path_;
};

struct ProgramResult {
  int exitCode = -1;  // -1 when the program did not end normally
  std::string out;
  std::string err;
};

// Runs `program` (a path) with `arguments` in `folder`, with the environment of the test minus the
// names in `unset` and plus `set`, standard input from /dev/null; output captured.
// With `closedPipes`, standard output and error are pipes whose reading ends are closed before the
// program starts, as for `quillfen | (exec 0<&-; true)`: every write to them fails.
ProgramResult runProgram(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& folder,
                         const std::map<std::string, std::string>& set = {},
                         const std::vector<std::string>& unset = {}, bool closedPipes = false);

// The built quillfen and archivers.
std::string binPath(const std::string& name);

// A host directory GT under `area` with a SCHEDULE.BBS of net/node 10/201 and an empty MAILOUT.
void writeSmallHost(const TempFolder& area);

// Runs the built quillfen over `area` with `switches` as if the clock stood at `when` (UTC, as
// "2026-12-20 10:15:00"), under faketime, with GTPATH C:\GT\ and the environment `set` added.
// faketime also shifts the file dates the program reads: files a test compares by date are best
// made under the same faketime (or the run given NO_FAKE_STAT=1).
ProgramResult runQuillfenAt(const TempFolder& area, const std::string& when,
                            const std::vector<std::string>& switches,
                            const std::map<std::string, std::string>& set = {});

// The README's sample mail area, laid out in the folder `drive` (made if it is not there); false
// when it could not be made.
bool writeSampleArea(const std::string& drive);
// What is amiss with a first run over the sample area in `drive`: "" when the run ended with 0,
// said nothing on standard error but of the two bags the sample means it to leave alone, and
// trapped both looping bags, the inner one taken out of its gathering bag.
std::string sampleRunFaults(const std::string& drive, const ProgramResult& run);

// A host message base for writeSmallHost's host: GT.CNF naming C:\GT\MSGS, a SYSOP.BBS whose
// sysop is "Joan Ames", a MESSAGE.CTL of one record numbered 1 and an empty GTMSGS folder.
void writeMessageBase(const TempFolder& area);

// Converts "\n" to "\r\n", as the host's text files are stored.
std::string dosText(const std::string& text);

// The path of a program on PATH, or "" when there is none.
std::string findProgram(const std::string& name);

// Runs the program `name` found on PATH; exit code -1 and a word on standard error when there is
// none.
ProgramResult runTool(const std::string& name, const std::vector<std::string>& arguments,
                      const std::string& folder = "/");

}  // namespace e2e
