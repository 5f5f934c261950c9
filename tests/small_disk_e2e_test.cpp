// End to end on small and full disks: the built quillfen and archivers over a mail area that lies
// on a tmpfs of a few megabytes of its own, as a DOS drive image or a nearly full disk gives it.
// Mounting needs root; without it each test is skipped and says why.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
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

  // Makes the drive `size` big; what stands on it stays.
  bool resize(const std::string& size) const {
    return mount("tmpfs", area_.path().c_str(), "tmpfs", MS_REMOUNT, ("size=" + size).c_str()) == 0;
  }

  ProgramResult quillfen(const std::vector<std::string>& switches, const std::string& program = "",
                         std::map<std::string, std::string> set = {}) const {
    set["GTPATH"] = "C:\\GT";
    set["TZ"] = "UTC";
    return e2e::runProgram(program.empty() ? e2e::binPath("quillfen") : program, switches, area_.path(), set);
  }

 private:
  static constexpr const char* kFiller = "FILLER";
  TempFolder area_;
  bool mounted_ = false;
  std::string why_;
};

#define SKIP_WITHOUT(drive)                                              \
  if (!(drive).unavailable().empty()) GTEST_SKIP() << (drive).unavailable()

// A message from Anna to Ben with a route that names this system (10/201) once.
std::string message(const std::string& body = "Hello") {
  return "FROM: Anna\r\n  TO: Ben\r\n" + body + "\r\n  Route: 10/100m9 10/201\r\n.ORIGIN: Hill BBS\r\n";
}

// Writes a ZIP archive `hostPath` with Python's zipfile, its members deflated: pairs of a name and
// its bytes.
void writeZip(const std::string& hostPath, const std::vector<std::pair<std::string, std::string>>& members) {
  TempFolder stage;
  const char* script = R"(
import os, sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as z:
    for name in sys.argv[3:]:
        z.write(os.path.join(sys.argv[2], name), name)
    z.comment = b"small disk"
)";
  std::vector<std::string> args = {"-c", script, hostPath, stage.path()};
  for (const auto& [name, text] : members) {
    stage.write(name, text);
    args.push_back(name);
  }
  ProgramResult r = e2e::runTool("python3", args);
  ASSERT_EQ(r.exitCode, 0) << r.err;
}

// The same as the bag `relative` of the drive.
void writeZipBag(const SmallDrive& drive, const std::string& relative,
                 const std::vector<std::pair<std::string, std::string>>& members) {
  writeZip(drive.path(relative), members);
}

// The bytes of a ZIP archive of `members`.
std::string zipBytes(const std::vector<std::pair<std::string, std::string>>& members) {
  TempFolder stage;
  writeZip(stage.path() + "/OUT.ZIP", members);
  return stage.read("OUT.ZIP");
}

std::string zipMember(const SmallDrive& drive, const std::string& relative, const std::string& member) {
  return e2e::runTool("unzip", {"-p", drive.path(relative), member}).out;
}

// Whether a message's route was brought up to date for the bag's destination 10/<node>.
bool routedTo(const std::string& text, const std::string& node) {
  const size_t at = text.find("  Route: 10/100m9 10/201");
  if (at == std::string::npos) return false;
  const std::string line = text.substr(at, text.find("\r\n", at) - at);
  return line.size() > 7 && line.substr(line.size() - 7) == " 10/" + node;
}

bool ledgerNames(const SmallDrive& drive, const std::string& bag) {
  return drive.area().read("GT/QUILLFEN.DAT").find(bag + " ") != std::string::npos;
}

std::string runLog(const SmallDrive& drive) {
  std::string log = drive.area().read("GT/MOSSBAY/QUILLFEN.LOG");
  std::string plain;
  for (char c : log)
    if (c != '\r') plain += c;
  return plain;
}

// A drive of a megabyte, as small as a DOS drive image gets: a bag of a few kilobytes is
// processed; one that would not fit is left as it is, with what it needs and what there is, in
// kilobytes where that is what they come to.
TEST(SmallDiskEndToEnd, ATinyDriveProcessesWhatFitsAndSaysWhatDoesNot) {
  SmallDrive drive("1m");
  SKIP_WITHOUT(drive);
  writeZipBag(drive, "MAILOUT/B0000300.010", {{"M0000001.010", message(std::string(4000, 's'))}});
  const std::string large = message(std::string(1000 << 10, 'l'));
  writeZipBag(drive, "MAILOUT/B0000301.010", {{"M0000001.010", large}});
  const std::string before = drive.area().read("MAILOUT/B0000301.010");

  ProgramResult r = drive.quillfen({"/NOMSG"});
  EXPECT_TRUE(routedTo(zipMember(drive, "MAILOUT/B0000300.010", "M0000001.010"), "300")) << runLog(drive);
  EXPECT_TRUE(ledgerNames(drive, "B0000300.010"));

  const std::string log = runLog(drive);
  const std::string refused = "B0000301.010  <---  Would Unpack To " + std::to_string((large.size() + 1023) / 1024) +
                              " KB, Needs 2 MB In All, ";
  const size_t at = log.find(refused);
  ASSERT_NE(at, std::string::npos) << log;
  const std::string rest = log.substr(at + refused.size(), log.find('\n', at) - at - refused.size());
  EXPECT_NE(rest.find(" KB Free, Disk Too Full, Left As It Is"), std::string::npos) << rest;
  EXPECT_NE(r.err.find("B0000301.010 (" + drive.path("MAILOUT/B0000301.010") + "): " +
                       refused.substr(20) + rest),
            std::string::npos)
      << r.err;
  EXPECT_FALSE(ledgerNames(drive, "B0000301.010"));
  EXPECT_EQ(drive.area().read("MAILOUT/B0000301.010"), before);
}

// A file system that tells no size at all (statvfs all zeros, as some FUSE mounts give) is one
// whose room is unknown, not a full one: its bags are processed.
TEST(SmallDiskEndToEnd, ADiskThatTellsNoSizeIsRoomUnknown) {
  SmallDrive drive("4m");
  SKIP_WITHOUT(drive);
  writeZipBag(drive, "MAILOUT/B0000300.010", {{"M0000001.010", message()}});
  // The sanitizer build's runtime would insist on coming first among the preloaded.
  const char* asan = getenv("ASAN_OPTIONS");
  const std::map<std::string, std::string> noSize = {
      {"LD_PRELOAD", e2e::binPath("no_disk_size.so")},
      {"ASAN_OPTIONS", std::string(asan && *asan ? std::string(asan) + ":" : "") + "verify_asan_link_order=0"}};
  ProgramResult r = drive.quillfen({"/NOMSG"}, "", noSize);
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(routedTo(zipMember(drive, "MAILOUT/B0000300.010", "M0000001.010"), "300")) << runLog(drive);
  EXPECT_TRUE(ledgerNames(drive, "B0000300.010"));

  // Full, it still goes ahead, and the write that fails speaks: the bag stays as it came.
  writeZipBag(drive, "MAILOUT/B0000301.010", {{"M0000001.010", message(std::string(20000, 'f'))}});
  const std::string before = drive.area().read("MAILOUT/B0000301.010");
  drive.fill();
  r = drive.quillfen({"/NOMSG"}, "", noSize);
  EXPECT_NE(r.err.find("quillfen: C:\\MAILOUT\\B0000301.010 (" + drive.path("MAILOUT/B0000301.010") + "): "),
            std::string::npos)
      << r.err;
  EXPECT_EQ(r.err.find("Disk Too Full"), std::string::npos) << r.err;
  EXPECT_EQ(drive.area().read("MAILOUT/B0000301.010"), before);
  EXPECT_FALSE(ledgerNames(drive, "B0000301.010"));
}

// A quillfen beside archivers of which pkunzip and pkzip are shell scripts of the test's own
// (`unzipScript`, `zipScript`, each with the real program in $REAL), in `programs`.
std::string quillfenWith(const TempFolder& programs, const std::string& unzipScript, const std::string& zipScript) {
  const std::string bin = programs.path();
  std::error_code ec;
  fs::create_hard_link(e2e::binPath("quillfen"), bin + "/quillfen", ec);
  if (ec) fs::copy_file(e2e::binPath("quillfen"), bin + "/quillfen", ec);
  for (const char* tool : {"pkzip", "pkunzip", "pkarc", "pkxarc"}) {
    const std::string script = std::string(tool) == "pkunzip" ? unzipScript : std::string(tool) == "pkzip" ? zipScript : "";
    if (script.empty()) {
      fs::create_symlink(e2e::binPath(tool), bin + "/" + tool);
    } else {
      programs.write(tool, "#!/bin/sh\nREAL='" + e2e::binPath(tool) + "'\n" + script + "\nexec \"$REAL\" \"$@\"\n");
      fs::permissions(bin + "/" + tool, fs::perms::owner_all);
    }
  }
  return bin + "/quillfen";
}

// A quillfen whose pkunzip fills the drive right after the first unpack whose arguments match
// `unpackPattern` (a shell case pattern), and whose pkzip makes room again before the repack: the
// unpacked messages are there, and their rewrite finds the disk full.
std::string quillfenFillingTheDiskAfterUnpacking(const SmallDrive& drive, const TempFolder& programs,
                                                 const std::string& unpackPattern) {
  const std::string filler = drive.path("FILLER"), done = programs.path() + "/filled";
  return quillfenWith(programs,
                      "case \"$*\" in " + unpackPattern + ") if [ ! -e '" + done + "' ]; then : > '" + done +
                          "'; \"$REAL\" \"$@\"; status=$?; cat /dev/zero > '" + filler +
                          "' 2>/dev/null; exit $status; fi;; esac",
                      "rm -f '" + filler + "'");
}

// One honest large message on a drive with room for it and less than room for a second copy of
// it: its rewrite goes in place, so the bag is processed there. On a drive that takes no rewrite
// in place (a FUSE mount) the room check would count the work copy too.
TEST(SmallDiskEndToEnd, ARewriteInPlaceNeedsNoRoomForASecondCopy) {
  SmallDrive drive("38m");
  SKIP_WITHOUT(drive);
  std::string body;
  while (body.size() < (20u << 20)) body += "A long letter, line after line of it.\r\n";
  writeZipBag(drive, "MAILOUT/B0000300.010", {{"M0000001.010", message(body)}});

  ProgramResult r = drive.quillfen({"/NOMSG"});
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(routedTo(zipMember(drive, "MAILOUT/B0000300.010", "M0000001.010"), "300")) << runLog(drive);
  EXPECT_TRUE(ledgerNames(drive, "B0000300.010"));
  EXPECT_FALSE(drive.area().exists("MAILOUT/H"));
}

// A message whose changed part (from its route line on) is longer than a rewrite keeps in memory,
// so that its rewrite needs a work copy: on a full disk it cannot be rewritten.
std::string needingAWorkCopy() {
  std::string tail;
  while (tail.size() < (100u << 10)) tail += "A line after the origin line.\r\n";
  return message() + tail;
}

// The disk fills just after the unpack, and has room again for the repack: the message that
// could not be rewritten leaves its bag as it came and unrecorded, named on standard error with
// the reason, and the next run routes it.
TEST(SmallDiskEndToEnd, AMessageNotRewrittenLeavesItsBagUnrecorded) {
  SmallDrive drive("4m");
  SKIP_WITHOUT(drive);
  TempFolder programs;
  const std::string quillfen = quillfenFillingTheDiskAfterUnpacking(drive, programs, "-o*\"M*.*\"*");
  writeZipBag(drive, "MAILOUT/B0000300.010",
              {{"M0000001.010", needingAWorkCopy()}, {"M0000002.010", message()}});
  const std::string before = drive.area().read("MAILOUT/B0000300.010");

  ProgramResult r = drive.quillfen({"/NOMSG"}, quillfen);
  EXPECT_EQ(r.exitCode, 12) << "the run could do none of its work";
  const std::string log = runLog(drive);
  EXPECT_NE(log.find("M0000001.010 - could not be rewritten, left as it was"), std::string::npos) << log;
  EXPECT_NE(log.find("B0000300.010  <---  M0000001.010 Not Rewritten, Bag Left As It Is"), std::string::npos) << log;
  EXPECT_NE(r.err.find("quillfen: C:\\MAILOUT\\B0000300.010 (" + drive.path("MAILOUT/B0000300.010") +
                       "): M0000001.010 Not Rewritten, Bag Left As It Is: No space left on device"),
            std::string::npos)
      << r.err;
  EXPECT_FALSE(ledgerNames(drive, "B0000300.010"));
  EXPECT_EQ(drive.area().read("MAILOUT/B0000300.010"), before);
  EXPECT_FALSE(drive.area().exists("MAILOUT/H"));

  fs::remove(drive.path("FILLER"));
  r = drive.quillfen({"/NOMSG"}, quillfen);
  for (const char* name : {"M0000001.010", "M0000002.010"})
    EXPECT_TRUE(routedTo(zipMember(drive, "MAILOUT/B0000300.010", name), "300")) << name << runLog(drive);
  EXPECT_TRUE(ledgerNames(drive, "B0000300.010"));
}

// The same inside a gathering bag: the inner bag stays in it as it came, and the gathering bag
// stays out of the ledger, so that the next run takes it up again whole.
TEST(SmallDiskEndToEnd, AMessageNotRewrittenInAnInnerBagLeavesTheGatheringBagUnrecorded) {
  SmallDrive drive("4m");
  SKIP_WITHOUT(drive);
  TempFolder programs;
  const std::string quillfen =
      quillfenFillingTheDiskAfterUnpacking(drive, programs, "-o*B0000401.010*\"M*.*\"*");
  const std::string inner = zipBytes({{"M0000001.010", needingAWorkCopy()}, {"M0000002.010", message()}});
  writeZipBag(drive, "MAILOUT/G0000400.010", {{"B0000401.010", inner}});

  ProgramResult r = drive.quillfen({"/NOMSG"}, quillfen);
  const std::string log = runLog(drive);
  EXPECT_NE(log.find("   B0000401.010  <---  M0000001.010 Not Rewritten, Bag Left As It Is"), std::string::npos) << log;
  EXPECT_NE(r.err.find("quillfen: B0000401.010 in C:\\MAILOUT\\G0000400.010 (" + drive.path("MAILOUT/G0000400.010") +
                       "): M0000001.010 Not Rewritten, Bag Left As It Is: No space left on device"),
            std::string::npos)
      << r.err;
  EXPECT_FALSE(ledgerNames(drive, "G0000400.010"));
  EXPECT_EQ(zipMember(drive, "MAILOUT/G0000400.010", "B0000401.010"), inner);

  fs::remove(drive.path("FILLER"));
  r = drive.quillfen({"/NOMSG"}, quillfen);
  TempFolder look;
  look.write("B401.ZIP", zipMember(drive, "MAILOUT/G0000400.010", "B0000401.010"));
  for (const char* name : {"M0000001.010", "M0000002.010"})
    EXPECT_TRUE(routedTo(e2e::runTool("unzip", {"-p", look.path() + "/B401.ZIP", name}).out, "400"))
        << name << runLog(drive);
  EXPECT_TRUE(ledgerNames(drive, "G0000400.010"));
}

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

// A drive already full when the run starts: the bag is left as it is and the run ends with 12;
// the files the run could not write each say so once on standard error, with the disk's own
// reason, the run log included, which cannot tell of its own lost lines.
TEST(SmallDiskEndToEnd, AFullDiskAtTheStartSaysWhatCouldNotBeWritten) {
  SmallDrive drive("1m");
  SKIP_WITHOUT(drive);
  writeZipBag(drive, "MAILOUT/B0000300.010", {{"M0000001.010", message()}});
  // A gathering bag is where the ledger is written before a bag's turn ends.
  writeZipBag(drive, "MAILOUT/G0000400.010", {{"B0000401.010", zipBytes({{"M0000001.010", message()}})}});
  const std::string before = drive.area().read("MAILOUT/B0000300.010");
  drive.fill();

  ProgramResult r = drive.quillfen({"/STATS", "/NOMSG"});
  EXPECT_EQ(r.exitCode, 12) << r.err;
  EXPECT_EQ(drive.area().read("MAILOUT/B0000300.010"), before);
  const std::string full = "No space left on device";
  const std::vector<std::string> said = {
      "quillfen: C:\\MAILOUT\\B0000300.010 (" + drive.path("MAILOUT/B0000300.010") + "): Would Unpack To ",
      "quillfen: The run could do nothing of its work",
      "quillfen: The bag ledger C:\\GT\\QUILLFEN.DAT (" + drive.path("GT/QUILLFEN.DAT") +
          ") could not be written: " + full,
      "quillfen: The weekly totals could not be written to C:\\GT\\MOSSBAY\\QUILLFEN.STS (" +
          drive.path("GT/MOSSBAY/QUILLFEN.STS") + "): " + full,
      "quillfen: The run log C:\\GT\\MOSSBAY\\QUILLFEN.LOG (" + drive.path("GT/MOSSBAY/QUILLFEN.LOG") +
          ") could not be written whole: " + full + "; this run's lines are not all in it\n"};
  for (const std::string& line : said) {
    const size_t at = r.err.find(line);
    EXPECT_NE(at, std::string::npos) << line << "\nin:\n" << r.err;
    if (at != std::string::npos) {
      EXPECT_EQ(r.err.find(line, at + 1), std::string::npos) << "said twice: " << line;
    }
  }
  EXPECT_EQ(r.err.find("Input/output error"), std::string::npos) << r.err;

  // With room again, the next run routes the bag and writes a whole log.
  drive.unfill();
  r = drive.quillfen({"/STATS", "/NOMSG"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(routedTo(zipMember(drive, "MAILOUT/B0000300.010", "M0000001.010"), "300")) << runLog(drive);
  EXPECT_EQ(r.err.find("could not be written"), std::string::npos) << r.err;
}

// A full disk on which no bag can be worked: the run could do nothing, and says so with code 12
// rather than 0. Once there is room again, the next run does the work and ends with 0.
TEST(SmallDiskEndToEnd, AFullDiskOnWhichNoBagCanBeWorkedEndsWithTwelve) {
  SmallDrive drive("2m");
  SKIP_WITHOUT(drive);
  writeZipBag(drive, "MAILOUT/B0000300.010", {{"M0000001.010", message(std::string(40000, 's'))}});
  writeZipBag(drive, "MAILOUT/B0000301.010", {{"M0000001.010", message(std::string(30000, 't'))}});
  const std::string before = drive.area().read("MAILOUT/B0000300.010");
  drive.fill();
  ProgramResult r = drive.quillfen({"/NOMSG"});
  EXPECT_EQ(r.exitCode, 12) << r.out << r.err;
  EXPECT_NE(r.err.find("Disk Too Full, Left As It Is"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("quillfen: The run could do nothing of its work (what failed is named above); it "
                       "ends with exit code 12\n"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(drive.area().read("MAILOUT/B0000300.010"), before);

  drive.unfill();
  r = drive.quillfen({"/NOMSG"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(routedTo(zipMember(drive, "MAILOUT/B0000300.010", "M0000001.010"), "300"));
}

}  // namespace

