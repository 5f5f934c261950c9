// The built quillfen asked for help or its version: it answers on standard output and ends with
// exit code 0 before it reads or writes anything, even without GTPATH; other arguments keep their
// meaning.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>

#include "tests/e2e_support.h"

namespace {

namespace fs = std::filesystem;
using e2e::ProgramResult;
using e2e::TempFolder;

std::set<std::string> everythingIn(const TempFolder& area) {
  std::set<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(area.path())) {
    names.insert(fs::relative(entry.path(), area.path()).string());
  }
  return names;
}

ProgramResult quillfen(const TempFolder& area, const std::vector<std::string>& args,
                       bool withHost) {
  if (withHost) return e2e::runProgram(e2e::binPath("quillfen"), args, area.path(),
                                       {{"GTPATH", "C:\\GT"}});
  return e2e::runProgram(e2e::binPath("quillfen"), args, area.path(), {}, {"GTPATH"});
}

TEST(CommandHelpEndToEnd, HelpArgumentsPrintTheUsageAndTouchNothing) {
  const std::vector<std::vector<std::string>> asks = {
      {"/?"}, {"-?"}, {"-h"}, {"-H"}, {"--help"}, {"--HELP"}, {"/NEWLOG", "--help", "/STATS"}};
  for (bool withHost : {false, true}) {
    for (const auto& args : asks) {
      TempFolder area;
      e2e::writeSmallHost(area);
      std::set<std::string> before = everythingIn(area);
      ProgramResult r = quillfen(area, args, withHost);
      std::string what = args[0] + (withHost ? " with GTPATH" : " without GTPATH");
      EXPECT_EQ(r.exitCode, 0) << what;
      EXPECT_EQ(r.err, "") << what;
      for (const char* part : {"Usage: quillfen", "/NOLOG", "/NEWLOG", "/STATS:file", "/ARCLOG",
                               "/ARCLOG:MONTHLY", "/NC", "/NOMSG", "/MAXLOG:n", "/BIOS", "GTPATH",
                               "SCHEDULE.BBS", "QUILLFEN.DAT", "QUILLFEN.LOG", "\\MAILOUT\\LOOPING",
                               "Exit codes: 0", "4 GTPATH not set"}) {
        EXPECT_NE(r.out.find(part), std::string::npos) << what << ": " << part;
      }
      EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << what;
      EXPECT_EQ(everythingIn(area), before) << what;
    }
  }
}

TEST(CommandHelpEndToEnd, UsageFitsAnEightyColumnScreen) {
  TempFolder area;
  ProgramResult r = quillfen(area, {"--help"}, false);
  std::istringstream lines(r.out);
  std::string line;
  int count = 0;
  while (std::getline(lines, line)) {
    EXPECT_LE(line.size(), 79u) << line;
    ++count;
  }
  EXPECT_LE(count, 50);
}

TEST(CommandHelpEndToEnd, VersionPrintsTheVersionAndTouchesNothing) {
  TempFolder area;
  e2e::writeSmallHost(area);
  std::set<std::string> before = everythingIn(area);
  ProgramResult r = quillfen(area, {"--version"}, true);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, "Quillfen 1.5\n");
  EXPECT_EQ(everythingIn(area), before);
  // The first of the two asks decides.
  EXPECT_EQ(quillfen(area, {"--version", "--help"}, true).out, "Quillfen 1.5\n");
  EXPECT_NE(quillfen(area, {"-h", "--version"}, true).out.find("Usage:"), std::string::npos);
}

TEST(CommandHelpEndToEnd, ArgumentsThatOnlyLookLikeHelpAreStillPassedOver) {
  // These are no switch and were always ignored: the run goes ahead as without them.
  for (const char* arg : {"--helpme", "-hx", "help", "/h", "--versions"}) {
    TempFolder area;
    e2e::writeSmallHost(area);
    EXPECT_EQ(quillfen(area, {arg}, false).exitCode, 4) << arg;
    ProgramResult r = quillfen(area, {arg}, true);
    EXPECT_EQ(r.exitCode, 0) << arg << r.err;
    EXPECT_EQ(r.out.find("Usage:"), std::string::npos) << arg;
    EXPECT_TRUE(area.exists("GT/MOSSBAY/QUILLFEN.LOG")) << arg;
  }
}

}  // namespace
