// The mistakes a new sysop makes, run with the built quillfen: each gets a true exit code, a line
// on standard error that says what is wrong, the same in the log where there is one, and a run
// refused at start-up leaves the area exactly as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e_support.h"

namespace {

namespace fs = std::filesystem;
using e2e::ProgramResult;
using e2e::TempFolder;

// Every file and folder of the area with its bytes ("" for a folder), to see that nothing changed.
std::map<std::string, std::string> snapshot(const TempFolder& area) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(area.path())) {
    const std::string name = fs::relative(entry.path(), area.path()).string();
    files[name] = entry.is_regular_file() ? area.read(name) : std::string();
  }
  return files;
}

void writeSampleArea(const TempFolder& area) {
  ProgramResult made = e2e::runTool(
      "python3", {std::string(QF_SOURCE_DIR) + "/bench/make_sample_area.py", area.path()});
  ASSERT_EQ(made.exitCode, 0) << made.err;
}

// The run as a sysop's own account makes it: without root's power over the modes.
ProgramResult quillfenAsASysop(const TempFolder& area, const std::vector<std::string>& switches) {
  std::vector<std::string> args = {"--bounding-set=-dac_override,-dac_read_search", "--",
                                   e2e::binPath("quillfen")};
  args.insert(args.end(), switches.begin(), switches.end());
  return e2e::runProgram("/usr/bin/setpriv", args, area.path(), {{"GTPATH", "C:\\GT"}});
}

ProgramResult quillfen(const TempFolder& area, const std::vector<std::string>& switches = {}) {
  return e2e::runProgram(e2e::binPath("quillfen"), switches, area.path(), {{"GTPATH", "C:\\GT"}});
}

// The run log as text lines, CR LF ends taken off.
std::vector<std::string> logLines(const TempFolder& area) {
  std::vector<std::string> lines;
  if (!area.exists("GT/MOSSBAY/QUILLFEN.LOG")) return lines;
  std::istringstream in(area.read("GT/MOSSBAY/QUILLFEN.LOG"));
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

bool logHas(const TempFolder& area, const std::string& line) {
  for (const std::string& l : logLines(area))
    if (l == line) return true;
  return false;
}

const char kNothingDone[] =
    "quillfen: The run could do nothing of its work (what failed is named above); it ends with "
    "exit code 12";

// A mail area the run cannot use at all: it says why, and ends with 12, not with "done".
TEST(SysopMistakesEndToEnd, AMailAreaThatCannotBeUsedEndsWithTwelve) {
  const struct {
    const char* what;
    std::function<void(const TempFolder&)> spoil;
    std::string line;  // after "quillfen: ", with the area's Linux path for @
  } cases[] = {
      {"missing", [](const TempFolder& a) { fs::remove_all(a.path() + "/MAILOUT"); },
       "Unable To Change Directory To C:\\MAILOUT (@/MAILOUT): No such file or directory"},
      {"read-only", [](const TempFolder& a) { chmod((a.path() + "/MAILOUT").c_str(), 0555); },
       "Unable To Make Directory C:\\MAILOUT\\H (@/MAILOUT/H): Permission denied"},
      {"owned by another user",
       [](const TempFolder& a) {
         ASSERT_EQ(chown((a.path() + "/MAILOUT").c_str(), 65534, 65534), 0);
         chmod((a.path() + "/MAILOUT").c_str(), 0755);
       },
       "Unable To Make Directory C:\\MAILOUT\\H (@/MAILOUT/H): Permission denied"},
      {"not entered", [](const TempFolder& a) { chmod((a.path() + "/MAILOUT").c_str(), 0600); },
       "Unable To Change Directory To C:\\MAILOUT (@/MAILOUT): Permission denied"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder area;
    writeSampleArea(area);
    if (std::string(c.what) == "owned by another user" && geteuid() != 0) continue;
    std::map<std::string, std::string> bags;
    for (const char* bag : {"MAILOUT/B0001300.010", "MAILOUT/G0000400.010"}) bags[bag] = area.read(bag);
    c.spoil(area);
    if (!area.exists("MAILOUT")) bags.clear();
    ProgramResult r = quillfenAsASysop(area, {"/NOMSG"});
    chmod((area.path() + "/MAILOUT").c_str(), 0755);
    EXPECT_EQ(r.exitCode, 12) << r.out << r.err;
    std::string line = c.line;
    line.replace(line.find('@'), 1, area.path());
    EXPECT_EQ(r.err, "quillfen: " + line + "\n" + kNothingDone + "\n");
    EXPECT_TRUE(logHas(area, "quillfen: " + line));
    EXPECT_TRUE(logHas(area, kNothingDone));
    for (const auto& [bag, bytes] : bags) EXPECT_TRUE(area.read(bag) == bytes) << bag;
  }
}

// Every bag that needs work left as it is, for a reason of the drive (no archiver can write the
// bags): 12. One bag done beside them is a run that did its work, and ends with 0.
TEST(SysopMistakesEndToEnd, EveryBagLeftForTheDriveEndsWithTwelve) {
  for (bool oneWritable : {false, true}) {
    SCOPED_TRACE(oneWritable ? "one bag writable" : "no bag writable");
    TempFolder area;
    writeSampleArea(area);
    for (const auto& entry : fs::directory_iterator(area.path() + "/MAILOUT"))
      chmod(entry.path().c_str(), 0444);
    if (oneWritable) chmod((area.path() + "/MAILOUT/B0002300.010").c_str(), 0644);
    const std::string bag = area.read("MAILOUT/B0001300.010");
    ProgramResult r = quillfenAsASysop(area, {"/NOMSG"});
    EXPECT_EQ(r.exitCode, oneWritable ? 0 : 12) << r.out << r.err;
    EXPECT_NE(r.err.find("quillfen: C:\\MAILOUT\\B0001300.010 (" + area.path() +
                         "/MAILOUT/B0001300.010): Bag Not Repacked, Left As It Is\n"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find(kNothingDone) != std::string::npos, !oneWritable) << r.err;
    EXPECT_EQ(logHas(area, kNothingDone), !oneWritable);
    EXPECT_TRUE(area.read("MAILOUT/B0001300.010") == bag);
  }
}

// Archivers that were never installed beside quillfen nor along PATH: the sysop hears which ones
// are missing, once, and no sound bag is called corrupted or changed. With none of them,
// the run could do nothing (12).
TEST(SysopMistakesEndToEnd, AnArchiverThatCannotBeStartedIsNamedAndNoBagIsCorrupted) {
  const struct {
    std::vector<std::string> installed;
    std::string missing;
  } cases[] = {{{}, "PKUNZIP"}, {{"pkunzip", "pkxarc"}, "PKZIP"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.missing);
    TempFolder area, programs;
    writeSampleArea(area);
    for (const std::string& name : c.installed)
      fs::copy_file(e2e::binPath(name), programs.path() + "/" + name);
    const std::string alone = programs.path() + "/quillfen";
    fs::copy_file(e2e::binPath("quillfen"), alone);
    const std::string bag = area.read("MAILOUT/B0001300.010");
    ProgramResult r =
        e2e::runProgram(alone, {"/NOMSG"}, area.path(), {{"GTPATH", "C:\\GT"}, {"PATH", "/usr/bin:/bin"}});
    if (c.installed.empty()) {
      EXPECT_EQ(r.exitCode, 12) << r.err;
    }
    // Named once, at start, with where it was looked for; not again when a bag needs it.
    const std::string said = "quillfen: " + c.missing;
    const size_t at = r.err.find(said + ", ");
    EXPECT_NE(at, std::string::npos) << r.err;
    EXPECT_NE(r.err.find("found neither beside quillfen", at), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find(" could not be started"), std::string::npos) << "said twice: " << r.err;
    EXPECT_NE(r.err.find("(" + area.path() + "/MAILOUT/B0001300.010): " + c.missing +
                         " Not Started, Left As It Is\n"),
              std::string::npos)
        << r.err;
    // Only the sample's own corrupted bag may be called so, and only by an archiver that ran.
    std::istringstream lines(r.err);
    for (std::string line; std::getline(lines, line);) {
      if (line.find("CORRUPTED") == std::string::npos) continue;
      EXPECT_FALSE(c.installed.empty()) << line;
      EXPECT_NE(line.find("B0005300.010"), std::string::npos) << line;
    }
    EXPECT_NE(area.read("GT/MOSSBAY/QUILLFEN.LOG").find(said), std::string::npos);
    EXPECT_TRUE(area.read("MAILOUT/B0001300.010") == bag);
  }
}

// A net or node that a route line cannot carry is refused at start, as a SCHEDULE.BBS without
// one is: code 2, a line naming the value and the file, and no file made or changed.
TEST(SysopMistakesEndToEnd, AnAddressOutOfRangeIsRefusedAndTouchesNothing) {
  const struct {
    const char* schedule;
    const char* line;
  } cases[] = {
      {"NET=99999\r\nNODE=201\r\n", "NET=99999 is out of range: a net"},
      {"NET=10\r\nNODE=70000\r\n", "NODE=70000 is out of range: a node"},
      {"NET=10\r\nNODE=-3\r\n", "NODE=-3 is out of range: a node"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.schedule);
    TempFolder area;
    writeSampleArea(area);
    area.write("GT/SCHEDULE.BBS", c.schedule);
    const auto before = snapshot(area);
    ProgramResult r = quillfen(area, {"/STATS", "/ARCLOG"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.err, "quillfen: Unable To Locate Net/Node Info From C:\\GT\\SCHEDULE.BBS (" +
                         area.path() + "/GT/SCHEDULE.BBS): its line " + c.line +
                         " is a number from 0 to 32767\n");
    EXPECT_TRUE(snapshot(area) == before) << "nothing in the area changed";
  }
  // The largest that fits is an address like any other.
  TempFolder area;
  writeSampleArea(area);
  area.write("GT/SCHEDULE.BBS", "NET=32767\r\nNODE=0\r\n");
  ProgramResult r = quillfen(area, {"/NOMSG"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find(" 32767/0"), std::string::npos) << r.out;
}

// A run stopped at start-up writes nothing: no lock file, no log folder, no weekly totals, and
// the statistics are shown (all zero) but logged nowhere.
TEST(SysopMistakesEndToEnd, ARunStoppedAtStartUpCreatesNothing) {
  const struct {
    const char* what;
    std::function<void(const TempFolder&)> spoil;
    std::map<std::string, std::string> env;
    int exitCode;
  } cases[] = {
      {"no SCHEDULE.BBS", [](const TempFolder& a) { fs::remove(a.path() + "/GT/SCHEDULE.BBS"); },
       {{"GTPATH", "C:\\GT"}}, 2},
      {"no NODE= line", [](const TempFolder& a) { a.write("GT/SCHEDULE.BBS", "NET=10\r\n"); },
       {{"GTPATH", "C:\\GT"}}, 2},
      {"GTPATH empty", [](const TempFolder&) {}, {{"GTPATH", ""}}, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder area;
    writeSampleArea(area);
    c.spoil(area);
    const auto before = snapshot(area);
    ProgramResult r = e2e::runProgram(e2e::binPath("quillfen"), {"/STATS", "/ARCLOG", "/MAXLOG:1"},
                                      area.path(), c.env);
    EXPECT_EQ(r.exitCode, c.exitCode);
    EXPECT_NE(r.out.find("0 Bags Processed In"), std::string::npos) << r.out;
    EXPECT_EQ(r.err.rfind("quillfen: ", 0), 0u) << r.err;
    EXPECT_TRUE(snapshot(area) == before) << "nothing in the area changed";
  }
}

// A GTPATH that names no host directory on the drive (another drive, a file, a missing folder)
// is refused with code 2 before anything is made: the area stays exactly as it was.
TEST(SysopMistakesEndToEnd, AGtpathThatNamesNoHostDirectoryTouchesNothing) {
  for (const char* gtpath : {"D:\\GT", "GT\\SCHEDULE.BBS", "HOST"}) {
    SCOPED_TRACE(gtpath);
    TempFolder area;
    writeSampleArea(area);
    const auto before = snapshot(area);
    ProgramResult r =
        e2e::runProgram(e2e::binPath("quillfen"), {"/STATS", "/ARCLOG"}, area.path(), {{"GTPATH", gtpath}});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find(std::string("GTPATH=") + gtpath + " names "), std::string::npos) << r.err;
    EXPECT_TRUE(snapshot(area) == before) << "nothing in the area changed";
  }
}

// A GTPATH without a root is taken from the root of C:, once, for every file of the host: the
// trap report reaches the message base, the ledger and the log the host directory, and nothing
// is looked for under the work folder the run is in at the time.
TEST(SysopMistakesEndToEnd, AGtpathWithoutARootNamesTheHostDirectoryAllRunLong) {
  for (const char* gtpath : {"GT", "C:GT", "gt\\"}) {
    SCOPED_TRACE(gtpath);
    TempFolder area;
    writeSampleArea(area);
    const size_t records = area.read("GT/MSGS/MESSAGE.CTL").size();
    ProgramResult r = e2e::runProgram(e2e::binPath("quillfen"), {}, area.path(), {{"GTPATH", gtpath}});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err.find("could not be posted"), std::string::npos) << r.err;
    // The two looping bags of the sample area are reported, one record each.
    EXPECT_EQ(area.read("GT/MSGS/MESSAGE.CTL").size(), records + 2 * 128) << r.err;
    EXPECT_TRUE(area.exists("GT/QUILLFEN.DAT"));
    EXPECT_TRUE(logHas(area, "B0004300.010 - Looping mail for 10/300"));
    EXPECT_FALSE(area.exists("GT/QUILLFEN.TRP"));
    EXPECT_FALSE(area.exists("MAILOUT/H"));
  }
}

// A hub's run: one bag of 33,000 messages, more than 16-bit counters and rows hold. The summary,
// the log and the plain output show the real counts, and every result line reaches the output,
// the last ones too.
TEST(SysopMistakesEndToEnd, AHubsRunShowsItsRealCountsAndEveryLine) {
  TempFolder area;
  e2e::writeSmallHost(area);
  constexpr int kMessages = 33000;
  ProgramResult made = e2e::runTool(
      "python3", {"-c",
                  "import sys, zipfile\n"
                  "z = zipfile.ZipFile(sys.argv[1], 'w')\n"
                  "for i in range(int(sys.argv[2])):\n"
                  "    z.writestr('M%07d.%03d' % (i // 1000, i % 1000),\n"
                  "               'FROM: Anna\\r\\n  TO: Ben\\r\\nHi\\r\\n  Route: 10/100m9\\r\\n')\n"
                  "z.close()\n",
                  area.path() + "/MAILOUT/B0000300.010", std::to_string(kMessages)});
  ASSERT_EQ(made.exitCode, 0) << made.err;
  ProgramResult r = quillfen(area, {"/NOMSG"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  size_t lines = 0;
  for (size_t at = r.out.find("Anna -> Ben - Updated Route (gaps)"); at != std::string::npos;
       at = r.out.find("Anna -> Ben - Updated Route (gaps)", at + 1))
    ++lines;
  EXPECT_EQ(lines, size_t(kMessages)) << "every result line reaches the plain output";
  EXPECT_NE(r.out.find("M0000032.999 Anna -> Ben - Updated Route (gaps)"), std::string::npos);
  EXPECT_NE(r.out.find("Updated Route (gaps): 33000"), std::string::npos);
  EXPECT_TRUE(logHas(area, "     Started Route: 0  Updated Route: 0  Updated Route (gaps): 33000"));
  EXPECT_TRUE(logHas(area, "   M0000032.999 Anna -> Ben - Updated Route (gaps)"));
}

// A run as the wrong user (a service's User= naming someone else than the drive's owner) cannot
// take the run lock in the host directory: code 10, and the line says whose the drive is and who
// ran. Where the host directory lets it in but the mail area does not, the run could do nothing:
// 12, and the last line says the same.
TEST(SysopMistakesEndToEnd, ARunAsAnotherUserThanTheDrivesOwnerSaysWhoseItIs) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run as another user";
  for (bool hostOpen : {false, true}) {
    SCOPED_TRACE(hostOpen ? "the host directory open to all" : "the drive as its owner keeps it");
    TempFolder area;
    writeSampleArea(area);
    chmod(area.path().c_str(), 0755);
    if (hostOpen) chmod((area.path() + "/GT").c_str(), 0777);
    const std::string bag = area.read("MAILOUT/B0001300.010");
    ProgramResult r = e2e::runProgram(
        "/usr/bin/setpriv", {"--reuid=65534", "--regid=65534", "--clear-groups", e2e::binPath("quillfen"), "/NOMSG"},
        area.path(), {{"GTPATH", "C:\\GT"}});
    EXPECT_EQ(r.exitCode, hostOpen ? 12 : 10) << r.out << r.err;
    const std::string whose = "the drive " + area.path() + " belongs to root (user 0), this run is ";
    const std::string line = hostOpen ? "quillfen: The run could do nothing of its work (what failed is named above; " + whose
                                      : "quillfen: Unable To Take The Run Lock C:\\GT\\QUILLFEN.LCK (" + area.path() +
                                            "/GT/QUILLFEN.LCK): Permission denied; " + whose;
    EXPECT_NE(r.err.find(line), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("(user 65534)"), std::string::npos) << r.err;
    EXPECT_TRUE(area.read("MAILOUT/B0001300.010") == bag);
  }
}

// /STATS:file naming a file the run could never write is told at start, on standard error and in
// the log, not first when the week's report is due; the run and the weekly totals go on.
TEST(SysopMistakesEndToEnd, AWeeklyReportFileThatCannotBeWrittenIsNamedAtStart) {
  const struct {
    const char* file;
    const char* told;  // after "quillfen: /STATS:<file>: "; @ for the area's Linux path
  } cases[] = {
      {"D:\\WEEK.TXT", "names no file on drive C: (@); the weekly report cannot be written there"},
      {"week-report.txt", "WEEK-REPORT.TXT is no DOS file name (8.3); the weekly report cannot be written there"},
      {"C:\\REPORTS\\WEEK.TXT",
       "the folder C:\\REPORTS (@/REPORTS) is not there; the weekly report cannot be written until it is"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    TempFolder area;
    e2e::writeSmallHost(area);
    ProgramResult r = quillfen(area, {std::string("/STATS:") + c.file});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::string line = std::string("quillfen: /STATS:") + c.file + ": " + c.told;
    if (line.find('@') != std::string::npos) line.replace(line.find('@'), 1, area.path());
    EXPECT_EQ(r.err, line + "\n");
    EXPECT_TRUE(logHas(area, line));
    EXPECT_TRUE(area.exists("GT/MOSSBAY/QUILLFEN.STS")) << "the week's totals are kept";
  }
  // One that can be written is taken in silence.
  TempFolder area;
  e2e::writeSmallHost(area);
  ProgramResult r = quillfen(area, {"/STATS:GT\\WEEK.TXT"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.err, "");
}

// The example service fails before its run when its user is not the drive's owner: its
// ExecStartPre= check, given to the shell as systemd gives it ($$ and %% unescaped), fails with a
// line saying whose the drive is over a drive of another user, and passes over the user's own.
TEST(SysopMistakesEndToEnd, TheExampleServiceRefusesADriveThatIsNotItsUsers) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give the drive to another user";
  std::ifstream unit(std::string(QF_SOURCE_DIR) + "/doc/examples/quillfen.service");
  std::string check;
  for (std::string line; std::getline(unit, line);)
    if (line.rfind("ExecStartPre=/bin/sh -c '", 0) == 0) check = line.substr(25, line.size() - 26);
  ASSERT_FALSE(check.empty());
  for (const auto& [from, to] : {std::pair<std::string, std::string>{"$$", "$"}, {"%%", "%"}}) {
    for (size_t at = check.find(from); at != std::string::npos; at = check.find(from, at + to.size()))
      check.replace(at, from.size(), to);
  }
  TempFolder drive;
  ProgramResult own = e2e::runProgram("/bin/sh", {"-c", check}, drive.path());
  EXPECT_EQ(own.exitCode, 0) << own.err;
  EXPECT_EQ(own.err, "");
  ASSERT_EQ(chown(drive.path().c_str(), 65534, 65534), 0);
  ProgramResult other = e2e::runProgram("/bin/sh", {"-c", check}, drive.path());
  EXPECT_EQ(other.exitCode, 1);
  EXPECT_EQ(other.err, "quillfen: the BBS drive " + drive.path() +
                           " belongs to nobody, not to root, the service user: set User= and Group= to "
                           "its owner (systemctl edit quillfen)\n");
}

// quillfen installed without its archivers (copied alone into a folder of PATH, run from cron's
// PATH): the sysop is told which are missing and where they were looked for, on standard error and
// in the log, and since no bag can even be listed the run could do nothing.
TEST(SysopMistakesEndToEnd, ArchiversThatCannotBeFoundAreNamedAndTheRunEndsWithTwelve) {
  if (!e2e::findProgram("pkunzip").empty()) GTEST_SKIP() << "a pkunzip is on this machine's PATH";
  TempFolder bin, area;
  fs::copy_file(e2e::binPath("quillfen"), bin.path() + "/quillfen");
  writeSampleArea(area);
  const std::string bag = area.read("MAILOUT/B0001300.010");
  ProgramResult r = e2e::runProgram(bin.path() + "/quillfen", {"/NOMSG"}, area.path(),
                                    {{"GTPATH", "C:\\GT"}, {"PATH", "/usr/bin:/bin"}});
  EXPECT_EQ(r.exitCode, 12) << r.err;
  const std::string line = "quillfen: PKUNZIP, PKZIP, PKXARC, PKARC are found neither beside quillfen (" +
                           bin.path() + ") nor along PATH (/usr/bin:/bin): the bags they handle cannot be "
                           "unpacked or repacked";
  EXPECT_EQ(r.err.rfind(line + "\n", 0), 0u) << r.err;
  EXPECT_TRUE(logHas(area, line));
  EXPECT_NE(r.err.find(kNothingDone), std::string::npos) << r.err;
  EXPECT_TRUE(area.read("MAILOUT/B0001300.010") == bag);
}

}  // namespace

