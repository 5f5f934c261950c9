#include "textwin/text_window.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "tests/fixtures/screen_fixture.h"

namespace {

class TextWindowTest : public ScreenTest {};

// Cells of the screen as character/attribute pairs, for comparing whole areas.
struct Cell {
  uint8_t ch, attr;
  bool operator==(const Cell&) const = default;
};

// The line codes of both borders (code page 437), at every corner, on every edge and inside, for
// the error box (single) and the failed-run notice (double).
TEST_F(TextWindowTest, BordersDrawTheirLineCodes) {
  struct Case {
    int16_t border, x1, y1, x2, y2, shadow;
    int topLeft, topRight, bottomLeft, bottomRight, across, down;
  } cases[] = {
      {BORDER_SINGLE, 5, 10, 77, 15, SHADOW_DIM, 218, 191, 192, 217, 196, 179},
      {BORDER_DOUBLE, 20, 9, 60, 14, SHADOW_GREY, 201, 187, 200, 188, 205, 186},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.border == BORDER_SINGLE ? "single" : "double");
    useScreen(3);
    TextWindow w;
    ASSERT_EQ(WindowCreate(w, c.x1, c.y1, c.x2, c.y2, 4, 15, c.border, c.shadow), 0);
    WindowShow(w);
    const struct {
      int x, y, code;
    } cells[] = {
        {c.x1, c.y1, c.topLeft},         {c.x2, c.y1, c.topRight},
        {c.x1, c.y2, c.bottomLeft},      {c.x2, c.y2, c.bottomRight},
        {c.x1 + 1, c.y1, c.across},      {c.x2 - 1, c.y2, c.across},
        {c.x1, c.y1 + 1, c.down},        {c.x1, c.y1 + 2, c.down},
        {c.x2, c.y1 + 2, c.down},
        {(c.x1 + c.x2) / 2, c.y1 + 2, ' '},
    };
    for (const auto& cell : cells)
      EXPECT_EQ(screen->charAt(cell.x, cell.y), cell.code) << cell.x << "," << cell.y;
  }
}

TEST_F(TextWindowTest, ErrorBoxFitsItsDimShadow) {
  paintBackground();
  platform::MemoryConsole before = *screen;
  TextWindow w;
  ASSERT_EQ(WindowCreate(w, 5, 10, 77, 15, 4, 15, BORDER_SINGLE, SHADOW_DIM), 0);
  EXPECT_EQ(w.right, 79);
  EXPECT_EQ(w.bottom, 16);
  EXPECT_EQ(w.shadowKind, SHADOW_DIM);
  EXPECT_EQ(w.colourMode, COLOURS_FULL);
  EXPECT_EQ(w.image.size(), size_t(76 * 8 * 2));  // (w + 1) x (h + 1) cells
  WindowShow(w);

  for (int x = 5; x <= 77; ++x) EXPECT_EQ(screen->attrAt(x, 13), 0x4F);

  // Right of the box: row 1 of the box keeps the screen, rows 2 (r0) to 6 are shadow.
  for (int x : {78, 79}) {
    EXPECT_EQ(screen->charAt(x, 10), before.charAt(x, 10));
    EXPECT_EQ(screen->attrAt(x, 10), before.attrAt(x, 10));
    for (int y = 11; y <= 15; ++y) {
      EXPECT_EQ(screen->charAt(x, y), before.charAt(x, y)) << x << "," << y;
      EXPECT_EQ(screen->attrAt(x, y), 7) << x << "," << y;
    }
  }
  // Below: the first s - 1 = 9 cells keep the screen, cells 10 (column 14) to 75 are shadow.
  for (int x = 5; x <= 13; ++x) EXPECT_EQ(screen->attrAt(x, 16), before.attrAt(x, 16)) << x;
  for (int x = 14; x <= 79; ++x) {
    EXPECT_EQ(screen->charAt(x, 16), before.charAt(x, 16)) << x;
    EXPECT_EQ(screen->attrAt(x, 16), 7) << x;
  }
  EXPECT_EQ(screen->attrAt(80, 16), before.attrAt(80, 16));
  EXPECT_EQ(screen->attrAt(4, 16), before.attrAt(4, 16));
}

TEST_F(TextWindowTest, FailedRunNoticeShadowStartsAtRowTwoAndColumnFive) {
  TextWindow w;
  ASSERT_EQ(WindowCreate(w, 20, 9, 60, 14, 4, 15, BORDER_DOUBLE, SHADOW_GREY), 0);
  WindowShow(w);
  EXPECT_EQ(screen->charAt(61, 9), ' ');
  EXPECT_EQ(screen->attrAt(61, 9), 7);
  for (int y = 10; y <= 15; ++y) {
    EXPECT_EQ(screen->charAt(61, y), 219);
    EXPECT_EQ(screen->attrAt(62, y), 8);
  }
  for (int x = 20; x <= 23; ++x) EXPECT_EQ(screen->charAt(x, 15), ' ') << x;
  for (int x = 24; x <= 62; ++x) EXPECT_EQ(screen->charAt(x, 15), 219) << x;
}

// The first shadow cell of the shadow row, in box columns, for boxes of several widths, and
// the first shadow row right of the box for several heights.
TEST_F(TextWindowTest, ShadowStartFollowsTheBoxSize) {
  struct Case {
    int x2, y2, column, row;
  } cases[] = {
      {3, 3, 2, 2},     // d = 2, 2: both raised to 2
      {21, 5, 2, 2},    // 20 x 0.15 falls just short of 3
      {41, 12, 5, 2},   // 40 gives 5, not 6; 11 / 5 = 2
      {51, 16, 7, 3},   // 50 x 0.15 = 7.5; 15 x 0.2 = 3
      {61, 21, 8, 4},   // 60 gives 8, not 9; 20 x 0.2 = 4
      {74, 24, 10, 4},  // 73 x 0.15 = 10.95
  };
  for (const Case& c : cases) {
    platform::installConsole(std::make_unique<platform::MemoryConsole>());
    auto& s = static_cast<platform::MemoryConsole&>(platform::console());
    TextWindow w;
    ASSERT_EQ(WindowCreate(w, 1, 1, c.x2, c.y2, 1, 15, BORDER_SINGLE, SHADOW_BLACK), 0);
    WindowShow(w);
    int column = 1;
    while (s.charAt(column, c.y2 + 1) != 219) ++column;
    int row = 1;
    while (s.charAt(c.x2 + 1, row) != 219) ++row;
    EXPECT_EQ(column, c.column) << c.x2;
    EXPECT_EQ(row, c.row) << c.y2;
    EXPECT_EQ(s.attrAt(c.x2 + 2, c.y2 + 1), 0);
  }
  useScreen(3);
}

TEST_F(TextWindowTest, ShadowThatDoesNotFitIsDropped) {
  struct Case {
    int x2, y2;
  } cases[] = {{79, 10}, {80, 10}, {40, 25}};
  for (const Case& c : cases) {
    TextWindow w;
    ASSERT_EQ(WindowCreate(w, 10, 5, c.x2, c.y2, 4, 15, BORDER_SINGLE, SHADOW_GREY), 0);
    EXPECT_EQ(w.shadowKind, SHADOW_NONE);
    EXPECT_EQ(w.right, c.x2);
    EXPECT_EQ(w.bottom, c.y2);
    WindowFree(w);
  }
}

TEST_F(TextWindowTest, MonochromeModesMapTheColours) {
  struct Case {
    int background, foreground, attribute;
  } cases[] = {
      {4, 15, 0x0F}, {1, 14, 0x0F}, {7, 0, 0x70}, {0, 7, 0x08}, {6, 1, 0x70}, {0, 140, 0x0F},
  };
  for (int mode : {0, 2, 7}) {
    useScreen(mode);
    for (const Case& c : cases) {
      TextWindow w;
      ASSERT_EQ(WindowCreate(w, 2, 2, 20, 6, c.background, c.foreground, BORDER_SINGLE, 0), 0);
      EXPECT_EQ(w.colourMode, COLOURS_MONO);
      EXPECT_EQ(w.image[1], c.attribute) << mode << ": " << c.background << "/" << c.foreground;
    }
  }
  // A mode the library does not know leaves the colours (and colourMode) alone.
  useScreen(5);
  TextWindow w;
  ASSERT_EQ(WindowCreate(w, 2, 2, 20, 6, 4, 143, BORDER_SINGLE, 0), 0);
  EXPECT_EQ(w.colourMode, 0);
  EXPECT_EQ(w.image[1], 0xCF);
}

TEST_F(TextWindowTest, MonoColoursReadsAbsentValuesFromTheCorner) {
  useScreen(7);
  TextWindow w;
  ASSERT_EQ(WindowCreate(w, 1, 1, 20, 5, 7, 0, BORDER_SINGLE, 0), 0);  // corner 0x70
  int16_t f = 9;
  WindowMonoColours(w, nullptr, &f);
  EXPECT_EQ(f, 15);
  int16_t b = -1;
  f = -1;
  WindowMonoColours(w, &b, &f);  // -1 counts as dark
  EXPECT_EQ(b, 0);
  EXPECT_EQ(f, 8);
  // The corner's background bits: a light one maps to 7, a dark one to 0, and a blinking cell
  // reads as background 0 whatever its colour bits.
  const struct {
    uint8_t corner;
    int16_t foreground;
  } corners[] = {{0x60, 0}, {0x40, 8}, {0xF0, 8}, {0xE0, 8}, {0x80, 8}};
  for (const auto& c : corners) {
    w.image[1] = c.corner;
    f = 3;
    WindowMonoColours(w, nullptr, &f);
    EXPECT_EQ(f, c.foreground) << int(c.corner);
  }
  w.colourMode = COLOURS_FULL;
  f = 3;
  WindowMonoColours(w, nullptr, &f);
  EXPECT_EQ(f, 3);
}

#if !defined(__SANITIZE_ADDRESS__)
// A screen that claims to be huge and holds nothing, so that a window's buffers can be made too
// large for the memory at hand.
class HugeScreen : public platform::MemoryConsole {
 public:
  platform::TextInfo textInfo() override { return {3, 32767, 32767}; }
  void readRect(int, int, int, int, uint8_t*) override {}
  void writeRect(int, int, int, int, const uint8_t*) override {}
};

// The buffers of a window the size of that screen (2 GiB each) cannot be had under a limit of
// 1 GiB more than the test already uses: creation answers 1 and leaves the record empty. (With
// AddressSanitizer its allocator reports such a failure itself.)
[[noreturn]] void createHugeWindowInLimitedMemory() {
  platform::installConsole(std::make_unique<HugeScreen>());
  std::ifstream statm("/proc/self/statm");
  unsigned long long pages = 0;
  statm >> pages;
  rlim_t limit = pages * uint64_t(sysconf(_SC_PAGESIZE)) + (1ull << 30);
  struct rlimit room = {limit, limit};
  setrlimit(RLIMIT_AS, &room);
  TextWindow w;
  int16_t result = WindowCreate(w, 1, 1, 32767, 32767, 1, 15, BORDER_SINGLE, SHADOW_NONE);
  std::exit(result == 1 && !WindowExists(w) ? 0 : 1);
}

TEST(TextWindowMemory, CreationAnswersOneWhenTheBuffersCannotBeHad) {
  EXPECT_EXIT(createHugeWindowInLimitedMemory(), ::testing::ExitedWithCode(0), "");
}
#endif

TEST_F(TextWindowTest, FailedCreationChangesNothingAndLeavesOperationsHarmless) {
  useScreen(7);
  paintBackground();
  platform::MemoryConsole before = *screen;
  struct Case {
    int x1, y1, x2, y2;
  } cases[] = {{0, 1, 10, 5}, {1, 0, 10, 5}, {1, 1, 81, 5}, {1, 1, 10, 26}, {10, 5, 5, 10}, {1, 1, 2, 5}};
  for (const Case& c : cases) {
    TextWindow w;
    EXPECT_EQ(WindowCreate(w, c.x1, c.y1, c.x2, c.y2, 4, 15, BORDER_SINGLE, SHADOW_DIM), 1);
    EXPECT_EQ(w.colourMode, COLOURS_MONO);  // set before the geometry test
    EXPECT_EQ(w.right, 0);
    EXPECT_FALSE(WindowExists(w));
    WindowShow(w);
    WindowClear(w);
    WindowScrollUp(w);
    WindowFill(w, 4, 'x');
    WindowHide(w);
    EXPECT_EQ(WindowMove(w, 3, 3), 1);
    WindowFree(w);
  }
  for (int y = 1; y <= 25; ++y) EXPECT_EQ(screen->rowText(y), before.rowText(y));
}

TEST_F(TextWindowTest, PictureIsFixedAtCreation) {
  paintBackground();
  platform::MemoryConsole atCreation = *screen;
  TextWindow w;
  ASSERT_EQ(WindowCreate(w, 10, 5, 40, 10, 1, 15, BORDER_SINGLE, SHADOW_DIM), 0);
  screen->clearScreen();
  WindowShow(w);
  EXPECT_EQ(screen->charAt(41, 5), atCreation.charAt(41, 5));  // skipped cell
  EXPECT_EQ(screen->attrAt(41, 5), atCreation.attrAt(41, 5));
  EXPECT_EQ(screen->charAt(41, 8), atCreation.charAt(41, 8));  // dim shadow character
  EXPECT_EQ(screen->attrAt(41, 8), 7);
  EXPECT_EQ(screen->charAt(10, 11), atCreation.charAt(10, 11));
  // Taken off again, the window gives back the blank screen it was shown over.
  WindowHide(w);
  EXPECT_EQ(screen->charAt(41, 8), ' ');
  EXPECT_EQ(w.shown, 0);
}

TEST_F(TextWindowTest, ShowHideAndFreeKeepTheCellsBeneath) {
  paintBackground();
  platform::MemoryConsole original = *screen;
  TextWindow w;
  ASSERT_EQ(WindowCreate(w, 10, 5, 40, 10, 1, 15, BORDER_DOUBLE, SHADOW_GREY), 0);
  // Hiding a window never shown puts back the cells read at creation.
  screen->clearScreen();
  WindowHide(w);
  EXPECT_EQ(text(10, 42, 7), original.rowText(7).substr(9, 33));
  EXPECT_EQ(screen->charAt(9, 7), ' ');

  paintBackground();
  WindowShow(w);
  EXPECT_EQ(w.shown, 1);
  // A second show is a refresh: the cells saved at the first show stay.
  WindowShow(w);
  WindowFree(w);
  EXPECT_FALSE(WindowExists(w));
  EXPECT_TRUE(w.saved.empty());
  EXPECT_EQ(w.shown, 0);
  for (int y = 1; y <= 25; ++y) {
    for (int x = 1; x <= 80; ++x) {
      ASSERT_EQ(screen->charAt(x, y), original.charAt(x, y)) << x << "," << y;
      ASSERT_EQ(screen->attrAt(x, y), original.attrAt(x, y)) << x << "," << y;
    }
  }
  // Freeing a hidden window leaves the screen alone.
  ASSERT_EQ(WindowCreate(w, 10, 5, 40, 10, 1, 15, BORDER_DOUBLE, SHADOW_GREY), 0);
  screen->clearScreen();
  WindowFree(w);
  EXPECT_EQ(screen->charAt(20, 7), ' ');
}

TEST_F(TextWindowTest, ClearBlanksTheInteriorOrTheWholeBoxWithoutBorder) {
  for (int border : {BORDER_SINGLE, BORDER_NONE}) {
    TextWindow w;
    ASSERT_EQ(WindowCreate(w, 1, 1, 10, 5, 1, 14, border, SHADOW_BLACK), 0);
    WindowFill(w, -1, 'x');
    // Give every cell its own attribute to see that none changes.
    for (size_t i = 1; i < w.image.size(); i += 2) w.image[i] = static_cast<uint8_t>(i / 2);
    std::vector<uint8_t> before = w.image;
    WindowShow(w);
    WindowClear(w);
    EXPECT_EQ(screen->charAt(5, 3), ' ');
    EXPECT_EQ(screen->attrAt(5, 3), before[(2 * 12 + 4) * 2 + 1]);
    if (border == BORDER_SINGLE) {
      EXPECT_EQ(screen->charAt(1, 1), 218);
    } else {
      EXPECT_EQ(screen->charAt(1, 1), ' ');
      EXPECT_EQ(screen->charAt(10, 5), ' ');
    }
    EXPECT_EQ(screen->charAt(11, 5), 219);  // shadow untouched
    for (size_t i = 1; i < w.image.size(); i += 2) EXPECT_EQ(w.image[i], before[i]);
    WindowFree(w);
  }
}

TEST_F(TextWindowTest, FillSetsCharacterAndForegroundOnly) {
  TextWindow w;
  ASSERT_EQ(WindowCreate(w, 1, 1, 10, 5, 1, 140, BORDER_SINGLE, 0), 0);
  WindowShow(w);
  WindowFill(w, 2, 177);
  EXPECT_EQ(screen->charAt(2, 2), 177);
  EXPECT_EQ(screen->attrAt(2, 2), 0x92);  // background and blink stay
  EXPECT_EQ(screen->charAt(1, 1), 218);
  WindowFill(w, -1, '.');
  EXPECT_EQ(screen->charAt(9, 4), '.');
  EXPECT_EQ(screen->attrAt(9, 4), 0x92);
}

TEST_F(TextWindowTest, ScrollUpMovesTheInteriorOfTheMainWindow) {
  TextWindow w;
  ASSERT_EQ(WindowCreate(w, 1, 1, 80, 21, 0, 15, BORDER_SINGLE, 0), 0);
  for (int line = 1; line <= 19; ++line) {
    uint8_t* cell = &w.image[(line * 80 + 1) * 2];
    cell[0] = static_cast<uint8_t>('a' + line);
    cell[1] = static_cast<uint8_t>(line);
  }
  WindowShow(w);
  WindowScrollUp(w);
  for (int line = 1; line <= 18; ++line) {
    EXPECT_EQ(screen->charAt(2, 1 + line), 'a' + line + 1);
    EXPECT_EQ(screen->attrAt(2, 1 + line), line + 1);
  }
  EXPECT_EQ(screen->charAt(2, 20), ' ');
  EXPECT_EQ(screen->attrAt(2, 20), 19);  // the colours the line had
  EXPECT_EQ(screen->charAt(1, 20), 179);
  EXPECT_EQ(screen->charAt(2, 21), 196);

  // With one interior line only the blanking happens.
  TextWindow small;
  ASSERT_EQ(WindowCreate(small, 1, 22, 10, 24, 0, 15, BORDER_SINGLE, 0), 0);
  small.image[(10 + 1) * 2] = 'q';
  WindowScrollUp(small);
  EXPECT_EQ(small.image[(10 + 1) * 2], ' ');
  EXPECT_EQ(small.image[2], 196);
}

TEST_F(TextWindowTest, MoveTakesTheWindowToItsNewPlace) {
  paintBackground();
  platform::MemoryConsole original = *screen;
  TextWindow w;
  ASSERT_EQ(WindowCreate(w, 10, 5, 20, 8, 1, 15, BORDER_SINGLE, SHADOW_GREY), 0);
  EXPECT_EQ(WindowMove(w, 70, 5), 1);  // the shadow would leave the screen
  EXPECT_EQ(WindowMove(w, 0, 5), 1);
  EXPECT_EQ(w.left, 10);
  EXPECT_EQ(w.shown, 0);
  WindowShow(w);
  ASSERT_EQ(WindowMove(w, 68, 20), 0);
  EXPECT_EQ(w.right, 80);
  EXPECT_EQ(w.bottom, 24);
  EXPECT_EQ(w.shown, 1);
  EXPECT_EQ(screen->charAt(10, 5), original.charAt(10, 5));
  EXPECT_EQ(screen->charAt(68, 20), 218);
  WindowFree(w);
  EXPECT_EQ(screen->charAt(68, 20), original.charAt(68, 20));
}

}  // namespace
