// The host directory comes from GTPATH; this system's net and node from the host's SCHEDULE.BBS.
#include "run/host_config.h"

#include <cstdlib>
#include <string>

#include "platform/command.h"
#include "platform/dos_file.h"
#include "platform/string_helpers.h"
#include "run/error_box.h"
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

}  // namespace

void loadHostDirectory() {
  std::string value;
  if (!platform::getEnvironment("GTPATH", &value)) {
    showErrorBox(ErrorBoxKind::HostPathUnset, "");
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
    showErrorBox(ErrorBoxKind::NetNodeNotFound, path);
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
    showErrorBox(ErrorBoxKind::NetNodeNotFound, path);
    stopRun(2);
  }
}
