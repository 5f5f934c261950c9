// The built quillfen over a mail area in a temporary folder: how a run ends before any bag is
// touched, and what a sysop sees on standard error when there is no terminal.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "tests/e2e_support.h"

namespace {

using e2e::dosText;
using e2e::ProgramResult;
using e2e::TempFolder;

ProgramResult quillfen(const TempFolder& area, const std::map<std::string, std::string>& env,
                       const std::vector<std::string>& args = {}) {
  std::vector<std::string> unset;
  if (env.count("GTPATH") == 0) unset.push_back("GTPATH");
  return e2e::runProgram(e2e::binPath("quillfen"), args, area.path(), env, unset);
}

TEST(RunDriverEndToEnd, GtpathUnsetEndsWithCode4BeforeAnySwitch) {
  TempFolder area;
  e2e::writeSmallHost(area);
  ProgramResult r = quillfen(area, {}, {"/NEWLOG", "/BIOS"});
  EXPECT_EQ(r.exitCode, 4);
  EXPECT_NE(r.err.find("GTPATH Environment Variable"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("Has Not Been Set"), std::string::npos) << r.err;
  // Without a host directory nothing is written anywhere in the area.
  EXPECT_FALSE(area.exists("GT/MOSSBAY"));
  EXPECT_EQ(r.out.find('\x1b'), std::string::npos);
}

TEST(RunDriverEndToEnd, MissingOrIncompleteScheduleEndsWithCode2NamingThePath) {
  struct Case {
    const char* name;
    const char* schedule;  // nullptr: no SCHEDULE.BBS at all
  } cases[] = {
      {"missing", nullptr},
      {"no node", "NET=10\n"},
      {"no net", "NODE=201\n"},
      {"node -1", "NET=10\nNODE=-1\n"},
      {"net -1", "NET=-1\nNODE=201\n"},
  };
  for (const Case& c : cases) {
    TempFolder area;
    area.write("MAILOUT/.keep", "");
    if (c.schedule != nullptr) area.write("gt/schedule.bbs", dosText(c.schedule));
    ProgramResult r = quillfen(area, {{"GTPATH", "c:\\gt"}});
    EXPECT_EQ(r.exitCode, 2) << c.name;
    EXPECT_NE(r.err.find("Unable To Locate Net/Node Info From"), std::string::npos) << c.name;
    EXPECT_NE(r.err.find("C:\\GT\\SCHEDULE.BBS"), std::string::npos) << c.name << r.err;
  }
}

TEST(RunDriverEndToEnd, ValidHostAndEmptyMailoutEndsWithCode0) {
  TempFolder area;
  e2e::writeSmallHost(area);
  ProgramResult r = quillfen(area, {{"GTPATH", "C:\\GT\\"}}, {"/NOLOG"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out.find('\x1b'), std::string::npos);
}

// Memory running out inside the program's own lists (here the list of 60,000 bags, under a limit
// of 20,000 KB of address space) shows the memory screen, runs the exit summary and ends with 6.
TEST(RunDriverEndToEnd, ExhaustedMemoryShowsTheMemoryScreenAndEndsWithCode6) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reports a failed allocation itself; run in a build without it";
#else
  TempFolder area;
  e2e::writeSmallHost(area);
  for (int i = 0; i < 60000; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "/MAILOUT/B%07d.001", i);
    std::ofstream(area.path() + name);
  }
  ProgramResult r =
      e2e::runProgram("/usr/bin/prlimit", {"--as=20480000", e2e::binPath("quillfen")}, area.path(),
                      {{"GTPATH", "C:\\GT\\"}});
  EXPECT_EQ(r.exitCode, 6) << r.err;
  const size_t screen = r.out.find("An Error Occurred Allocating");
  ASSERT_NE(screen, std::string::npos) << r.out;
  EXPECT_NE(r.out.find(" Bytes Of Memory", screen), std::string::npos);
  // What it could still get is within its limit of about 20 MB, not the machine's free memory.
  const size_t available = r.out.find("Memory Available For Allocation", screen);
  ASSERT_NE(available, std::string::npos) << r.out;
  const unsigned long long figure = std::strtoull(r.out.c_str() + available + 33, nullptr, 10);
  EXPECT_LT(figure, 20480000ull) << r.out.substr(available, 100);
  EXPECT_NE(r.out.find("Quillfen Execution Statistics", screen), std::string::npos) << r.out;
  // The log was not opened yet; the summary went on to its end.
  EXPECT_NE(r.out.find("Thank You For Using Quillfen 1.5"), std::string::npos) << r.out;
#endif
}

}  // namespace
