#include "app/switches.h"

#include <gtest/gtest.h>

namespace {

RunOptions read(std::vector<std::string> args) {
  RunOptions options;
  readSwitches(args, options);
  return options;
}

// Only a switch changes an option: without one, whatever the options held stays as it was.
TEST(Switches, ArgumentsThatAreNoSwitchesChangeNoOption) {
  RunOptions given;
  given.logMode = 2;
  given.statsMode = 2;
  given.statsFile = "W.TXT";
  given.archiveMode = 1;
  given.postMessages = false;
  given.keepScreen = true;
  given.maxLogBytes = 7;
  given.directVideo = false;
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, {"NOLOG", "C:\\X", "", "/XYZ", "+NC"}}) {
    RunOptions options = given;
    readSwitches(args, options);
    EXPECT_EQ(options, given) << args.size() << " arguments";
  }
}

TEST(Switches, PrefixesCaseAndBothForms) {
  for (const char* arg : {"/NOLOG", "/nolog", "/NoLog", "/NOLOGX", "-nolog"}) {
    EXPECT_EQ(read({arg}).logMode, 0) << arg;
  }
  EXPECT_EQ(read({"-NEWLOG"}).logMode, 2);
  EXPECT_TRUE(read({"/nc"}).keepScreen);
  EXPECT_TRUE(read({"-NCX"}).keepScreen);
  EXPECT_FALSE(read({"/nomsg"}).postMessages);
  EXPECT_FALSE(read({"-BIOS"}).directVideo);
  // Not switches: wrong lead character, too short, unknown.
  RunOptions o = read({"NOLOG", "/NOLO", "+NOLOG", "/XYZ", "/N"});
  EXPECT_EQ(o.logMode, 1);
  EXPECT_FALSE(o.keepScreen);
}

TEST(Switches, LaterArgumentsOverrideEarlierOnes) {
  EXPECT_EQ(read({"/NOLOG", "/NEWLOG"}).logMode, 2);
  EXPECT_EQ(read({"/NEWLOG", "/NOLOG"}).logMode, 0);
}

TEST(Switches, TableOrderDecidesOverlaps) {
  // "/NOLOGMSG" begins with "/NOLOG" (order 1), so it never reaches "/NOMSG".
  RunOptions o = read({"/NOLOGMSG"});
  EXPECT_EQ(o.logMode, 0);
  EXPECT_TRUE(o.postMessages);
  // "/NCNOMSG" is "/NC" (order 5) before "/NOMSG" (order 6).
  o = read({"/NCNOMSG"});
  EXPECT_TRUE(o.keepScreen);
  EXPECT_TRUE(o.postMessages);
}

TEST(Switches, Stats) {
  RunOptions o = read({"/STATS"});
  EXPECT_EQ(o.statsMode, 1);
  EXPECT_EQ(o.statsFile, "");
  o = read({"/STATS:"});
  EXPECT_EQ(o.statsMode, 1);
  o = read({"/STATS:C:\\REPORTS\\WEEK.TXT"});
  EXPECT_EQ(o.statsMode, 2);
  EXPECT_EQ(o.statsFile, "C:\\REPORTS\\WEEK.TXT");
  o = read({"-stats:w.txt"});
  EXPECT_EQ(o.statsMode, 2);
  EXPECT_EQ(o.statsFile, "w.txt");
  // The colon must be the seventh character.
  o = read({"/STATSX:W"});
  EXPECT_EQ(o.statsMode, 1);
}

TEST(Switches, ArcLog) {
  EXPECT_EQ(read({"/ARCLOG"}).archiveMode, 1);
  EXPECT_EQ(read({"/ARCLOG:MONTHLY"}).archiveMode, 2);
  EXPECT_EQ(read({"-arclog:monthly"}).archiveMode, 2);
  EXPECT_EQ(read({"/ARCLOG:MONTHLYX"}).archiveMode, 2);
  EXPECT_EQ(read({"/ARCLOG:WEEKLY"}).archiveMode, 1);
  EXPECT_EQ(read({"/ARCLOG:MONTH"}).archiveMode, 1);
  // The monthly form is tested on the same argument, in either lead character.
  EXPECT_EQ(read({"-ARCLOG/MONTHLY"}).archiveMode, 1);
}

TEST(Switches, MaxLog) {
  struct Case {
    std::vector<std::string> args;
    uint32_t expected;
  } cases[] = {
      {{"/MAXLOG:1000"}, 1000},
      {{"/MAXLOG:64K"}, 64000},
      {{"/maxlog:120k"}, 120000},
      {{"/MAXLOG:0"}, 0},
      {{"/MAXLOG:12abc"}, 12},
      {{"/MAXLOG:500", "/MAXLOG:"}, 500},      // nothing after the colon keeps the value
      {{"/MAXLOG:500", "/MAXLOG:XY"}, 500},    // no number keeps the value
      {{"/MAXLOG:500", "/MAXLOG:K"}, 500000},  // ... and K still multiplies it
      {{"-MAXLOG:7K"}, 7000},
      {{"/MAXLOG"}, 0},                        // the colon is part of the switch
      // Numbers beyond 32 bits, and K that would carry them there, stop at the largest limit.
      {{"/MAXLOG:4294967295"}, 4294967295u},
      {{"/MAXLOG:4294967296"}, 4294967295u},
      {{"/MAXLOG:4294967297"}, 4294967295u},
      {{"/MAXLOG:99999999999"}, 4294967295u},
      {{"/MAXLOG:4294967K"}, 4294967000u},
      {{"/MAXLOG:4294968K"}, 4294967295u},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(read(c.args).maxLogBytes, c.expected) << c.args.back();
  }
}

TEST(Switches, ArgumentsWrittenAsSwitchesThatMatchNoneAreReturned) {
  RunOptions options;
  std::vector<std::string> passedOver = readSwitches(
      {"/NOLO", "/STATS", "-", "--nolog", "/", "NOLOG", "+NC", "", "/MAXLOG", "-nc", "C:\\X"},
      options);
  EXPECT_EQ(passedOver, (std::vector<std::string>{"/NOLO", "-", "--nolog", "/", "/MAXLOG"}));
  EXPECT_EQ(options.statsMode, 1);
  EXPECT_TRUE(options.keepScreen);
  EXPECT_EQ(options.logMode, 1);
}

TEST(Switches, MatchingALiteralLead) {
  // Only a lead "/" stands for both forms; "--HELP" wants its two dashes.
  EXPECT_TRUE(matchesSwitch("--helpme", "--HELP"));
  EXPECT_FALSE(matchesSwitch("/-help", "--HELP"));
  EXPECT_FALSE(matchesSwitch("-help", "--HELP"));
  EXPECT_TRUE(matchesSwitch("-?", "/?"));
}

}  // namespace
