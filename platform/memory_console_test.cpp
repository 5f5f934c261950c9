/*
 * Drives a console through its public calls and checks the cells, cursor, attribute and speaker
 * record they leave. Each test builds its own 80 by 25 console, so columns 80 and 81 and row 25
 * probe the edges. The fixed clock lives outside the console.
 */
#include "platform/memory_console.h"

#include <gtest/gtest.h>

#include "platform/clock.h"

namespace platform {
namespace {

TEST(MemoryConsole, CputsHandlesLineFeedCarriageReturnBellAndWraps) {
  MemoryConsole c;
  c.setTextBackground(1);
  c.setTextColour(14);
  c.gotoXY(5, 3);
  c.cputs("ab\ncd\r\aE");
  EXPECT_EQ(c.charAt(5, 3), 'a');
  EXPECT_EQ(c.charAt(6, 3), 'b');
  EXPECT_EQ(c.charAt(7, 4), 'c');  // LF keeps the column
  EXPECT_EQ(c.charAt(1, 4), 'E');  // CR went to column 1
  // Background 1 shifted left by four is 0x10, joined with colour 14 (0x0E).
  EXPECT_EQ(c.attrAt(5, 3), 0x1E);
  ASSERT_EQ(c.speaker().size(), 1u);
  EXPECT_EQ(c.speaker()[0].kind, SpeakerEvent::Bell);
  c.gotoXY(80, 10);
  c.cputs("xy");
  EXPECT_EQ(c.charAt(80, 10), 'x');
  EXPECT_EQ(c.charAt(1, 11), 'y');
}

TEST(MemoryConsole, ScrollsPastTheLastRowAndColoursKeepEachOther) {
  MemoryConsole c;
  c.gotoXY(1, 25);
  c.cputs("last");
  c.setTextColour(143);
  EXPECT_EQ(c.textAttribute(), 0x8F);
  c.setTextBackground(4);
  // Colour 143 set the top bit and the low four; background 4 replaces only bits 4 to 6, giving
  // 0x80 | 0x40 | 0x0F.
  EXPECT_EQ(c.textAttribute(), 0xCF);
  c.cputs("\n");
  EXPECT_EQ(c.rowText(24).substr(0, 4), "last");
  EXPECT_EQ(c.charAt(1, 25), ' ');
  EXPECT_EQ(c.attrAt(1, 25), 0xCF);
  EXPECT_EQ(c.cursorRow(), 25);
  c.stdoutPuts("\n");  // the standard output also returns to column 1
  EXPECT_EQ(c.cursorColumn(), 1);
}

TEST(MemoryConsole, RectanglesAreClippedToTheScreen) {
  MemoryConsole c;
  uint8_t cells[4] = {'A', 0x1F, 'B', 0x2F};
  c.writeRect(80, 1, 81, 1, cells);
  EXPECT_EQ(c.charAt(80, 1), 'A');
  uint8_t back[4] = {0, 0, 9, 9};
  c.readRect(80, 1, 81, 1, back);
  EXPECT_EQ(back[0], 'A');
  EXPECT_EQ(back[2], 9);  // outside: left alone
}

TEST(MemoryConsole, SpeakerAndDelaysAreRecorded) {
  MemoryConsole c;
  c.tone(800);
  c.delay(50);
  c.noTone();
  ASSERT_EQ(c.speaker().size(), 3u);
  EXPECT_EQ(c.speaker()[0].value, 800);
  EXPECT_EQ(c.speaker()[1].kind, SpeakerEvent::Delay);
  EXPECT_EQ(c.speaker()[2].kind, SpeakerEvent::Off);
}

TEST(MemoryConsole, DelaysMoveAFixedClockOn) {
  MemoryConsole c;
  setFixedTime(1000);
  // 3500 ms moves the clock 3 seconds and keeps 500; the next 600 make 1100, one more second with
  // 100 kept.
  c.delay(3500);
  EXPECT_EQ(calendarTime(), 1003);
  c.delay(600);  // the half second left over counts
  EXPECT_EQ(calendarTime(), 1004);
  // Without this the fixed time would outlast the test.
  clearFixedTime();
}

}  // namespace
}  // namespace platform
