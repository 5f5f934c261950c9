// Host configuration over a temporary drive: GTPATH forms and SCHEDULE.BBS contents.
#include "app/host_config.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "run/run_records.h"
#include "tests/fixtures/run_test_area.h"
#include "run/termination.h"

namespace {

class HostConfigTest : public RunArea {
 protected:
  void TearDown() override {
    unsetenv("GTPATH");
    RunArea::TearDown();
  }

  void writeSchedule(const std::string& text) {
    std::string dos;
    for (char c : text) {
      if (c == '\n') dos += '\r';
      dos += c;
    }
    drive->write("GT/SCHEDULE.BBS", dos);
  }

  // Runs loadOwnAddress for host directory C:\GT\ and gives the exit code of the run.
  int loadAddress() {
    runState.hostDirectory = "C:\\GT\\";
    return runGuarded([] { loadOwnAddress(); });
  }
};

TEST_F(HostConfigTest, HostDirectoryForms) {
  struct Case {
    const char* value;
    const char* expected;
  } cases[] = {
      {"c:\\gt", "C:\\GT\\"},
      {"C:\\GT\\", "C:\\GT\\"},
      // Each form is resolved once from the root of C:, so that it names one folder all run
      // long, wherever the current directory is.
      {"\\bbs\\gt", "C:\\BBS\\GT\\"},
      {"C:\\", "C:\\"},
      {"C:", "C:\\"},
      {"GT", "C:\\GT\\"},
      {"bbs\\gt\\", "C:\\BBS\\GT\\"},
      {"C:GT", "C:\\GT\\"},
      {"/srv/gt", "C:/SRV/GT\\"},
      {"d:\\gt", "D:\\GT\\"},  // refused when SCHEDULE.BBS is looked for there
  };
  for (const Case& c : cases) {
    setenv("GTPATH", c.value, 1);
    resetRunRecords();
    EXPECT_EQ(runGuarded([] { loadHostDirectory(); }), 0);
    EXPECT_EQ(runState.hostDirectory, c.expected) << c.value;
  }
}

// An empty GTPATH names no host directory: it stops the run as an unset one does, and says so.
TEST_F(HostConfigTest, EmptyGtpathCountsAsUnset) {
  screen->setVisible(false);
  setenv("GTPATH", "", 1);
  resetRunRecords();
  EXPECT_EQ(runGuarded([] { loadHostDirectory(); }), 4);
  EXPECT_EQ(runState.hostDirectory, "");
  ASSERT_EQ(screen->errorLines().size(), 1u);
  EXPECT_EQ(screen->errorLines()[0],
            "quillfen: GTPATH Environment Variable Has Not Been Set: it is empty; set it to the host "
            "directory as a DOS path, such as GTPATH='C:\\GT'");
}

TEST_F(HostConfigTest, UnsetGtpathShowsItsBoxAndStopsWithCode4) {
  unsetenv("GTPATH");
  runState.hostDirectory.clear();
  EXPECT_EQ(runGuarded([] { loadHostDirectory(); }), 4);
  EXPECT_EQ(runState.hostDirectory, "");
  // The box sounds its falling tones: fifteen steps of 50 Hz from 800 Hz.
  int tones = 0;
  for (const platform::SpeakerEvent& e : screen->speaker()) {
    if (e.kind == platform::SpeakerEvent::Tone) ++tones;
  }
  EXPECT_EQ(tones, 15);
}

TEST_F(HostConfigTest, ScheduleContents) {
  struct Case {
    const char* text;
    int exitCode;
    int net;
    int node;
  } cases[] = {
      {"NET=10\nNODE=201\n", 0, 10, 201},
      {"net=123\nnode=4\n", 0, 123, 4},
      {"Net= 123\nNode=  7\n", 0, 123, 7},
      // A route line carries 0 to 32767: a number beyond is refused, not wrapped.
      {"NET=0\nNODE=32767\n", 0, 0, 32767},
      {"NET=99999\nNODE=201\n", 2, 0, 201},
      {"NET=10\nNODE=70000\n", 2, 10, 0},
      {"NET=10\nNODE=-7\n", 2, 10, 0},
      {"NET=99999999999999999999\nNODE=1\n", 2, 0, 1},
      {"NET=99999\nNET=5\nNODE=1\n", 0, 5, 1},        // a later line mends it
      {"NODE=5\nNET=6\n", 0, 6, 5},                    // order does not matter
      {"NET=1\nNODE=2\nNET=3\n", 0, 1, 2},             // reading stops once both are known
      {"NET=1\nNET=9\nNODE=2\n", 0, 9, 2},             // a later line overwrites an earlier one
      {" NET=123\nNODE=1\n", 2, -1, 1},                // a leading blank: not a NET line
      {"NETWORK=5\nNODE=1\n", 2, -1, 1},
      {"NET=-1\nNODE=1\n", 2, -1, 1},                  // -1 is no net at all
      {"NET=abc\nNODE=1\n", 2, -1, 1},                 // no number: the field stays
      {"NET=10\n", 2, 10, -1},                         // ends without a NODE line
      {"NET=10\nNODE=201", 0, 10, 201},                // last line without line end
      {"NET=10\nNODE=201\x1a", 0, 10, 201},            // the DOS end mark after the last line
      {"NET=10\n\x1a\nNODE=201\n", 2, 10, -1},         // nothing after the end mark is read
  };
  for (const Case& c : cases) {
    writeSchedule(c.text);
    EXPECT_EQ(loadAddress(), c.exitCode) << c.text;
    EXPECT_EQ(runState.ownNet, c.net) << c.text;
    EXPECT_EQ(runState.ownNode, c.node) << c.text;
  }
}

TEST_F(HostConfigTest, LongLinesAreReadInPieces) {
  // A 198-character piece ends just before "NET=42", which is then tested as a line of its own.
  writeSchedule(std::string(198, 'x') + "NET=42\nNODE=1\n");
  EXPECT_EQ(loadAddress(), 0);
  EXPECT_EQ(runState.ownNet, 42);
  // One character more and the piece boundary falls inside the key.
  writeSchedule(std::string(197, 'x') + "NET=42\nNODE=1\n");
  EXPECT_EQ(loadAddress(), 2);
}

TEST_F(HostConfigTest, MissingScheduleNamesThePathWhenNobodySeesTheScreen) {
  screen->setVisible(false);
  EXPECT_EQ(loadAddress(), 2);
  std::string lines;
  for (const std::string& line : screen->errorLines()) lines += line + "\n";
  EXPECT_NE(lines.find("Unable To Locate Net/Node Info From"), std::string::npos) << lines;
  EXPECT_NE(lines.find("C:\\GT\\SCHEDULE.BBS"), std::string::npos) << lines;
}

}  // namespace
