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
#include "run/exit_codes.h"
#include "run/sysop_notice.h"
#include "run/run_records.h"
#include "run/termination.h"

namespace {

// Lines are read in pieces of at most this many characters; each piece is tested like a line.
constexpr size_t kLinePiece = 198;

// The numbers a route line carries for this system: 16-bit, and an address is not negative (-1
// stands for "not found").
constexpr long kLargestAddressNumber = 32767;

// One field of this system's address as SCHEDULE.BBS gives it: the value, and the line's text
// when the number there is out of range (the run is then refused rather than writing a wrapped
// address into every route line).
struct AddressField {
  int16_t* value;
  std::string outOfRange;
};

// Reads a signed decimal number after leading blanks, as "%d" would; a line without one leaves
// the field as it was.
void readAddressNumber(const std::string& line, size_t after, AddressField& field) {
  const char* start = line.c_str() + after;
  char* end = nullptr;
  errno = 0;
  long n = std::strtol(start, &end, 10);
  if (end == start) return;
  if (n == -1) {  // counts as no number at all, as ever: a later line may still give one
    *field.value = -1;
    field.outOfRange.clear();
    return;
  }
  if (errno == ERANGE || n < 0 || n > kLargestAddressNumber) {
    *field.value = 0;  // known, for the reading to stop as it would; refused below
    std::string text = line;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    field.outOfRange = platform::listingText(text);
    return;
  }
  *field.value = static_cast<int16_t>(n);
  field.outOfRange.clear();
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

// GTPATH as one path from the root of its drive, as the sysop means it: "GT" and "C:GT" are
// C:\GT\, however the current directory moves during the run. Upper case, ending with "\".
std::string resolvedHostDirectory(std::string value) {
  for (char& c : value) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  std::string drive = "C:";
  if (value.size() >= 2 && value[1] == ':') {
    drive = value.substr(0, 2);
    value.erase(0, 2);
  }
  std::string path = drive;
  if (value.empty() || (value[0] != '\\' && value[0] != '/')) path += '\\';
  path += value;
  if (path.back() != '\\') path += '\\';
  return path;
}

// Why SCHEDULE.BBS could not be opened, and where the program looked. When the host directory
// itself is what is wrong (another drive, no such folder, a file), GTPATH is blamed and what it
// names on Linux is said; C: is the folder the program was started in, so a run started from
// the wrong folder finds nothing.
std::string missingScheduleReason(int error) {
  std::string gtpath;
  platform::getEnvironment("GTPATH", &gtpath);
  std::string hint = linuxPathHint(gtpath);
  if (!hint.empty()) return systemReason(error) + hint;
  const std::string& host = runState.hostDirectory;
  const std::string named = "GTPATH=" + platform::listingText(gtpath) + " names ";
  const std::string folder = host.size() > 3 ? host.substr(0, host.size() - 1) : host;
  if (host.compare(0, 2, "C:") != 0) {
    return named + folder + ": Quillfen sees only drive C:, the folder it was started in (" +
           platform::driveRoot() + ")";
  }
  platform::FileInfo info;
  if (!platform::fileInfo(folder, &info)) {
    // A folder that stands but cannot be reached (a parent closed to the run's user) is no
    // missing one: the system's reason says which.
    const int missing = platform::lastError();
    if (missing != ENOENT && missing != ENOTDIR) return systemReason(missing);
    return named + namedPath(folder) + ": no such folder (C: is the folder Quillfen was started in, " +
           platform::driveRoot() + ")";
  }
  if (!(info.attrib & platform::ATTR_DIRECTORY)) {
    return named + namedPath(folder) + ": a file, not a folder";
  }
  return systemReason(error);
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
    stopRun(kExitNoHostPath);
  }
  runState.hostDirectory = resolvedHostDirectory(value);
}

void loadOwnAddress() {
  runState.ownNet = -1;
  runState.ownNode = -1;
  const std::string path = runState.hostDirectory + "SCHEDULE.BBS";

  platform::DosFile schedule;
  if (!schedule.open(path, "rt")) {
    showErrorBox(ErrorBoxKind::NetNodeNotFound, path, missingScheduleReason(platform::lastError()));
    stopRun(kExitNoAddress);
  }
  AddressField net{&runState.ownNet, ""}, node{&runState.ownNode, ""};
  std::string piece;
  while ((runState.ownNet == -1 || runState.ownNode == -1) &&
         schedule.getLine(&piece, kLinePiece + 1)) {
    if (platform::beginsWithIgnoringCase(piece, "NET=")) {
      readAddressNumber(piece, 4, net);
    } else if (platform::beginsWithIgnoringCase(piece, "NODE=")) {
      readAddressNumber(piece, 5, node);
    }
  }
  schedule.close();
  for (const AddressField* field : {&net, &node}) {
    if (field->outOfRange.empty()) continue;
    showErrorBox(ErrorBoxKind::NetNodeNotFound, path,
                 "its line " + field->outOfRange + " is out of range: a " + (field == &net ? "net" : "node") +
                     " is a number from 0 to " + std::to_string(kLargestAddressNumber));
    stopRun(kExitNoAddress);
  }
  if (runState.ownNet == -1 || runState.ownNode == -1) {
    const char* missing = runState.ownNet == -1 && runState.ownNode == -1 ? "NET= and NODE= lines"
                          : runState.ownNet == -1                         ? "NET= line"
                                                                          : "NODE= line";
    showErrorBox(ErrorBoxKind::NetNodeNotFound, path,
                 std::string("it has no ") + missing + " with a number (other than -1) at a line's start");
    stopRun(kExitNoAddress);
  }
}
