// The program as a sysop installs it: `cmake --install` into a prefix and the Debian package from
// `cpack -G DEB` unpacked into a scratch root. Each installed quillfen runs a mail area on its own,
// with the build folder out of reach, and finds the installed archivers beside it. The manual
// renders.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "tests/e2e_support.h"

namespace {

namespace fs = std::filesystem;
using e2e::dosText;
using e2e::findProgram;
using e2e::runTool;
using e2e::ProgramResult;
using e2e::TempFolder;

// A mail area with one ZIP bag for 10/300 from Info-ZIP, holding one message of this system.
void writeArea(const TempFolder& area) {
  e2e::writeSmallHost(area);
  area.write("GT/GT.CNF", dosText("SM=C:\\GT\\MSGS\\\nBB=C:\\GT\\\n"));
  area.write("bag/M0001201.010",
             dosText("FROM: Pat Sysop\n  TO: All\nHello from the installed program.\n"
                     ".ORIGIN: Sample Host (10/201)\n"));
  ProgramResult zip = e2e::runProgram(findProgram("zip"), {"-q", "-j", "-z",
                                      area.path() + "/MAILOUT/B0001300.010",
                                      area.path() + "/bag/M0001201.010"}, area.path());
  ASSERT_EQ(zip.exitCode, 0) << zip.err;
}

// Runs the installed quillfen in `binFolder` over a fresh area on a Sunday with /ARCLOG, with a
// PATH that holds no archiver, and checks what only the installed archivers can have done.
void runInstalled(const std::string& binFolder) {
  ASSERT_FALSE(findProgram("faketime").empty()) << "faketime is not installed (scripts/deps.sh)";
  TempFolder area;
  writeArea(area);
  std::string asan = getenv("ASAN_OPTIONS") ? getenv("ASAN_OPTIONS") : "";
  std::vector<std::string> sundayRun = {"2026-12-20 10:00:00", binFolder + "/quillfen", "/ARCLOG",
                                        "/NOMSG"};
  ProgramResult r = e2e::runProgram(
      findProgram("faketime"), sundayRun, area.path(),
      {{"GTPATH", "C:\\GT"}, {"TZ", "UTC"}, {"PATH", "/usr/bin:/bin"},
       {"ASAN_OPTIONS", asan + (asan.empty() ? "" : ":") + "verify_asan_link_order=0"}});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("Thank You For Using"), std::string::npos) << r.out;

  // The log went into the log archive through the installed pkzip.
  ProgramResult listed = runTool("unzip", {"-Z1", area.path() + "/GT/MOSSBAY/QFLOGSAV.ZIP"});
  EXPECT_EQ(listed.exitCode, 0) << listed.err;
  EXPECT_EQ(listed.out, "QF122026.LOG\n");
  ProgramResult log = runTool("unzip", {"-p", area.path() + "/GT/MOSSBAY/QFLOGSAV.ZIP"});
  EXPECT_NE(log.out.find("1 Bags Processed In"), std::string::npos) << log.out;

  // The bag went through the installed pkunzip and pkzip: whole, its message with the new route.
  std::string bag = area.path() + "/MAILOUT/B0001300.010";
  EXPECT_EQ(runTool("unzip", {"-tq", bag}).exitCode, 0);
  EXPECT_NE(log.out.find("M0001201.010 Pat Sysop -> All - Started Route"), std::string::npos)
      << log.out;
  ProgramResult message = runTool("unzip", {"-p", bag, "M0001201.010"});
  EXPECT_NE(message.out.find("  Route: 10/201su10 10/300\r\n"), std::string::npos) << message.out;
}

TEST(InstallEndToEnd, InstalledTreeRunsAMailAreaWithItsOwnArchivers) {
  TempFolder scratch;
  std::string prefix = scratch.path() + "/usr";
  ProgramResult installed =
      e2e::runProgram(QF_CMAKE_COMMAND, {"--install", QF_BUILD_DIR, "--prefix", prefix}, "/");
  ASSERT_EQ(installed.exitCode, 0) << installed.out << installed.err;
  for (const char* file : {"bin/quillfen", "bin/pkzip", "bin/pkunzip", "bin/pkarc", "bin/pkxarc",
                           "share/man/man1/quillfen.1"}) {
    EXPECT_TRUE(fs::exists(prefix + "/" + file)) << file;
  }
  runInstalled(prefix + "/bin");
}

TEST(InstallEndToEnd, DebianPackageDeclaresItsDependenciesAndRunsAMailArea) {
  if (findProgram("dpkg-deb").empty()) GTEST_SKIP() << "dpkg-deb is not installed: no package test";
  TempFolder scratch;
  ProgramResult packed =
      e2e::runProgram(QF_CPACK_COMMAND, {"-G", "DEB", "--config",
                      std::string(QF_BUILD_DIR) + "/CPackConfig.cmake", "-B", scratch.path()},
                      scratch.path());
  ASSERT_EQ(packed.exitCode, 0) << packed.out << packed.err;
  std::string deb;
  for (const auto& entry : fs::directory_iterator(scratch.path())) {
    if (entry.path().extension() == ".deb") deb = entry.path().string();
  }
  ASSERT_FALSE(deb.empty()) << packed.out;

  ProgramResult depends = runTool("dpkg-deb", {"-f", deb, "Depends"});
  EXPECT_NE(depends.out.find("libc6"), std::string::npos) << depends.out;
  EXPECT_NE(depends.out.find("zlib1g"), std::string::npos) << depends.out;
  EXPECT_EQ(runTool("dpkg-deb", {"-f", deb, "Package"}).out, "quillfen\n");
  ProgramResult contents = runTool("dpkg-deb", {"-c", deb});
  for (const char* file : {"./usr/bin/quillfen", "./usr/bin/pkzip", "./usr/bin/pkunzip",
                           "./usr/bin/pkarc", "./usr/bin/pkxarc",
                           "./usr/share/man/man1/quillfen.1"}) {
    EXPECT_NE(contents.out.find(file), std::string::npos) << file << contents.out;
  }

  std::string root = scratch.path() + "/root";
  ASSERT_EQ(runTool("dpkg-deb", {"-x", deb, root}).exitCode, 0);
  runInstalled(root + "/usr/bin");
}

TEST(InstallEndToEnd, ManualRenders) {
  std::string page = std::string(QF_SOURCE_DIR) + "/doc/quillfen.1";
  ProgramResult shown;
  if (!findProgram("man").empty()) {
    shown = e2e::runProgram(findProgram("man"), {"-l", page}, "/", {{"MANWIDTH", "80"}});
  } else if (!findProgram("groff").empty()) {
    shown = runTool("groff", {"-man", "-Tutf8", "-ww", page});
  } else {
    GTEST_SKIP() << "neither man nor groff is installed: the manual is not rendered";
  }
  ASSERT_EQ(shown.exitCode, 0) << shown.err;
  EXPECT_EQ(shown.err, "");
  for (const char* part : {"QUILLFEN(1)", "SYNOPSIS", "OPTIONS", "/MAXLOG:n[K]", "/ARCLOG:MONTHLY",
                           "ENVIRONMENT", "GTPATH", "FILES", "QUILLFEN.DAT", "EXIT STATUS",
                           "GTPATH is not set"}) {
    EXPECT_NE(shown.out.find(part), std::string::npos) << part;
  }
}

}  // namespace
