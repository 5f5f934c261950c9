// The built quillfen over whole mail areas: gathering bags, bags, nested ones, ARC and ZIP, the
// ledger across two runs, and the looping bags it takes out of circulation. Bags are made with
// Python's zipfile and Debian's arc and read back with Info-ZIP unzip, Python and nomarch.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <time.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <sstream>

#include "tests/e2e_support.h"

namespace {

using e2e::ProgramResult;
using e2e::TempFolder;

using Members = std::vector<std::pair<std::string, std::string>>;

// A message from Anna to Ben; `route` is the text of its route line, none when null.
std::string message(const char* route, const std::string& body = "Hello") {
  std::string text = "FROM: Anna\r\n  TO: Ben\r\n" + body + "\r\n";
  if (route != nullptr) text += std::string("  Route: ") + route + "\r\n";
  return text + ".ORIGIN: Hill BBS\r\n";
}

// A route that names this system (10/201) twice, the second time on its way to 10/<node>.
std::string loopingRoute(const std::string& node) {
  return "10/100m9 10/201m10 10/" + node + "m11 10/201";
}

ProgramResult run(const std::string& program, const std::vector<std::string>& args,
                  const std::string& folder = "/") {
  return e2e::runProgram(program, args, folder);
}

const char kZipScript[] = R"(
import sys, zipfile
out, comment = sys.argv[1], sys.argv[2]
z = zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED)
for name, path in zip(sys.argv[3::2], sys.argv[4::2]):
    z.write(path, name)
z.comment = comment.encode("cp437")
z.close()
)";

// The bytes of a ZIP archive of `members`, in their order, with `comment`.
std::string zipOf(const Members& members, const std::string& comment = "") {
  TempFolder stage;
  std::vector<std::string> args = {"-c", kZipScript, stage.path() + "/OUT.ZIP", comment};
  for (size_t i = 0; i < members.size(); ++i) {
    stage.write(std::to_string(i), members[i].second);
    args.push_back(members[i].first);
    args.push_back(stage.path() + "/" + std::to_string(i));
  }
  ProgramResult r = run("/usr/bin/python3", args);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  return stage.read("OUT.ZIP");
}

// The bytes of an ARC archive of `members` made by Debian's arc.
std::string arcOf(const Members& members) {
  TempFolder stage;
  std::vector<std::string> args = {"a", "OUT.ARC"};
  for (const auto& [name, bytes] : members) {
    stage.write(name, bytes);
    args.push_back(name);
  }
  ProgramResult r = run("/usr/bin/arc", args, stage.path());
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  return stage.read("OUT.ARC");
}

std::string unzip(const std::vector<std::string>& args) { return run("/usr/bin/unzip", args).out; }
std::string zipNames(const std::string& path) { return unzip({"-Z1", path}); }
std::string zipMember(const std::string& path, const std::string& member) {
  return unzip({"-p", path, member});
}
std::string zipComment(const std::string& path) {
  return run("/usr/bin/python3",
             {"-c", "import sys, zipfile\nsys.stdout.write(zipfile.ZipFile(sys.argv[1]).comment"
                    ".decode('cp437'))\n",
              path})
      .out;
}
std::string arcMember(const std::string& path, const std::string& member) {
  return run("/usr/bin/nomarch", {"-U", "-p", path, member}).out;
}

// The route line of a message, without its line end; empty when it has none.
std::string routeOf(const std::string& text) {
  size_t at = text.find("  Route: ");
  if (at == std::string::npos) return "";
  return text.substr(at, text.find("\r\n", at) - at);
}

// A file's DOS date and time as the ledger records them.
uint32_t dosStamp(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return 0;
  struct tm t;
  localtime_r(&st.st_mtime, &t);
  uint32_t date = static_cast<uint32_t>((t.tm_year - 80) << 9 | (t.tm_mon + 1) << 5 | t.tm_mday);
  uint32_t time = static_cast<uint32_t>(t.tm_hour << 11 | t.tm_min << 5 | t.tm_sec / 2);
  return date << 16 | time;
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// Every file under a folder with its bytes, for before-and-after comparisons.
std::map<std::string, std::string> snapshot(const std::string& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    files[entry.path().lexically_relative(folder).string()] = bytes.str();
  }
  return files;
}

class BagWalkEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override { e2e::writeSmallHost(area); }

  std::string path(const std::string& relative) const { return area.path() + "/" + relative; }
  void put(const std::string& relative, const std::string& bytes) { area.write(relative, bytes); }

  // `exitCode` 12: the run could do none of the work it met (a bag that needed it left as it was).
  ProgramResult quillfen(std::vector<std::string> args = {"/NOMSG"}, int exitCode = 0) {
    ProgramResult r = e2e::runProgram(e2e::binPath("quillfen"), args, area.path(),
                                      {{"GTPATH", "C:\\GT"}, {"TZ", "UTC"}});
    EXPECT_EQ(r.exitCode, exitCode) << r.out << r.err;
    EXPECT_FALSE(area.exists("MAILOUT/H")) << "the work directories are gone";
    return r;
  }

  // The run log's result lines of the last run: between its header and its statistics.
  std::vector<std::string> lastRunLog() const {
    std::vector<std::string> lines = linesOf(area.read("GT/MOSSBAY/QUILLFEN.LOG"));
    size_t start = 0, end = lines.size();
    for (size_t i = 0; i < lines.size(); ++i) {
      if (lines[i].find("Quillfen Started:") != std::string::npos) start = i + 2;
      if (lines[i].find("Quillfen Execution Statistics") != std::string::npos) end = i - 1;
    }
    return std::vector<std::string>(lines.begin() + static_cast<long>(start),
                                    lines.begin() + static_cast<long>(std::max(start, end)));
  }

  // Whether a line of the last run's log is `line`, or holds `text`.
  bool logged(const std::string& line) const {
    std::vector<std::string> log = lastRunLog();
    return std::find(log.begin(), log.end(), line) != log.end();
  }
  bool loggedWith(const std::string& text) const {
    for (const std::string& line : lastRunLog())
      if (line.find(text) != std::string::npos) return true;
    return false;
  }

  std::vector<std::string> ledger() const { return linesOf(area.read("GT/QUILLFEN.DAT")); }

  // The bag line the ledger holds for the file as it stands now.
  std::string bagLine(const std::string& name) const {
    const std::string file = path("MAILOUT/" + name);
    char line[64];
    std::snprintf(line, sizeof line, "%s %010lu %010lu", name.c_str(),
                  static_cast<unsigned long>(std::filesystem::file_size(file)),
                  static_cast<unsigned long>(dosStamp(file)));
    return line;
  }

  TempFolder area;
};

TEST_F(BagWalkEndToEnd, FirstRunProcessesEveryBagAndTheSecondFindsNoChange) {
  // A gathering bag three levels deep, ZIP and ARC bags, a bag without messages, a message
  // without a route, an unconsolidated bag and one that is no archive at all.
  const std::string deepest = zipOf({{"B0000405.010", zipOf({{"M0000001.010", message("10/100m9")}})}});
  put("MAILOUT/G0000400.010",
      zipOf({{"G0000402.010", zipOf({{"G0000404.010", deepest},
                                     {"B0000403.010", zipOf({{"M0000001.010", message("10/100m9")}})}})},
             {"B0000401.010", zipOf({{"M0000001.010", message("10/100m9 10/201")}}, "Inner bag")},
             {"B0000407.010", arcOf({{"M0000001.010", message("10/100m9 10/201")}})}},
            "Gathering"));
  put("MAILOUT/B0000300.010", zipOf({{"M0000001.010", message("10/100m9 10/201")},
                                     {"M0000002.010", message(nullptr, "No route")}},
                                    "Top bag"));
  put("MAILOUT/B0000301.010", arcOf({{"M0000001.010", message("10/100m9")}}));
  put("MAILOUT/B0000302.010", zipOf({{"README.TXT", "not a message"}}, "No messages"));
  put("MAILOUT/B0000023.E05", "unconsolidated");
  put("MAILOUT/B0000500.010", "not an archive at all");

  quillfen();
  // The log, with the mark this system puts after its own address (it tells the day and hour)
  // written as "@".
  std::vector<std::string> log = lastRunLog();
  ASSERT_GE(log.size(), 6u) << area.read("GT/MOSSBAY/QUILLFEN.LOG");
  const std::string& sample = log[5];
  const size_t markAt = sample.find("10/201") + 6;
  const std::string mark = sample.substr(markAt, sample.find(' ', markAt) - markAt);
  for (std::string& line : log) {
    // (One character, not a string, put in: GCC 12 at -O3 sees a false overlap in the latter.)
    for (size_t at; (at = line.find("10/201" + mark + " ")) != std::string::npos;)
      line.replace(at + 6, mark.size(), 1, '@');
  }
  const std::vector<std::string> expectedLog = {
      "G0000400.010 - Gathering",
      "   G0000402.010 - ????",
      "      G0000404.010 - ????",
      "         B0000405.010 - ????",
      "            M0000001.010 Anna -> Ben - Updated Route (gaps)",
      "              Route: 10/100m9 */* 10/201@ 10/400",
      "      B0000403.010 - ????",
      "         M0000001.010 Anna -> Ben - Updated Route (gaps)",
      "           Route: 10/100m9 */* 10/201@ 10/400",
      "   B0000401.010 - Inner bag",
      "      M0000001.010 Anna -> Ben - Updated Route",
      "        Route: 10/100m9 10/201@ 10/400",
      "   B0000407.010 - ????",
      "      M0000001.010 Anna -> Ben - Updated Route",
      "        Route: 10/100m9 10/201@ 10/400",
      "B0000023.E05 - Unconsolidated Bag For E05/023, Destination Is Unknown",
      "B0000300.010 - Top bag",
      "   M0000001.010 Anna -> Ben - Updated Route",
      "     Route: 10/100m9 10/201@ 10/300",
      "   M0000002.010 Anna -> Ben - Started Route",
      "     Route: */* 10/201@ 10/300",
      "B0000301.010 - ????",
      "   M0000001.010 Anna -> Ben - Updated Route (gaps)",
      "     Route: 10/100m9 */* 10/201@ 10/301",
      "B0000302.010 - No messages",
      "B0000500.010  <---  CORRUPTED BAG or UNKNOWN ARCHIVE TYPE"};
  EXPECT_EQ(log, expectedLog);

  // Routes brought up to date at every depth, comments given back, the ARC bags still ARC.
  EXPECT_EQ(zipComment(path("MAILOUT/B0000300.010")), "Top bag");
  std::string route = routeOf(zipMember(path("MAILOUT/B0000300.010"), "M0000001.010"));
  EXPECT_EQ(route.rfind("  Route: 10/100m9 10/201", 0), 0u) << route;
  EXPECT_EQ(route.substr(route.size() - 7), " 10/300") << route;
  EXPECT_EQ(routeOf(zipMember(path("MAILOUT/B0000300.010"), "M0000002.010")).rfind("  Route: */* 10/201", 0),
            0u);
  route = routeOf(arcMember(path("MAILOUT/B0000301.010"), "M0000001.010"));
  EXPECT_EQ(route.substr(route.size() - 7), " 10/301") << route;
  TempFolder look;
  look.write("G.ZIP", area.read("MAILOUT/G0000400.010"));
  look.write("B407.ARC", zipMember(look.path() + "/G.ZIP", "B0000407.010"));
  route = routeOf(arcMember(look.path() + "/B407.ARC", "M0000001.010"));
  EXPECT_EQ(route.substr(route.size() - 7), " 10/400") << "inner bags go to the gathering bag's destination";
  look.write("G402.ZIP", zipMember(look.path() + "/G.ZIP", "G0000402.010"));
  look.write("G404.ZIP", zipMember(look.path() + "/G402.ZIP", "G0000404.010"));
  look.write("B405.ZIP", zipMember(look.path() + "/G404.ZIP", "B0000405.010"));
  route = routeOf(zipMember(look.path() + "/B405.ZIP", "M0000001.010"));
  EXPECT_EQ(route.rfind("  Route: 10/100m9 */* 10/201", 0), 0u) << route;
  EXPECT_EQ(area.read("MAILOUT/B0000500.010"), "not an archive at all");
  EXPECT_EQ(area.read("MAILOUT/B0000023.E05"), "unconsolidated");

  // The new ledger: the gathering bag's line with its size and stamp after the repack, inner
  // names by depth (none from depth 2 bags), no line for the unconsolidated and corrupted bags.
  const std::vector<std::string> expectedLedger = {
      bagLine("G0000400.010"), "   G0000402.010", "      G0000404.010", "   B0000401.010",
      "   B0000407.010",       bagLine("B0000300.010"), bagLine("B0000301.010"),
      bagLine("B0000302.010")};
  EXPECT_EQ(ledger(), expectedLedger);

  // The second run changes nothing and says so for every bag.
  const auto before = snapshot(path("MAILOUT"));
  quillfen();
  EXPECT_EQ(snapshot(path("MAILOUT")), before);
  const std::vector<std::string> expectedSecond = {
      "G0000400.010 - No Change Since Last Quillfen Run",
      "B0000023.E05 - Unconsolidated Bag For E05/023, Destination Is Unknown",
      "B0000300.010 - No Change Since Last Quillfen Run",
      "B0000301.010 - No Change Since Last Quillfen Run",
      "B0000302.010 - No Change Since Last Quillfen Run",
      "B0000500.010  <---  CORRUPTED BAG or UNKNOWN ARCHIVE TYPE"};
  EXPECT_EQ(lastRunLog(), expectedSecond);
  // An unchanged gathering bag carries the inner names directly under it up to the first deeper
  // line.
  EXPECT_EQ(ledger(), (std::vector<std::string>{expectedLedger[0], "   G0000402.010",
                                                expectedLedger[5], expectedLedger[6],
                                                expectedLedger[7]}));
}

TEST_F(BagWalkEndToEnd, WhatChangedSinceTheLastRunIsProcessed) {
  put("MAILOUT/G0000400.010",
      zipOf({{"B0000401.010", zipOf({{"M0000001.010", message("10/100m9 10/201")}}, "Old inner")},
             {"B0000402.010", zipOf({{"M0000001.010", message("10/100m9 10/201")}}, "Kept inner")}}));
  put("MAILOUT/G0000500.010",
      zipOf({{"B0000501.010", zipOf({{"M0000001.010", message("10/100m9 10/201")}}, "Untouched")}}));
  put("MAILOUT/B0000300.010", zipOf({{"M0000001.010", message("10/100m9 10/201")}}, "Top bag"));
  quillfen();
  const std::string keptAfterFirst = zipMember(path("MAILOUT/G0000400.010"), "B0000402.010");
  const std::string topAfterFirst = zipMember(path("MAILOUT/B0000300.010"), "M0000001.010");
  const std::string untouchedBag = area.read("MAILOUT/G0000500.010");

  // Since then, with Info-ZIP: a new bag added to the gathering bag, its first bag replaced by a
  // newer one of the same name (holding a looping message), and a message added to the top bag.
  TempFolder stage;
  stage.write("B0000401.010", zipOf({{"M0000001.010", message("10/100m9 10/201", "Newer")},
                                     {"M0000002.010", message(loopingRoute("400").c_str())}},
                                    "Newer inner"));
  stage.write("B0000406.010", zipOf({{"M0000001.010", message("10/100m9 10/201", "New one")}}, "New inner"));
  stage.write("M0000002.010", message("10/100m9 10/201", "Late message"));
  ProgramResult z = run("/usr/bin/zip", {"-q", path("MAILOUT/G0000400.010"), "B0000401.010", "B0000406.010"},
                        stage.path());
  ASSERT_EQ(z.exitCode, 0) << z.err;
  z = run("/usr/bin/zip", {"-q", path("MAILOUT/B0000300.010"), "M0000002.010"}, stage.path());
  ASSERT_EQ(z.exitCode, 0) << z.err;

  quillfen();
  const std::vector<std::string> log = lastRunLog();
  auto has = [&](const std::string& line) { return std::find(log.begin(), log.end(), line) != log.end(); };
  // Every inner bag of the changed gathering bag is processed: the ledger knows them by name only.
  EXPECT_TRUE(has("   B0000401.010 - Newer inner")) << testing::PrintToString(log);
  EXPECT_TRUE(has("      M0000002.010 Anna -> Ben - Looping Route"));
  EXPECT_TRUE(has("   B0000406.010 - New inner"));
  EXPECT_TRUE(has("   B0000402.010 - Kept inner"));
  EXPECT_TRUE(has("G0000500.010 - No Change Since Last Quillfen Run"));
  EXPECT_TRUE(has("   M0000002.010 Anna -> Ben - Updated Route"));
  EXPECT_EQ(area.read("MAILOUT/G0000500.010"), untouchedBag) << "an unchanged gathering bag is left alone";

  // The newer inner bag is trapped, the new one routed, the one processed again comes out as it
  // was (its route already ends with this system and the destination).
  EXPECT_EQ(zipNames(path("MAILOUT/LOOPING/B0000401.010")), "M0000001.010\nM0000002.010\n");
  EXPECT_EQ(zipNames(path("MAILOUT/G0000400.010")), "B0000402.010\nB0000406.010\n");
  TempFolder look;
  look.write("KEPT.ZIP", zipMember(path("MAILOUT/G0000400.010"), "B0000402.010"));
  look.write("OLD.ZIP", keptAfterFirst);
  EXPECT_EQ(zipMember(look.path() + "/KEPT.ZIP", "M0000001.010"), zipMember(look.path() + "/OLD.ZIP", "M0000001.010"));
  look.write("NEW.ZIP", zipMember(path("MAILOUT/G0000400.010"), "B0000406.010"));
  std::string route = routeOf(zipMember(look.path() + "/NEW.ZIP", "M0000001.010"));
  EXPECT_EQ(route.substr(route.size() - 7), " 10/400") << route;
  EXPECT_EQ(zipComment(look.path() + "/NEW.ZIP"), "New inner");
  EXPECT_EQ(zipMember(path("MAILOUT/B0000300.010"), "M0000001.010"), topAfterFirst);
  route = routeOf(zipMember(path("MAILOUT/B0000300.010"), "M0000002.010"));
  EXPECT_EQ(route.substr(route.size() - 7), " 10/300") << route;
  // The gathering bag is recorded as this run left it, the looping bag taken out, so that the
  // third run finds every bag unchanged.
  EXPECT_EQ(ledger(), (std::vector<std::string>{bagLine("G0000400.010"), "   B0000401.010", "   B0000402.010",
                                                "   B0000406.010", bagLine("G0000500.010"), "   B0000501.010",
                                                bagLine("B0000300.010")}));
  const auto before = snapshot(path("MAILOUT"));
  quillfen();
  EXPECT_EQ(snapshot(path("MAILOUT")), before);
  EXPECT_EQ(lastRunLog(), (std::vector<std::string>{"G0000400.010 - No Change Since Last Quillfen Run",
                                                    "G0000500.010 - No Change Since Last Quillfen Run",
                                                    "B0000300.010 - No Change Since Last Quillfen Run"}));
}

TEST_F(BagWalkEndToEnd, ABagHoldingTwoMembersOfOneNameCaseAsideIsLeftAsItCame) {
  const std::string one = zipOf({{"M0000001.010", message("10/100m9 10/201", "One")}});
  const std::string two = zipOf({{"M0000001.010", message("10/100m9 10/201", "Two")}});
  const std::string sound = zipOf({{"M0000001.010", message("10/100m9 10/201")}}, "Sound");
  // A ZIP gathering bag and an ARC one (made by arc, then one name put in lower case), a
  // gathering bag two levels down, and a bag whose two messages are even byte for byte the same.
  put("MAILOUT/G0000400.010", zipOf({{"B0000401.010", one}, {"b0000401.010", two}}, "Zip gathering"));
  std::string arc = arcOf({{"B0000501.010", one}, {"C0000501.010", two}});
  const size_t second = arc.find("C0000501.010");
  ASSERT_NE(second, std::string::npos);
  arc[second] = 'b';
  put("MAILOUT/G0000500.010", arc);
  const std::string deep = zipOf({{"B0000602.010", one}, {"b0000602.010", two}}, "Deep");
  put("MAILOUT/G0000600.010", zipOf({{"G0000601.010", deep}, {"B0000603.010", sound}}));
  put("MAILOUT/B0000300.010",
      zipOf({{"M0000001.010", message("10/100m9 10/201")}, {"m0000001.010", message("10/100m9 10/201")}}));
  const std::map<std::string, std::string> kept = {
      {"G0000400.010", area.read("MAILOUT/G0000400.010")},
      {"G0000500.010", arc},
      {"B0000300.010", area.read("MAILOUT/B0000300.010")}};

  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    quillfen();
    const std::vector<std::string> log = lastRunLog();
    auto has = [&](const std::string& line) { return std::find(log.begin(), log.end(), line) != log.end(); };
    EXPECT_TRUE(has("G0000400.010  <---  Two Members Named B0000401.010, Left As It Is"))
        << testing::PrintToString(log);
    EXPECT_TRUE(has("G0000500.010  <---  Two Members Named B0000501.010, Left As It Is"));
    EXPECT_TRUE(has("   G0000601.010  <---  Two Members Named B0000602.010, Left As It Is"));
    EXPECT_TRUE(has("B0000300.010  <---  Two Members Named M0000001.010, Left As It Is"));
    for (const auto& [name, bytes] : kept) EXPECT_TRUE(area.read("MAILOUT/" + name) == bytes) << name;
    // The gathering bag around the one two levels down: its sound bag routed, the other kept
    // byte for byte, and nothing of it recorded, so that the next run tries it again.
    EXPECT_EQ(zipMember(path("MAILOUT/G0000600.010"), "G0000601.010"), deep);
    TempFolder look;
    look.write("B.ZIP", zipMember(path("MAILOUT/G0000600.010"), "B0000603.010"));
    std::string route = routeOf(zipMember(look.path() + "/B.ZIP", "M0000001.010"));
    EXPECT_EQ(route.substr(route.size() - 7), " 10/600") << route;
    EXPECT_EQ(ledger(), std::vector<std::string>{});
  }
}

TEST_F(BagWalkEndToEnd, LoopingBagsLeaveCirculationWithoutReplacingEarlierOnes) {
  // Looping: a top-level bag, a bag directly in a gathering bag, and one inside an inner
  // gathering bag. LOOPING already holds a bag of the first two names from an earlier run.
  put("MAILOUT/B0000301.010", zipOf({{"M0000001.010", message("10/100m9 10/201")},
                                     {"M0000002.010", message(loopingRoute("301").c_str())},
                                     {"M0000003.010", message("10/100m9 10/201")}},
                                    "Looping top"));
  put("MAILOUT/G0000400.010",
      zipOf({{"G0000411.010", zipOf({{"B0000412.010", zipOf({{"M0000001.010", message(loopingRoute("400").c_str())}})},
                                     {"B0000413.010", zipOf({{"M0000001.010", message("10/100m9")}})}})},
             {"B0000410.010", zipOf({{"M0000001.010", message(loopingRoute("400").c_str())}})},
             {"B0000414.010", zipOf({{"M0000001.010", message("10/100m9 10/201")}})}}));
  put("MAILOUT/LOOPING/B0000301.010", "trapped on an earlier run");
  put("MAILOUT/LOOPING/B0000410.010", "trapped on an earlier run too");
  // The host's message base, with message 1 in it.
  put("GT/GT.CNF", e2e::dosText("SM=C:\\GT\\MSGS\nBB=C:\\GT\n"));
  put("GT/SYSOP.BBS", e2e::dosText("Hill BBS\n10/201\nPat Sysop\n"));
  std::string record(128, '\0');
  record[1] = 1;
  put("GT/MSGS/MESSAGE.CTL", record);
  put("GT/MSGS/GTMSGS/00001.MES", e2e::dosText("SOM0\nWelcome\n"));

  quillfen({});
  EXPECT_EQ(area.read("MAILOUT/LOOPING/B0000301.010"), "trapped on an earlier run");
  EXPECT_EQ(area.read("MAILOUT/LOOPING/B0000410.010"), "trapped on an earlier run too");
  EXPECT_FALSE(area.exists("MAILOUT/B0000301.010"));
  // The top-level bag, repacked, with its first message updated and the rest as it came.
  const std::string top = path("MAILOUT/LOOPING/B~001301.010");
  EXPECT_EQ(zipComment(top), "Looping top");
  EXPECT_EQ(routeOf(zipMember(top, "M0000001.010")).substr(0, 24), "  Route: 10/100m9 10/201");
  EXPECT_NE(routeOf(zipMember(top, "M0000001.010")), "  Route: 10/100m9 10/201");
  EXPECT_EQ(zipMember(top, "M0000003.010"), message("10/100m9 10/201")) << "not scanned after the loop";
  // The inner gathering bag whole, under its own name; the direct one under a free name.
  EXPECT_EQ(zipNames(path("MAILOUT/LOOPING/G0000411.010")), "B0000412.010\nB0000413.010\n");
  EXPECT_EQ(zipNames(path("MAILOUT/LOOPING/B~001410.010")), "M0000001.010\n");
  EXPECT_EQ(zipNames(path("MAILOUT/G0000400.010")), "B0000414.010\n");

  std::vector<std::string> log = lastRunLog();
  auto at = [&](const std::string& line) {
    return std::find(log.begin(), log.end(), line) - log.begin();
  };
  EXPECT_LT(at("B0000410.010 - Stored In LOOPING As B~001410.010"), static_cast<long>(log.size()));
  EXPECT_LT(at("B0000301.010 - Stored In LOOPING As B~001301.010"), static_cast<long>(log.size()));
  EXPECT_LT(at("   B0000414.010 - ????"), at("B0000410.010 - Stored In LOOPING As B~001410.010"));
  // One report for each bag as it is stored, the inner gathering bag's before the bag that lay
  // directly in the same gathering bag, each with the bag it was taken from.
  const std::string ctl = area.read("GT/MSGS/MESSAGE.CTL");
  ASSERT_EQ(ctl.size(), 4 * 128u);
  for (int n = 2; n <= 4; ++n) EXPECT_EQ(ctl[128 * (n - 1) + 1], n);
  const std::string text = area.read("GT/MSGS/GTMSGS/00001.MES");
  auto box = [&](const std::string& name) {
    return text.find("             \xBA                  " + name + "                   \xBA\xB1\xB1 \r\n");
  };
  // Messages 2 to 4 go into slots 1 to 3 of the first text file.
  const size_t som2 = text.find("SOM1\r\n"), som3 = text.find("SOM2\r\n"), som4 = text.find("SOM3\r\n");
  ASSERT_NE(som4, std::string::npos) << text;
  EXPECT_LT(som2, box("G0000411.010"));
  EXPECT_LT(box("G0000411.010"), text.find("This Bag Was Removed From", som2));
  EXPECT_LT(box("G0000400.010"), som3);
  EXPECT_LT(som3, box("B~001410.010"));
  EXPECT_LT(box("B~001410.010"), som4);
  EXPECT_LT(som4, box("B~001301.010"));
  EXPECT_EQ(text.find("This Bag Was Removed From", som4), std::string::npos);
  EXPECT_EQ(box("B0000412.010"), std::string::npos) << "condensed into its gathering bag";

  // Trapped bags still get their ledger line.
  EXPECT_EQ(ledger().front().substr(0, 12), "G0000400.010");
  EXPECT_EQ(ledger().back().substr(0, 12), "B0000301.010");
}

// Fills LOOPING with bags trapped before under every name a bag B0000<nnn>.010 could be stored
// under there: its own and B~001<nnn>.010 to B~999<nnn>.010.
void takeEveryLoopingName(const TempFolder& area, const std::string& bag) {
  area.write("MAILOUT/LOOPING/" + bag, "trapped before");
  for (int n = 1; n <= 999; ++n) {
    char name[16];
    std::snprintf(name, sizeof name, "B~%03d%s", n, bag.substr(5).c_str());
    area.write(std::string("MAILOUT/LOOPING/") + name, "trapped before");
  }
}

// A looping top-level bag that cannot go to LOOPING stays in \MAILOUT, unrecorded, and the sysop
// reads why, with LOOPING's Linux path, on standard error and in the log; the next run with room in
// LOOPING traps it.
TEST_F(BagWalkEndToEnd, ALoopingBagThatCannotBeStoredStaysSaysWhyAndIsTrappedNextTime) {
  const struct {
    const char* what;
    std::function<void(const TempFolder&)> block, unblock;
    std::string why;  // after LOOPING's paths
  } cases[] = {
      {"LOOPING is a plain file",
       [](const TempFolder& a) { a.write("MAILOUT/LOOPING", "a file where the quarantine folder should be"); },
       [](const TempFolder& a) { std::filesystem::remove(a.path() + "/MAILOUT/LOOPING"); }, "Not a directory"},
      {"every name in LOOPING is taken",
       [](const TempFolder& a) { takeEveryLoopingName(a, "B0000301.010"); },
       [](const TempFolder& a) { std::filesystem::remove_all(a.path() + "/MAILOUT/LOOPING"); },
       "every name it could be stored under there is taken"},
      {"the bag is read-only",
       [](const TempFolder& a) { chmod((a.path() + "/MAILOUT/B0000301.010").c_str(), 0444); },
       [](const TempFolder& a) { chmod((a.path() + "/MAILOUT/B0000301.010").c_str(), 0644); },
       "its copy there goes again, since the bag could not be deleted from C:\\MAILOUT (" + path("MAILOUT") +
           "): Permission denied"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(path("MAILOUT"));
    std::filesystem::remove(path("GT/QUILLFEN.DAT"));
    put("MAILOUT/B0000301.010", zipOf({{"M0000001.010", message(loopingRoute("301").c_str())}}));
    c.block(area);
    ProgramResult r = quillfen({"/NOMSG"}, 12);  // the run could do nothing of its work
    EXPECT_TRUE(area.exists("MAILOUT/B0000301.010"));
    const std::string told = "C:\\MAILOUT\\B0000301.010 (" + path("MAILOUT/B0000301.010") +
                             "): Looping Bag NOT Moved To LOOPING, Left In MAILOUT: C:\\MAILOUT\\LOOPING (" +
                             path("MAILOUT/LOOPING") + "): " + c.why;
    EXPECT_NE(r.err.find("quillfen: " + told + "\n"), std::string::npos) << r.err;
    EXPECT_TRUE(logged("B0000301.010  <---  Looping Bag NOT Moved To LOOPING, Left In MAILOUT"))
        << testing::PrintToString(lastRunLog());
    EXPECT_TRUE(logged("quillfen: " + told)) << testing::PrintToString(lastRunLog());
    EXPECT_EQ(ledger(), std::vector<std::string>{}) << "not recorded, so the next run tries again";

    c.unblock(area);
    quillfen();
    EXPECT_FALSE(area.exists("MAILOUT/B0000301.010"));
    EXPECT_EQ(zipNames(path("MAILOUT/LOOPING/B0000301.010")), "M0000001.010\n");
  }
}

// The names of an archive's members, one to a line: Info-ZIP for ZIP, nomarch for ARC.
std::string memberNames(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (in.get() != 0x1A) return zipNames(path);
  std::string names;
  std::istringstream listing(run("/usr/bin/nomarch", {"-U", "-l", path}).out);
  for (std::string line; std::getline(listing, line);) names += line.substr(0, line.find_first_of(" \t")) + "\n";
  return names;
}

// A looping bag inside a gathering bag that cannot be stored in LOOPING stays in its gathering bag,
// which is left unrecorded: the next run, with room in LOOPING, traps it.
TEST_F(BagWalkEndToEnd, ALoopingInnerBagThatCannotBeStoredKeepsItsGatheringBagUnrecorded) {
  const struct {
    const char* what;
    std::function<void(const TempFolder&)> block, unblock;
    const char* why;  // after LOOPING's paths
  } cases[] = {
      {"LOOPING is a plain file",
       [](const TempFolder& a) { a.write("MAILOUT/LOOPING", "a file where the quarantine folder should be"); },
       [](const TempFolder& a) { std::filesystem::remove(a.path() + "/MAILOUT/LOOPING"); }, "Not a directory"},
      {"every name in LOOPING is taken",
       [](const TempFolder& a) { takeEveryLoopingName(a, "B0000402.010"); },
       [](const TempFolder& a) { std::filesystem::remove(a.path() + "/MAILOUT/LOOPING/B~500402.010"); },
       "every name it could be stored under there is taken"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(path("MAILOUT"));
    std::filesystem::remove(path("GT/QUILLFEN.DAT"));
    const std::string looping = zipOf({{"M0000001.010", message(loopingRoute("400").c_str())}});
    put("MAILOUT/G0000400.010",
        zipOf({{"B0000401.010", zipOf({{"M0000001.010", message("10/100m9 10/201")}})},
               {"B0000402.010", looping}}));
    c.block(area);
    ProgramResult r = quillfen();
    EXPECT_EQ(memberNames(path("MAILOUT/G0000400.010")), "B0000401.010\nB0000402.010\n");
    EXPECT_TRUE(logged("B0000402.010  <---  Left In G0000400.010, Copy In LOOPING Not Confirmed"))
        << testing::PrintToString(lastRunLog());
    // The sysop reads why, with LOOPING's Linux path, on standard error and in the log.
    const std::string told = "B0000402.010 in C:\\MAILOUT\\G0000400.010 (" + path("MAILOUT/G0000400.010") +
                             "): Left In G0000400.010, Copy In LOOPING Not Confirmed: C:\\MAILOUT\\LOOPING (" +
                             path("MAILOUT/LOOPING") + "): " + c.why;
    EXPECT_NE(r.err.find("quillfen: " + told + "\n"), std::string::npos) << r.err;
    EXPECT_TRUE(logged("quillfen: " + told)) << testing::PrintToString(lastRunLog());
    EXPECT_EQ(ledger(), std::vector<std::string>{}) << "the gathering bag is not recorded";

    c.unblock(area);
    quillfen();
    EXPECT_EQ(memberNames(path("MAILOUT/G0000400.010")), "B0000401.010\n") << testing::PrintToString(lastRunLog());
    const std::string stored = area.exists("MAILOUT/LOOPING/B~500402.010") ? "B~500402.010" : "B0000402.010";
    EXPECT_EQ(memberNames(path("MAILOUT/LOOPING/" + stored)), "M0000001.010\n");
  }
}

// A read-only gathering bag holding a looping bag: the copy in LOOPING cannot be followed by the
// member's deletion, so the bag stays where it is, in one place only, unreported and unrecorded,
// run after run, until the gathering bag can be written; then it is trapped and reported once.
TEST_F(BagWalkEndToEnd, ALoopingBagInAReadOnlyGatheringBagIsReportedOnlyOnceItIsTakenOut) {
  for (bool arc : {false, true}) {
    SCOPED_TRACE(arc ? "ARC" : "ZIP");
    std::filesystem::remove_all(path("MAILOUT"));
    std::filesystem::remove_all(path("GT/MSGS"));
    std::filesystem::remove(path("GT/QUILLFEN.DAT"));
    e2e::writeMessageBase(area);
    auto archive = [&](const Members& members) { return arc ? arcOf(members) : zipOf(members); };
    put("MAILOUT/G0000400.010",
        archive({{"B0000401.010", archive({{"M0000001.010", message("10/100m9 10/201")}})},
                 {"B0000402.010", archive({{"M0000001.010", message(loopingRoute("400").c_str())}})}}));
    const std::string gathering = path("MAILOUT/G0000400.010");
    chmod(gathering.c_str(), 0444);
    const std::string before = area.read("MAILOUT/G0000400.010");
    const std::string messageBase = area.read("GT/MSGS/MESSAGE.CTL");
    for (int runs = 0; runs < 2; ++runs) {
      quillfen({}, 12);  // nothing of it could be written back
      EXPECT_EQ(area.read("MAILOUT/G0000400.010"), before);
      EXPECT_FALSE(area.exists("MAILOUT/LOOPING/B0000402.010")) << "the bag stands in one place";
      EXPECT_TRUE(logged("B0000402.010  <---  Not Removed From G0000400.010, Left In It"))
          << testing::PrintToString(lastRunLog());
      EXPECT_FALSE(loggedWith("Taken Out Of"));
      EXPECT_EQ(area.read("GT/MSGS/MESSAGE.CTL"), messageBase) << "no report";
      EXPECT_FALSE(area.exists("GT/MSGS/GTMSGS/00001.MES"));
      EXPECT_EQ(ledger(), std::vector<std::string>{});
    }

    chmod(gathering.c_str(), 0644);
    quillfen({});
    EXPECT_EQ(memberNames(gathering), "B0000401.010\n");
    EXPECT_EQ(memberNames(path("MAILOUT/LOOPING/B0000402.010")), "M0000001.010\n");
    EXPECT_EQ(area.read("GT/MSGS/MESSAGE.CTL").size(), 2 * 128u) << "one report";
    const std::string text = area.read("GT/MSGS/GTMSGS/00001.MES");
    EXPECT_NE(text.find("This Bag Was Removed From"), std::string::npos);
    EXPECT_NE(text.find("B0000402.010"), std::string::npos);
  }
}

// The run that finishes an earlier run's trap says a bag is taken out only once it is gone.
TEST_F(BagWalkEndToEnd, AnEarlierTrapIsFinishedOnlyWhenTheGatheringBagLetsTheBagGo) {
  e2e::writeMessageBase(area);
  const std::string looping = zipOf({{"M0000001.010", message(loopingRoute("400").c_str())}});
  put("MAILOUT/G0000400.010", zipOf({{"B0000401.010", zipOf({{"M0000001.010", message("10/100m9")}})},
                                     {"B0000402.010", looping}}));
  put("MAILOUT/LOOPING/B0000402.010", looping);
  chmod(path("MAILOUT/G0000400.010").c_str(), 0444);
  const std::string messageBase = area.read("GT/MSGS/MESSAGE.CTL");
  quillfen({}, 12);
  EXPECT_TRUE(logged("   B0000402.010  <---  Not Removed From G0000400.010, Left In It"))
      << testing::PrintToString(lastRunLog());
  EXPECT_FALSE(loggedWith("Taken Out Of"));
  EXPECT_EQ(area.read("GT/MSGS/MESSAGE.CTL"), messageBase) << "no report";
  EXPECT_EQ(area.read("MAILOUT/LOOPING/B0000402.010"), looping);
  EXPECT_FALSE(area.exists("MAILOUT/LOOPING/B~001402.010")) << "not trapped a second time";

  chmod(path("MAILOUT/G0000400.010").c_str(), 0644);
  quillfen({});
  EXPECT_EQ(zipNames(path("MAILOUT/G0000400.010")), "B0000401.010\n");
  EXPECT_EQ(area.read("GT/MSGS/MESSAGE.CTL").size(), 2 * 128u) << "one report";
  EXPECT_FALSE(area.exists("MAILOUT/LOOPING/B~001402.010"));
}

// What a run killed on a trap's way leaves in its note, as the next run finds it: that run takes
// the bag out of circulation if need be, and posts the report once, whatever of it was written.
TEST_F(BagWalkEndToEnd, ARunFinishesTheTrapItsNoteTellsOfWithOneReport) {
  const std::string looping = zipOf({{"M0000001.010", message(loopingRoute("400").c_str())}});
  const std::string inner = zipOf({{"M0000001.010", message("10/100m9")}});
  const char kNote[] = "QUILLFEN TRAP\r\nG0000400.010\r\nZIP\r\nB0000402.010\r\nB0000402.010\r\n";
  const struct {
    const char* what;
    bool stillInGatheringBag;
    const char* post;        // the note's posting line, if the posting had begun
    const char* textBefore;  // what the message file held before the killed run's posting
    const char* textLeft;    // what that posting left in it
  } cases[] = {
      {"killed between the copy and the deletion", true, "", "", ""},
      {"killed between the deletion and the report", false, "", "", ""},
      {"killed between the report's text and its record", false,
       "POST 128 11 C:\\GT\\MSGS\\MESSAGE.CTL C:\\GT\\MSGS\\GTMSGS\\00001.MES\r\n", "SOM0\r\nold\r\n",
       "\r\nSOM1\r\n\r\n             \xC9\xCD\xCD\xCD"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(path("MAILOUT"));
    std::filesystem::remove_all(path("GT/MSGS"));
    e2e::writeMessageBase(area);
    put("GT/MSGS/GTMSGS/00001.MES", std::string(c.textBefore) + c.textLeft);
    Members members = {{"B0000401.010", inner}};
    if (c.stillInGatheringBag) members.push_back({"B0000402.010", looping});
    put("MAILOUT/G0000400.010", zipOf(members));
    put("MAILOUT/LOOPING/B0000402.010", looping);
    put("GT/QUILLFEN.TRP", std::string(kNote) + c.post);

    quillfen({});
    EXPECT_FALSE(area.exists("GT/QUILLFEN.TRP"));
    EXPECT_EQ(zipNames(path("MAILOUT/G0000400.010")), "B0000401.010\n");
    EXPECT_EQ(area.read("MAILOUT/LOOPING/B0000402.010"), looping);
    EXPECT_FALSE(area.exists("MAILOUT/LOOPING/B~001402.010")) << "trapped once";
    // The run that began the posting had shown the bag taken out; that is not said again.
    EXPECT_EQ(lastRunLog().at(0), *c.post ? "G0000400.010 - ????"
                                          : "B0000402.010 - Already Stored In LOOPING As B0000402.010, Taken Out Of G0000400.010");
    // One report, after what the message file held before the killed run's posting.
    const std::string ctl = area.read("GT/MSGS/MESSAGE.CTL");
    ASSERT_EQ(ctl.size(), 2 * 128u);
    EXPECT_EQ(ctl[128 + 1], 2);
    const std::string text = area.read("GT/MSGS/GTMSGS/00001.MES");
    ASSERT_EQ(text.substr(0, std::strlen(c.textBefore)), c.textBefore);
    const std::string report = text.substr(std::strlen(c.textBefore));
    EXPECT_EQ(report.substr(0, report.find("SOM1\r\n") + 6), std::strlen(c.textBefore) ? "\r\nSOM1\r\n" : "SOM1\r\n");
    EXPECT_EQ(report.find("SOM1", report.find("SOM1") + 1), std::string::npos) << report;
    EXPECT_NE(report.find("This Bag Was Removed From"), std::string::npos);
  }
}

// The bag a killed trap's note names may have been replaced since by a newer one of the same name
// (the mailer wrote it again): the run that finishes the trap finds other bytes there than those
// stored in LOOPING, and the newer bag stays in circulation and is routed.
TEST_F(BagWalkEndToEnd, FinishingAKilledTrapLeavesANewerBagOfTheSameName) {
  const std::string looping = zipOf({{"M0000001.010", message(loopingRoute("400").c_str())}});
  const std::string newer = zipOf({{"M0000001.010", message("10/100m9", "Newer")}});
  const struct {
    const char* what;
    const char* note;
    const char* inCirculation;  // the gathering bag the newer bag stands in; empty: MAILOUT
    const char* routedTo;
  } cases[] = {
      {"in MAILOUT", "QUILLFEN TRAP\r\n\r\nZIP\r\nB0000402.010\r\nB0000402.010\r\n", "", " 10/402"},
      {"in a gathering bag", "QUILLFEN TRAP\r\nG0000400.010\r\nZIP\r\nB0000402.010\r\nB0000402.010\r\n",
       "G0000400.010", " 10/400"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(path("MAILOUT"));
    std::filesystem::remove_all(path("LOOK"));
    if (*c.inCirculation) {
      put("MAILOUT/G0000400.010", zipOf({{"B0000401.010", zipOf({{"M0000001.010", message("10/100m9")}})},
                                         {"B0000402.010", newer}}));
    } else {
      put("MAILOUT/B0000402.010", newer);
    }
    put("MAILOUT/LOOPING/B0000402.010", looping);
    put("GT/QUILLFEN.TRP", c.note);

    quillfen();
    EXPECT_FALSE(area.exists("GT/QUILLFEN.TRP"));
    EXPECT_EQ(area.read("MAILOUT/LOOPING/B0000402.010"), looping);
    EXPECT_FALSE(area.exists("MAILOUT/LOOPING/B~001402.010"));
    std::string bag = "MAILOUT/B0000402.010";
    if (*c.inCirculation) {
      EXPECT_EQ(zipNames(path("MAILOUT/G0000400.010")), "B0000401.010\nB0000402.010\n");
      put("LOOK/B0000402.ZIP", zipMember(path("MAILOUT/G0000400.010"), "B0000402.010"));
      bag = "LOOK/B0000402.ZIP";
    }
    ASSERT_TRUE(area.exists(bag)) << "the newer bag is lost";
    const std::string text = zipMember(path(bag), "M0000001.010");
    EXPECT_NE(text.find("Newer"), std::string::npos);
    const std::string route = routeOf(text);
    EXPECT_EQ(route.substr(route.size() - 7), c.routedTo);
  }
}

// A killed trap whose bag cannot leave circulation (a read-only bag, a read-only gathering bag):
// the bag stays where it is, so its copy leaves LOOPING again and nothing is reported; the bag
// stands in one place only, and is trapped once it can be.
TEST_F(BagWalkEndToEnd, AKilledTrapWhoseBagCannotLeaveTakesItsCopyOutOfLooping) {
  const struct {
    const char* what;
    const char* note;
    const char* readOnly;
    const char* line;
  } cases[] = {
      {"in MAILOUT", "QUILLFEN TRAP\r\n\r\nZIP\r\nB0000402.010\r\nB0000402.010\r\n", "MAILOUT/B0000402.010",
       "Looping Bag NOT Moved To LOOPING, Left In MAILOUT"},
      {"in a gathering bag", "QUILLFEN TRAP\r\nG0000400.010\r\nZIP\r\nB0000402.010\r\nB0000402.010\r\n",
       "MAILOUT/G0000400.010", "Not Removed From G0000400.010, Left In It"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(path("MAILOUT"));
    std::filesystem::remove_all(path("GT/MSGS"));
    e2e::writeMessageBase(area);
    const bool inGatheringBag = std::string(c.readOnly) == "MAILOUT/G0000400.010";
    // It loops on its way to its destination: the gathering bag's, or its own.
    const std::string looping =
        zipOf({{"M0000001.010", message(loopingRoute(inGatheringBag ? "400" : "402").c_str())}});
    if (inGatheringBag) {
      put("MAILOUT/G0000400.010", zipOf({{"B0000401.010", zipOf({{"M0000001.010", message("10/100m9")}})},
                                         {"B0000402.010", looping}}));
    } else {
      put("MAILOUT/B0000402.010", looping);
    }
    chmod(path(c.readOnly).c_str(), 0444);
    put("MAILOUT/LOOPING/B0000402.010", looping);
    put("GT/QUILLFEN.TRP", c.note);
    const std::string messageBase = area.read("GT/MSGS/MESSAGE.CTL");

    quillfen({}, 12);  // the one bag with work could not be written
    EXPECT_FALSE(area.exists("GT/QUILLFEN.TRP"));
    EXPECT_TRUE(loggedWith(c.line)) << testing::PrintToString(lastRunLog());
    EXPECT_FALSE(loggedWith("Taken Out Of"));
    EXPECT_FALSE(area.exists("MAILOUT/LOOPING/B0000402.010")) << "a copy of a bag still in circulation";
    EXPECT_FALSE(area.exists("MAILOUT/LOOPING/B~001402.010"));
    EXPECT_EQ(area.read("GT/MSGS/MESSAGE.CTL"), messageBase) << "no report";

    chmod(path(c.readOnly).c_str(), 0644);
    quillfen({});
    EXPECT_TRUE(area.exists("MAILOUT/LOOPING/B0000402.010"));
    EXPECT_FALSE(area.exists("MAILOUT/LOOPING/B~001402.010")) << "trapped once";
    EXPECT_EQ(area.read("GT/MSGS/MESSAGE.CTL").size(), 2 * 128u) << "one report";
  }
}

// A trap note is trusted only as far as it can be checked: a whole note that names files no trap
// names (another file as the message index, a message file the next message does not go to, text
// there that is no report's start, a bag LOOPING does not hold, a name no trap gives) does nothing
// but go, with a line on standard error and in the log. A note cut short by a crash goes silently.
TEST_F(BagWalkEndToEnd, ATrapNoteIsTrustedOnlyAsFarAsItCanBeChecked) {
  const std::string looping = zipOf({{"M0000001.010", message(loopingRoute("301").c_str())}});
  const std::string heading = "QUILLFEN TRAP\r\n\r\nZIP\r\n";
  // Twelve records: the next message goes to 00002.MES; 00001.MES holds the BBS's ten.
  std::string twelve;
  for (int n = 1; n <= 12; ++n) {
    std::string record(128, '\0');
    record[1] = static_cast<char>(n);
    twelve += record;
  }
  const struct {
    const char* what;
    std::string note;
    std::string control;  // MESSAGE.CTL
    bool told;            // a line on standard error (else a note cut short)
  } cases[] = {
      {"the posting line names two bags", "", std::string(128, '\0'), true},
      {"the posting line names an older message file",
       heading + "B0000301.010\r\nB0000301.010\r\nPOST 1536 0 C:\\GT\\MSGS\\MESSAGE.CTL C:\\GT\\MSGS\\GTMSGS\\00001.MES\r\n",
       twelve, true},
      {"what follows the length noted is the BBS's own text",
       heading + "B0000301.010\r\nB0000301.010\r\nPOST 1536 5 C:\\GT\\MSGS\\MESSAGE.CTL C:\\GT\\MSGS\\GTMSGS\\00002.MES\r\n",
       twelve, true},
      {"its bag is not in LOOPING",
       heading + "B0000302.010\r\nB0000302.010\r\nPOST 1536 0 C:\\GT\\MSGS\\MESSAGE.CTL C:\\GT\\MSGS\\GTMSGS\\00002.MES\r\n",
       twelve, true},
      {"it names a stored name no trap gives", heading + "B0001300.010\r\nB0000301.010\r\n", twelve, true},
      {"it was cut short", heading + "B0000301.010\r\nB0000301", twelve, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(path("MAILOUT"));
    std::filesystem::remove_all(path("GT/MSGS"));
    std::filesystem::remove(path("GT/QUILLFEN.DAT"));
    e2e::writeMessageBase(area);
    put("GT/MSGS/MESSAGE.CTL", c.control);
    put("GT/MSGS/GTMSGS/00001.MES", "SOM0\r\nThe BBS's first ten messages\r\n");
    put("GT/MSGS/GTMSGS/00002.MES", "SOM2\r\nThe BBS's eleventh message\r\n");
    put("MAILOUT/G0000400.010", zipOf({{"B0000401.010", zipOf({{"M0000001.010", message("10/100m9")}})}}));
    put("MAILOUT/B0001300.010", zipOf({{"M0000001.010", message("10/100m9 10/201")}}));
    put("MAILOUT/LOOPING/B0000301.010", looping);
    // The issue's example: the posting line names a bag as the message index, at its length, and
    // the gathering bag as the message file.
    const std::string note =
        !c.note.empty() ? c.note
                        : heading + "B0001300.010\r\nB0001300.010\r\nPOST " +
                              std::to_string(std::filesystem::file_size(path("MAILOUT/B0001300.010"))) +
                              " 0 C:\\MAILOUT\\B0001300.010 C:\\MAILOUT\\G0000400.010\r\n";
    put("GT/QUILLFEN.TRP", note);
    const std::map<std::string, std::string> messageBase = snapshot(path("GT/MSGS"));

    ProgramResult r = quillfen({});
    EXPECT_FALSE(area.exists("GT/QUILLFEN.TRP"));
    EXPECT_TRUE(snapshot(path("GT/MSGS")) == messageBase) << "nothing cut, nothing posted";
    EXPECT_EQ(zipNames(path("MAILOUT/G0000400.010")), "B0000401.010\n");
    EXPECT_EQ(zipNames(path("MAILOUT/B0001300.010")), "M0000001.010\n");
    EXPECT_EQ(area.read("MAILOUT/LOOPING/B0000301.010"), looping);
    const std::string told = "quillfen: The trap note C:\\GT\\QUILLFEN.TRP (" + path("GT/QUILLFEN.TRP") +
                             ") is dropped unused: ";
    if (c.told) {
      EXPECT_NE(r.err.find(told), std::string::npos) << r.err;
      EXPECT_TRUE(loggedWith(told.substr(10))) << testing::PrintToString(lastRunLog());
    } else {
      EXPECT_EQ(r.err, "");
    }
  }
}

// A trap note that cannot be written is no reason to leave a looping bag in circulation: the
// sysop hears of it, and the trap goes on.
TEST_F(BagWalkEndToEnd, ATrapNoteThatCannotBeWrittenIsToldAndTheBagTrappedAllTheSame) {
  put("MAILOUT/B0000301.010", zipOf({{"M0000001.010", message(loopingRoute("301").c_str())}}));
  std::filesystem::create_directories(path("GT/QUILLFEN.TRP"));
  ProgramResult r = quillfen();
  EXPECT_FALSE(area.exists("MAILOUT/B0000301.010"));
  EXPECT_EQ(zipNames(path("MAILOUT/LOOPING/B0000301.010")), "M0000001.010\n");
  EXPECT_NE(r.err.find("quillfen: The note of the trap of B0000301.010 could not be written to C:\\GT\\QUILLFEN.TRP ("),
            std::string::npos)
      << r.err;
  EXPECT_TRUE(loggedWith("The note of the trap of B0000301.010 could not be written"));
}

TEST_F(BagWalkEndToEnd, ALongCommentIsShownAndGivenBackWhole) {
  std::string comment;
  for (int i = 0; comment.size() < 300; ++i) comment += "Comment word " + std::to_string(i) + " ";
  comment.resize(300);
  put("MAILOUT/B0000300.010", zipOf({{"M0000001.010", message("10/100m9 10/201")}}, comment));
  quillfen();
  EXPECT_EQ(zipComment(path("MAILOUT/B0000300.010")), comment);
  std::vector<std::string> log = lastRunLog();
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[0], "B0000300.010 - " + comment);
  EXPECT_EQ(log[1], "   M0000001.010 Anna -> Ben - Updated Route");
}

// A ZIP bag's comment comes back byte for byte, every line of it, up to the 65,535 bytes a ZIP
// comment holds, from Python's zipfile and from Info-ZIP's zip alike, inside a gathering bag too;
// the result line shows it on one line, control characters as "?".
TEST_F(BagWalkEndToEnd, AZipCommentOfManyLinesComesBackWhole) {
  const std::string lines = "Netmail for 10/1\r\nPacked by FooMail 2.1\r\nCall 555-0100";
  const std::string controls = "Esc \x1b[2J and \x1a end\r\n";
  std::string longest;
  for (int i = 0; longest.size() < 65535; ++i) longest += "Line " + std::to_string(i) + "\r\n";
  longest.resize(65535);
  const std::string messages = "10/100m9 10/201";
  put("MAILOUT/B0000300.010", zipOf({{"M0000001.010", message(messages.c_str())}}, lines));
  put("MAILOUT/B0000302.010", zipOf({{"M0000001.010", message(messages.c_str())}}, controls));
  put("MAILOUT/B0000303.010", zipOf({{"M0000001.010", message(messages.c_str())}}, longest));
  put("MAILOUT/G0000400.010",
      zipOf({{"B0000401.010", zipOf({{"M0000001.010", message(messages.c_str())}}, lines)}}, controls));
  // Info-ZIP's zip -z takes the lines of its input and keeps them with CR LF between them.
  put("STAGE/M0000001.010", message(messages.c_str()));
  ProgramResult made = e2e::runProgram("/bin/sh", {"-c", "printf 'Netmail for 10/1\\nPacked by FooMail\\n' | "
                                                          "zip -q -j -z MAILOUT/B0000301.010 STAGE/M0000001.010"},
                                       area.path());
  ASSERT_EQ(made.exitCode, 0) << made.err;
  const std::string infoZip = zipComment(path("MAILOUT/B0000301.010"));
  ASSERT_EQ(infoZip, "Netmail for 10/1\r\nPacked by FooMail");

  quillfen();
  EXPECT_EQ(zipComment(path("MAILOUT/B0000300.010")), lines);
  EXPECT_EQ(zipComment(path("MAILOUT/B0000301.010")), infoZip);
  EXPECT_EQ(zipComment(path("MAILOUT/B0000302.010")), controls);
  EXPECT_TRUE(zipComment(path("MAILOUT/B0000303.010")) == longest);
  EXPECT_EQ(zipComment(path("MAILOUT/G0000400.010")), controls);
  TempFolder look;
  look.write("B401.ZIP", zipMember(path("MAILOUT/G0000400.010"), "B0000401.010"));
  EXPECT_EQ(zipComment(look.path() + "/B401.ZIP"), lines);
  // Info-ZIP reads every line, and each bag's message was routed.
  EXPECT_NE(unzip({"-z", path("MAILOUT/B0000300.010")}).find("Call 555-0100"), std::string::npos);
  for (const char* bag : {"B0000300.010", "B0000301.010", "B0000302.010", "B0000303.010"}) {
    std::string route = routeOf(zipMember(path(std::string("MAILOUT/") + bag), "M0000001.010"));
    EXPECT_EQ(route.substr(route.size() - 7), std::string(" 10/") + std::string(bag).substr(5, 3)) << bag;
  }

  std::vector<std::string> log = lastRunLog();
  for (const std::string& line :
       {std::string("B0000300.010 - Netmail for 10/1??Packed by FooMail 2.1??Call 555-0100"),
        std::string("B0000301.010 - Netmail for 10/1??Packed by FooMail"),
        std::string("B0000302.010 - Esc ?[2J and ? end??"), std::string("G0000400.010 - Esc ?[2J and ? end??"),
        std::string("   B0000401.010 - Netmail for 10/1??Packed by FooMail 2.1??Call 555-0100")})
    EXPECT_NE(std::find(log.begin(), log.end(), line), log.end()) << line << "\n" << testing::PrintToString(log);
}

// A route line longer than the 4,095 characters the scanner reads at a time cannot be rewritten
// whole: its message travels on byte for byte, in ZIP and ARC bags alike, while the bag's other
// messages are routed.
TEST_F(BagWalkEndToEnd, AMessageWithARouteLineTooLongToRewriteTravelsOnByteForByte) {
  std::string longRoute;
  for (int node = 1; longRoute.size() < 6000; ++node) longRoute += "10/" + std::to_string(node) + "m9 ";
  longRoute += "10/201";
  const std::string kept = message(longRoute.c_str(), "Long way round");
  put("MAILOUT/B0000300.010", zipOf({{"M0000001.010", kept}, {"M0000002.010", message("10/100m9 10/201")}}));
  put("MAILOUT/B0000301.010", arcOf({{"M0000001.010", kept}, {"M0000002.010", message("10/100m9 10/201")}}));
  quillfen();

  EXPECT_TRUE(zipMember(path("MAILOUT/B0000300.010"), "M0000001.010") == kept);
  EXPECT_TRUE(arcMember(path("MAILOUT/B0000301.010"), "M0000001.010") == kept);
  std::string route = routeOf(zipMember(path("MAILOUT/B0000300.010"), "M0000002.010"));
  EXPECT_EQ(route.substr(route.size() - 7), " 10/300") << route;
  route = routeOf(arcMember(path("MAILOUT/B0000301.010"), "M0000002.010"));
  EXPECT_EQ(route.substr(route.size() - 7), " 10/301") << route;
  std::vector<std::string> log = lastRunLog();
  ASSERT_EQ(log.size(), 8u) << testing::PrintToString(log);
  EXPECT_EQ(log[1], "   M0000001.010 - route line too long, left as it was");
  EXPECT_EQ(log[5], "   M0000001.010 - route line too long, left as it was");
}

// What a run killed half-way leaves behind, as the next run finds it: the work directory, a
// ledger line for the gathering bag it was in, and bags that stand both in LOOPING and in
// circulation.
TEST_F(BagWalkEndToEnd, ARunAfterAnInterruptedOneDoesNotTrustItsLastLineAndFinishesItsTraps) {
  const std::string inner = zipOf({{"M0000001.010", message("10/100m9 10/201")}});
  const std::string looping = zipOf({{"M0000001.010", message(loopingRoute("400").c_str())}});
  put("MAILOUT/G0000400.010", zipOf({{"B0000401.010", inner}, {"B0000402.010", looping}}));
  put("MAILOUT/B0000300.010", zipOf({{"M0000001.010", message("10/100m9 10/201")}}));
  put("MAILOUT/B0000301.010", zipOf({{"M0000001.010", message(loopingRoute("301").c_str())}}));
  // The killed run had written the gathering bag's line (before its inner bags were done), had
  // copied B0000402.010 out of it and B0000301.010 out of \MAILOUT, and deleted neither.
  put("GT/QUILLFEN.DAT", bagLine("G0000400.010") + "\r\n   B0000401.010\r\n");
  put("MAILOUT/LOOPING/B0000402.010", looping);
  put("MAILOUT/LOOPING/B~001301.010", area.read("MAILOUT/B0000301.010"));
  area.write("MAILOUT/H/M0000001.010", "left by the killed run");

  quillfen();
  std::vector<std::string> log = lastRunLog();
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ(log[0], "Last Execution Must Have Failed, Tidying Up Work Directories");
  EXPECT_EQ(log[1], "G0000400.010 - ????") << "its line is not trusted";
  EXPECT_EQ(log[2], "   B0000402.010 - Already Stored In LOOPING As B0000402.010, Taken Out Of G0000400.010");
  EXPECT_EQ(log[3], "   B0000401.010 - ????") << "processed, not taken for recorded";
  EXPECT_NE(std::find(log.begin(), log.end(),
                      "B0000301.010 - Already Stored In LOOPING As B~001301.010, Taken Out Of MAILOUT"),
            log.end());
  EXPECT_EQ(zipNames(path("MAILOUT/G0000400.010")), "B0000401.010\n");
  EXPECT_FALSE(area.exists("MAILOUT/B0000301.010"));
  EXPECT_EQ(area.read("MAILOUT/LOOPING/B0000402.010"), looping);
  EXPECT_FALSE(area.exists("MAILOUT/LOOPING/B~001402.010")) << "trapped once, not twice";
  std::string route = routeOf(zipMember(path("MAILOUT/B0000300.010"), "M0000001.010"));
  EXPECT_EQ(route.substr(route.size() - 7), " 10/300");
  // Taking the trapped bag out was this run's own change to the gathering bag, not a mailer's:
  // the bag that stays in it is routed and goes back.
  EXPECT_FALSE(loggedWith("Gathering Bag Changed During The Run"));
  put("LOOK/B0000401.ZIP", zipMember(path("MAILOUT/G0000400.010"), "B0000401.010"));
  route = routeOf(zipMember(path("LOOK/B0000401.ZIP"), "M0000001.010"));
  EXPECT_EQ(route.substr(route.size() - 7), " 10/400");
}

// Nothing to unpack is nothing wrong: a gathering bag whose only inner bag was trapped stands
// empty in \MAILOUT, and a bag may hold no message. Neither puts a line on standard error, in the
// run that traps, nor in the next one that finds the gathering bag unrecorded (as a run killed
// before its ledger was written leaves it), so that a cron mail means something needs doing.
TEST_F(BagWalkEndToEnd, NothingToUnpackIsNoAlarmOnStandardError) {
  for (bool arc : {false, true}) {
    SCOPED_TRACE(arc ? "ARC" : "ZIP");
    std::filesystem::remove_all(path("MAILOUT"));
    std::filesystem::remove(path("GT/QUILLFEN.DAT"));
    auto archive = [&](const Members& members) { return arc ? arcOf(members) : zipOf(members); };
    put("MAILOUT/G0000400.010",
        archive({{"B0000401.010", archive({{"M0000001.010", message(loopingRoute("400").c_str())}})}}));
    put("MAILOUT/B0000300.010", archive({{"README.TXT", "no message in this bag"}}));
    ProgramResult trapping = quillfen();
    EXPECT_EQ(trapping.err, "");
    EXPECT_EQ(memberNames(path("MAILOUT/LOOPING/B0000401.010")), "M0000001.010\n");
    ASSERT_TRUE(area.exists("MAILOUT/G0000400.010")) << "left empty";
    EXPECT_EQ(memberNames(path("MAILOUT/G0000400.010")).find("B0000401.010"), std::string::npos);

    std::filesystem::remove(path("GT/QUILLFEN.DAT"));
    ProgramResult next = quillfen();
    EXPECT_EQ(next.err, "");
    EXPECT_TRUE(logged("G0000400.010 - ????")) << testing::PrintToString(lastRunLog());
    EXPECT_EQ(memberNames(path("MAILOUT/B0000300.010")), "README.TXT\n");
  }
}

// A trap finished from its note names the bag as the walks do: inside its gathering bag, not as a
// file of \MAILOUT that does not exist.
TEST_F(BagWalkEndToEnd, ATrapFinishedFromItsNoteNamesTheBagWhereItLies) {
  const std::string looping = zipOf({{"M0000001.010", message(loopingRoute("400").c_str())}});
  put("MAILOUT/G0000400.010", zipOf({{"B0000401.010", zipOf({{"M0000001.010", message("10/100m9")}})},
                                     {"B0000402.010", looping}}));
  put("MAILOUT/LOOPING/B0000402.010", looping);
  put("GT/QUILLFEN.TRP", "QUILLFEN TRAP\r\nG0000400.010\r\nZIP\r\nB0000402.010\r\nB0000402.010\r\n");
  chmod(path("MAILOUT/G0000400.010").c_str(), 0444);
  ProgramResult r = quillfen({"/NOMSG"}, 12);  // the read-only gathering bag leaves nothing to do
  EXPECT_EQ(lastRunLog().at(0), "B0000402.010  <---  Not Removed From G0000400.010, Left In It");
  EXPECT_NE(r.err.find("quillfen: B0000402.010 in C:\\MAILOUT\\G0000400.010 (" + path("MAILOUT/G0000400.010") +
                       "): Not Removed From G0000400.010, Left In It\n"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(r.err.find("C:\\MAILOUT\\B0000402.010"), std::string::npos) << r.err;
}

}  // namespace

namespace {

// How a "mailer" writes the next bag while the bag before it is repacked.
enum class Mailer { None, Replaces, WritesInPlace };

// A folder holding a copy of the built quillfen, which finds its archivers beside it first: each
// is a script that notes its command line in $QF_TEST_CALLS, says on standard error that it
// listed B0000302, and runs the built one. With a mailer, the repack of B0000301 first puts
// $QF_TEST_NEWER in the place of $QF_TEST_BAG, by a rename or by writing it over where it stands.
std::string programsWithAMailer(const TempFolder& folder, Mailer mailer) {
  std::filesystem::copy_file(e2e::binPath("quillfen"), folder.path() + "/quillfen");
  const std::string write = mailer == Mailer::WritesInPlace
                                ? "cat \"$QF_TEST_NEWER\" >\"$QF_TEST_BAG\" && rm \"$QF_TEST_NEWER\""
                                : "mv \"$QF_TEST_NEWER\" \"$QF_TEST_BAG\"";
  for (const std::string tool : {"pkunzip", "pkxarc", "pkzip", "pkarc"}) {
    std::string script = "#!/bin/sh\necho \"" + tool + " $*\" >>\"$QF_TEST_CALLS\"\n";
    if (tool == "pkunzip" || tool == "pkxarc")
      script += "case \"$*\" in -v*B0000302*) echo \"listed B0000302 by " + tool + "\" >&2;; esac\n";
    if (mailer != Mailer::None && (tool == "pkzip" || tool == "pkarc"))
      script += "case \"$*\" in *B0000301*) [ -f \"$QF_TEST_NEWER\" ] && " + write + ";; esac\n";
    script += "exec '" + e2e::binPath(tool) + "' \"$@\"\n";
    const std::string path = folder.path() + "/" + tool;
    std::ofstream(path) << script;
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
  }
  return folder.path() + "/quillfen";
}

}  // namespace

// The listing of the next bag is taken while the bag before it is worked on, and what the archiver
// said on standard error reaches the sysop once, at that bag's turn. A mailer that writes the next
// bag in the meantime makes the listing worthless: the bag is listed again at its turn, what the
// first listing said is never passed on, and the messages the bag now holds are routed, each
// once; nothing of the version that is gone is reported or kept.
TEST_F(BagWalkEndToEnd, ABagWrittenAfterItsListingWasTakenAheadIsListedAgain) {
  for (bool arc : {false, true}) {
    for (Mailer mailer : {Mailer::None, Mailer::Replaces, Mailer::WritesInPlace}) {
      SCOPED_TRACE(std::string(arc ? "ARC" : "ZIP") + ", mailer " + std::to_string(int(mailer)));
      std::filesystem::remove_all(path("MAILOUT"));
      std::filesystem::remove(path("GT/QUILLFEN.DAT"));
      auto archive = [&](const Members& members) { return arc ? arcOf(members) : zipOf(members); };
      put("MAILOUT/B0000301.010", archive({{"M0000001.010", message("10/100m9")}}));
      put("MAILOUT/B0000302.010", archive({{"M0000001.010", message("10/100m9", "Gone")}}));
      put("NEWER", archive({{"M0000005.010", message("10/100m9", "Five")},
                            {"M0000006.010", message("10/100m9", "Six")}}));
      TempFolder programs;
      const std::string quillfen = programsWithAMailer(programs, mailer);
      const std::string calls = programs.path() + "/CALLS";
      ProgramResult r = e2e::runProgram(quillfen, {"/NOMSG"}, area.path(),
                                        {{"GTPATH", "C:\\GT"}, {"TZ", "UTC"}, {"QF_TEST_CALLS", calls},
                                         {"QF_TEST_NEWER", path("NEWER")},
                                         {"QF_TEST_BAG", path("MAILOUT/B0000302.010")}});
      EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
      EXPECT_EQ(r.err, std::string("quillfen: listed B0000302 by pkunzip\n") +
                           (arc ? "quillfen: listed B0000302 by pkxarc\n" : ""));
      EXPECT_EQ(area.exists("NEWER"), mailer == Mailer::None);
      const std::string bag = path("MAILOUT/B0000302.010");
      const std::string listing = "pkunzip -v " + bag + "\n";
      std::ifstream callsFile(calls);
      const std::string called((std::istreambuf_iterator<char>(callsFile)), std::istreambuf_iterator<char>());
      size_t listed = 0;
      for (size_t at = 0; (at = called.find(listing, at)) != std::string::npos; ++at) ++listed;
      EXPECT_EQ(listed, mailer == Mailer::None ? 1u : 2u) << "taken ahead, then again at its turn";
      EXPECT_FALSE(loggedWith("Not Unpacked Whole")) << testing::PrintToString(lastRunLog());
      const std::vector<const char*> now = mailer == Mailer::None ? std::vector<const char*>{"M0000001.010"}
                                                                   : std::vector<const char*>{"M0000005.010", "M0000006.010"};
      for (const char* name : now) {
        const std::string text = arc ? arcMember(bag, name) : zipMember(bag, name);
        const std::string route = routeOf(text);
        EXPECT_EQ(route.find("10/201"), route.rfind("10/201")) << "routed once: " << route;
        EXPECT_NE(route.find("10/201"), std::string::npos) << name << ": " << route;
        EXPECT_EQ(route.substr(std::max<size_t>(route.size(), 7) - 7), " 10/302") << route;
      }
      const std::string names = arc ? run("/usr/bin/nomarch", {"-l", bag}).out : zipNames(bag);
      if (mailer != Mailer::None) {
        EXPECT_EQ(names.find("M0000001.010"), std::string::npos) << names;
      }
    }
  }
}
