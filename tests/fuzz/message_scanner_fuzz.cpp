// The route scanner on arbitrary message files, in a temporary folder mounted as the drive.
//
// After every scan: the work copy is gone; an encrypted message, and one with a route line too long
// to rewrite, is unchanged; any other message carries a route line and, route lines and line ends
// aside, the same text as before.
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/dos_drive.h"
#include "platform/dos_file.h"
#include "route/message_scanner.h"
#include "tests/fixtures/scan_test_run.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

std::string root;

void setUp() {
  root = mountScratchDrive("qf_scan_fuzz");
  startScanRun(kTestMonday + 14 * 3600);
}

std::string hostRead(const std::string& name) {
  std::ifstream in(root + "/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

bool beginsWith(const std::string& s, const char* prefix, bool anyCase) {
  for (size_t i = 0; prefix[i]; ++i) {
    if (i >= s.size()) return false;
    char a = s[i], b = prefix[i];
    if (anyCase && a >= 'a' && a <= 'z') a = static_cast<char>(a - 32);
    if (anyCase && b >= 'a' && b <= 'z') b = static_cast<char>(b - 32);
    if (a != b) return false;
  }
  return true;
}

// The text of a file as the scanner sees it, line by line, without the lines that begin as a route
// line and without line feeds. `routeLines` counts the lines that begin exactly "  Route: ",
// `lines` the lines; `longRoute` tells whether a line beginning as a route line is longer than the
// 4,095-character piece the scanner reads at a time.
std::string content(const std::string& name, int* routeLines, int* lines, bool* longRoute,
                    std::string* first = nullptr, std::string* second = nullptr) {
  platform::DosFile in;
  if (!in.open(name, "r")) abort();
  std::string text, line;
  *routeLines = *lines = 0;
  *longRoute = false;
  while (in.getLine(&line, SIZE_MAX)) {
    if (*lines == 0 && first) *first = line;
    if (*lines == 1 && second) *second = line;
    ++*lines;
    if (beginsWith(line, "  Route: ", false)) ++*routeLines;
    if (beginsWith(line, "  Route:", true)) {
      if (line.size() > 4095) *longRoute = true;
      continue;
    }
    for (char c : line)
      if (c != '\n') text += c;
  }
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = (setUp(), true);
  static unsigned runs = 0;
  (void)ready;
  if (++runs % 1024 == 0) {
    closeRunLog();
    runOptions.logMode = 2;
    openRunLog(2);  // started afresh now and then, so that it stays small
  }
  runCounters = RunCounters();
  runState.mainWindowRow = 1;
  clearLoopingBagList();

  const std::string bytes(reinterpret_cast<const char*>(data), size);
  {
    std::ofstream(root + "/M0001100.010", std::ios::binary) << bytes;
    std::ofstream(root + "/ORIGINAL", std::ios::binary) << bytes;
  }
  int16_t outcome = scanMessageRoute("M0001100.010");

  platform::FileInfo info;
  if (platform::fileInfo("QUILLFEN.$$$", &info)) abort();
  int routeBefore, routeAfter, linesBefore, linesAfter;
  bool longBefore, longAfter;
  std::string first, second;
  std::string before = content("ORIGINAL", &routeBefore, &linesBefore, &longBefore, &first, &second);
  bool readable = linesBefore >= 2 && beginsWith(first, "FROM: ", true) &&
                  beginsWith(second, "  TO: ", true);
  if (outcome == ROUTE_ENCRYPTED) {
    if (readable || hostRead("M0001100.010") != bytes || runCounters.encrypted != 1) abort();
    return 0;
  }
  // A route line too long to rewrite whole leaves the message as it came, counted nowhere.
  if (outcome == ROUTE_UNTOUCHED) {
    if (!readable || !longBefore || hostRead("M0001100.010") != bytes || runCounters.started ||
        runCounters.leaving || runCounters.changed || runCounters.updated ||
        runCounters.updatedWithGaps || runCounters.loopingTrapped || runCounters.encrypted)
      abort();
    return 0;
  }
  if (!readable || longBefore || outcome < ROUTE_STARTED || outcome > ROUTE_LOOPING) abort();
  std::string after = content("M0001100.010", &routeAfter, &linesAfter, &longAfter);
  if (routeAfter < 1 || after != before) abort();
  int16_t counted = static_cast<int16_t>(
      runCounters.started + runCounters.leaving + runCounters.changed + runCounters.updated +
      runCounters.updatedWithGaps + runCounters.loopingTrapped + runCounters.encrypted);
  if (counted != 1) abort();
  // A looping message is entered in the list of looping bags by the bag walk, once its bag is
  // known; the scanner itself leaves the list alone.
  if (loopingBagList.newest != nullptr) abort();
  return 0;
}
