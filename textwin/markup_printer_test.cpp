/*
 * Checks the line printers through the characters and attributes they leave on an in-memory 80 x
 * 25 console. Every test starts with a fresh console and a shown, bordered main window, with
 * scroll mode on; some add a second window for the monochrome, hidden and shadowed cases. Printed
 * text goes into the window's image first, and that line is copied to the screen only while the
 * window is shown. The expectations read the screen, so they cover both steps.
 */
#include "textwin/markup_printer.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/fixtures/screen_fixture.h"

namespace {

class MarkupPrinterTest : public ScreenTest {
 protected:
  // The base SetUp must come first: it installs the console whose size and video mode WindowCreate
  // reads, and sets the screen pointer.
  void SetUp() override {
    ScreenTest::SetUp();
    WindowScrollMode = 1;
    ASSERT_EQ(WindowCreate(main, 1, 1, 80, 21, 0, 15, BORDER_SINGLE, SHADOW_NONE), 0);
    WindowShow(main);
  }
  void TearDown() override {
    // The scroll mode is a global that outlives the fixture, so it goes back to its starting value
    // here.
    WindowScrollMode = 0;
    ScreenTest::TearDown();
  }
  // The interior columns first..last of a main-window line (interior column c is screen column 1 + c).
  std::string interior(int line, int first, int last) const { return text(1 + first, 1 + last, 1 + line); }

  TextWindow main;
};

TEST_F(MarkupPrinterTest, TitleSitsOnTheTopBorderInItsColours) {
  // The 16 visible characters start at (78 - 1) / 2 - (16 - 1) / 2 = 31 cells in, which is
  // interior column 32, screen column 33. Foreground 11 never shows, since a code comes before the
  // first cell.
  WindowPrint(main, PLACE_CENTRE, 0, 0, 11, "//W[ //RQuill//Bfen //W1.5 ]");
  EXPECT_EQ(text(33, 48, 1), "[ Quillfen 1.5 ]");
  EXPECT_EQ(screen->charAt(32, 1), 196);
  EXPECT_EQ(screen->charAt(49, 1), 196);
  EXPECT_EQ(screen->charAt(1, 1), 218);
  const char* colours = "FFCCCCC9999FFFFF";  // white, light red, light blue, white, on black
  for (int i = 0; i < 16; ++i) {
    int expected = colours[i] >= 'A' ? colours[i] - 'A' + 10 : colours[i] - '0';
    EXPECT_EQ(screen->attrAt(33 + i, 1), expected) << 33 + i;
  }
}

TEST_F(MarkupPrinterTest, PlacementsStartWhereTheTableSays) {
  struct Case {
    int placement;
    const char* text;
    int column;
  } cases[] = {
      {PLACE_CENTRE, "abcdefghij", 35},        // n = 10: 34 free on each side
      {PLACE_CENTRE, "abcdefghijk", 34},       // n = 11: 33 left, 34 right
      {PLACE_CENTRE, "//Yabcde", 37},          // aligned by the visible length alone
      {PLACE_CENTRE, "abcde", 37},
      {PLACE_RIGHT, "abcdefghij", 69},
      {PLACE_RIGHT, "//Yabcdefghij", 69},
      {PLACE_LEFT, "abc", 1},
      {-2, "abc", 1},
      {1, "abc", 2},
      {4, "abc", 5},
      {7, "abc", 8},
      {0, "abc", 1},
  };
  int16_t line = 1;
  for (const Case& c : cases) {
    WindowPrint(main, c.placement, line, 0, 7, c.text);
    std::string row = interior(line, 1, 78);
    // A leading code takes three characters and no cell, so it is cut off before the search. find
    // counts from 0, hence column - 1.
    std::string shown = std::string(c.text).substr(c.text[0] == '/' ? 3 : 0);
    EXPECT_EQ(row.find(shown), size_t(c.column - 1)) << c.placement << " " << c.text;
    ++line;
  }
}

TEST_F(MarkupPrinterTest, LongTextsAreCutAtTheLastInteriorColumn) {
  std::string longText(100, 'x');
  // The E marks the last character that fits. With 100 characters C - n is -22, so right placement
  // falls back to column 1 and the cut is at the right.
  longText[77] = 'E';
  WindowPrint(main, PLACE_RIGHT, 3, 0, 7, longText.c_str());
  EXPECT_EQ(interior(3, 1, 78), longText.substr(0, 78));
  EXPECT_EQ(screen->charAt(80, 4), 179);
  WindowPrint(main, 60, 4, 0, 7, longText.c_str());
  EXPECT_EQ(interior(4, 61, 78), longText.substr(0, 18));
  // A column placement at or past the right edge writes nothing.
  WindowPrint(main, 80, 5, 0, 7, "zz");
  // 79 passes the test against the right edge, but its start column 80 lies beyond the last
  // interior column 78, so no cell is written.
  WindowPrint(main, 79, 5, 0, 7, "zz");
  EXPECT_EQ(interior(5, 1, 78), std::string(78, ' '));
  EXPECT_EQ(screen->charAt(80, 6), 179);
}

// An unknown code gives up only one slash as text, then reading resumes at the next character. So
// in "///Yab" the first slash is shown and the following "//Y" still sets the colour.
TEST_F(MarkupPrinterTest, MarkupCornerCases) {
  struct Case {
    const char* text;
    const char* shown;
    const char* colours;  // hex digit per cell
  } cases[] = {
      {"a/b", "a/b", "777"},
      {"//Zx", "//Zx", "7777"},
      {"//yN//N", "//yN//N", "7777777"},  // no lower-case y, no upper-case N
      {"ab//", "ab//", "7777"},
      {"///Yab", "/ab", "7EE"},
      {"a//kb//Kc", "abc", "708"},
      {"ab\ncd\r\a\b", "abcd", "7777"},
  };
  int16_t line = 1;
  for (const Case& c : cases) {
    WindowPrint(main, PLACE_LEFT, line, 0, 7, c.text);
    std::string shown = c.shown;
    EXPECT_EQ(interior(line, 1, shown.size()), shown) << c.text;
    EXPECT_EQ(screen->charAt(2 + shown.size(), 1 + line), ' ') << c.text;
    for (size_t i = 0; i < shown.size(); ++i) {
      int expected = std::stoi(std::string(1, c.colours[i]), nullptr, 16);
      EXPECT_EQ(screen->attrAt(2 + i, 1 + line), expected) << c.text << " cell " << i;
    }
    ++line;
  }
}

TEST_F(MarkupPrinterTest, PlainPrinterShowsSlashesAndCountsThem) {
  // The newline is neither shown nor counted: 7 visible characters start at 1 + 78 - 7 = 72.
  WindowPrintPlain(main, PLACE_RIGHT, 1, 0, 7, "C:\\A//Y\n");
  EXPECT_EQ(interior(1, 72, 78), "C:\\A//Y");
  WindowPrintfPlain(main, PLACE_LEFT, 2, 0, 15, "%s=%d", "//R", 5);
  EXPECT_EQ(interior(2, 1, 5), "//R=5");
  EXPECT_EQ(screen->attrAt(2, 3), 15);
}

// Formats are written with "%Fs" for strings; the compiler's format check reads it as "%F".
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat"
TEST_F(MarkupPrinterTest, FarStringConversionFormatsAString) {
  // Formatting comes before markup is read, so the code in the format takes no cells: 12 + 1 + 12
  // characters fill columns 2 to 26.
  WindowPrintf(main, 1, 1, 0, 14, "%Fs //G - encrypted", "M0001201.010");
  EXPECT_EQ(interior(1, 2, 26), "M0001201.010  - encrypted");
  EXPECT_EQ(screen->attrAt(3, 2), 14);
  WindowPrintfPlain(main, 1, 2, 0, 15, "%-14Fs|%Fs", "C:\\GT\\", "//R");
  EXPECT_EQ(interior(2, 2, 19), "C:\\GT\\        |//R");
}
#pragma GCC diagnostic pop

TEST_F(MarkupPrinterTest, LeftFillBlanksTheRestInTheFinalColours) {
  WindowPrint(main, PLACE_LEFT, 1, 0, 7, std::string(78, 'q').c_str());
  WindowPrint(main, PLACE_LEFT_FILL, 1, 1, 14, "");
  EXPECT_EQ(interior(1, 1, 78), std::string(78, ' '));
  EXPECT_EQ(screen->attrAt(40, 2), 0x1E);
  WindowPrint(main, PLACE_LEFT, 2, 0, 7, std::string(78, 'q').c_str());
  // The fill uses the colour in force at the end of the text, so the blanks after c are 0x2F, not
  // the 0x2E of the first two cells.
  WindowPrint(main, PLACE_LEFT_FILL, 2, 2, 14, "ab//Wc");
  EXPECT_EQ(interior(2, 1, 78), "abc" + std::string(75, ' '));
  EXPECT_EQ(screen->attrAt(2, 3), 0x2E);
  EXPECT_EQ(screen->attrAt(4, 3), 0x2F);
  EXPECT_EQ(screen->attrAt(79, 3), 0x2F);
  EXPECT_EQ(screen->charAt(80, 3), 179);
}

TEST_F(MarkupPrinterTest, AttributeRule) {
  // Only the image is changed here; each print below then copies its own line to the screen.
  for (size_t i = 1; i < main.image.size(); i += 2) main.image[i] = 0xB5;  // blinking, 3 on 5
  WindowPrint(main, PLACE_LEFT, 1, -1, -1, "a");
  WindowPrint(main, PLACE_LEFT, 2, -1, 14, "a");
  WindowPrint(main, PLACE_LEFT, 3, 4, -1, "a");
  // The foreground is added whole, so 140 (0x8C) also sets the blink bit.
  WindowPrint(main, PLACE_LEFT, 4, 0, 140, "a");
  WindowPrint(main, PLACE_LEFT, 5, 12, 2, "a");  // background taken modulo 8
  EXPECT_EQ(screen->attrAt(2, 2), 0xB5);
  EXPECT_EQ(screen->attrAt(2, 3), 0xBE);
  EXPECT_EQ(screen->attrAt(2, 4), 0x45);
  EXPECT_EQ(screen->attrAt(2, 5), 140);
  EXPECT_EQ(screen->attrAt(2, 6), 0x42);
}

TEST_F(MarkupPrinterTest, MonochromeMapsTheColoursAndTheCodes) {
  // The new console must be in place before WindowCreate, which picks the monochrome mapping from
  // the video mode.
  useScreen(7);
  TextWindow w;
  ASSERT_EQ(WindowCreate(w, 1, 1, 40, 10, 0, 15, BORDER_SINGLE, 0), 0);
  WindowShow(w);
  WindowPrint(w, PLACE_LEFT, 1, 0, 140, "a//rb//Rc");
  EXPECT_EQ(screen->attrAt(2, 2), 15);  // white, not blinking
  EXPECT_EQ(screen->attrAt(3, 2), 8);   // dark code on black
  EXPECT_EQ(screen->attrAt(4, 2), 15);
  // Background 7 stays 7 when mapped again at the code, so dark foregrounds become 0 both times,
  // giving 0x70.
  WindowPrint(w, PLACE_LEFT, 2, 7, 1, "a//gb");
  EXPECT_EQ(screen->attrAt(2, 3), 0x70);
  EXPECT_EQ(screen->attrAt(3, 3), 0x70);
  WindowFree(w);
}

TEST_F(MarkupPrinterTest, ScrollModeScrollsOncePerLinePastTheEnd) {
  for (int16_t line = 1; line <= 19; ++line) WindowPrintf(main, 1, line, 0, 7, "line %d", line);
  WindowPrintf(main, 1, 25, 0, 7, "line %d", 25);
  EXPECT_EQ(interior(18, 2, 8), "line 19");
  EXPECT_EQ(interior(19, 2, 8), "line 25");
  EXPECT_EQ(interior(1, 2, 7), "line 2");
  EXPECT_EQ(screen->charAt(2, 21), 196);  // bottom border kept
  WindowPrintf(main, 1, 20, 0, 7, "line %d", 20);  // H - 1 scrolls too
  EXPECT_EQ(interior(19, 2, 8), "line 20");
  EXPECT_EQ(interior(18, 2, 8), "line 25");
  // The plain printer never scrolls.
  WindowPrintPlain(main, 1, 21, 0, 7, "plain");
  EXPECT_EQ(interior(19, 2, 8), "line 20");
  WindowPrintPlain(main, 1, 20, 0, 7, "plain");
  EXPECT_EQ(interior(20, 2, 6), "plain");
}

TEST_F(MarkupPrinterTest, WithoutScrollModeTheBottomBorderIsTheLastLine) {
  WindowScrollMode = 0;
  WindowPrint(main, 1, 20, 0, 7, "bottom");
  EXPECT_EQ(interior(20, 2, 7), "bottom");
  WindowPrint(main, 1, 21, 0, 7, "gone");
  // Negative lines are dropped before the scroll mode is looked at.
  WindowPrint(main, 1, -1, 0, 7, "gone");
  for (int y = 1; y <= 25; ++y) EXPECT_EQ(screen->rowText(y).find("gone"), std::string::npos);
}

TEST_F(MarkupPrinterTest, HiddenWindowIsWrittenInItsPictureOnly) {
  TextWindow status;
  ASSERT_EQ(WindowCreate(status, 14, 22, 66, 25, 1, 15, BORDER_SINGLE, 0), 0);
  WindowPrint(status, PLACE_CENTRE, 1, 1, 14, "B0001201.010");
  EXPECT_EQ(screen->rowText(23).find("B0001201"), std::string::npos);
  WindowShow(status);
  EXPECT_NE(screen->rowText(23).find("B0001201.010"), std::string::npos);
}

// The shadow widens the rectangle to column 79. The line refresh runs from column 6 to 78, so it
// rewrites the border at 77 and the first shadow column from the image and leaves column 79 as
// WindowShow drew it.
TEST_F(MarkupPrinterTest, RowRefreshOfAShadowedWindowKeepsItsBorderAndShadow) {
  TextWindow box;
  ASSERT_EQ(WindowCreate(box, 5, 10, 77, 15, 4, 15, BORDER_SINGLE, SHADOW_GREY), 0);
  WindowShow(box);
  WindowPrint(box, PLACE_CENTRE, 2, 4, 14, "Has Not Been Set");
  EXPECT_EQ(text(34, 49, 12), "Has Not Been Set");
  EXPECT_EQ(screen->attrAt(34, 12), 0x4E);
  EXPECT_EQ(screen->charAt(77, 12), 179);
  EXPECT_EQ(screen->charAt(78, 12), 219);
  EXPECT_EQ(screen->attrAt(79, 12), 8);
  WindowFree(box);
}

TEST_F(MarkupPrinterTest, FormattedTextsAreCutToTheirBuffers) {
  std::string huge(6000, 'y');
  WindowPrintf(main, PLACE_RIGHT, 1, 0, 7, "%s", huge.c_str());
  // The first 4095 characters are kept, so "end" is lost and the row holds only y.
  WindowPrintfPlain(main, PLACE_RIGHT, 2, 0, 7, "%s%s", huge.c_str(), "end");
  EXPECT_EQ(interior(1, 1, 78), std::string(78, 'y'));
  EXPECT_EQ(interior(2, 1, 78), std::string(78, 'y'));
}

}  // namespace
