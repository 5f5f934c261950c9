// The built quillfen asked for help or its version: it answers on standard output and ends with
// exit code 0 before it reads or writes anything, even without GTPATH; other arguments keep their
// meaning, and one written as a switch that matches none is named on standard error and in the
// log while the run goes on.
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
      {"/?"}, {"-?"}, {"-h"}, {"-H"}, {"--help"}, {"--HELP"}, {"/NEWLOG", "--help", "/STATS"},
      // Help follows the prefix rule of the switches.
      {"-help"}, {"--helpme"}, {"/HELP"}, {"/h"}, {"-?x"}, {"/nomsg", "-Help"}};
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
                               "/ARCLOG:MONTHLY", "/NC", "/NOMSG", "/MAXLOG:size", "64KB", "1MB",
                               "/BIOS", "/VERSION", "-V", "GTPATH",
                               "SCHEDULE.BBS", "QUILLFEN.DAT", "QUILLFEN.LOG", "\\MAILOUT\\LOOPING",
                               "Exit codes: 0", "4 GTPATH not set", "12 the run could do nothing",
                               "64 unknown option"}) {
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

TEST(CommandHelpEndToEnd, VersionFollowsThePrefixRuleToo) {
  TempFolder area;
  EXPECT_EQ(quillfen(area, {"--VERSIONS"}, false).out, "Quillfen 1.5\n");
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

TEST(CommandHelpEndToEnd, UnknownSwitchesAreNamedAndTheRunGoesOn) {
  TempFolder area;
  e2e::writeSmallHost(area);
  // Written as DOS switches but matching none: a typo, a switch without the colon it needs, a
  // lone slash, one with a terminal escape in it. "help" and a DOS path are no switches at all
  // and stay silent; /NOMSG still counts.
  ProgramResult r = quillfen(area, {"/STATX", "help", "/MAXLOG", "C:\\GT", "/", "/\x1b[2J",
                                    "/nomsg"}, true);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  const std::string tail = " passed over (see quillfen --help)";
  const std::vector<std::string> named = {
      "quillfen: unknown switch /STATX" + tail, "quillfen: unknown switch /MAXLOG" + tail,
      "quillfen: unknown switch /" + tail, "quillfen: unknown switch /?[2J" + tail};
  std::vector<std::string> warnings;
  for (const std::string& line : linesOf(r.err)) {
    if (line.find("unknown switch") != std::string::npos) warnings.push_back(line);
  }
  EXPECT_EQ(warnings, named);
  EXPECT_EQ(r.out.find("Usage:"), std::string::npos);
  // The run went on, with a log and without the weekly totals.
  ASSERT_TRUE(area.exists("GT/MOSSBAY/QUILLFEN.LOG"));
  EXPECT_FALSE(area.exists("GT/MOSSBAY/QUILLFEN.STS"));
  std::vector<std::string> log = linesOf(area.read("GT/MOSSBAY/QUILLFEN.LOG"));
  ASSERT_GE(log.size(), 6u);  // the header and its empty line first
  EXPECT_EQ(std::vector<std::string>(log.begin() + 2, log.begin() + 6), named);
}

// An argument written the Linux way is an option: one this program does not know is a mistake,
// not a switch to pass over, so no live run follows it. Nothing is read or written, the usage
// goes to standard error and the code is that of a command-line error.
TEST(CommandHelpEndToEnd, UnknownLinuxStyleOptionsStopBeforeAnythingIsTouched) {
  const std::vector<std::vector<std::string>> mistakes = {
      {"--hlep"}, {"-x"}, {"--nolog"}, {"-"}, {"--"}, {"-MAXLOG"}, {"/NOMSG", "-STATX"},
      {"-\x1b[2J"}, {"--hlep", "--help"}};
  for (bool withHost : {false, true}) {
    for (const auto& args : mistakes) {
      TempFolder area;
      e2e::writeSmallHost(area);
      const std::set<std::string> before = everythingIn(area);
      ProgramResult r = quillfen(area, args, withHost);
      const std::string& option = args.size() > 1 && args[0] == "/NOMSG" ? args[1] : args[0];
      const std::string shown = option == "-\x1b[2J" ? "-?[2J" : option;
      EXPECT_EQ(r.exitCode, 64) << shown;
      EXPECT_EQ(r.out, "") << shown;
      EXPECT_EQ(r.err.rfind("quillfen: unknown option " + shown +
                                ": nothing was done (a switch is written /NAME or -NAME)\nUsage: quillfen",
                            0),
                0u)
          << r.err;
      EXPECT_NE(r.err.find("64 unknown option"), std::string::npos) << shown;
      EXPECT_EQ(everythingIn(area), before) << shown;
    }
  }
}

TEST(CommandHelpEndToEnd, VersionAskedTheWaysASysopAsksIt) {
  for (const char* ask : {"-V", "-v", "-version", "/VERSION", "/version", "/V", "--version"}) {
    TempFolder area;
    e2e::writeSmallHost(area);
    const std::set<std::string> before = everythingIn(area);
    ProgramResult r = quillfen(area, {ask}, true);
    EXPECT_EQ(r.exitCode, 0) << ask;
    EXPECT_EQ(r.out, "Quillfen 1.5\n") << ask;
    EXPECT_EQ(r.err, "") << ask;
    EXPECT_EQ(everythingIn(area), before) << ask;
  }
}

TEST(CommandHelpEndToEnd, SwitchesInTheirDashFormStillRun) {
  TempFolder area;
  e2e::writeSmallHost(area);
  ProgramResult r = quillfen(area, {"-nolog", "-NOMSG", "-maxlog:64k"}, true);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_NE(r.out.find("Thank You For Using"), std::string::npos);
  EXPECT_FALSE(area.exists("GT/MOSSBAY/QUILLFEN.LOG"));
  EXPECT_TRUE(area.exists("GT/QUILLFEN.DAT"));
}

// /MAXLOG reads a size as a sysop writes it; one it cannot read is named on standard error and in
// the log, and the log is left as long as it is.
TEST(CommandHelpEndToEnd, LogSizesAreReadOrNamed) {
  const std::string longLog = [] {
    std::string text;
    for (int i = 0; i < 2000; ++i) text += "an old line of the run log, line " + std::to_string(i) + "\r\n";
    return text;
  }();
  ASSERT_GT(longLog.size(), 64000u);
  struct Case {
    const char* value;
    const char* trimmedTo;  // nullptr: not trimmed, and the value named
  } cases[] = {{"64KB", "64000"}, {"64k", "64000"}, {"1M", nullptr}, {"abc", nullptr},
               {"64XB", nullptr}, {"", nullptr}};
  for (const Case& c : cases) {
    TempFolder area;
    e2e::writeSmallHost(area);
    area.write("GT/MOSSBAY/QUILLFEN.LOG", longLog);
    const std::string arg = std::string("/MAXLOG:") + c.value;
    ProgramResult r = quillfen(area, {arg}, true);
    EXPECT_EQ(r.exitCode, 0) << arg << r.err;
    const std::string log = area.read("GT/MOSSBAY/QUILLFEN.LOG");
    const std::string note = "** QUILLFEN.LOG Was Trimmed To ";
    if (c.trimmedTo) {
      EXPECT_EQ(r.err, "") << arg;
      EXPECT_EQ(log.rfind(std::string(16, ' ') + note + c.trimmedTo + " Bytes **\r\n", 0), 0u) << arg;
      EXPECT_LT(log.size(), 66000u) << arg;
      continue;
    }
    EXPECT_EQ(log.find(note), std::string::npos) << arg;
    if (std::string(c.value) == "1M") {  // a million bytes: more than the log holds
      EXPECT_EQ(r.err, "") << arg;
      continue;
    }
    const std::string told = arg + ": " + (*c.value ? c.value : "no size") +
                             " is not a size in bytes (such as 64000, 64K or 1M); the run log is "
                             "not trimmed";
    EXPECT_EQ(r.err, "quillfen: " + told + "\n") << arg;
    EXPECT_EQ(log.rfind(longLog, 0), 0u) << arg << ": the old log is all there";
    EXPECT_NE(log.find("quillfen: " + told + "\r\n"), std::string::npos) << arg;
  }
}

TEST(CommandHelpEndToEnd, ArgumentsThatAreNoSwitchesArePassedOverInSilence) {
  for (const char* arg : {"help", "version", "C:\\MAILOUT", "+NOLOG"}) {
    TempFolder area;
    e2e::writeSmallHost(area);
    ProgramResult r = quillfen(area, {arg}, true);
    EXPECT_EQ(r.exitCode, 0) << arg << r.err;
    EXPECT_EQ(r.err, "") << arg;
    EXPECT_EQ(r.out.find("Usage:"), std::string::npos) << arg;
    EXPECT_TRUE(area.exists("GT/MOSSBAY/QUILLFEN.LOG")) << arg;
  }
}

TEST(CommandHelpEndToEnd, ArchiversAnswerHelpAndVersionOnStandardOutput) {
  struct Archiver {
    const char* name;
    const char* usageStart;
  } archivers[] = {{"pkzip", "Usage: pkzip "}, {"pkunzip", "Usage: pkunzip "},
                   {"pkarc", "usage: pkarc "}, {"pkxarc", "usage: pkxarc "}};
  TempFolder area;
  for (const Archiver& archiver : archivers) {
    std::string program = e2e::binPath(archiver.name);
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"--help"}, {"-v", "--help"}}) {
      ProgramResult help = e2e::runProgram(program, args, area.path());
      EXPECT_EQ(help.exitCode, 0) << archiver.name;
      EXPECT_EQ(help.out.rfind(archiver.usageStart, 0), 0u) << archiver.name << help.out;
      EXPECT_NE(help.out.find("Exit status: 0"), std::string::npos) << archiver.name;
      EXPECT_EQ(help.err, "") << archiver.name;
    }
    ProgramResult version = e2e::runProgram(program, {"--version"}, area.path());
    EXPECT_EQ(version.exitCode, 0) << archiver.name;
    EXPECT_EQ(version.out, std::string(archiver.name) + " (Quillfen) 1.5\n");
    // A command line it cannot take still gets the usage on standard error, and status 2.
    ProgramResult wrong = e2e::runProgram(program, {"-q"}, area.path());
    EXPECT_EQ(wrong.exitCode, 2) << archiver.name;
    EXPECT_EQ(wrong.out, "") << archiver.name;
    EXPECT_EQ(wrong.err.rfind(archiver.usageStart, 0), 0u) << archiver.name << wrong.err;
  }
  EXPECT_EQ(everythingIn(area), std::set<std::string>{});
}

}  // namespace
