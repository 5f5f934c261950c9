// The sample mail area of the README's main command: its bags are real archives that the public
// tools and our archivers read, with their comments, and quillfen runs over it twice in a row.
// The first run raises every counter the sample can raise and traps both looping bags; the second
// finds every bag it processed unchanged.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>

#include "tests/e2e_support.h"

namespace {

using e2e::runTool;
using e2e::ProgramResult;
using e2e::TempFolder;

class SampleAreaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ProgramResult made = runTool("python3", {std::string(QF_SOURCE_DIR) + "/bench/make_sample_area.py",
                                          area.path()});
    ASSERT_EQ(made.exitCode, 0) << made.err;
  }
  std::string bag(const std::string& name) const { return area.path() + "/MAILOUT/" + name; }
  ProgramResult quillfen() const {
    return e2e::runProgram(e2e::binPath("quillfen"), {"/STATS"}, area.path(),
                           {{"GTPATH", "C:\\GT"}, {"TZ", "UTC"}});
  }
  TempFolder area;
};

TEST_F(SampleAreaTest, BagsAreRealArchivesWithTheirComments) {
  for (const char* name : {"B0001300.010", "B0002300.010", "B0004300.010", "B0000023.E05",
                           "G0000400.010"}) {
    EXPECT_EQ(runTool("unzip", {"-tqq", bag(name)}).exitCode, 0) << name;
  }
  EXPECT_NE(runTool("unzip", {"-tqq", bag("B0005300.010")}).exitCode, 0);
  EXPECT_EQ(runTool("nomarch", {"-t", bag("B0003300.010")}).exitCode, 0);

  // The gathering bag holds three bags and an inner gathering bag, which holds one more; its
  // ARC bag passes the public ARC reader.
  EXPECT_EQ(runTool("unzip", {"-Z1", bag("G0000400.010")}).out,
            "B0006400.010\nB0007400.010\nB0008400.010\nG0001400.010\n");
  TempFolder inner;
  ASSERT_EQ(runTool("unzip", {"-qq", bag("G0000400.010"), "-d", inner.path()}).exitCode, 0);
  EXPECT_EQ(runTool("unzip", {"-Z1", inner.path() + "/G0001400.010"}).out, "B0009400.010\n");
  EXPECT_EQ(runTool("nomarch", {"-t", inner.path() + "/B0007400.010"}).exitCode, 0);

  // The comments as the run's inspection reads them.
  struct Listing {
    const char* program;
    const char* bag;
    const char* searching;
  } listings[] = {
      {"pkunzip", "B0001300.010",
       "Searching ZIP: B0001300.010 - Netmail for 10/300, packed by Info-ZIP\n"},
      {"pkunzip", "B0002300.010",
       "Searching ZIP: B0002300.010 - Echomail for 10/300 | <zipfile> 100%\n"},
      {"pkunzip", "G0000400.010", "Searching ZIP: G0000400.010 - Gathering bag for 10/400\n"},
      {"pkxarc", "B0003300.010", "Searching: B0003300.010 - ARC netmail for 10/300\n"},
  };
  for (const Listing& l : listings) {
    ProgramResult listed =
        e2e::runProgram(e2e::binPath(l.program), {"-v", l.bag}, area.path() + "/MAILOUT");
    EXPECT_EQ(listed.out.rfind(l.searching, 0), 0u) << listed.out;
  }
}

// The counters of the statistics the run wrote into its log, by their label there.
std::map<std::string, int> logCounters(const std::string& log) {
  std::map<std::string, int> counters;
  for (const char* label : {"Started Route: ", "Updated Route: ", "Updated Route (gaps): ",
                            "Changed Route: ", "Left Route: ", "Trapped Looping Bags: ",
                            "ZIP B-Bags: ", "ARC B-Bags  ", "Encrypted Bag: "}) {
    size_t at = log.rfind(label);
    counters[label] = at == std::string::npos ? -1 : std::atoi(log.c_str() + at + std::strlen(label));
  }
  return counters;
}

TEST_F(SampleAreaTest, RunsTwiceInARow) {
  ProgramResult first = quillfen();
  ASSERT_EQ(first.exitCode, 0) << first.err;
  std::string firstLog = area.read("GT/MOSSBAY/QUILLFEN.LOG");
  EXPECT_NE(firstLog.find("7 Bags Processed In"), std::string::npos) << firstLog;
  const char* processed[] = {"G0000400.010", "B0001300.010", "B0002300.010", "B0003300.010"};
  std::map<std::string, std::string> afterFirst;
  for (const char* name : processed) afterFirst[name] = area.read(std::string("MAILOUT/") + name);
  ProgramResult second = quillfen();
  ASSERT_EQ(second.exitCode, 0) << second.err;
  std::string log = area.read("GT/MOSSBAY/QUILLFEN.LOG");
  std::string secondLog = log.substr(firstLog.size());

  for (const auto& [label, value] : logCounters(firstLog)) EXPECT_GT(value, 0) << label;
  for (const char* name : processed) {
    EXPECT_NE(secondLog.find(std::string(name) + " - No Change Since Last Quillfen Run"),
              std::string::npos) << name << secondLog;
    EXPECT_EQ(area.read(std::string("MAILOUT/") + name), afterFirst[name]) << name;
  }
  EXPECT_TRUE(area.exists("MAILOUT/LOOPING/B0004300.010"));
  EXPECT_TRUE(area.exists("MAILOUT/LOOPING/B0008400.010"));
  EXPECT_FALSE(area.exists("MAILOUT/B0004300.010"));
  std::string members = runTool("unzip", {"-Z1", bag("G0000400.010")}).out;
  EXPECT_EQ(members.find("B0008400.010"), std::string::npos) << members;
  for (const char* name : {"B0006400.010", "B0007400.010", "G0001400.010"}) {
    EXPECT_NE(members.find(name), std::string::npos) << name << members;
  }
}

}  // namespace
