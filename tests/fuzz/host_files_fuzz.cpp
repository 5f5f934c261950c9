// The readers of the files a run finds in the host directory, on arbitrary contents, in a
// temporary folder mounted as the drive with the memory console.
//
// Input: a byte that chooses the file, then its contents.
//   0  SCHEDULE.BBS, read for this system's net and node: the run either knows both (neither is
//      -1) or stops with exit code 2.
//   1  MOSSBAY\QUILLFEN.LOG, trimmed to the limit in the next two bytes: a log that reached the
//      limit is replaced by one that begins with the trim note, and the trim runs once.
//   2  GT.CNF, SYSOP.BBS and MESSAGE.CTL (each after two bytes of its length, the last taking the
//      rest), for a message to the sysop: a MESSAGE.CTL that the message does not reach is left
//      as it was, one that it reaches gains exactly one record after its old bytes.
//   3  MOSSBAY\QUILLFEN.STS after a byte for the day of the run and nine counters of two bytes:
//      the ledger is one record afterwards, holding the old week plus this run, or, when the week
//      ended or the old record was cut short, a new week from this run.
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "platform/console.h"
#include "platform/dos_drive.h"
#include "platform/folder_cache.h"
#include "platform/clock.h"
#include "platform/memory_console.h"
#include "reports/message_base.h"
#include "reports/weekly_ledger.h"
#include "app/host_config.h"
#include "run/run_log.h"
#include "run/run_records.h"
#include "run/termination.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

std::string root;

// 2026-12-20 12:00 UTC, a Sunday.
constexpr int64_t kSunday = 1797768000;

void setUp() {
  setenv("TZ", "UTC", 1);
  tzset();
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

void checkMessageBase(FuzzInput& in) {
  namespace fs = std::filesystem;
  fs::remove_all(root + "/GT/MSGS");
  fs::create_directories(root + "/GT/MSGS/GTMSGS");
  platform::forgetAllListings();
  hostWrite("GT.CNF", in.text(in.word()));
  hostWrite("SYSOP.BBS", in.text(in.word()));
  const std::string control = in.rest();
  hostWrite("MSGS/MESSAGE.CTL", control);
  platform::setFixedTime(kSunday);
  int result = postSysopMessage("Looping Bag Trapped", [](platform::DosFile& text) {
    text.write("A bag was trapped.\n");
  });
  platform::clearFixedTime();
  if (result != kMessagePosted && result != kNoHostConfiguration && result != kNoMessageBase)
    abort();
  const std::string after = hostRead("MSGS/MESSAGE.CTL");
  if (after != control && (after.size() != control.size() + 128 || after.compare(0, control.size(), control) != 0))
    abort();
  if (after != control && result != kMessagePosted) abort();
}

void checkWeeklyLedger(FuzzInput& in) {
  const int64_t now = kSunday + 86400 * (in.byte() % 8);
  RunCounters run;
  // In the order the file keeps them.
  int32_t RunCounters::*const counts[] = {&RunCounters::started, &RunCounters::updated,
      &RunCounters::updatedWithGaps, &RunCounters::changed, &RunCounters::leaving,
      &RunCounters::loopingTrapped, &RunCounters::zipBags, &RunCounters::arcBags,
      &RunCounters::encrypted};
  for (auto count : counts) run.*count = static_cast<int16_t>(in.word());
  runCounters = run;
  const std::string before = in.rest();
  hostWrite("MOSSBAY/QUILLFEN.STS", before);
  std::filesystem::remove(root + "/GT/WEEK.TXT");
  runOptions.statsMode = 2;
  runOptions.statsFile = "C:\\GT\\WEEK.TXT";
  platform::setFixedTime(now);
  updateWeeklyLedger();
  platform::clearFixedTime();

  const std::string after = hostRead("MOSSBAY/QUILLFEN.STS");
  if (after.size() != 22) abort();
  auto field = [](const std::string& bytes, size_t at, size_t size) {
    uint32_t v = 0;
    for (size_t i = 0; i < size; ++i) v |= uint32_t(uint8_t(bytes[at + i])) << (8 * i);
    return v;
  };
  const bool reported = std::filesystem::exists(root + "/GT/WEEK.TXT");
  const bool fresh = before.size() < 22;
  if (fresh && reported) abort();
  if (fresh || reported) {
    if (field(after, 0, 4) != static_cast<uint32_t>(now)) abort();
    for (size_t i = 0; i < 9; ++i) {
      uint32_t expected = reported ? 0 : static_cast<uint16_t>(run.*counts[i]);
      if (field(after, 4 + 2 * i, 2) != expected) abort();
    }
  } else {
    if (after.compare(0, 4, before, 0, 4) != 0) abort();
    for (size_t i = 0; i < 9; ++i) {
      uint32_t expected = static_cast<uint16_t>(field(before, 4 + 2 * i, 2) + uint16_t(run.*counts[i]));
      if (field(after, 4 + 2 * i, 2) != expected) abort();
    }
  }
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
  switch (in.byte() % 4) {
    case 0:
      checkSchedule(in.rest());
      break;
    case 1: {
      uint32_t limit = in.word();
      checkTrim(limit, in.rest());
      break;
    }
    case 2:
      checkMessageBase(in);
      break;
    default:
      checkWeeklyLedger(in);
      break;
  }
  return 0;
}
