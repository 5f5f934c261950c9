#include "route/message_scanner.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <sstream>
#include <vector>

#include "route/message_rewrite.h"
#include "tests/fixtures/scan_test_run.h"
#include "tests/fixtures/test_folder.h"

namespace {

// A route entry carries the hour without the minutes, so 14:30 gives "m14" and the entry this
// system adds reads "10/201m14" throughout. Another hour or weekday here would change the expected
// texts of the whole file.
constexpr int64_t kMonday1430 = kTestMonday + 14 * 3600 + 30 * 60;

// A run as the bag walk has it when it hands over a message; the messages lie in the current
// directory, the root of a temporary drive.
class ScanMessage : public ::testing::Test {
 protected:
  // The console returned here is what the screen checks read; it belongs to the run, so it is used
  // only between SetUp and TearDown.
  void SetUp() override { console = startScanRun(kMonday1430); }
  void TearDown() override { endScanRun(); }

  // The run-log lines after the log's heading.
  std::vector<std::string> logLines() {
    // The log is closed before it is read back, so a test asks for its lines only after its last
    // scan.
    closeRunLog();
    std::istringstream in(folder.read("MOSSBAY/QUILLFEN.LOG"));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
      // getline stops at the line feed and leaves the carriage return of the DOS line end in
      // place; with it no comparison would match.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      // The heading is recognised by its text, not by its position. Blank lines are left out as
      // well, so the expected lists hold only lines with text.
      if (!line.empty() && line.find("Quillfen Started") == std::string::npos) lines.push_back(line);
    }
    return lines;
  }
  // Main-window line k from the column where a message at nesting depth 0 starts (interior
  // column 2, screen column 3), without trailing blanks.
  std::string screenLine(int k) {
    std::string row = console->rowText(1 + k).substr(2, 77);
    // On a blank row nothing is found and npos + 1 wraps to 0, which gives an empty string.
    return row.substr(0, row.find_last_not_of(' ') + 1);
  }

  // Being a member, the folder exists before SetUp starts the run and is removed only after
  // TearDown has ended it.
  platform::TestFolder folder;
  platform::MemoryConsole* console = nullptr;
};

// One message and what the scan must make of it. `before` and `after` are the exact bytes of the
// file, carriage returns included, so a changed line end fails a case just as a wrong route does.
struct ScanCase {
  const char* what;
  const char* name;
  const char* before;
  int16_t outcome;
  const char* after;
};

// The name decides how a new route begins: M0001201.010 was written on node 201 of net 10, this
// system, so the route starts with its own entry, while M0001100.010 comes from node 100 and gets
// the gap mark first. An existing route line is taken up in these cases when an origin line or the
// end of the message comes right after it. Otherwise it is dropped and a new route started, which
// is why several messages carrying "10/100m9 10/201" expect ROUTE_STARTED.
const ScanCase kCases[] = {
    {"route line before the origin line", "M0001100.010",
     "FROM: Anna\r\n  TO: Ben\r\nHello\r\n  Route: 10/100m9 10/201\r\n.ORIGIN: Hill BBS\r\n",
     ROUTE_UPDATED,
     "FROM: Anna\r\n  TO: Ben\r\nHello\r\n  Route: 10/100m9 10/201m14 10/300\r\n"
     ".ORIGIN: Hill BBS\r\n"},
    {"lower-case headers, route and origin lines", "M0001100.010",
     "from: Anna\r\n  to: Ben\r\nHello\r\n  route: 10/100m9 10/201m10 10/400\r\n.origin: Hill\r\n",
     ROUTE_CHANGED,
     "from: Anna\r\n  to: Ben\r\nHello\r\n  Route: 10/100m9 10/201m10 10/300\r\n.origin: Hill\r\n"},
    {"a route line not followed by the origin line is dropped", "M0001100.010",
     "FROM: Anna\r\n  TO: Ben\r\n  Route: 10/100m9 10/201\r\nHello\r\n.ORIGIN: Hill\r\n",
     ROUTE_STARTED,
     "FROM: Anna\r\n  TO: Ben\r\nHello\r\n  Route: */* 10/201m14 10/300\r\n.ORIGIN: Hill\r\n"},
    {"no route and no origin: the route becomes the last line", "M0001201.010",
     "FROM: Anna\r\n  TO: Ben\r\nHello\r\n", ROUTE_STARTED,
     "FROM: Anna\r\n  TO: Ben\r\nHello\r\n  Route: 10/201m14 10/300\r\n"},
    {"a last line without line end keeps its own line", "M0001201.010",
     "FROM: Anna\r\n  TO: Ben\r\nHello", ROUTE_STARTED,
     "FROM: Anna\r\n  TO: Ben\r\nHello\r\n  Route: 10/201m14 10/300\r\n"},
    {"a route line as the last line is processed", "M0001100.010",
     "FROM: Anna\r\n  TO: Ben\r\nHello\r\n  Route: 10/400\r\n", ROUTE_UPDATED_GAPS,
     "FROM: Anna\r\n  TO: Ben\r\nHello\r\n  Route: 10/400 */* 10/201m14 10/300\r\n"},
    {"the same without a line end", "M0001100.010",
     "FROM: Anna\r\n  TO: Ben\r\n  Route: 10/100m9 10/201", ROUTE_UPDATED,
     "FROM: Anna\r\n  TO: Ben\r\n  Route: 10/100m9 10/201m14 10/300\r\n"},
    {"two origin lines get one route line, before the first", "M0001100.010",
     "FROM: Anna\r\n  TO: Ben\r\n.ORIGIN: One\r\n.Origin: Two\r\n", ROUTE_STARTED,
     "FROM: Anna\r\n  TO: Ben\r\n  Route: */* 10/201m14 10/300\r\n.ORIGIN: One\r\n"
     ".Origin: Two\r\n"},
    {"an empty route text starts the route", "M0001201.010",
     "FROM: Anna\r\n  TO: Ben\r\n  Route:\r\n.ORIGIN: Hill\r\n", ROUTE_STARTED,
     "FROM: Anna\r\n  TO: Ben\r\n  Route: 10/201m14 10/300\r\n.ORIGIN: Hill\r\n"},
    {"a route text ending right after the colon, as the last line", "M0001201.010",
     "FROM: Anna\r\n  TO: Ben\r\n  Route:", ROUTE_STARTED,
     "FROM: Anna\r\n  TO: Ben\r\n  Route: 10/201m14 10/300\r\n"},
    {"a route line after the origin line is dropped", "M0001100.010",
     "FROM: Anna\r\n  TO: Ben\r\n.ORIGIN: Hill\r\n  Route: 10/100m9 10/201\r\nTail\r\n",
     ROUTE_STARTED,
     "FROM: Anna\r\n  TO: Ben\r\n  Route: */* 10/201m14 10/300\r\n.ORIGIN: Hill\r\nTail\r\n"},
    {"\".ORIGIN\" without its colon does not keep a route line before it", "M0001100.010",
     "FROM: Anna\r\n  TO: Ben\r\n  Route: 10/100m9 10/201\r\n.ORIGIN Hill\r\n", ROUTE_STARTED,
     "FROM: Anna\r\n  TO: Ben\r\n  Route: */* 10/201m14 10/300\r\n.ORIGIN Hill\r\n"},
    // A Ctrl-Z marks the end of a DOS text file: nothing from it on is part of the message.
    {"a route line followed by the end mark is the last line", "M0001100.010",
     "FROM: Anna\r\n  TO: Ben\r\nHello\r\n  Route: 10/100m9 10/201\r\n\x1a", ROUTE_UPDATED,
     "FROM: Anna\r\n  TO: Ben\r\nHello\r\n  Route: 10/100m9 10/201m14 10/300\r\n"},
    {"a looping route followed by the end mark is still looping", "M0001100.010",
     "FROM: Anna\r\n  TO: Ben\r\n  Route: 10/100m9 10/201m10 10/300m11 10/201\r\n\x1a\r\n",
     ROUTE_LOOPING, "FROM: Anna\r\n  TO: Ben\r\n  Route: 10/100m9 10/201m10 10/300m11 10/201\r\n"},
    {"no route and no origin before the end mark", "M0001201.010",
     "FROM: Anna\r\n  TO: Ben\r\nHello\r\n\x1a", ROUTE_STARTED,
     "FROM: Anna\r\n  TO: Ben\r\nHello\r\n  Route: 10/201m14 10/300\r\n"},
    {"lines ending in a bare line feed are written as DOS lines", "M0001100.010",
     "FROM: Anna\n  TO: Ben\n  Route: 10/100m9 10/201\n.ORIGIN: Hill\n", ROUTE_UPDATED,
     "FROM: Anna\r\n  TO: Ben\r\n  Route: 10/100m9 10/201m14 10/300\r\n.ORIGIN: Hill\r\n"},
};

// Every case is rewritten where the message stands (the same file, no work copy), and the
// scan hands over every byte of the message as it came, once, however much of it is text.
TEST_F(ScanMessage, RewritesTheRouteLine) {
  for (const ScanCase& c : kCases) {
    folder.write(c.name, c.before);
    struct stat before, after;
    ASSERT_EQ(stat(folder.host(c.name).c_str(), &before), 0);
    std::string seen;
    MessageScan scan = scanMessage(c.name, [&](const char* data, size_t n) { seen.append(data, n); });
    reportMessageScan(scan);
    EXPECT_EQ(scan.outcome, c.outcome) << c.what;
    EXPECT_TRUE(scan.readWhole) << c.what;
    EXPECT_EQ(seen, c.before) << c.what;
    EXPECT_EQ(folder.read(c.name), c.after) << c.what;
    EXPECT_FALSE(folder.exists("QUILLFEN.$$$")) << c.what;
    ASSERT_EQ(stat(folder.host(c.name).c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << c.what;
  }
}

// A message that the rewrite leaves as it stands is not written at all.
TEST_F(ScanMessage, AnUnchangedMessageIsNotWritten) {
  const char* text = "FROM: Anna\r\n  TO: Ben\r\n  Route: 10/100m9 10/201m10 10/300m11 10/201\r\n"
                     ".ORIGIN: Hill\r\n";
  folder.write("M0001100.010", text);
  ASSERT_EQ(chmod(folder.host("M0001100.010").c_str(), 0444), 0);
  struct stat before, after;
  ASSERT_EQ(stat(folder.host("M0001100.010").c_str(), &before), 0);
  EXPECT_EQ(scanMessageRoute("M0001100.010"), ROUTE_LOOPING);
  ASSERT_EQ(stat(folder.host("M0001100.010").c_str(), &after), 0);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  EXPECT_EQ(folder.read("M0001100.010"), text);
}

// A message whose changed part is longer than a rewrite keeps in memory: an origin line near its
// start, with a long text after it.
std::string longAfterOrigin(const char* origin) {
  std::string body;
  while (body.size() <= MessageRewrite::kKeptInMemory) body += "Some text of the message.\r\n";
  return std::string("FROM: Anna\r\n  TO: Ben\r\n") + origin + body;
}

TEST_F(ScanMessage, ALongChangedPartGoesThroughTheWorkCopy) {
  const std::string before = longAfterOrigin(".ORIGIN: Hill\r\n");
  folder.write("M0001100.010", before);
  std::string seen;
  MessageScan scan = scanMessage("M0001100.010", [&](const char* data, size_t n) { seen.append(data, n); });
  EXPECT_EQ(scan.outcome, ROUTE_STARTED);
  EXPECT_EQ(seen, before);
  std::string after = before;
  after.insert(after.find(".ORIGIN"), "  Route: */* 10/201m14 10/300\r\n");
  EXPECT_EQ(folder.read("M0001100.010"), after);
  EXPECT_FALSE(folder.exists("QUILLFEN.$$$"));
  EXPECT_FALSE(folder.exists("QUILLFEN.OLD"));
}

TEST_F(ScanMessage, ReportsOnScreenAndInTheLogAndCounts) {
  folder.write("M0001100.010",
               "FROM: Anna\r\n  TO: Ben\r\n  Route: 10/100m9 10/201\r\n.ORIGIN: Hill\r\n");
  EXPECT_EQ(scanMessageRoute("M0001100.010"), ROUTE_UPDATED);
  EXPECT_EQ(screenLine(1), "M0001100.010 Anna -> Ben - Updated Route");
  EXPECT_EQ(screenLine(2), "  Route: 10/100m9 10/201m14 10/300");
  EXPECT_EQ(runState.mainWindowRow, 3);
  EXPECT_EQ(runCounters.updated, 1);
  // Adding up the other outcomes shows in one check that a message counts for one outcome only.
  EXPECT_EQ(runCounters.started + runCounters.leaving + runCounters.changed +
                runCounters.updatedWithGaps + runCounters.loopingTrapped + runCounters.encrypted,
            0);
  EXPECT_EQ(loopingBagList.first, nullptr);
  // Colours: the name yellow, the From text green, the outcome red, the route line magenta.
  EXPECT_EQ(console->attrAt(3, 2) & 0x0F, 14);
  // The low four bits of an attribute are the text colour. Offset 13 is the "A" of "Anna", after
  // the 12-character name and a blank; offset 26 is the blank before "Updated", which already has
  // the colour of the outcome.
  EXPECT_EQ(console->attrAt(3 + 13, 2) & 0x0F, 2);
  EXPECT_EQ(console->attrAt(3 + 26, 2) & 0x0F, 4);
  // The label and the route text differ in colour: "  Route: " takes offsets 0 to 8 in colour 15,
  // and offset 10 is the second character of the route itself, in colour 13.
  EXPECT_EQ(console->attrAt(3, 3) & 0x0F, 15);
  EXPECT_EQ(console->attrAt(3 + 10, 3) & 0x0F, 13);
  EXPECT_EQ(logLines(), (std::vector<std::string>{"M0001100.010 Anna -> Ben - Updated Route",
                                                  "  Route: 10/100m9 10/201m14 10/300"}));
}

TEST_F(ScanMessage, LoopingRouteIsReportedThrice) {
  const char* text =
      "FROM: Anna\r\n  TO: Ben\r\n  Route: 10/100m9 10/201m10 10/300m11 10/201  \r\n"
      ".ORIGIN: Hill\r\n";
  folder.write("M0001100.010", text);
  EXPECT_EQ(scanMessageRoute("M0001100.010"), ROUTE_LOOPING);
  EXPECT_EQ(screenLine(1), "M0001100.010 Anna -> Ben - Looping Route");
  EXPECT_EQ(screenLine(2), "  Route: 10/100m9 10/201m10 10/300m11 10/201");
  EXPECT_EQ(screenLine(3), "  THIS BAG WAS MOVED TO C:\\MAILOUT\\LOOPING");
  EXPECT_EQ(runCounters.loopingTrapped, 1);
  EXPECT_EQ(runCounters.leaving + runCounters.updated + runCounters.changed, 0);
  EXPECT_EQ(logLines(), (std::vector<std::string>{"M0001100.010 Anna -> Ben - Looping Route",
                                                  "  Route: 10/100m9 10/201m10 10/300m11 10/201",
                                                  "  THIS BAG WAS MOVED TO C:\\MAILOUT\\LOOPING"}));
}

TEST_F(ScanMessage, EncryptedMessagesAreLeftAsTheyWere) {
  // Each text misses the header pair in another way: no two blanks before "TO:", no second line,
  // no line at all, an unreadable first line, and no blank after "FROM:". The first one shows that
  // a good route line further down does not help.
  const char* messages[] = {
      "FROM: Anna\r\nTO: Ben\r\n  Route: 10/100m9 10/201\r\n.ORIGIN: Hill\r\n",
      "FROM: Anna\r\n",
      "",
      "\x9b\x01\xfe garbled\r\n  TO: Ben\r\n",
      "FROM:Anna\r\n  TO: Ben\r\n",
  };
  int16_t count = 0;
  for (const char* text : messages) {
    folder.write("M0001100.010", text);
    EXPECT_EQ(scanMessageRoute("M0001100.010"), ROUTE_ENCRYPTED) << text;
    EXPECT_EQ(folder.read("M0001100.010"), text);
    EXPECT_FALSE(folder.exists("QUILLFEN.$$$"));
    EXPECT_EQ(runCounters.encrypted, ++count);
  }
  // The window shows two blanks between name and dash, the log only one. Each of these messages
  // takes a single window line, so the row moves on by `count`.
  EXPECT_EQ(screenLine(1), "M0001100.010  - encrypted");
  EXPECT_EQ(runState.mainWindowRow, 1 + count);
  EXPECT_EQ(logLines().front(), "M0001100.010 - encrypted");
}

TEST_F(ScanMessage, NestedBagsAreIndented) {
  // screenLine cuts at the column of depth 0, so the deeper indentation stays visible as leading
  // blanks.
  runState.nestingDepth = 1;
  folder.write("M0001201.010", "FROM: Anna\r\n  TO: Ben\r\n");
  scanMessageRoute("M0001201.010");
  // Three columns further in on screen; the log indents by 3 blanks a level.
  EXPECT_EQ(screenLine(1), "   M0001201.010 Anna -> Ben - Started Route");
  EXPECT_EQ(logLines().front(), "   M0001201.010 Anna -> Ben - Started Route");
}

// Trouble with the files leaves the message as it was, says so, counts nothing, and gives the
// system's reason, so that the bag is left for the next run.
TEST_F(ScanMessage, MessageThatCannotBeOpened) {
  int error = 0;
  EXPECT_EQ(scanMessageRoute("M0001100.010", &error), ROUTE_NOT_WRITTEN);
  EXPECT_EQ(error, ENOENT);
  EXPECT_EQ(screenLine(1), "M0001100.010  - could not be opened, left as it was");
  EXPECT_FALSE(folder.exists("QUILLFEN.$$$"));
  EXPECT_EQ(logLines(), std::vector<std::string>{"M0001100.010 - could not be opened, left as it was"});
  EXPECT_EQ(runCounters.started + runCounters.encrypted, 0);
}

TEST_F(ScanMessage, WorkCopyThatCannotBeCreated) {
  const std::string text = longAfterOrigin(".ORIGIN: Hill\r\n");
  folder.write("M0001100.010", text);
  folder.folder("QUILLFEN.$$$");
  EXPECT_EQ(scanMessageRoute("M0001100.010"), ROUTE_NOT_WRITTEN);
  EXPECT_EQ(folder.read("M0001100.010"), text);
  EXPECT_EQ(screenLine(1),
            "M0001100.010  - could not create the work copy QUILLFEN.$$$, left as it was");
  EXPECT_EQ(runCounters.started + runCounters.encrypted, 0);
}

TEST_F(ScanMessage, WorkCopyThatCannotBeWrittenCompletely) {
  // A full disk: every write to the work copy fails.
  const std::string text = longAfterOrigin("  Route: 10/100m9 10/201\r\n.ORIGIN: Hill\r\n");
  folder.write("M0001100.010", text);
  ASSERT_EQ(symlink("/dev/full", folder.host("QUILLFEN.$$$").c_str()), 0);
  int error = 0;
  EXPECT_EQ(scanMessageRoute("M0001100.010", &error), ROUTE_NOT_WRITTEN);
  EXPECT_EQ(error, ENOSPC);
  EXPECT_EQ(folder.read("M0001100.010"), text);
  EXPECT_EQ(screenLine(1), "M0001100.010  - could not be rewritten, left as it was");
  EXPECT_EQ(runCounters.updated, 0);
}

// A rewrite in place that cannot grow the message (the disk full, here the file size limit)
// puts back what stood there: the message is as it came.
TEST_F(ScanMessage, RewriteInPlaceThatCannotBeWrittenPutsTheMessageBack) {
  std::string text = "FROM: Anna\r\n  TO: Ben\r\n";
  while (text.size() < 20000) text += "Some text of the message.\r\n";
  text += "  Route: 10/100m9 10/201\r\n.ORIGIN: Hill\r\n";
  folder.write("M0001100.010", text);
  struct rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  void (*handler)(int) = signal(SIGXFSZ, SIG_IGN);
  struct rlimit limit = saved;
  limit.rlim_cur = text.size();
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  const int16_t outcome = scanMessageRoute("M0001100.010");
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, handler);
  EXPECT_EQ(outcome, ROUTE_NOT_WRITTEN);
  EXPECT_EQ(folder.read("M0001100.010"), text);
  EXPECT_EQ(screenLine(1), "M0001100.010  - could not be rewritten, left as it was");
  EXPECT_EQ(runCounters.updated, 0);
}

TEST_F(ScanMessage, ReadOnlyMessage) {
  const char* text = "FROM: Anna\r\n  TO: Ben\r\n  Route: 10/100m9 10/201\r\n.ORIGIN: Hill\r\n";
  folder.write("M0001100.010", text);
  folder.readOnly("M0001100.010");
  int error = 0;
  EXPECT_EQ(scanMessageRoute("M0001100.010", &error), ROUTE_NOT_WRITTEN);
  EXPECT_NE(error, 0);
  EXPECT_EQ(folder.read("M0001100.010"), text);
  EXPECT_FALSE(folder.exists("QUILLFEN.$$$"));
  EXPECT_EQ(runCounters.updated, 0);

  // A looping route is not changed by the rewrite: the bag is trapped all the same.
  const char* looping =
      "FROM: Anna\r\n  TO: Ben\r\n  Route: 10/201m9 10/300m10 10/201\r\n.ORIGIN: Hill\r\n";
  folder.write("M0001300.010", looping);
  folder.readOnly("M0001300.010");
  EXPECT_EQ(scanMessageRoute("M0001300.010"), ROUTE_LOOPING);
  EXPECT_EQ(folder.read("M0001300.010"), looping);
  EXPECT_EQ(runCounters.loopingTrapped, 1);
}

// A route line of `length` characters (without its line end) ending "10/100m9 10/201".
std::string routeLineOf(size_t length) {
  const std::string head = "  Route: ", tail = "10/100m9 10/201";
  std::string filler;
  while (head.size() + filler.size() + 7 + tail.size() <= length) filler += "10/1m1 ";
  // The loop adds whole 7-character entries while they fit; the rest, 0 to 6 characters, is made
  // up by lengthening the node number of the first entry. For 4,094, head and tail take 24, 581
  // entries take 4,067, and three more digits turn "10/1m1" into "10/1111m1". The length must be
  // at least 31: with no filler entry, position 3 does not exist and insert throws.
  filler.insert(3, length - head.size() - filler.size() - tail.size(), '1');
  return head + filler + tail;
}

// Lines longer than the 4,095-character piece the scanner reads them in. Only a line's first piece
// is examined; the rest is copied as it stands, so no piece is ever taken for a line of its own.
// A route line that does not fit a piece, line end and all, is never cut: its message is left as
// it came. An empty `after` is the message unchanged.
TEST_F(ScanMessage, LinesLongerThanAPiece) {
  const std::string head = "FROM: Anna\r\n  TO: Ben\r\n";
  const std::string piece(4095, 'x');
  // The line feed counts towards the piece: 4,094 characters and the line feed make exactly 4,095
  // and fit, one character more does not.
  const std::string route4094 = routeLineOf(4094), route4095 = routeLineOf(4095);
  // If the helper were off by one, both cases would miss the limit they are meant to test, so the
  // test stops here.
  ASSERT_EQ(route4094.size(), 4094u);
  ASSERT_EQ(route4095.size(), 4095u);
  struct LongCase {
    const char* what;
    std::string before;
    int16_t outcome;
    std::string after;
  };
  // `piece` fills the first read exactly, so the text after it begins a new piece and would pass
  // for an origin or route line if pieces were taken for lines. The limit holds for reading only:
  // the 4,094-character route line is written back 10 characters longer, with "m14 10/300" added.
  const LongCase cases[] = {
      {"a long text line", head + std::string(10000, 'x') + "\r\n.ORIGIN: Hill\r\n", ROUTE_STARTED,
       head + std::string(10000, 'x') + "\r\n  Route: */* 10/201m14 10/300\r\n.ORIGIN: Hill\r\n"},
      {"a long text line going on with \".ORIGIN:\"",
       head + piece + ".ORIGIN: not a line\r\n.ORIGIN: Hill\r\n", ROUTE_STARTED,
       head + piece + ".ORIGIN: not a line\r\n  Route: */* 10/201m14 10/300\r\n.ORIGIN: Hill\r\n"},
      {"a long text line going on with a route before the origin line",
       head + piece + "  Route: 10/100m9 10/201\r\n.ORIGIN: Hill\r\n", ROUTE_STARTED,
       head + piece + "  Route: 10/100m9 10/201\r\n  Route: */* 10/201m14 10/300\r\n.ORIGIN: Hill\r\n"},
      {"a long From line", "FROM: " + piece + "\r\n  TO: Ben\r\n.ORIGIN: Hill\r\n", ROUTE_STARTED,
       "FROM: " + piece + "\r\n  TO: Ben\r\n  Route: */* 10/201m14 10/300\r\n.ORIGIN: Hill\r\n"},
      {"a route line that fits a piece with its line end",
       head + route4094 + "\r\n.ORIGIN: Hill\r\n", ROUTE_UPDATED,
       head + route4094 + "m14 10/300\r\n.ORIGIN: Hill\r\n"},
      {"a route line one character longer", head + route4095 + "\r\n.ORIGIN: Hill\r\n",
       ROUTE_UNTOUCHED, ""},
      {"a long route line", head + "Hello\r\n" + routeLineOf(9000) + "\r\n.ORIGIN: Hill\r\n",
       ROUTE_UNTOUCHED, ""},
      {"a long route line as the last line", head + routeLineOf(5000), ROUTE_UNTOUCHED, ""},
      {"a long route line that a route line follows",
       head + routeLineOf(5000) + "\r\n  Route: 10/100m9 10/201\r\n.ORIGIN: Hill\r\n",
       ROUTE_UNTOUCHED, ""},
  };
  for (const LongCase& c : cases) {
    folder.write("M0001100.010", c.before);
    EXPECT_EQ(scanMessageRoute("M0001100.010"), c.outcome) << c.what;
    // Comparing inside EXPECT_TRUE keeps a failure from printing thousands of characters; `what`
    // names the case instead.
    EXPECT_TRUE(folder.read("M0001100.010") == (c.after.empty() ? c.before : c.after)) << c.what;
    EXPECT_FALSE(folder.exists("QUILLFEN.$$$")) << c.what;
  }
  // A message left as it came says why, and counts for no outcome.
  EXPECT_EQ(screenLine(11), "M0001100.010  - route line too long, left as it was");
  EXPECT_EQ(runCounters.started, 4);
  EXPECT_EQ(runCounters.updated, 1);
  EXPECT_EQ(runCounters.encrypted + runCounters.updatedWithGaps + runCounters.changed, 0);
}

}  // namespace
