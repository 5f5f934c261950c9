// What the README and the manual page say of the program, held against the built quillfen: the
// three (README, manual, --help) name the same exit codes and switches with their value forms,
// and the examples they show are run and give what they show.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "run/exit_codes.h"
#include "tests/e2e_support.h"

namespace {

using e2e::ProgramResult;
using e2e::TempFolder;

std::string sourceText(const std::string& relative) {
  std::ifstream in(std::string(QF_SOURCE_DIR) + "/" + relative, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string usage() { return e2e::runProgram(e2e::binPath("quillfen"), {"--help"}, "/").out; }

// The text of a section: from the line `heading` to the next line beginning with `next`.
std::string section(const std::string& text, const std::string& heading, const std::string& next) {
  const size_t start = text.find(heading);
  if (start == std::string::npos) return "";
  const size_t end = text.find(next, start + heading.size());
  return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

std::set<std::string> matches(const std::string& text, const std::string& pattern) {
  std::set<std::string> found;
  const std::regex re(pattern);
  for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator(); ++it)
    found.insert((*it)[1].str());
  return found;
}

TEST(DocumentationEndToEnd, ReadmeManualAndHelpNameTheSameExitCodes) {
  const std::set<std::string> readme =
      matches(section(sourceText("README.md"), "### Exit codes", "\n###"), "\n\\| ([0-9]+(?: \\+ n)?) \\|");
  const std::set<std::string> manual =
      matches(section(sourceText("doc/quillfen.1"), ".SH EXIT STATUS", "\n.SH"), "\n\\.BR? ([0-9]+(?: \\+ n)?)\n");
  std::string help = section(usage(), "Exit codes:", "What needs");
  const std::set<std::string> told = matches(help, "(?:^|[ ;:])([0-9]+(?: \\+ n)?) [a-zA-Z]");
  const std::set<std::string> program = {
      std::to_string(kExitNormal),  std::to_string(kExitNoAddress),          std::to_string(kExitNoHostPath),
      std::to_string(kExitNoMemory), std::to_string(kExitRunLocked),        std::to_string(kExitRunLockUnavailable),
      std::to_string(kExitNothingDone), std::to_string(kExitUsage),         "128 + n"};
  EXPECT_EQ(readme, program);
  EXPECT_EQ(manual, program);
  EXPECT_EQ(told, program) << help;
}

TEST(DocumentationEndToEnd, ReadmeManualAndHelpNameEverySwitchAndItsValueForms) {
  const std::string readme = section(sourceText("README.md"), "### Switches", "\n### Exit codes");
  const std::string manual = section(sourceText("doc/quillfen.1"), ".SH OPTIONS", "\n.SH ENVIRONMENT");
  const std::string help = usage();
  // Every switch the usage lists (its first word on a line of its own) is in the other two.
  const std::set<std::string> switches = matches(help, "\n  (/[A-Z?]+(?::[a-zA-Z]+)?)");
  ASSERT_GE(switches.size(), 10u) << help;
  for (const std::string& name : switches) {
    EXPECT_NE(readme.find("`" + name), std::string::npos) << name;
    std::string roff = name;  // the manual writes a value in italics: /STATS: file
    const size_t colon = roff.find(':');
    if (colon != std::string::npos && std::islower(static_cast<unsigned char>(roff[colon + 1]))) {
      roff = roff.substr(0, colon + 1);
    }
    EXPECT_NE(manual.find(roff), std::string::npos) << name;
  }
  for (const char* form : {"-V", "--version", "/VERSION", "--help", "64K", "64KB", "1M", "1MB",
                           "/ARCLOG:WEEKLY", "64"}) {
    EXPECT_NE(readme.find(form), std::string::npos) << "README: " << form;
    std::string roff;
    for (char c : std::string(form)) roff += c == '-' ? std::string("\\-") : std::string(1, c);
    EXPECT_NE(manual.find(roff), std::string::npos) << "manual: " << form;
    if (std::string(form) != "/ARCLOG:WEEKLY") {
      EXPECT_NE(help.find(form), std::string::npos) << "help: " << form;
    }
  }
}

// The lines the README quotes for a mistaken switch are what the program says for it, word for
// word, and the run command of the README, the cron line's and the manual's example run.
TEST(DocumentationEndToEnd, TheReadmesExamplesAreWhatTheProgramDoes) {
  const std::string readme = sourceText("README.md");
  const std::regex quoted("\n    (quillfen: (?:unknown switch (\\S+) |unknown option (\\S+): |(/MAXLOG:[^:]+): )[^\n]*)");
  int seen = 0;
  for (auto it = std::sregex_iterator(readme.begin(), readme.end(), quoted); it != std::sregex_iterator(); ++it) {
    const std::string line = (*it)[1].str();
    const std::string argument = (*it)[2].matched ? (*it)[2].str() : (*it)[3].matched ? (*it)[3].str() : (*it)[4].str();
    SCOPED_TRACE(argument);
    TempFolder area;
    e2e::writeSmallHost(area);
    ProgramResult r = e2e::runProgram(e2e::binPath("quillfen"), {argument}, area.path(), {{"GTPATH", "C:\\GT"}});
    EXPECT_NE(r.err.find(line + "\n"), std::string::npos) << r.err;
    ++seen;
  }
  EXPECT_EQ(seen, 3) << "the README quotes an unknown switch, an unknown option and a size it cannot read";

  // The README's GTPATH example, over a drive where it names nothing.
  TempFolder drive;
  e2e::writeSmallHost(drive);
  const std::string gtpathLine =
      "quillfen: Unable To Locate Net/Node Info From C:\\HOST\\SCHEDULE.BBS (/srv/bbs/HOST/SCHEDULE.BBS): GTPATH=HOST "
      "names C:\\HOST (/srv/bbs/HOST): no such folder (C: is the folder Quillfen was started in, /srv/bbs)";
  EXPECT_NE(readme.find("    " + gtpathLine + "\n"), std::string::npos);
  ProgramResult r = e2e::runProgram(e2e::binPath("quillfen"), {}, drive.path(), {{"GTPATH", "HOST"}});
  EXPECT_EQ(r.exitCode, 2);
  std::string expected = std::regex_replace(gtpathLine, std::regex("/srv/bbs"), drive.path());
  EXPECT_EQ(r.err, expected + "\n");

  // The runs the README, the cron line and the manual show, over the sample area.
  for (const std::string& example : {std::string("cd /srv/bbs && GTPATH='C:\\GT' quillfen /STATS /ARCLOG\n"),
                                     std::string("*/30 * * * * cd /srv/bbs && GTPATH='C:\\GT' quillfen /STATS /ARCLOG >/dev/null\n")}) {
    EXPECT_NE(readme.find(example), std::string::npos) << example;
  }
  EXPECT_NE(sourceText("doc/quillfen.1").find("cd /srv/bbs && GTPATH='C:\\eGT' quillfen /STATS /ARCLOG /MAXLOG:64K\n"),
            std::string::npos);
  for (const std::vector<std::string>& switches :
       {std::vector<std::string>{"/STATS", "/ARCLOG"}, std::vector<std::string>{"/STATS", "/ARCLOG", "/MAXLOG:64K"}}) {
    TempFolder area;
    ProgramResult made = e2e::runTool("python3", {std::string(QF_SOURCE_DIR) + "/bench/make_sample_area.py", area.path()});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    r = e2e::runProgram(e2e::binPath("quillfen"), switches, area.path(), {{"GTPATH", "C:\\GT"}});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(area.exists("GT/MOSSBAY/QUILLFEN.STS"));
    // The README's way of reading the log on Linux.
    ProgramResult read = e2e::runTool(
        "sh", {"-c", "iconv -f CP437 -t UTF-8 GT/MOSSBAY/QUILLFEN.LOG | tr -d '\\r'"}, area.path());
    EXPECT_EQ(read.exitCode, 0) << read.err;
    EXPECT_NE(read.out.find("     \xE2\x94\x80\xE2\x94\x80\xE2\x94\x80"), std::string::npos) << read.out;
    EXPECT_EQ(read.out.find('\r'), std::string::npos);
  }
}

}  // namespace
