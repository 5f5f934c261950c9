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
  EXPECT_EQ(read({"/ARCLOG:MONTH"}).archiveMode, 1);  // named, and taken as weekly
  // The monthly form is tested on the same argument, in either lead character.
  EXPECT_EQ(read({"-ARCLOG/MONTHLY"}).archiveMode, 1);
}

// A size is read as a sysop writes it; one that cannot be read is named and leaves the log
// untrimmed, whatever an earlier /MAXLOG said.
TEST(Switches, MaxLog) {
  struct Case {
    std::vector<std::string> args;
    uint32_t expected;
    bool told;
  } cases[] = {
      {{"/MAXLOG:1000"}, 1000, false},
      {{"/MAXLOG:64K"}, 64000, false},
      {{"/maxlog:120k"}, 120000, false},
      {{"/MAXLOG:64KB"}, 64000, false},
      {{"/MAXLOG:64kb"}, 64000, false},
      {{"/MAXLOG:1M"}, 1000000, false},
      {{"/MAXLOG:1mB"}, 1000000, false},
      {{"/MAXLOG:500B"}, 500, false},
      {{"/MAXLOG:0"}, 0, false},
      {{"-MAXLOG:7K"}, 7000, false},
      {{"/MAXLOG:500", "/MAXLOG:64K"}, 64000, false},
      {{"/MAXLOG:abc"}, 0, true},
      {{"/MAXLOG:12abc"}, 0, true},
      {{"/MAXLOG:64XB"}, 0, true},
      {{"/MAXLOG:1G"}, 0, true},
      {{"/MAXLOG:-5"}, 0, true},
      {{"/MAXLOG: 64K"}, 0, true},
      {{"/MAXLOG:K"}, 0, true},
      {{"/MAXLOG:500", "/MAXLOG:"}, 0, true},
      {{"/MAXLOG:500", "/MAXLOG:XY"}, 0, true},
      // Sizes beyond 32 bits, and units that would carry them there, stop at the largest limit.
      {{"/MAXLOG:4294967295"}, 4294967295u, false},
      {{"/MAXLOG:99999999999"}, 4294967295u, false},
      {{"/MAXLOG:4294967K"}, 4294967000u, false},
      {{"/MAXLOG:4295M"}, 4294967295u, false},
  };
  for (const Case& c : cases) {
    RunOptions options;
    const std::vector<std::string> told = readSwitches(c.args, options);
    EXPECT_EQ(options.maxLogBytes, c.expected) << c.args.back();
    EXPECT_EQ(told.size(), c.told ? 1u : 0u) << c.args.back();
  }
  RunOptions options;
  EXPECT_EQ(readSwitches({"/MAXLOG:64XB"}, options),
            std::vector<std::string>{"/MAXLOG:64XB: 64XB is not a size in bytes (such as 64000, 64K "
                                     "or 1M); the run log is not trimmed"});
  // Without the colon it is no switch at all.
  EXPECT_EQ(readSwitches({"/MAXLOG"}, options),
            std::vector<std::string>{"unknown switch /MAXLOG passed over (see quillfen --help)"});
}

TEST(Switches, ArcLogValuesThatAreNeitherWeeklyNorMonthlyAreNamed) {
  RunOptions options;
  EXPECT_EQ(readSwitches({"/ARCLOG:MONTLY"}, options),
            std::vector<std::string>{"/ARCLOG:MONTLY: MONTLY is not WEEKLY or MONTHLY; the run log "
                                     "is archived weekly (on Sundays)"});
  EXPECT_EQ(options.archiveMode, 1);
  for (const char* quiet : {"/ARCLOG", "/ARCLOG:WEEKLY", "/arclog:weekly", "/ARCLOG:MONTHLY", "/ARCLOGX"}) {
    EXPECT_TRUE(readSwitches({quiet}, options).empty()) << quiet;
  }
}

TEST(Switches, ArgumentsWrittenAsSwitchesThatMatchNoneAreNamed) {
  RunOptions options;
  std::vector<std::string> told = readSwitches(
      {"/NOLO", "/STATS", "-", "--nolog", "/", "NOLOG", "+NC", "", "/MAXLOG", "-nc", "C:\\X",
       "/\x01\xE9"},
      options);
  std::vector<std::string> named;
  for (const char* arg : {"/NOLO", "-", "--nolog", "/", "/MAXLOG", "/??"}) {
    named.push_back(std::string("unknown switch ") + arg + " passed over (see quillfen --help)");
  }
  EXPECT_EQ(told, named);
  EXPECT_EQ(options.statsMode, 1);
  EXPECT_TRUE(options.keepScreen);
  EXPECT_EQ(options.logMode, 1);
}

TEST(Switches, RunSwitchesAreKnownInEitherForm) {
  for (const char* known : {"-NOLOG", "-newlog", "-STATS:W.TXT", "-ARCLOG", "-nc", "-NOMSG",
                            "-MAXLOG:64K", "-MAXLOG:abc", "-BIOS", "/NOLOGX"}) {
    EXPECT_TRUE(isRunSwitch(known)) << known;
  }
  for (const char* unknown : {"-V", "--nolog", "-MAXLOG", "-x", "-", "--", "NOLOG"}) {
    EXPECT_FALSE(isRunSwitch(unknown)) << unknown;
  }
}

TEST(Switches, MatchingALiteralLead) {
  // Only a lead "/" stands for both forms; "--HELP" wants its two dashes.
  EXPECT_TRUE(matchesSwitch("--helpme", "--HELP"));
  EXPECT_FALSE(matchesSwitch("/-help", "--HELP"));
  EXPECT_FALSE(matchesSwitch("-help", "--HELP"));
  EXPECT_TRUE(matchesSwitch("-?", "/?"));
}

}  // namespace
