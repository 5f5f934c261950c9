/*
 * Calls showErrorBox and enterPatternDirectory against an in-memory console and checks what
 * reached the screen, the speaker and the error stream. The box is gone again by the time
 * showErrorBox returns, so the console copies itself when the long pause starts, and the layout
 * checks read that copy. The fixture first fills the screen with a pattern of letters, so that a
 * cell the box does not put back shows up. With the screen hidden there is no picture to read, and
 * the tests turn to the error lines.
 */
#include "run/error_box.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "platform/dos_drive.h"
#include "platform/memory_console.h"
#include "tests/fixtures/test_folder.h"

namespace {

// A memory console that keeps a picture of the screen as it stood when the box's pause began.
class PauseWatcher : public platform::MemoryConsole {
 public:
  void delay(int milliseconds) override {
    MemoryConsole::delay(milliseconds);
    // The tones wait 50 ms each and the pauses tested here last 3500 or more, so the limit of 1000
    // picks out the pause. The first picture is kept, and the cast copies only the MemoryConsole
    // part of this object.
    if (milliseconds >= 1000 && !duringPause) duringPause = static_cast<MemoryConsole&>(*this);
  }
  std::optional<MemoryConsole> duringPause;
};

class ErrorBoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto fresh = std::make_unique<PauseWatcher>();
    // Taken before the move below empties `fresh`: from then on the fixture looks at the console
    // through this pointer without owning it.
    screen = fresh.get();
    for (int y = 1; y <= 25; ++y) {
      for (int x = 1; x <= 80; ++x) {
        // The letter moves on by 7 from column to column and by 1 from row to row: (1,1) gives 'i'
        // and (2,1) gives 'p'. Text put back one cell off would not match. The attribute 0x17
        // differs from those of the box and its shadow.
        uint8_t cell[2] = {static_cast<uint8_t>('a' + (x * 7 + y) % 26), 0x17};
        screen->writeRect(x, y, x, y, cell);
      }
    }
    original = *screen;
    platform::installConsole(std::move(fresh));
  }
  void TearDown() override { platform::installConsole(std::make_unique<platform::MemoryConsole>()); }

  // The interior of the box's row `row` (1-4) during the pause, blanks trimmed away.
  std::string line(int row) const {
    // Columns 6 to 76, between the borders at 5 and 77; substr counts from 0, hence the 5.
    std::string text = screen->duringPause->rowText(10 + row).substr(5, 71);
    size_t first = text.find_first_not_of(' ');
    return first == std::string::npos ? "" : text.substr(first, text.find_last_not_of(' ') - first + 1);
  }
  // Only for a row that has text: on a blank one the search finds nothing and the sum is not a
  // column.
  int column(int row) const {  // screen column where the row's text begins
    return 6 + static_cast<int>(screen->duringPause->rowText(10 + row).substr(5, 71).find_first_not_of(' '));
  }

  PauseWatcher* screen = nullptr;
  platform::MemoryConsole original;
};

TEST_F(ErrorBoxTest, EachKindShowsItsLinesTonesAndPause) {
  // An empty string in `rows` means a blank row, whose colour is not checked. `step` is the drop
  // from one tone to the next.
  struct Case {
    ErrorBoxKind kind;
    const char* rows[4];
    int colours[4];
    int step, tones, pause;
  } cases[] = {
      {ErrorBoxKind::ChangeDirectoryFailed,
       {"ERROR", "Unable To Change Directory To", "", "\\MAILOUT\\H"}, {0x4F, 0x4E, 0, 0x4F}, 75, 10, 4500},
      {ErrorBoxKind::HostPathUnset,
       {"", "GTPATH Environment Variable", "Has Not Been Set", ""}, {0, 0x4F, 0x4F, 0}, 50, 15, 3500},
      {ErrorBoxKind::NetNodeNotFound,
       {"ERROR", "Unable To Locate Net/Node Info From", "C:\\GT//R\\SCHEDULE.BBS", ""},
       {0xCF, 0x4E, 0x4F, 0}, 75, 10, 4500},
      {ErrorBoxKind::RunLogUnavailable,
       {"Unable To Open Quillfen Log File", "C:\\GT\\MOSSBAY\\QUILLFEN.LOG",
        "Logging Will Not Be Activated This Session", ""},
       {0x4E, 0x4F, 0x4E, 0}, 75, 10, 6500},
  };
  for (const Case& c : cases) {
    // The framework has already called this once. Calling it again gives every case an empty
    // speaker list, no kept picture and an untouched pattern.
    SetUp();
    // The path passed in is the text of the row where the box must show it.
    std::string path = c.kind == ErrorBoxKind::ChangeDirectoryFailed ? c.rows[3]
                       : c.kind == ErrorBoxKind::HostPathUnset      ? ""
                                                                    : c.rows[c.kind == ErrorBoxKind::NetNodeNotFound ? 2 : 1];
    showErrorBox(c.kind, path);
    ASSERT_TRUE(screen->duringPause.has_value());
    for (int row = 1; row <= 4; ++row) {
      std::string expected = c.rows[row - 1];
      EXPECT_EQ(line(row), expected) << row;
      // A blank row has no first column to check. For the others, "ERROR" with its 5 letters must
      // begin at 5 + 1 + (35 - 2) = 39.
      if (expected.empty()) continue;
      // Centred in the 71 interior columns by its visible length.
      EXPECT_EQ(column(row), 5 + 1 + (70 / 2 - (int(expected.size()) - 1) / 2)) << expected;
      EXPECT_EQ(screen->duringPause->attrAt(column(row), 10 + row), c.colours[row - 1]) << expected;
    }

    const auto& events = screen->speaker();
    // Each tone gives two events, itself and its wait, and the end adds the speaker going off and
    // the pause: 10 tones make 22 events. A wrong count stops the test here, before the indexing
    // below could run past the end.
    ASSERT_EQ(events.size(), size_t(2 * c.tones + 2));
    for (int i = 0; i < c.tones; ++i) {
      EXPECT_EQ(events[2 * i].kind, platform::SpeakerEvent::Tone);
      // With a step of 75 the ten tones fall from 800 to 125; with 50 the fifteen fall to 100.
      EXPECT_EQ(events[2 * i].value, 800 - i * c.step);
      EXPECT_EQ(events[2 * i + 1].value, 50);
    }
    EXPECT_EQ(events[2 * c.tones].kind, platform::SpeakerEvent::Off);
    EXPECT_EQ(events[2 * c.tones + 1].value, c.pause);

    // Taken off again, the box leaves the screen as it was.
    for (int y = 1; y <= 25; ++y) EXPECT_EQ(screen->rowText(y), original.rowText(y)) << y;
  }
}

TEST_F(ErrorBoxTest, BoxHasItsBorderAndDimShadow) {
  showErrorBox(ErrorBoxKind::HostPathUnset, "");
  const platform::MemoryConsole& s = *screen->duringPause;
  EXPECT_EQ(s.charAt(5, 10), 218);
  EXPECT_EQ(s.charAt(77, 10), 191);
  EXPECT_EQ(s.charAt(5, 15), 192);
  EXPECT_EQ(s.charAt(77, 15), 217);
  EXPECT_EQ(s.attrAt(78, 10), 0x17);  // above the shadow: the screen
  // The shadow recolours the screen and keeps its letters. It begins one row below the top border
  // and ends one row below the bottom one.
  for (int y = 11; y <= 16; ++y) {
    EXPECT_EQ(s.attrAt(78, y), 7);
    EXPECT_EQ(s.charAt(79, y), original.charAt(79, y));
  }
  // Along the bottom the shadow begins at column 14, so column 13 still has the screen's own
  // attribute.
  EXPECT_EQ(s.attrAt(13, 16), 0x17);
  EXPECT_EQ(s.attrAt(14, 16), 7);
  EXPECT_EQ(s.charAt(14, 16), original.charAt(14, 16));
}

// One line a box, whether the screen is seen or not: what failed, the DOS path beside the Linux
// path, the reason and what the run does about it.
TEST_F(ErrorBoxTest, EveryBoxGivesTheSysopOneLineOnTheErrorStream) {
  platform::TestFolder folder;
  showErrorBox(ErrorBoxKind::RunLogUnavailable, "C:\\GT\\MOSSBAY\\QUILLFEN.LOG", "Permission denied");
  // With no path to show, the reason follows the message directly, without a Linux path in
  // brackets.
  showErrorBox(ErrorBoxKind::HostPathUnset, "", "GTPATH is empty");
  EXPECT_EQ(screen->errorLines(),
            (std::vector<std::string>{
                "quillfen: Unable To Open Quillfen Log File C:\\GT\\MOSSBAY\\QUILLFEN.LOG (" +
                    folder.root() + "/GT/MOSSBAY/QUILLFEN.LOG): Permission denied; Logging Will Not "
                    "Be Activated This Session",
                "quillfen: GTPATH Environment Variable Has Not Been Set: GTPATH is empty"}));
}

TEST_F(ErrorBoxTest, WithoutATerminalTheLineGoesToTheErrorStreamAndNothingWaits) {
  platform::TestFolder folder;
  screen->setVisible(false);
  showErrorBox(ErrorBoxKind::NetNodeNotFound, "C:\\GT\\SCHEDULE.BBS");
  EXPECT_EQ(screen->errorLines(),
            (std::vector<std::string>{"quillfen: Unable To Locate Net/Node Info From C:\\GT\\SCHEDULE.BBS (" +
                                      folder.root() + "/GT/SCHEDULE.BBS)"}));
  // The speaker list records waits as well as tones, so an empty one shows that the pause was left
  // out too.
  EXPECT_TRUE(screen->speaker().empty());
  for (int y = 1; y <= 25; ++y) EXPECT_EQ(screen->rowText(y), original.rowText(y));
}

TEST_F(ErrorBoxTest, EnterPatternDirectoryUsesTheDirectoryPartOnly) {
  platform::TestFolder folder;
  ASSERT_EQ(platform::makeDirectory("\\MAILOUT"), 0);
  ASSERT_EQ(platform::makeDirectory("\\MAILOUT\\H"), 0);
  screen->setVisible(false);

  enterPatternDirectory("\\MAILOUT\\B0*.*");
  EXPECT_EQ(platform::currentDirectory(), "C:\\MAILOUT");
  enterPatternDirectory("D:\\MAILOUT\\H\\B*.*");  // the drive is not used
  EXPECT_EQ(platform::currentDirectory(), "C:\\MAILOUT\\H");
  enterPatternDirectory("\\B0*.*");
  EXPECT_EQ(platform::currentDirectory(), "C:\\");
  EXPECT_TRUE(screen->errorLines().empty());

  // The failing call comes last because error lines add up, and the check above must still find
  // none. The root, entered just before, has to remain current. The message names drive C:
  // although the pattern gives none.
  enterPatternDirectory("\\MAILOUT\\NOPE\\G0*.*");
  EXPECT_EQ(platform::currentDirectory(), "C:\\");
  EXPECT_EQ(screen->errorLines(),
            (std::vector<std::string>{"quillfen: Unable To Change Directory To C:\\MAILOUT\\NOPE (" +
                                      folder.root() + "/MAILOUT/NOPE): No such file or directory"}));
}

}  // namespace
