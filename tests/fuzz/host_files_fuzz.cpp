// The readers of the files a run finds in the host directory, on arbitrary contents, in a
// temporary folder mounted as the drive with the memory console.
//
// Input: a byte that chooses the file, then its contents.
//   0  SCHEDULE.BBS, read for this system's net and node: the run either knows both (neither is
//      -1) or stops with exit code 2.
//   1  MOSSBAY\QUILLFEN.LOG, trimmed to the limit in the next two bytes: a log that reached the
//      limit is replaced by one that begins with the trim note, and the trim runs once.
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "platform/console.h"
#include "platform/dos_drive.h"
#include "platform/memory_console.h"
#include "run/host_config.h"
#include "run/run_log.h"
#include "run/run_records.h"
#include "run/termination.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

std::string root;

void setUp() {
  root = mountScratchDrive("qf_host_fuzz");
  platform::installConsole(std::make_unique<platform::MemoryConsole>());
  std::filesystem::create_directories(root + "/GT/MOSSBAY");
}

void hostWrite(const std::string& name, const std::string& bytes) {
  std::ofstream(root + "/GT/" + name, std::ios::binary) << bytes;
}

std::string hostRead(const std::string& name) {
  std::ifstream in(root + "/GT/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void checkSchedule(const std::string& bytes) {
  hostWrite("SCHEDULE.BBS", bytes);
  int code = runGuarded([] { loadOwnAddress(); });
  if (code == 0 && (runState.ownNet == -1 || runState.ownNode == -1)) abort();
  if (code != 0 && code != 2) abort();
}

void checkTrim(uint32_t limit, const std::string& bytes) {
  hostWrite("MOSSBAY/QUILLFEN.LOG", bytes);
  runOptions.logMode = 1;
  runOptions.maxLogBytes = limit;
  openRunLog(1);
  if (!runLogOpen()) abort();
  logWrite("a line of this run\n");
  trimRunLog();
  closeRunLog();
  if (limit == 0) return;
  const bool trimmed = runOptions.maxLogBytes == 0;
  if (trimmed && hostRead("MOSSBAY/QUILLFEN.LOG").compare(0, 18, "                **") != 0) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = (setUp(), true);
  (void)ready;
  if (size == 0) return 0;
  resetRunRecords();
  runState.hostDirectory = "C:\\GT\\";
  runState.startTime = 1797811200;
  FuzzInput in{data, size};
  if (in.byte() % 2 == 0) {
    checkSchedule(in.rest());
  } else {
    uint32_t limit = in.word();
    checkTrim(limit, in.rest());
  }
  return 0;
}
