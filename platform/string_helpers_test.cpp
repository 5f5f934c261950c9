#include "platform/string_helpers.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

// DOS case folds the 26 ASCII letters and nothing else: code page 437 letters (0x81 is "u with
// umlaut", 0xE1 "sharp s") and every other byte stay as they are.
TEST(StringHelpers, OnlyAsciiLettersChangeCase) {
  EXPECT_EQ(upperCase("b0000001.z1a"), "B0000001.Z1A");
  EXPECT_EQ(upperCase("az@[`{AZ"), "AZ@[`{AZ");
  EXPECT_EQ(upperCase("m\x81\xE1\xFF.txt"), "M\x81\xE1\xFF.TXT");
  EXPECT_EQ(upperChar('\xE1'), '\xE1');
  EXPECT_TRUE(sameIgnoringCase("Searching", "SEARCHING"));
  EXPECT_FALSE(sameIgnoringCase("\x81", "\x9A"));  // CP437 lower and upper u-umlaut stay apart
  EXPECT_FALSE(sameIgnoringCase("`", "@"));
  EXPECT_FALSE(sameIgnoringCase("NET", "NET="));
}

TEST(StringHelpers, BeginsWithIgnoringCase) {
  EXPECT_TRUE(beginsWithIgnoringCase(" length  Method", " Length"));
  EXPECT_TRUE(beginsWithIgnoringCase("NET=", "net="));
  EXPECT_TRUE(beginsWithIgnoringCase("anything", ""));
  EXPECT_FALSE(beginsWithIgnoringCase("NE", "NET="));
  EXPECT_FALSE(beginsWithIgnoringCase("NOD=", "NODE="));
}

TEST(StringHelpers, ListingTextShowsControlCharactersAsQuestionMarks) {
  EXPECT_EQ(listingText(std::string("a\r\nb\0c\x1a\x1b[2J\x7f", 12)), "a??b?c??[2J?");
  EXPECT_EQ(listingText(" ~\x80\xFF"), " ~\x80\xFF");  // code page 437 shows the rest
}

TEST(StringHelpers, FormatStringHasNoLengthLimit) {
  std::string longName(5000, 'M');
  EXPECT_EQ(formatString("%s - %03d", longName.c_str(), 7), longName + " - 007");
  EXPECT_EQ(formatString("%s", ""), "");
}

}  // namespace
}  // namespace platform
