// What the README and the manual page say of the program, held against the built quillfen: the
// three (README, manual, --help) name the same exit codes and switches with their value forms,
// and the examples they show are run and give what they show.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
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

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

bool isCode(const std::string& word) {
  if (word == "128 + n") return true;
  if (word.empty()) return false;
  for (char c : word)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

// Every `from` in `text` replaced by `to`.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// The codes of the README's table: the first cell of each row.
std::set<std::string> readmeCodes(const std::string& table) {
  std::set<std::string> codes;
  for (const std::string& line : linesOf(table)) {
    if (line.rfind("| ", 0) != 0) continue;
    const std::string cell = line.substr(2, line.find(" |", 2) - 2);
    if (isCode(cell)) codes.insert(cell);
  }
  return codes;
}

// The codes of the manual's EXIT STATUS: the tag line after each .TP.
std::set<std::string> manualCodes(const std::string& exitStatus) {
  std::set<std::string> codes;
  const std::vector<std::string> lines = linesOf(exitStatus);
  for (size_t i = 0; i + 1 < lines.size(); ++i) {
    if (lines[i] != ".TP") continue;
    std::string tag = lines[i + 1];
    for (const char* macro : {".BR ", ".B "})
      if (tag.rfind(macro, 0) == 0) tag = tag.substr(std::string(macro).size());
    if (isCode(tag)) codes.insert(tag);
  }
  return codes;
}

// The codes of the usage's "Exit codes:": each number that a word follows.
std::set<std::string> helpCodes(const std::string& paragraph) {
  std::set<std::string> codes;
  std::vector<std::string> words;
  std::istringstream in(replaced(replaced(paragraph, ";", " "), ":", " "));
  for (std::string word; in >> word;) words.push_back(word);
  for (size_t i = 0; i + 1 < words.size(); ++i) {
    if (i + 3 < words.size() && words[i] == "128" && words[i + 1] == "+" && words[i + 2] == "n") {
      codes.insert("128 + n");
      i += 2;
    } else if (isCode(words[i]) && std::isalpha(static_cast<unsigned char>(words[i + 1][0]))) {
      codes.insert(words[i]);
    }
  }
  return codes;
}

TEST(DocumentationEndToEnd, ReadmeManualAndHelpNameTheSameExitCodes) {
  const std::set<std::string> readme = readmeCodes(section(sourceText("README.md"), "### Exit codes", "\n###"));
  const std::set<std::string> manual = manualCodes(section(sourceText("doc/quillfen.1"), ".SH EXIT STATUS", "\n.SH"));
  const std::string help = section(usage(), "Exit codes:", "What needs");
  const std::set<std::string> told = helpCodes(help);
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
  std::set<std::string> switches;
  for (const std::string& line : linesOf(help)) {
    if (line.rfind("  /", 0) == 0) switches.insert(line.substr(2, line.find_first_of(" ,", 2) - 2));
  }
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
  int seen = 0;
  for (const std::string& quoted : linesOf(readme)) {
    // "    quillfen: unknown switch /STATX ...", "... unknown option --hlep: ...", "... /MAXLOG:64XB: ..."
    if (quoted.rfind("    quillfen: ", 0) != 0) continue;
    const std::string line = quoted.substr(4);
    std::string argument;
    for (const char* lead : {"quillfen: unknown switch ", "quillfen: unknown option "}) {
      if (line.rfind(lead, 0) == 0) {
        const size_t start = std::string(lead).size();
        argument = line.substr(start, line.find_first_of(" :", start) - start);
      }
    }
    if (line.rfind("quillfen: /MAXLOG:", 0) == 0) argument = line.substr(10, line.find(':', 18) - 10);
    if (argument.empty()) continue;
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
  const std::string expected = replaced(gtpathLine, "/srv/bbs", drive.path());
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
