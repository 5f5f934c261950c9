// What a sysop sees when something needs doing: the built quillfen, started the ways a sysop gets
// wrong, over areas with what a sysop must act on, says on standard error what failed, where (the
// DOS path and the Linux path) and why; the run log has it too; and without a terminal the run is
// shown on standard output line by line.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cctype>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/e2e_support.h"

namespace {

namespace fs = std::filesystem;
using e2e::ProgramResult;
using e2e::TempFolder;

ProgramResult quillfen(const TempFolder& area, const std::map<std::string, std::string>& env,
                       const std::vector<std::string>& unset = {}) {
  return e2e::runProgram(e2e::binPath("quillfen"), {}, area.path(), env, unset);
}

// A run without the power to write what its modes forbid, as a sysop's own account has: root
// keeps its rights otherwise, whatever the modes say.
ProgramResult quillfenWithoutOverride(const TempFolder& area) {
  return e2e::runProgram("/usr/bin/setpriv",
                         {"--bounding-set=-dac_override,-dac_read_search", "--",
                          e2e::binPath("quillfen"), "/NOLOG"},
                         area.path(), {{"GTPATH", "C:\\GT"}});
}

void writeSampleArea(const TempFolder& area) {
  ProgramResult made = e2e::runTool(
      "python3", {std::string(QF_SOURCE_DIR) + "/bench/make_sample_area.py", area.path()});
  ASSERT_EQ(made.exitCode, 0) << made.err;
}

std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// Every line of `text` begins with "quillfen: ".
bool everyLineNamesTheProgram(const std::string& text) {
  for (size_t at = 0; at < text.size(); at = text.find('\n', at) + 1) {
    if (text.compare(at, 10, "quillfen: ") != 0) return false;
    if (text.find('\n', at) == std::string::npos) break;
  }
  return true;
}

// The mistakes of starting it: each is one line that says where and why, and the exit code.
TEST(SysopNoticesEndToEnd, StartingMistakesAreNamedWithWhereAndWhy) {
  TempFolder empty, area;
  e2e::writeSmallHost(area);
  const std::string root = area.path();
  struct Case {
    const char* what;
    const TempFolder& folder;
    std::map<std::string, std::string> env;
    std::vector<std::string> unset;
    int exitCode;
    std::string err;
  } cases[] = {
      {"started from the wrong folder", empty, {{"GTPATH", "C:\\GT"}}, {}, 2,
       "quillfen: Unable To Locate Net/Node Info From C:\\GT\\SCHEDULE.BBS (" + empty.path() +
           "/GT/SCHEDULE.BBS): GTPATH=C:\\GT names C:\\GT (" + empty.path() + "/GT): no such "
           "folder (C: is the folder Quillfen was started in, " + empty.path() + ")\n"},
      // GTPATH is blamed for what it names, on Linux too.
      {"GTPATH on another drive", area, {{"GTPATH", "D:\\GT"}}, {}, 2,
       "quillfen: Unable To Locate Net/Node Info From D:\\GT\\SCHEDULE.BBS (on no drive Quillfen "
       "sees): GTPATH=D:\\GT names D:\\GT: Quillfen sees only drive C:, the folder it was started "
       "in (" + root + ")\n"},
      {"GTPATH naming a file", area, {{"GTPATH", "GT\\SCHEDULE.BBS"}}, {}, 2,
       "quillfen: Unable To Locate Net/Node Info From C:\\GT\\SCHEDULE.BBS\\SCHEDULE.BBS (" + root +
           "/GT/SCHEDULE.BBS/SCHEDULE.BBS): GTPATH=GT\\SCHEDULE.BBS names C:\\GT\\SCHEDULE.BBS (" +
           root + "/GT/SCHEDULE.BBS): a file, not a folder\n"},
      {"GTPATH without a root, naming nothing", area, {{"GTPATH", "HOST"}}, {}, 2,
       "quillfen: Unable To Locate Net/Node Info From C:\\HOST\\SCHEDULE.BBS (" + root +
           "/HOST/SCHEDULE.BBS): GTPATH=HOST names C:\\HOST (" + root + "/HOST): no such folder (C: "
           "is the folder Quillfen was started in, " + root + ")\n"},
      {"GTPATH as a Linux path", area, {{"GTPATH", root + "/GT"}}, {}, 2,
       "quillfen: Unable To Locate Net/Node Info From C:" + [&] {
         std::string dos = root + "/GT/SCHEDULE.BBS";
         for (char& c : dos) c = c == '/' ? '\\' : c;
         return upper(dos);
       }() + " (" + root + "/" + upper(root.substr(1)) + "/GT/SCHEDULE.BBS): No such file or directory; GTPATH is " +
           root + "/GT: it must be a DOS path on drive C: (" + root + "), such as C:\\GT\n"},
      {"GTPATH empty", area, {{"GTPATH", ""}}, {}, 4,
       "quillfen: GTPATH Environment Variable Has Not Been Set: it is empty; set it to the host "
       "directory as a DOS path, such as GTPATH='C:\\GT'\n"},
      {"GTPATH unset", area, {}, {"GTPATH"}, 4,
       "quillfen: GTPATH Environment Variable Has Not Been Set: set it to the host directory as "
       "a DOS path, such as GTPATH='C:\\GT'\n"},
  };
  for (const Case& c : cases) {
    ProgramResult r = quillfen(c.folder, c.env, c.unset);
    EXPECT_EQ(r.exitCode, c.exitCode) << c.what;
    EXPECT_EQ(r.err, c.err) << c.what;
  }
}

// A mail area or host that the run cannot use: the run goes on, or ends, and says what failed.
TEST(SysopNoticesEndToEnd, FoldersAndFilesThatCannotBeUsedAreNamed) {
  {
    TempFolder area;
    e2e::writeSmallHost(area);
    fs::remove(area.path() + "/MAILOUT");
    ProgramResult r = quillfen(area, {{"GTPATH", "C:\\GT"}});
    EXPECT_EQ(r.exitCode, 12) << "the run could do nothing";
    EXPECT_EQ(r.err, "quillfen: Unable To Change Directory To C:\\MAILOUT (" + area.path() +
                         "/MAILOUT): No such file or directory\n"
                         "quillfen: The run could do nothing of its work (what failed is named above); it ends with "
                         "exit code 12\n");
  }
  {
    TempFolder area;
    e2e::writeSmallHost(area);
    area.write("GT/MOSSBAY", "not a folder");
    ProgramResult r = quillfen(area, {{"GTPATH", "C:\\GT"}});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, "quillfen: Unable To Open Quillfen Log File C:\\GT\\MOSSBAY\\QUILLFEN.LOG (" +
                         area.path() + "/GT/MOSSBAY/QUILLFEN.LOG): Not a directory; Logging Will "
                         "Not Be Activated This Session\n");
  }
  {
    // A read-only mail area: what failed is making the work folder, and the bag stays as it is.
    TempFolder area;
    writeSampleArea(area);
    const std::string bag = area.read("MAILOUT/B0001300.010");
    chmod((area.path() + "/MAILOUT").c_str(), 0555);
    ProgramResult r = quillfenWithoutOverride(area);
    chmod((area.path() + "/MAILOUT").c_str(), 0755);
    EXPECT_EQ(r.exitCode, 12) << r.err;
    // Both walks meet it; the sysop hears of it once.
    EXPECT_EQ(r.err, "quillfen: Unable To Make Directory C:\\MAILOUT\\H (" + area.path() +
                         "/MAILOUT/H): Permission denied\n"
                         "quillfen: The run could do nothing of its work (what failed is named above); it ends with "
                         "exit code 12\n");
    EXPECT_EQ(area.read("MAILOUT/B0001300.010"), bag);
  }
  {
    // A host directory that takes no new file: no bag ledger, and the sysop hears why.
    TempFolder area;
    e2e::writeSmallHost(area);
    area.write("GT/QUILLFEN.LCK", "");
    chmod((area.path() + "/GT").c_str(), 0555);
    ProgramResult r = quillfenWithoutOverride(area);
    chmod((area.path() + "/GT").c_str(), 0755);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "quillfen: Unable To Create Quillfen Bag Ledger C:\\GT\\QUILLFEN.DAT (" +
                         area.path() + "/GT/QUILLFEN.DAT): Permission denied; Bags Will Not Be "
                         "Recorded This Session\n");
  }
}

// A looping bag is trapped whatever state the message base is in; when the report cannot be
// posted, the sysop hears of the bag, where it is stored and why, on standard error and in the
// log, and the run ends as usual.
TEST(SysopNoticesEndToEnd, ATrapWhoseReportCannotBePostedIsNamed) {
  struct Case {
    const char* what;
    std::string gtCnf;  // empty: no GT.CNF
    std::string messageCtl;
    std::string reason;
  } cases[] = {
      {"no GT.CNF", "", "", "C:\\GT\\GT.CNF (ROOT/GT/GT.CNF): No such file or directory"},
      {"CR-only line ends", "SM=C:\\GT\\MSGS\\\rBB=C:\\GT\\\r", "",
       "C:\\GT\\GT.CNF (ROOT/GT/GT.CNF): its lines end in CR alone, so the SM= value runs on past its line"},
      {"a byte-order mark", "\xEF\xBB\xBFSM=C:\\GT\\MSGS\\\r\n", "",
       "C:\\GT\\GT.CNF (ROOT/GT/GT.CNF): no line begins with SM= naming the message base directory "
       "(the file begins with a byte-order mark)"},
      {"no SM= line", "BB=C:\\GT\\\r\n", "",
       "C:\\GT\\GT.CNF (ROOT/GT/GT.CNF): no line begins with SM= naming the message base directory"},
      {"no MESSAGE.CTL", "SM=C:\\GT\\NOWHERE\\\r\n", "",
       "C:\\GT\\NOWHERE\\MESSAGE.CTL (ROOT/GT/NOWHERE/MESSAGE.CTL): No such file or directory"},
      {"last number 65535", "SM=C:\\GT\\MSGS\\\r\n", std::string("\0\xFF\xFF", 3) + std::string(125, '\0'),
       "C:\\GT\\MSGS\\MESSAGE.CTL (ROOT/GT/MSGS/MESSAGE.CTL): its last message number is 65535, "
       "the highest a message can have"},
  };
  for (const Case& c : cases) {
    TempFolder area;
    writeSampleArea(area);
    fs::remove(area.path() + "/GT/GT.CNF");
    if (!c.gtCnf.empty()) area.write("GT/GT.CNF", c.gtCnf);
    if (!c.messageCtl.empty()) area.write("GT/MSGS/MESSAGE.CTL", c.messageCtl);
    std::string reason = c.reason;
    reason.replace(reason.find("ROOT"), 4, area.path());
    ProgramResult r = quillfen(area, {{"GTPATH", "C:\\GT"}});
    EXPECT_EQ(r.exitCode, 0) << c.what;
    EXPECT_TRUE(area.exists("MAILOUT/LOOPING/B0004300.010")) << c.what;
    const std::string line = "quillfen: Looping bag B0004300.010 is stored in C:\\MAILOUT\\LOOPING\\B0004300.010 (" +
                             area.path() + "/MAILOUT/LOOPING/B0004300.010), but the report to the sysop "
                             "could not be posted: " + reason;
    EXPECT_NE(r.err.find(line + "\n"), std::string::npos) << c.what << "\n" << r.err;
    EXPECT_NE(r.err.find("quillfen: Looping bag B0008400.010 is stored in"), std::string::npos) << c.what;
    EXPECT_NE(r.err.find(", taken out of G0000400.010, but the report"), std::string::npos) << c.what;
    EXPECT_NE(area.read("GT/MOSSBAY/QUILLFEN.LOG").find(line + "\r\n"), std::string::npos) << c.what;
  }
}

// Without a terminal the run reads as the screen shows it, in UTF-8, then the statistics; what
// needs the sysop is on standard error, every line of it naming the program, and nothing else is.
TEST(SysopNoticesEndToEnd, PlainOutputShowsTheRunLineByLine) {
  TempFolder area;
  writeSampleArea(area);
  ProgramResult r = quillfen(area, {{"GTPATH", "C:\\GT"}});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::vector<std::string> inOrder = {
      "[ Quillfen 1.5 ]",
      "\n G0000400.010 - Gathering bag for 10/400\n",
      "\n B0001300.010 - Netmail for 10/300, packed by Info-ZIP\n",
      "- Started Route",
      "      Route: ",
      "\n B0004300.010 - Looping mail for 10/300\n",
      "- Looping Route",
      "      THIS BAG WAS MOVED TO C:\\MAILOUT\\LOOPING",
      "\n B0005300.010  <---  CORRUPTED BAG or UNKNOWN ARCHIVE TYPE\n",
      "Quillfen Execution Statistics",
      "\xE2\x94\x80\xE2\x94\x80\xE2\x94\x80",  // the separator's ─ in UTF-8
  };
  size_t at = 0;
  for (const std::string& piece : inOrder) {
    size_t found = r.out.find(piece, at);
    ASSERT_NE(found, std::string::npos) << "after " << at << ": " << piece << "\n" << r.out;
    at = found + piece.size();
  }
  EXPECT_EQ(r.out.find('\x1b'), std::string::npos);
  EXPECT_EQ(r.out.find("//"), std::string::npos);  // no markup left
  EXPECT_EQ(r.out.find("Currently Processing"), std::string::npos);  // the main window's lines only

  EXPECT_TRUE(everyLineNamesTheProgram(r.err)) << r.err;
  EXPECT_NE(r.err.find("quillfen: C:\\MAILOUT\\B0005300.010 (" + area.path() +
                       "/MAILOUT/B0005300.010): CORRUPTED BAG or UNKNOWN ARCHIVE TYPE, Left As It Is\n"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("quillfen: C:\\MAILOUT\\B0000023.E05 (" + area.path() +
                       "/MAILOUT/B0000023.E05): Unconsolidated Bag For E05/023, Destination Is "
                       "Unknown, Left As It Is\n"),
            std::string::npos)
      << r.err;
}

// An archiver's complaint reaches the error stream as a line of the run's own, naming the program.
TEST(SysopNoticesEndToEnd, ArchiverComplaintsArePassedOnAsTheRunsOwnLines) {
  TempFolder area;
  e2e::writeSmallHost(area);
  ProgramResult made = e2e::runTool(
      "python3", {"-c",
                  "import sys, zipfile\n"
                  "z = zipfile.ZipFile(sys.argv[1], 'w')\n"
                  "z.writestr('../X', 'outside')\n"
                  "z.writestr('M0000001.010', 'FROM: A\\r\\n  TO: B\\r\\nhello\\r\\n')\n",
                  area.path() + "/MAILOUT/B0000300.010"});
  ASSERT_EQ(made.exitCode, 0) << made.err;
  ProgramResult r = quillfen(area, {{"GTPATH", "C:\\GT"}});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(everyLineNamesTheProgram(r.err)) << r.err;
  EXPECT_NE(r.err.find("quillfen: pkunzip: member \"../X\" is not a plain DOS file name"),
            std::string::npos)
      << r.err;
}

}  // namespace
