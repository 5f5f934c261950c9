// End to end on small and full disks: the built quillfen and archivers over a mail area that lies
// on a tmpfs of a few megabytes of its own, as a DOS drive image or a nearly full disk gives it.
// Mounting needs root; without it each test is skipped and says why.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/e2e_support.h"

namespace {

namespace fs = std::filesystem;
using e2e::ProgramResult;
using e2e::TempFolder;

// A drive of `size` (as tmpfs takes it: "12m", "600k") laid over a temporary folder, with the
// small host of net/node 10/201 on it. Unmounted before the folder goes.
class SmallDrive {
 public:
  explicit SmallDrive(const std::string& size) {
    if (getuid() != 0) {
      why_ = "needs root to mount a small disk (tmpfs)";
      return;
    }
    if (mount("tmpfs", area_.path().c_str(), "tmpfs", 0, ("size=" + size).c_str()) != 0) {
      why_ = std::string("cannot mount a tmpfs here: ") + std::strerror(errno);
      return;
    }
    mounted_ = true;
    e2e::writeSmallHost(area_);
  }
  ~SmallDrive() {
    if (mounted_) umount2(area_.path().c_str(), MNT_DETACH);
  }
  SmallDrive(const SmallDrive&) = delete;
  SmallDrive& operator=(const SmallDrive&) = delete;

  // Empty when the drive stands; otherwise why the test cannot run here.
  const std::string& unavailable() const { return why_; }
  const TempFolder& area() const { return area_; }
  std::string path(const std::string& relative) const { return area_.path() + "/" + relative; }

  // Takes every byte still free on the drive into one file; removing it gives them back.
  void fill() const {
    std::ofstream out(path(kFiller), std::ios::binary);
    const std::string block(64 << 10, 'f');
    while (out.write(block.data(), static_cast<std::streamsize>(block.size()))) {
    }
    // What is left is less than a block: take it byte by byte.
    out.clear();
    out.rdbuf()->pubsetbuf(nullptr, 0);
    while (out.put('f')) {
    }
  }
  void unfill() const { fs::remove(path(kFiller)); }

  ProgramResult quillfen(const std::vector<std::string>& switches) const {
    return e2e::runProgram(e2e::binPath("quillfen"), switches, area_.path(),
                           {{"GTPATH", "C:\\GT"}, {"TZ", "UTC"}});
  }

 private:
  static constexpr const char* kFiller = "FILLER";
  TempFolder area_;
  bool mounted_ = false;
  std::string why_;
};

#define SKIP_WITHOUT(drive)                                              \
  if (!(drive).unavailable().empty()) GTEST_SKIP() << (drive).unavailable()

// Lines of earlier runs, CR LF ended, `count` of them.
std::string earlierLog(int count) {
  std::string log;
  for (int i = 0; i < count; ++i) log += "an earlier run's line number " + std::to_string(i) + "\r\n";
  return log;
}

// /MAXLOG on a full disk: the trimmed log cannot be written, so the log stays as it was and the
// sysop hears why; once there is room again, the next run trims it.
TEST(SmallDiskEndToEnd, TrimOnAFullDiskLeavesTheLogAsItWas) {
  SmallDrive drive("1m");
  SKIP_WITHOUT(drive);
  const std::string old = earlierLog(200);
  drive.area().write("GT/MOSSBAY/QUILLFEN.LOG", old);
  drive.fill();

  ProgramResult r = drive.quillfen({"/MAXLOG:2K", "/NOMSG"});
  const std::string log = drive.area().read("GT/MOSSBAY/QUILLFEN.LOG");
  EXPECT_TRUE(log.compare(0, old.size(), old) == 0) << "the log keeps every line it had, not " << log.size()
                                                    << " bytes";
  EXPECT_NE(r.err.find("quillfen: C:\\GT\\MOSSBAY\\QUILLFEN.LOG (" + drive.path("GT/MOSSBAY/QUILLFEN.LOG") +
                       "): Not Trimmed To 2000 Bytes, Left As It Was: No space left on device"),
            std::string::npos)
      << r.err;
  EXPECT_FALSE(drive.area().exists("GT/MOSSBAY/QUILLFEN.$$$"));

  drive.unfill();
  r = drive.quillfen({"/MAXLOG:2K", "/NOMSG"});
  EXPECT_EQ(r.err.find("Not Trimmed"), std::string::npos) << r.err;
  const std::string trimmed = drive.area().read("GT/MOSSBAY/QUILLFEN.LOG");
  EXPECT_EQ(trimmed.rfind("                ** QUILLFEN.LOG Was Trimmed To 2000 Bytes **\r\n\r\n", 0), 0u)
      << trimmed.substr(0, 200);
  EXPECT_LT(trimmed.size(), 2100u);
}

}  // namespace
