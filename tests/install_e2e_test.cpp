// The program as a sysop installs it: `cmake --install` into a prefix and the Debian package from
// `cpack -G DEB` unpacked into a scratch root. Each installed quillfen runs a mail area on its own,
// with the build folder out of reach, and finds the installed archivers beside it. The package
// passes lintian (its notes too) and its archivers load the system's zlib; the manuals render and
// name every switch of their program, and the service units of the examples pass systemd's own
// check.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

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

// What an install puts under its prefix (the package under /usr).
std::vector<std::string> installedFiles() {
  std::vector<std::string> files;
  for (const char* program : {"quillfen", "pkzip", "pkunzip", "pkarc", "pkxarc"}) {
    files.push_back(std::string("bin/") + program);
    files.push_back(std::string("share/man/man1/") + program + ".1.gz");
  }
  for (const char* doc : {"README.md", "copyright", "changelog.gz", "examples/quillfen.service",
                          "examples/quillfen.timer", "examples/quillfen.crontab"}) {
    files.push_back(std::string("share/doc/quillfen/") + doc);
  }
  return files;
}

// Packs the build tree with cpack into `folder`; the path of the .deb, or "" (with the reason in
// the test's failures) when none came out.
std::string packDebian(const TempFolder& folder) {
  ProgramResult packed =
      e2e::runProgram(QF_CPACK_COMMAND, {"-G", "DEB", "--config",
                      std::string(QF_BUILD_DIR) + "/CPackConfig.cmake", "-B", folder.path()},
                      folder.path());
  EXPECT_EQ(packed.exitCode, 0) << packed.out << packed.err;
  for (const auto& entry : fs::directory_iterator(folder.path())) {
    if (entry.path().extension() == ".deb") return entry.path().string();
  }
  ADD_FAILURE() << "no package: " << packed.out;
  return "";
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
  for (const std::string& file : installedFiles()) {
    EXPECT_TRUE(fs::exists(prefix + "/" + file)) << file;
  }
  runInstalled(prefix + "/bin");
}

TEST(InstallEndToEnd, DebianPackageDeclaresItsDependenciesAndRunsAMailArea) {
  if (findProgram("dpkg-deb").empty()) GTEST_SKIP() << "dpkg-deb is not installed: no package test";
  TempFolder scratch;
  std::string deb = packDebian(scratch);
  ASSERT_FALSE(deb.empty());

  ProgramResult depends = runTool("dpkg-deb", {"-f", deb, "Depends"});
  EXPECT_NE(depends.out.find("libc6"), std::string::npos) << depends.out;
  EXPECT_NE(depends.out.find("zlib1g"), std::string::npos) << depends.out;
  EXPECT_EQ(runTool("dpkg-deb", {"-f", deb, "Package"}).out, "quillfen\n");
  ProgramResult contents = runTool("dpkg-deb", {"-c", deb});
  for (const std::string& file : installedFiles()) {
    EXPECT_NE(contents.out.find(" ./usr/" + file + "\n"), std::string::npos) << file << contents.out;
  }

  std::string root = scratch.path() + "/root";
  ASSERT_EQ(runTool("dpkg-deb", {"-x", deb, root}).exitCode, 0);
  // The archivers load the system's C library, and the ZIP pair the system's zlib, so that the
  // distribution's security updates reach them.
  for (const char* program : {"pkzip", "pkunzip", "pkarc", "pkxarc"}) {
    ProgramResult linked = runTool("ldd", {root + "/usr/bin/" + program});
    EXPECT_EQ(linked.exitCode, 0) << program << linked.out << linked.err;
    EXPECT_NE(linked.out.find("libc.so.6 => /"), std::string::npos) << program << linked.out;
    bool zip = std::string(program).find("zip") != std::string::npos;
    EXPECT_EQ(linked.out.find("libz.so.1 => /") != std::string::npos, zip)
        << program << linked.out;
  }
  runInstalled(root + "/usr/bin");
}

TEST(InstallEndToEnd, DebianPackageIsLintianClean) {
  if (findProgram("dpkg-deb").empty() || findProgram("lintian").empty()) {
    GTEST_SKIP() << "lintian is not installed (scripts/deps.sh): the package is not checked";
  }
  TempFolder scratch;
  std::string deb = packDebian(scratch);
  ASSERT_FALSE(deb.empty());
  // One note is left out: the optimiser copies short texts in pieces of 8 or 16 bytes kept on
  // their own, and lintian takes a piece that ends inside a word ("quillfen: unknow" of "unknown
  // option") for a misspelt word. Which pieces there are changes with the code.
  ProgramResult checked =
      runTool("lintian", {"-I", "--suppress-tags", "spelling-error-in-binary", "--fail-on",
                          "error,warning,info", deb});
  // Every error, warning and note is a line "E: ...", "W: ..." or "I: ..." on standard output.
  EXPECT_EQ(checked.out, "");
  EXPECT_EQ(checked.exitCode, 0) << checked.out << checked.err;
}

// A manual page as man shows it at 80 columns, or "" (with the reason skipped) when nothing here
// renders one.
ProgramResult renderManual(const std::string& page) {
  if (!findProgram("man").empty()) {
    return e2e::runProgram(findProgram("man"), {"-l", page}, "/", {{"MANWIDTH", "80"}});
  }
  return runTool("groff", {"-man", "-Tutf8", "-ww", page});
}

// The option words of a usage text: "-" or "--" and a letter, or "/" and a capital (a DOS switch,
// not a Linux path), up to the first character that is no letter, "?", ":" or "-".
std::vector<std::string> optionsOf(const std::string& usage) {
  auto wordChar = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '?' ||
                                      c == ':' || c == '-' || c == '/'; };
  std::vector<std::string> options;
  for (size_t i = 0; i < usage.size();) {
    if (!wordChar(usage[i])) {
      ++i;
      continue;
    }
    size_t end = i;
    while (end < usage.size() && wordChar(usage[end])) ++end;
    std::string word = usage.substr(i, end - i);
    i = end;
    std::string rest = word.substr(0, 2) == "--" ? word.substr(2) : word.substr(1);
    if (rest.empty()) continue;
    char lead = rest[0];
    bool dash = word[0] == '-' && (std::isalpha(static_cast<unsigned char>(lead)) || lead == '?');
    bool slash = word[0] == '/' && (std::isupper(static_cast<unsigned char>(lead)) || lead == '?');
    if ((dash || slash) && word.find('/', 1) == std::string::npos) options.push_back(word);
  }
  return options;
}

TEST(InstallEndToEnd, ManualsRenderAndNameEverySwitchOfTheirProgram) {
  if (findProgram("man").empty() && findProgram("groff").empty()) {
    GTEST_SKIP() << "neither man nor groff is installed: the manuals are not rendered";
  }
  struct Manual {
    const char* program;
    std::vector<std::string> parts;
  } manuals[] = {
      {"quillfen", {"QUILLFEN(1)", "SYNOPSIS", "OPTIONS", "/MAXLOG:size", "/ARCLOG:MONTHLY",
                    "ENVIRONMENT", "GTPATH", "FILES", "QUILLFEN.DAT", "EXIT STATUS",
                    "GTPATH is not set", "systemd", "quillfen.timer"}},
      {"pkzip", {"PKZIP(1)", "SYNOPSIS", "OPTIONS", "EXIT STATUS", "quillfen(1)"}},
      {"pkunzip", {"PKUNZIP(1)", "LISTING", "Searching ZIP:", "EXIT STATUS", "quillfen(1)"}},
      {"pkarc", {"PKARC(1)", "SYNOPSIS", "OPTIONS", "EXIT STATUS", "quillfen(1)"}},
      {"pkxarc", {"PKXARC(1)", "LISTING", "Searching:", "EXIT STATUS", "quillfen(1)"}},
  };
  for (const Manual& manual : manuals) {
    std::string page = std::string(QF_SOURCE_DIR) + "/doc/" + manual.program + ".1";
    ProgramResult shown = renderManual(page);
    ASSERT_EQ(shown.exitCode, 0) << manual.program << shown.err;
    EXPECT_EQ(shown.err, "") << manual.program;
    for (const std::string& part : manual.parts) {
      EXPECT_NE(shown.out.find(part), std::string::npos) << manual.program << ": " << part;
    }
    // Every switch the program's own usage names is in its manual.
    ProgramResult usage = e2e::runProgram(e2e::binPath(manual.program), {"--help"}, "/");
    ASSERT_EQ(usage.exitCode, 0) << manual.program;
    for (const std::string& option : optionsOf(usage.out)) {
      EXPECT_NE(shown.out.find(option), std::string::npos) << manual.program << ": " << option;
    }
  }
}

std::string fileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// The lines of `text` that begin with `start` once their leading blanks are left out, without
// those blanks.
std::vector<std::string> linesStarting(const std::string& text, const std::string& start) {
  std::vector<std::string> found;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    line.erase(0, line.find_first_not_of(' '));
    if (line.rfind(start, 0) == 0) found.push_back(line);
  }
  return found;
}

TEST(InstallEndToEnd, ReadmeManualAndExamplesAgree) {
  const std::string source = QF_SOURCE_DIR;
  std::string readme = fileText(source + "/README.md");
  // The manual's source writes a backslash as "\e" and a minus as "\-".
  std::string manual =
      replaceAll(replaceAll(fileText(source + "/doc/quillfen.1"), "\\e", "\\"), "\\-", "-");

  // One cron line, the same in all three, which throws away standard output only.
  const std::string cron = "*/30 * * * * ";
  std::vector<std::string> lines = linesStarting(readme, cron);
  ASSERT_EQ(lines.size(), 1u) << "README";
  const std::string line = lines[0];
  EXPECT_EQ(linesStarting(manual, cron), std::vector<std::string>{line}) << "manual";
  EXPECT_EQ(linesStarting(fileText(source + "/doc/examples/quillfen.crontab"), cron),
            std::vector<std::string>{line}) << "crontab example";
  EXPECT_NE(line.find(" >/dev/null"), std::string::npos) << line;
  EXPECT_EQ(line.find("2>"), std::string::npos) << line;

  // Every switch and every exit code of the README's tables is in the manual.
  int switches = 0;
  for (const char* lead : {"| `/", "| `-"}) {
    for (const std::string& row : linesStarting(readme, lead)) {
      std::string name = row.substr(3, row.find('`', 3) - 3);
      if (name.find(':') != std::string::npos) name.erase(name.find(':') + 1);
      EXPECT_NE(manual.find(name), std::string::npos) << name;
      ++switches;
    }
  }
  EXPECT_GE(switches, 10);
  int codes = 0;
  for (const std::string& row : linesStarting(readme, "| ")) {
    size_t end = row.find(" |", 2);
    std::string cell = row.substr(2, end == std::string::npos ? 0 : end - 2);
    if (cell.empty() || cell.find_first_not_of("0123456789") != std::string::npos) continue;
    EXPECT_NE(manual.find(".B " + cell + "\n"), std::string::npos) << "exit code " << cell;
    ++codes;
  }
  EXPECT_GE(codes, 5);
}

TEST(InstallEndToEnd, ServiceUnitsPassSystemdsCheck) {
  if (findProgram("systemd-analyze").empty()) {
    GTEST_SKIP() << "systemd-analyze is not installed: the units are not checked";
  }
  TempFolder scratch;
  std::string prefix = scratch.path() + "/usr";
  ProgramResult installed =
      e2e::runProgram(QF_CMAKE_COMMAND, {"--install", QF_BUILD_DIR, "--prefix", prefix}, "/");
  ASSERT_EQ(installed.exitCode, 0) << installed.out << installed.err;
  // The units as installed, pointed at this prefix and at a drive of the test's: the check
  // wants the program and the manuals the units name to be there.
  std::string units = scratch.path() + "/units";
  fs::create_directories(units);
  fs::create_directories(scratch.path() + "/bbs");
  for (const char* unit : {"quillfen.service", "quillfen.timer"}) {
    std::string text = fileText(prefix + "/share/doc/quillfen/examples/" + unit);
    ASSERT_FALSE(text.empty()) << unit;
    text = replaceAll(text, "/usr/bin/", prefix + "/bin/");
    text = replaceAll(text, "/srv/bbs", scratch.path() + "/bbs");
    std::ofstream(units + "/" + unit) << text;
  }
  std::string service = fileText(units + "/quillfen.service");
  for (const char* setting : {"Type=oneshot\n", "Environment=\"GTPATH=C:\\\\GT\"\n",
                              "KillMode=mixed\n"}) {
    EXPECT_NE(service.find(setting), std::string::npos) << setting;
  }
  EXPECT_NE(fileText(units + "/quillfen.timer").find("OnCalendar=*:00/30\n"), std::string::npos);

  // systemd-analyze says what it ignores on standard error, with exit status 0 all the same.
  ProgramResult verified = e2e::runProgram(
      findProgram("systemd-analyze"),
      {"verify", units + "/quillfen.service", units + "/quillfen.timer"}, units,
      {{"MANPATH", prefix + "/share/man"}});
  EXPECT_EQ(verified.exitCode, 0) << verified.err;
  EXPECT_EQ(verified.err, "");
  EXPECT_EQ(verified.out, "");
}

}  // namespace
