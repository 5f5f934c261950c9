// Tests of the code page 437 to UTF-8 table.
#include "platform/cp437.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(Cp437, MapsEveryRangeOfTheCodePage) {
  struct Case {
    uint8_t code;
    const char* utf8;
  } cases[] = {
      {0x00, " "}, {0x01, "☺"}, {0x07, "•"}, {0x0A, "◙"}, {0x0D, "♪"}, {0x1F, "▼"},
      {0x20, " "}, {0x41, "A"}, {0x7E, "~"}, {0x7F, "⌂"}, {0x80, "Ç"}, {0x9E, "₧"},
      {0xB0, "░"}, {0xBA, "║"}, {0xC9, "╔"}, {0xCD, "═"}, {0xDB, "█"}, {0xE1, "ß"},
      {0xF9, "∙"}, {0xFA, "·"}, {0xFE, "■"}, {0xFF, "\u00A0"},
  };
  // The code prints as an int, since a uint8_t would be streamed as a character.
  for (const Case& c : cases) EXPECT_STREQ(cp437ToUtf8(c.code), c.utf8) << int(c.code);
  // The counter is an int because a uint8_t would wrap after 255 and never end the loop.
  for (int c = 0; c < 256; ++c) EXPECT_NE(cp437ToUtf8(uint8_t(c))[0], '\0') << c;
}

// Codes 7, 10 and 13 have glyphs singly, yet pass through a text unchanged.
TEST(Cp437, TextKeepsLineEndsAndBell) {
  EXPECT_EQ(cp437TextToUtf8("\xC9\xCD\xBB\r\n\a\x01" "ok"), "╔═╗\r\n\a☺ok");
}

}  // namespace
}  // namespace platform
