// Tests of the host message base writer: where the text goes, the control record byte for byte,
// how GT.CNF and SYSOP.BBS are read, and what is left untouched when a message cannot be posted.
#include "reports/message_base.h"

#include "platform/clock.h"
#include "tests/fixtures/message_base_area.h"

namespace {

using Bytes = std::string;
// The size is passed because the records hold zero bytes, and a std::string built from a bare
// literal would stop at the first one.
Bytes bytes(const char* text, size_t size) { return Bytes(text, size); }

class MessageBase : public MessageBaseArea {
 protected:
  // The clock is fixed after the base has laid out the drive, so the date and time bytes of a
  // record are the same on every run. The base leaves records 1 and 2 in MESSAGE.CTL, so a first
  // post gets number 3.
  void SetUp() override {
    MessageBaseArea::SetUp();
    platform::setFixedTime(at(2026, 12, 20, 14, 30));
  }
  // The body goes through a text stream: its "\n" stands in the message file as "\r\n".
  static int post(const std::string& subject = "Quillfen LOOP Report",
                  const std::string& body = "body\n") {
    return postSysopMessage(subject, [&](platform::DosFile& out) { out.write(body); });
  }
};

// Ten messages share a file. With `last` as the number of the last record, the text goes to file
// last / 10 + 1 under the slot line SOM(last % 10): after 9 comes message 10, in file 1 as SOM9,
// and after 10 comes message 11, in file 2 as SOM0. A blank line parts the new text from earlier
// text, but an empty file gets none.
TEST_F(MessageBase, TextGoesToTheFileAndSlotOfTheNextNumber) {
  const struct {
    uint16_t last;
    const char* before;  // nullptr: no message file yet
    int file;
    const char* after;
  } cases[] = {
      {0, nullptr, 1, "SOM0\r\nbody\r\n"},
      {9, "SOM8\r\nold\r\n", 1, "SOM8\r\nold\r\n\r\nSOM9\r\nbody\r\n"},
      {10, "", 2, "SOM0\r\nbody\r\n"},
      {12345, nullptr, 1235, "SOM5\r\nbody\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.last);
    // Made anew on each turn, because the end of the loop removes the folder with the message
    // files of the case before.
    drive->folder("GT/MSGS/GTMSGS");
    char name[40];
    std::snprintf(name, sizeof name, "GT/MSGS/GTMSGS/%05d.MES", c.file);
    if (c.before != nullptr) drive->write(name, c.before);
    // The fill byte makes a change anywhere in the old record visible; posting may only append
    // after it.
    const Bytes earlier = controlRecord(c.last, 'x');
    drive->write("GT/MSGS/MESSAGE.CTL", earlier);

    EXPECT_EQ(post(), kMessagePosted);

    EXPECT_EQ(drive->read(name), c.after);
    const Bytes ctl = controlFile();
    ASSERT_EQ(ctl.size(), 256u);
    EXPECT_EQ(ctl.substr(0, 128), earlier);
    EXPECT_EQ(numberOf(lastRecord()), c.last + 1u);
    std::filesystem::remove_all(drive->host("GT/MSGS/GTMSGS"));
  }
}

// The new record starts out as a copy of the last one, and each text is written over it only up to
// its terminator. The 0xEE bytes behind a shorter text therefore survive, while the bytes outside
// the text fields are all set afresh.
TEST_F(MessageBase, RecordFieldByFieldKeepsTheUnwrittenBytesOfTheLastOne) {
  drive->write("GT/MSGS/MESSAGE.CTL", controlRecord(1) + controlRecord(41, '\xEE'));
  platform::setFixedTime(at(1992, 5, 7, 9, 5));  // a Thursday

  EXPECT_EQ(post(), kMessagePosted);

  const Bytes keep10(10, '\xEE'), keep18(18, '\xEE'), keep21(21, '\xEE');
  // Offsets: the number 42 (0x2A, low byte first) at 1, the sender at 3, the recipient at 34, the
  // subject at 65, the date at 96, the time at 107 and the weekday at 113. Each of the three texts
  // has 31 bytes, so "Joan Ames" with its terminator takes 10 and leaves 21 old ones.
  const Bytes expected = bytes("\0\x2A\0", 3) + bytes("Quillfen 1.5\0", 13) + keep18 +
                         bytes("Joan Ames\0", 10) + keep21 + bytes("Quillfen LOOP Report\0", 21) +
                         keep10 + bytes(" 5-07-92\0", 9) + bytes("\0\0", 2) +
                         bytes(" 9:05\0", 6) + "\x04" + bytes("\0\0\0\0\x01", 5) + Bytes(9, '\0');
  ASSERT_EQ(expected.size(), 128u);
  EXPECT_EQ(lastRecord(), expected);
  EXPECT_EQ(controlFile().substr(0, 128), controlRecord(1));
}

// Month and hour are padded with a blank, day and minute with a zero, and the year is taken modulo
// 100, so 2000 gives "00". Weekdays count from Sunday as 0.
TEST_F(MessageBase, YearsFrom2000OnKeepTheirTwoPlaces) {
  const struct {
    int64_t when;
    const char* date;
    const char* time;
    char weekday;
  } cases[] = {
      {at(2026, 12, 20, 14, 30), "12-20-26", "14:30", 0},
      {at(2005, 1, 3, 0, 0), " 1-03-05", " 0:00", 1},
      {at(2000, 7, 15, 23, 59), " 7-15-00", "23:59", 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.date);
    platform::setFixedTime(c.when);
    EXPECT_EQ(post(), kMessagePosted);
    const Bytes r = lastRecord();
    // Eight characters of date, their terminator and the two zero bytes that follow at 105 and
    // 106.
    EXPECT_EQ(r.substr(96, 11), Bytes(c.date) + Bytes(3, '\0'));
    EXPECT_EQ(r.substr(107, 6), Bytes(c.time) + Bytes(1, '\0'));
    EXPECT_EQ(r[113], c.weekday);
  }
}

// A name of 31 characters or more takes the whole recipient field, so a reader must stop at the
// field's length and not look for a zero byte.
TEST_F(MessageBase, LongSysopNameFillsItsFieldWithoutTerminator) {
  const Bytes name40 = "Bartholomew Quincey Featherstonehaugh-Ii";
  ASSERT_EQ(name40.size(), 40u);
  drive->write("GT/SYSOP.BBS", "a\r\nb\r\n" + name40 + "\r\n");
  drive->write("GT/MSGS/MESSAGE.CTL", controlRecord(3, '\xEE'));

  EXPECT_EQ(post("Quillfen Status Report"), kMessagePosted);

  // The recipient and the subject are compared in one piece, 31 + 23 bytes from 34: a terminator
  // written past the name would damage the subject's first byte at 65.
  EXPECT_EQ(lastRecord().substr(34, 31 + 23),
            name40.substr(0, 31) + bytes("Quillfen Status Report\0", 23));
}

// Keys count only in capitals, lines too short for a key are passed over, and a value ends at the
// first blank. The recipient is the third line of SYSOP.BBS, found in the host directory or
// through BB=; without such a line the message goes to "Sysop".
TEST_F(MessageBase, ReadsGtCnfAndSysopBbsAsTheHostWritesThem) {
  const struct {
    const char* name;
    const char* gtCnf;
    const char* sysopInHost;  // nullptr: none in the host directory
    const char* sysopInBbs;   // C:\BBS\SYSOP.BBS; nullptr: none
    const char* recipient;
  } cases[] = {
      {"value without backslash", "SM=C:\\GT\\MSGS\r\n", "a\r\nb\r\nJoan Ames\r\n", nullptr,
       "Joan Ames"},
      {"short lines and other case before the key",
       "\r\nS\r\nsm=C:\\NOWHERE\\\r\nSM=\\GT\\MSGS\\ message base\r\n", "a\r\nb\r\nJoan\r\n",
       nullptr, "Joan"},
      {"last line without line end", "BB=C:\\BBS\r\nSM=C:\\GT\\MSGS", nullptr,
       "a\r\nb\r\nKim Oduya\r\n", "Kim Oduya"},
      {"SYSOP.BBS through BB=", "SM=C:\\GT\\MSGS\\\r\nBB=c:\\bbs\\\r\n", nullptr,
       "x\r\ny\r\nLee\r\n", "Lee"},
      {"no SYSOP.BBS anywhere", "SM=C:\\GT\\MSGS\r\nBB=C:\\BBS\r\n", nullptr, nullptr, "Sysop"},
      {"no BB= line", "SM=C:\\GT\\MSGS\r\n", nullptr, "a\r\nb\r\nLee\r\n", "Sysop"},
      {"empty BB= value", "SM=C:\\GT\\MSGS\r\nBB=\r\n", nullptr, nullptr, "Sysop"},
      {"third line missing", "SM=C:\\GT\\MSGS\r\n", "only\r\ntwo\r\n", nullptr, "Sysop"},
      {"third line without line end", "SM=C:\\GT\\MSGS\r\n", "a\r\nb\r\nJoan", nullptr, "Joan"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    drive->write("GT/GT.CNF", c.gtCnf);
    // Both possible copies of SYSOP.BBS are cleared first, or a name left by SetUp or by an
    // earlier case could pass for the one expected here.
    std::filesystem::remove(drive->host("GT/SYSOP.BBS"));
    if (c.sysopInHost != nullptr) drive->write("GT/SYSOP.BBS", c.sysopInHost);
    std::filesystem::remove_all(drive->host("BBS"));
    if (c.sysopInBbs != nullptr) {
      drive->folder("BBS");
      drive->write("BBS/SYSOP.BBS", c.sysopInBbs);
    }
    // The cases share one message base that grows by a record each time, so the size is compared
    // with the one just before the post.
    const size_t before = controlFile().size();

    EXPECT_EQ(post(), kMessagePosted);

    EXPECT_EQ(controlFile().size(), before + 128);
    EXPECT_EQ(field(lastRecord(), 34, 31), c.recipient);
  }
}

// Zero bytes is a valid whole number of records, unlike the 100 bytes refused below: numbering
// starts at 1, and there is no earlier record to copy from.
TEST_F(MessageBase, EmptyControlFileStartsTheNumbering) {
  drive->write("GT/MSGS/MESSAGE.CTL", "");
  EXPECT_EQ(post(), kMessagePosted);
  EXPECT_EQ(controlFile().size(), 128u);
  EXPECT_EQ(numberOf(lastRecord()), 1u);
  EXPECT_EQ(field(lastRecord(), 3, 31), "Quillfen 1.5");
  EXPECT_EQ(messageFile(1), "SOM0\r\nbody\r\n");
}

// Everything is checked before the first byte is written. Refused are also a MESSAGE.CTL that is
// no multiple of 128 bytes long and a last number of 65535, whose successor does not fit the two
// bytes of the number. With /NOMSG the answer is success, yet nothing is written either.
TEST_F(MessageBase, WhatCannotBePostedLeavesEveryFileAsItWas) {
  const struct {
    const char* name;
    int result;
    // A plain function pointer is enough, as the lambdas capture nothing; each one spoils a single
    // thing in an intact area.
    void (*arrange)(platform::TestFolder&);
  } cases[] = {
      {"no GT.CNF", kNoHostConfiguration,
       [](platform::TestFolder& d) { std::filesystem::remove(d.host("GT/GT.CNF")); }},
      {"no SM= line", kNoMessageBase,
       [](platform::TestFolder& d) { d.write("GT/GT.CNF", "BB=C:\\GT\r\nSMX\r\n"); }},
      {"empty SM= value", kNoMessageBase,
       [](platform::TestFolder& d) { d.write("GT/GT.CNF", "SM= C:\\GT\\MSGS\r\n"); }},
      {"no MESSAGE.CTL", kNoMessageBase,
       [](platform::TestFolder& d) { std::filesystem::remove(d.host("GT/MSGS/MESSAGE.CTL")); }},
      {"no GTMSGS", kNoMessageBase,
       [](platform::TestFolder& d) { std::filesystem::remove(d.host("GT/MSGS/GTMSGS")); }},
      {"MESSAGE.CTL shorter than a record", kNoMessageBase,
       [](platform::TestFolder& d) { d.write("GT/MSGS/MESSAGE.CTL", Bytes(100, '\x05')); }},
      {"MESSAGE.CTL with a record cut short", kNoMessageBase,
       [](platform::TestFolder& d) {
         // 128 + 72 = 200 bytes: one whole record and the beginning of another.
         d.write("GT/MSGS/MESSAGE.CTL", controlRecord(7) + controlRecord(8).substr(0, 72));
       }},
      {"last number 65535", kNoMessageBase,
       [](platform::TestFolder& d) { d.write("GT/MSGS/MESSAGE.CTL", controlRecord(65535)); }},
      {"/NOMSG", kMessagePosted, [](platform::TestFolder&) { runOptions.postMessages = false; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a fresh area, since the one before has removed or damaged files. The
    // framework itself calls this pair only once per test.
    TearDown();
    SetUp();
    c.arrange(*drive);
    // The cases change the host's folders directly, so listings remembered from before must not be
    // used for the post.
    platform::forgetAllListings();
    const auto before = drive->contents();
    EXPECT_EQ(post(), c.result);
    EXPECT_EQ(drive->contents(), before);
  }
}

}  // namespace

// A posting that a killed run began: the watcher hears where it stood, and afterwards the message
// counts as there only when its record is; a text left without one is cut off again.
TEST_F(MessageBase, AnInterruptedPostingIsSettledFromWhereItBegan) {
  drive->folder("GT/MSGS/GTMSGS");
  drive->write("GT/MSGS/GTMSGS/00001.MES", "SOM0\r\nold\r\n");
  drive->write("GT/MSGS/MESSAGE.CTL", controlRecord(1));
  MessageAppend where;
  // Called directly because post() passes no watcher. The lengths noted are those before the
  // append: one record of 128 bytes, and "SOM0\r\nold\r\n" with 11.
  EXPECT_EQ(postSysopMessage("Quillfen LOOP Report", [](platform::DosFile& out) { out.write("body\n"); },
                             [&](const MessageAppend& at) { where = at; }),
            kMessagePosted);
  EXPECT_EQ(where.controlLength, 128);
  EXPECT_EQ(where.textLength, 11);
  EXPECT_EQ(where.textPath, "C:\\GT\\MSGS\\GTMSGS\\00001.MES");
  const Bytes posted = drive->read("GT/MSGS/GTMSGS/00001.MES");
  std::string why;
  EXPECT_EQ(settleInterruptedPost(where, &why), InterruptedPost::Posted) << "its record is there";
  EXPECT_EQ(drive->read("GT/MSGS/GTMSGS/00001.MES"), posted);

  // Killed after the text, before the record.
  drive->write("GT/MSGS/MESSAGE.CTL", controlRecord(1));
  // MESSAGE.CTL is back at the noted 128 bytes, so the text counts as left without a record and
  // the file is cut back to 11 bytes.
  EXPECT_EQ(settleInterruptedPost(where, &why), InterruptedPost::NotPosted);
  EXPECT_EQ(drive->read("GT/MSGS/GTMSGS/00001.MES"), "SOM0\r\nold\r\n");

  // A record of someone else's after the place noted: not this posting's, and the texts stay.
  drive->write("GT/MSGS/MESSAGE.CTL", controlRecord(1) + controlRecord(2, 'x'));
  // The full text is put back, since the settling before has cut it off.
  drive->write("GT/MSGS/GTMSGS/00001.MES", posted);
  // Growth of MESSAGE.CTL alone does not prove the posting, as the content of the record is looked
  // at too. Once another record follows, the text is no longer cut.
  EXPECT_EQ(settleInterruptedPost(where, &why), InterruptedPost::NotPosted);
  EXPECT_EQ(drive->read("GT/MSGS/GTMSGS/00001.MES"), posted);
}

// Only the message base that GT.CNF names is settled, and of its next message file only text that
// begins as this program begins a message: any other place a posting line names is left as it is.
TEST_F(MessageBase, AnInterruptedPostingElsewhereThanTheMessageBaseIsUntrusted) {
  drive->folder("GT/MSGS/GTMSGS");
  // One record means that the next message is number 2, so its text belongs in 00001.MES under
  // SOM1.
  drive->write("GT/MSGS/MESSAGE.CTL", controlRecord(1));
  drive->write("GT/MSGS/GTMSGS/00001.MES", "SOM0\r\nold\r\n\r\nSOM1\r\nthe report");
  // Stands for a file that has nothing to do with messages; cutting it at the noted length 0 would
  // empty it.
  drive->write("MAILOUT/G0000400.010", "a gathering bag");
  // The cases fail one check after another: the control file, its length (100 is no multiple of
  // 128), the message file, and the text at the noted length. There, 0 is the start of SOM0,
  // another message's slot, and 20 lies inside "the report".
  const struct {
    MessageAppend where;
    const char* why;
  } cases[] = {
      {{"C:\\MAILOUT\\B0001300.010", 0, "C:\\MAILOUT\\G0000400.010", 0}, "not the message index C:\\GT\\MSGS\\MESSAGE.CTL ("},
      {{"C:\\GT\\MSGS\\MESSAGE.CTL", 100, "C:\\GT\\MSGS\\GTMSGS\\00001.MES", 0}, "no whole number of records"},
      {{"C:\\GT\\MSGS\\MESSAGE.CTL", 128, "C:\\MAILOUT\\G0000400.010", 0}, "where the next message goes"},
      {{"C:\\GT\\MSGS\\MESSAGE.CTL", 128, "C:\\GT\\MSGS\\GTMSGS\\00001.MES", 0}, "not the start of a message"},
      {{"C:\\GT\\MSGS\\MESSAGE.CTL", 128, "C:\\GT\\MSGS\\GTMSGS\\00001.MES", 20}, "not the start of a message"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    const auto before = drive->contents();
    std::string why;
    EXPECT_EQ(settleInterruptedPost(c.where, &why), InterruptedPost::Untrusted);
    EXPECT_NE(why.find(c.why), std::string::npos) << why;
    EXPECT_EQ(drive->contents(), before);
  }
  // The same file at the length where the posting's slot line begins: cut off again.
  std::string why;
  // The control path is matched without regard to case or to the kind of slash. At 11 begins the
  // blank line before SOM1, which goes together with the text.
  EXPECT_EQ(settleInterruptedPost({"c:/gt/msgs/message.ctl", 128, "C:\\GT\\MSGS\\GTMSGS\\00001.MES", 11}, &why),
            InterruptedPost::NotPosted);
  EXPECT_EQ(drive->read("GT/MSGS/GTMSGS/00001.MES"), "SOM0\r\nold\r\n");
}
