// The host directory comes from GTPATH; this system's net and node from the host's SCHEDULE.BBS.
#include "app/host_config.h"

#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/command.h"
#include "platform/dos_drive.h"
#include "platform/dos_file.h"
#include "platform/string_helpers.h"
#include "run/error_box.h"
#include "run/sysop_notice.h"
#include "run/run_records.h"
#include "run/termination.h"

namespace {

// Lines are read in pieces of at most this many characters; each piece is tested like a line.
constexpr size_t kLinePiece = 198;

// Reads a signed decimal number after leading blanks, as "%d" would; false when there is none.
// The value is kept as the 16-bit number the fields hold.
bool readSigned(const std::string& text, int16_t* value) {
  const char* start = text.c_str();
  char* end = nullptr;
  long n = std::strtol(start, &end, 10);
  if (end == start) return false;
  *value = static_cast<int16_t>(n);
  return true;
}

// A GTPATH written as a Linux path ("/srv/bbs/GT") reads as a DOS path from the drive's root, which
// is seldom what was meant: the sysop is told how to write it. When the Linux path lies inside
// the folder that is drive C:, the DOS path it stands for is named.
std::string linuxPathHint(const std::string& gtpath) {
  if (gtpath.empty() || gtpath[0] != '/') return std::string();
  std::string root = platform::driveRoot();
  std::string example = "C:\\GT";
  if (gtpath.size() > root.size() && gtpath.compare(0, root.size(), root) == 0 &&
      gtpath[root.size()] == '/') {
    example = "C:" + gtpath.substr(root.size());
    for (char& c : example)
      if (c == '/') c = '\\';
  }
  return "; GTPATH is " + gtpath + ": it must be a DOS path on drive C: (" + root +
         "), such as " + example;
}

// Why SCHEDULE.BBS could not be opened, and where the program looked: C: is the folder it was
// started in, so a run started from the wrong folder finds nothing.
std::string missingScheduleReason(int error) {
  std::string gtpath;
  platform::getEnvironment("GTPATH", &gtpath);
  std::string hint = linuxPathHint(gtpath);
  if (hint.empty() && (error == ENOENT || error == ENOTDIR)) {
    hint = "; C: is the folder Quillfen was started in, " + platform::driveRoot() +
           ": start it from the BBS's drive";
  }
  return systemReason(error) + hint;
}

}  // namespace

void loadHostDirectory() {
  std::string value;
  // An empty GTPATH names no host directory either: it is taken as not set, rather than as the
  // root of the drive.
  const bool set = platform::getEnvironment("GTPATH", &value);
  if (!set || value.empty()) {
    showErrorBox(ErrorBoxKind::HostPathUnset, "",
                 std::string(set ? "it is empty; " : "") +
                     "set it to the host directory as a DOS path, such as GTPATH='C:\\GT'");
    stopRun(4);
  }
  if (value.empty() || value.back() != '\\') value += '\\';
  for (char& c : value) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  runState.hostDirectory = value;
}

void loadOwnAddress() {
  runState.ownNet = -1;
  runState.ownNode = -1;
  const std::string path = runState.hostDirectory + "SCHEDULE.BBS";

  platform::DosFile schedule;
  if (!schedule.open(path, "rt")) {
    showErrorBox(ErrorBoxKind::NetNodeNotFound, path, missingScheduleReason(platform::lastError()));
    stopRun(2);
  }
  std::string piece;
  while ((runState.ownNet == -1 || runState.ownNode == -1) &&
         schedule.getLine(&piece, kLinePiece + 1)) {
    if (platform::beginsWithIgnoringCase(piece, "NET=")) {
      readSigned(piece.substr(4), &runState.ownNet);
    } else if (platform::beginsWithIgnoringCase(piece, "NODE=")) {
      readSigned(piece.substr(5), &runState.ownNode);
    }
  }
  schedule.close();
  if (runState.ownNet == -1 || runState.ownNode == -1) {
    const char* missing = runState.ownNet == -1 && runState.ownNode == -1 ? "NET= and NODE= lines"
                          : runState.ownNet == -1                         ? "NET= line"
                                                                          : "NODE= line";
    showErrorBox(ErrorBoxKind::NetNodeNotFound, path,
                 std::string("it has no ") + missing + " with a number (other than -1) at a line's start");
    stopRun(2);
  }
}
