// Tests of the looping trap report: the boxed text byte for byte in the message file, with and
// without the gathering bag it came out of, and its record in MESSAGE.CTL.
#include "reports/looping_report.h"

#include <vector>

#include "platform/clock.h"
#include "tests/fixtures/message_base_area.h"

namespace {

// The lines of a message as the message file holds them, each ended by CR LF.
std::string dosLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

const std::string kMargin(13, ' ');
const std::string kRule(49, '\xCD');

// The box with `nameLines` in the place of the bag names.
std::vector<std::string> report(const std::vector<std::string>& nameLines) {
  std::vector<std::string> lines = {
      "",
      kMargin + "\xC9" + kRule + "\xBB ",
      kMargin + "\xBA               Quillfen Looping Trap             \xBA ",
      kMargin + "\xBA                                                 \xBA\xB1\xB1 ",
      kMargin + "\xBA  Just wanted to let you know that Quillfen 1.5  \xBA\xB1\xB1 ",
      kMargin + "\xBA  has detected a Looping Bag Traveling Through   \xBA\xB1\xB1 ",
      kMargin + "\xBA  Your System. The Following Bag Has Been Moved  \xBA\xB1\xB1 ",
      kMargin + "\xBA      To C:\\MAILOUT\\LOOPING For Your Disposal    \xBA\xB1\xB1 ",
  };
  lines.insert(lines.end(), nameLines.begin(), nameLines.end());
  const std::vector<std::string> end = {
      kMargin + "\xC8" + kRule + "\xBC\xB1\xB1 ",
      std::string(19, ' ') + std::string(47, '\xB1') + " ",
      "",
      "    Sincerely,",
      "",
      "    Quillfen 1.5",
      "",
  };
  lines.insert(lines.end(), end.begin(), end.end());
  return lines;
}

std::string nameLine(const std::string& name) {
  return kMargin + "\xBA" + std::string(18, ' ') + name + std::string(19, ' ') + "\xBA\xB1\xB1 ";
}

class LoopingReport : public MessageBaseArea {
 protected:
  void SetUp() override {
    MessageBaseArea::SetUp();
    platform::setFixedTime(at(2026, 12, 22, 6, 40));
  }
};

TEST_F(LoopingReport, TopLevelBagNamesTheQuarantineAndTheBag) {
  EXPECT_EQ(reportLoopingBag("", "B0001201.010"), 0);

  std::vector<std::string> lines = report({nameLine("B0001201.010")});
  lines.insert(lines.begin(), "SOM2");
  EXPECT_EQ(messageFile(1), dosLines(lines));
  // A name using all twelve places of an 8.3 name meets the box's right edge.
  EXPECT_EQ(lines[9].find('\xBA', 14), lines[8].find('\xBA', 14));

  const std::string record = lastRecord();
  EXPECT_EQ(numberOf(record), 3u);
  EXPECT_EQ(field(record, 3, 31), "Quillfen 1.5");
  EXPECT_EQ(field(record, 34, 31), "Joan Ames");
  EXPECT_EQ(field(record, 65, 31), "Quillfen LOOP Report");
}

TEST_F(LoopingReport, BagFromAGatheringBagNamesBothAndTwoReportsTakeConsecutiveNumbers) {
  EXPECT_EQ(reportLoopingBag("", "B0001201.010"), 0);
  EXPECT_EQ(reportLoopingBag("G0000201.FR", "B0000501.MO1"), 0);

  std::vector<std::string> first = report({nameLine("B0001201.010")});
  first.insert(first.begin(), "SOM2");
  std::vector<std::string> second = report(
      {nameLine("B0000501.MO1"),
       kMargin + "\xBA            This Bag Was Removed From            \xBA\xB1\xB1 ",
       nameLine("G0000201.FR")});
  second.insert(second.begin(), {"", "SOM3"});
  EXPECT_EQ(messageFile(1), dosLines(first) + dosLines(second));
  EXPECT_EQ(controlFile().size(), 4 * 128u);
  EXPECT_EQ(numberOf(controlFile().substr(2 * 128, 128)), 3u);
  EXPECT_EQ(numberOf(lastRecord()), 4u);
}

TEST_F(LoopingReport, NomsgPostsNothing) {
  runOptions.postMessages = false;
  const auto before = drive->contents();
  EXPECT_EQ(reportLoopingBag("G0000201.FR1", "B0000501.MO1"), 0);
  EXPECT_EQ(drive->contents(), before);
}

}  // namespace
