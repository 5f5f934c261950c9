#include "route/route_line.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include "platform/clock.h"
#include "tests/fixtures/test_folder.h"
#include "run/run_records.h"

namespace {

// This system 10/201 sends to 10/300; a Monday between 14:00 and 14:59.
RouteContext monday14() {
  RouteContext c;
  c.ownNet = 10;
  c.ownNode = 201;
  c.destinationNet = 10;
  c.destinationNode = 300;
  c.weekday = 1;
  c.hour = 14;
  return c;
}

struct Row {
  const char* read;
  const char* messageName;
  RouteOutcome outcome;
  const char* written;
};

const Row kRows[] = {
    {"", "M0001201.010", ROUTE_STARTED, "10/201m14 10/300"},
    {"\n", "M0001999.010", ROUTE_STARTED, "*/* 10/201m14 10/300"},
    {"10/100m9 10/201\n", "M0001100.010", ROUTE_UPDATED, "10/100m9 10/201m14 10/300"},
    {"10/100m9 10/201m10 10/300\n", "M0001100.010", ROUTE_LEAVING, "10/100m9 10/201m10 10/300"},
    {"10/100m9 10/201m10 10/400\n", "M0001100.010", ROUTE_CHANGED, "10/100m9 10/201m10 10/300"},
    {"10/100m9 10/400\n", "M0001100.010", ROUTE_UPDATED_GAPS,
     "10/100m9 10/400 */* 10/201m14 10/300"},
    {"*/* 10/100m9 10/201\n", "M0001100.010", ROUTE_UPDATED, "*/* 10/100m9 10/201m14 10/300"},
    // This system occurs once: no loop, whatever the route says about the destination.
    {"10/300m9 10/201\n", "M0001300.010", ROUTE_UPDATED, "10/300m9 10/201m14 10/300"},
    // Twice, but the bag does not go back to 10/100.
    {"10/201m9 10/100m10 10/201\n", "M0001201.010", ROUTE_UPDATED,
     "10/201m9 10/100m10 10/201m14 10/300"},
    {"10/100m9 10/201m10 10/300m11 10/201\n", "M0001100.010", ROUTE_LOOPING,
     "10/100m9 10/201m10 10/300m11 10/201"},
    {"10/100m9 10/201m10 10/300m11 10/201m12 10/300\n", "M0001100.010", ROUTE_LOOPING,
     "10/100m9 10/201m10 10/300m11 10/201m12 10/300"},
    // The gap mark right after this system's entry counts it a second time.
    {"10/100m9 10/201 */* 10/500m3 10/300\n", "M0001100.010", ROUTE_LOOPING,
     "10/100m9 10/201 */* 10/500m3 10/300"},
    // After two spaces an entry is read twice.
    {"10/100m9  10/201m10 10/300\n", "M0001100.010", ROUTE_LOOPING, "10/100m9  10/201m10 10/300"},
    {"10/100m9 10/201   \n", "M0001100.010", ROUTE_UPDATED, "10/100m9 10/201m14 10/300"},
    {"10/400\n", "M0001400.010", ROUTE_UPDATED_GAPS, "10/400 */* 10/201m14 10/300"},
    // A single entry naming this system stays; the destination follows it.
    {"10/201\n", "M0001201.010", ROUTE_CHANGED, "10/201 10/300"},
    {"10/201m10\n", "M0001201.010", ROUTE_CHANGED, "10/201m10 10/300"},
    // Leaving and Looping give back the text without its trailing spaces.
    {"10/100m9 10/201m10 10/300  \n", "M0001100.010", ROUTE_LEAVING, "10/100m9 10/201m10 10/300"},
    // No line feed (a line cut into pieces, or the last line of a file).
    {"10/100m9 10/201", "M0001100.010", ROUTE_UPDATED, "10/100m9 10/201m14 10/300"},
    // Only blanks: the first character always stays.
    {"   \n", "M0001100.010", ROUTE_UPDATED_GAPS, "  */* 10/201m14 10/300"},
};

TEST(RewriteRoute, EdgeCaseTable) {
  for (const Row& row : kRows) {
    std::string route = row.read;
    RouteOutcome outcome = rewriteRoute(route, row.messageName, monday14());
    EXPECT_EQ(outcome, row.outcome) << "route \"" << row.read << "\"";
    EXPECT_EQ(route, row.written) << "route \"" << row.read << "\"";
  }
}

TEST(RewriteRoute, MessageOriginFromTheName) {
  struct {
    const char* name;
    const char* written;
  } cases[] = {
      {"M0001201.010", "10/201m14 10/300"},
      {"M0001201.011", "*/* 10/201m14 10/300"},  // another net
      {"M0001201", "*/* 10/201m14 10/300"},      // no net: it reads as 0
      {"M0001", "*/* 10/201m14 10/300"},         // too short: 0 and 0
      {"MXXXXABC.010", "*/* 10/201m14 10/300"},
  };
  for (const auto& c : cases) {
    std::string route;
    EXPECT_EQ(rewriteRoute(route, c.name, monday14()), ROUTE_STARTED);
    EXPECT_EQ(route, c.written) << c.name;
  }
  // A system 0/0 is what an unreadable name gives.
  RouteContext zero = monday14();
  zero.ownNet = 0;
  zero.ownNode = 0;
  std::string route;
  rewriteRoute(route, "M0001", zero);
  EXPECT_EQ(route, "0/0m14 10/300");
}

TEST(RewriteRoute, WeekdayTags) {
  RouteContext c = monday14();
  c.hour = 9;
  const char* expected[] = {"10/201su9 10/300", "10/201m9 10/300",  "10/201tu9 10/300",
                            "10/201w9 10/300",  "10/201th9 10/300", "10/201f9 10/300",
                            "10/201sa9 10/300"};
  for (int day = 0; day < 7; ++day) {
    c.weekday = day;
    std::string route;
    rewriteRoute(route, "M0001201.010", c);
    EXPECT_EQ(route, expected[day]) << "weekday " << day;
  }
}

TEST(RewriteRoute, NumbersOutsideTheUsualRange) {
  RouteContext c = monday14();
  c.ownNet = -32768;
  c.ownNode = 32767;
  c.destinationNet = -1;
  c.destinationNode = -32768;
  c.hour = 23;
  std::string route = "10/100m9 -32768/32767\n";
  EXPECT_EQ(rewriteRoute(route, "M0001100.010", c), ROUTE_UPDATED);
  EXPECT_EQ(route, "10/100m9 -32768/32767m23 -1/-32768");

  route = "32767/32767 32767/32767 32767/32767";
  EXPECT_EQ(rewriteRoute(route, "M0001100.010", c), ROUTE_UPDATED_GAPS);
  EXPECT_EQ(route, "32767/32767 32767/32767 32767/32767 */* -32768/32767m23 -1/-32768");

  // Numbers wrap at 16 bits, as this system's own numbers do.
  route = "10/100m9 32768/98303\n";
  EXPECT_EQ(rewriteRoute(route, "M0001100.010", c), ROUTE_UPDATED);
}

class UpdateRoute : public ::testing::Test {
 protected:
  void SetUp() override {
    resetRunRecords();
    runState.ownNet = 10;
    runState.ownNode = 201;
    runState.destinationNet = 10;
    runState.destinationNode = 300;
    setenv("TZ", "UTC", 1);
    tzset();
  }
  void TearDown() override { platform::clearFixedTime(); }

  std::string run(const std::string& messageName, std::string& route) {
    platform::DosFile out;
    EXPECT_TRUE(out.open("OUT.TXT", "w"));
    out.write("before\n");
    RouteOutcome outcome = updateRoute(out, messageName, route);
    lastOutcome = outcome;
    out.close();
    return folder.read("OUT.TXT");
  }

  platform::TestFolder folder;
  RouteOutcome lastOutcome = ROUTE_STARTED;
};

// 2026-12-21 is a Monday, 2026-12-20 a Sunday, 2026-12-24 a Thursday (00:00 UTC).
constexpr int64_t kMonday = 1797811200;
constexpr int64_t kSunday = kMonday - 86400;
constexpr int64_t kThursday = kMonday + 3 * 86400;

TEST_F(UpdateRoute, WritesOneRouteLineWithTheLocalTime) {
  platform::setFixedTime(kMonday + 14 * 3600 + 30 * 60);
  std::string route = "10/100m9 10/201\n";
  EXPECT_EQ(run("M0001100.010", route), "before\r\n  Route: 10/100m9 10/201m14 10/300\r\n");
  EXPECT_EQ(lastOutcome, ROUTE_UPDATED);
  EXPECT_EQ(route, "10/100m9 10/201m14 10/300");
}

TEST_F(UpdateRoute, SundayAndThursdayTags) {
  platform::setFixedTime(kSunday + 9 * 3600);
  std::string route;
  EXPECT_EQ(run("M0001201.010", route), "before\r\n  Route: 10/201su9 10/300\r\n");
  platform::setFixedTime(kThursday + 9 * 3600 + 59 * 60);
  route.clear();
  EXPECT_EQ(run("M0001201.010", route), "before\r\n  Route: 10/201th9 10/300\r\n");
}

TEST_F(UpdateRoute, LoopingLineCarriesTheTextAsRead) {
  platform::setFixedTime(kMonday + 14 * 3600);
  std::string route = "10/100m9 10/201m10 10/300m11 10/201   \n";
  EXPECT_EQ(run("M0001100.010", route),
            "before\r\n  Route: 10/100m9 10/201m10 10/300m11 10/201\r\n");
  EXPECT_EQ(lastOutcome, ROUTE_LOOPING);
}

}  // namespace
