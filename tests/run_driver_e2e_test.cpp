// The built quillfen over a mail area in a temporary folder: how a run ends before any bag is
// touched, and what a sysop sees on standard error when there is no terminal.
#include <gtest/gtest.h>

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

}  // namespace
