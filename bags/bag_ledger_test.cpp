// The bag ledger over a temporary drive: rotation, the lines it writes and the answers it gives
// from the previous ledger.
#include "bags/bag_ledger.h"

#include <gtest/gtest.h>
#include <strings.h>
#include <utime.h>

#include <cstdio>
#include <filesystem>

#include "platform/command.h"
#include "platform/dos_file.h"
#include "tests/fixtures/run_test_area.h"

namespace {

const char kPrevious[] = "GT/QUILLFEN.$$$";
const char kCurrent[] = "GT/QUILLFEN.DAT";

class BagLedger : public RunArea {
 protected:
  void SetUp() override {
    RunArea::SetUp();
    drive->folder("MAILOUT/H");
    platform::setProgramFolder(QF_BIN_DIR);
    clearRecordedInnerNames();
  }
  void TearDown() override {
    closeBagLedger();
    closePreviousLedger();
    clearRecordedInnerNames();
    RunArea::TearDown();
  }

  // Lays out the last run's ledger; "\n" becomes CR LF as a DOS program writes it.
  void lastLedger(const std::string& lines) { drive->write(kCurrent, dosText(lines)); }
  static std::string dosText(const std::string& lines) {
    std::string text;
    for (char c : lines) text += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return text;
  }

  // A file in \MAILOUT of `bytes` bytes, last written at `seconds` (UTC, as the area's clock).
  void bagFile(const std::string& name, size_t bytes, int64_t seconds) {
    drive->write("MAILOUT/" + name, std::string(bytes, 'x'));
    touch("MAILOUT/" + name, seconds);
  }
  void touch(const std::string& relative, int64_t seconds) {
    struct utimbuf times = {static_cast<time_t>(seconds), static_cast<time_t>(seconds)};
    utime(drive->host(relative).c_str(), &times);
    platform::forgetAllListings();
  }
};

// The last run's ledger answers as a rescan of its file from the first line would, for every
// bag: first matching line only, 12 characters without regard to case, read in pieces of 98.
int rescan(const std::string& path, const std::string& name, uint32_t size, uint32_t stamp,
           std::vector<std::string>* inner) {
  inner->clear();
  platform::DosFile file;
  if (!file.open(path, "r")) return LEDGER_NONE;
  std::string line;
  bool found = false;
  while (!found && file.getLine(&line, 99)) {
    found = name.size() >= 12 && line.size() >= 12 && strncasecmp(line.c_str(), name.c_str(), 12) == 0;
  }
  if (!found) return LEDGER_CHANGED;
  unsigned long s = 0, t = 0;
  bool same = line.size() > 13 && std::sscanf(line.c_str() + 13, "%lu %lu", &s, &t) == 2 && s == size &&
              t == stamp;
  std::string next;
  while (file.getLine(&next, 99) && next.size() >= 4 && (next[3] == 'B' || next[3] == 'G')) {
    std::string n = next.substr(3, 12);
    if (n.back() == '\n') n.pop_back();
    inner->push_back(n);
  }
  if (same) return LEDGER_UNCHANGED;
  inner->clear();
  return LEDGER_CHANGED;
}

TEST_F(BagLedger, AnswersFromMemoryEqualARescanOfThePreviousLedger) {
  const std::string longJunk(98, 'x');
  lastLedger(
      "G0000023.104 0000031744 0448099264\n"
      "   B0000001.ZIP\n"
      "   b0000002.zip\n"  // lower case: not an inner name (4th character)
      "   G0000003.ZIP\n"
      "g0000024.104 0000000010 0000000020\n"  // lower-case gathering line
      "   B0000004.ZIP\n"
      "      B0000005.ZIP\n"  // 6 deep ends the list
      "   B0000006.ZIP\n"
      "B0001201.010 0000000812 0448099264\n"
      "b0001201.010 0000000999 0000000001\n"  // second line for the same name: never counts
      "B0001202.010 +000000812 0448099264\n"  // numbers a scan still reads
      "B0001203.010 garbage\n"
      "B0001204.010 99999999999 0448099264\n"  // does not fit 32 bits
      "B0001205.010\n"
      "B01.ZIP 0000000001 0000000002\n"  // a short name is never found
      + longJunk + "B0001206.010 0000000100 0000000200\n"  // a long line goes on as a new piece
      + std::string(96, 'y') + "B0001207.010 0000000100 0000000200\n"  // cut through the name
      "G0000025.104 0000000050 0000000060\n"
      "   B0000007.ZIP" + std::string(83, 'z') + "zzzB0000008.ZIP\n"  // its rest is a piece too
      "   B0A\n"  // short inner line: what it has
      "   G0000009.ZIP 0000000001 0000000002\n"
      "XYZB0000010.ZIP\n"  // only the 4th character counts
      "\n"
      "G0000026.104 0000000070 0000000080\n"
      "   B0000011.ZIP");  // no line end at the end of the file
  openBagLedger();
  struct Query {
    std::string name;
    uint32_t size, stamp;
  };
  const std::vector<Query> queries = {
      {"G0000023.104", 31744, 448099264}, {"g0000023.104", 31744, 448099264},
      {"G0000023.104", 31745, 448099264}, {"G0000024.104", 10, 20},
      {"B0001201.010", 812, 448099264},   {"B0001201.010", 999, 1},
      {"B0001201.010", 812, 448099265},   {"B0001202.010", 812, 448099264},
      {"B0001203.010", 0, 0},             {"B0001204.010", 4294967295u, 448099264},
      {"B0001205.010", 0, 0},             {"B01.ZIP", 1, 2},
      {"B0001206.010", 100, 200},         {"B0001207.010", 100, 200},
      {"G0000025.104", 50, 60},           {"G0000026.104", 70, 80},
      {"B0009999.010", 0, 0},             {"B0001201.0101", 812, 448099264},
      {"xxxxxxxxxxxx", 0, 0},
  };
  const std::string previousPath = std::string("C:\\GT\\QUILLFEN.$$$");
  for (const Query& q : queries) {
    SCOPED_TRACE(q.name + " " + std::to_string(q.size) + " " + std::to_string(q.stamp));
    int answer = testBagLedger(q.name, q.size, q.stamp);
    std::vector<std::string> names = recordedInnerNames();
    std::vector<std::string> expectedNames;
    EXPECT_EQ(answer, rescan(previousPath, q.name, q.size, q.stamp, &expectedNames));
    EXPECT_EQ(names, expectedNames);
  }

  // The rescan itself says what the rules say, for the cases that matter most.
  using Names = std::vector<std::string>;
  EXPECT_EQ(testBagLedger("g0000023.104", 31744, 448099264), LEDGER_UNCHANGED);
  EXPECT_EQ(recordedInnerNames(), (Names{"B0000001.ZIP"}));
  EXPECT_EQ(testBagLedger("G0000024.104", 10, 20), LEDGER_UNCHANGED);
  EXPECT_EQ(recordedInnerNames(), (Names{"B0000004.ZIP"}));
  EXPECT_EQ(testBagLedger("B0001201.010", 999, 1), LEDGER_CHANGED);  // first line only
  EXPECT_EQ(testBagLedger("B0001206.010", 100, 200), LEDGER_UNCHANGED);
  EXPECT_EQ(testBagLedger("B0001207.010", 100, 200), LEDGER_CHANGED);
  EXPECT_EQ(testBagLedger("B01.ZIP", 1, 2), LEDGER_CHANGED);
  EXPECT_EQ(testBagLedger("G0000025.104", 50, 60), LEDGER_UNCHANGED);
  EXPECT_EQ(recordedInnerNames(), (Names{"B0000007.ZIP", "B0000008.ZIP", "B0A", "G0000009.ZIP",
                                         "B0000010.ZIP"}));
  EXPECT_EQ(testBagLedger("G0000026.104", 70, 80), LEDGER_UNCHANGED);
  EXPECT_EQ(recordedInnerNames(), (Names{"B0000011.ZIP"}));
}

TEST_F(BagLedger, ATopLevelBagIsUnchangedOnlyWithItsRecordedSizeAndStamp) {
  lastLedger("B0001201.010 0000000812 0448099264\n");
  openBagLedger();
  EXPECT_EQ(testBagLedger("B0001201.010", 812, 448099264), LEDGER_UNCHANGED);
  EXPECT_EQ(testBagLedger("B0001201.010", 813, 448099264), LEDGER_CHANGED);  // a message came in
  EXPECT_EQ(testBagLedger("B0001201.010", 812, 448099266), LEDGER_CHANGED);  // rewritten since
  EXPECT_EQ(testBagLedger("B0001202.010", 812, 448099264), LEDGER_CHANGED);  // not recorded
}

TEST_F(BagLedger, OpeningRotatesTheLedgerAndTheFirstRunHasNoPreviousOne) {
  openBagLedger();
  EXPECT_FALSE(drive->exists(kPrevious));
  EXPECT_TRUE(drive->exists(kCurrent));
  EXPECT_EQ(testBagLedger("B0001201.010", 0, 0), LEDGER_NONE);
  closeBagLedger();

  // A stale QUILLFEN.$$$ is replaced by the last run's ledger.
  drive->write(kPrevious, "stale\r\n");
  lastLedger("B0001201.010 0000000000 0000000000\n");
  openBagLedger();
  EXPECT_EQ(drive->read(kPrevious), dosText("B0001201.010 0000000000 0000000000\n"));
  EXPECT_EQ(drive->read(kCurrent), "");
  EXPECT_EQ(testBagLedger("B0001201.010", 0, 0), LEDGER_UNCHANGED);
  // Once closed, the previous ledger answers nothing more; its file is the exit summary's.
  closePreviousLedger();
  EXPECT_EQ(testBagLedger("B0001201.010", 0, 0), LEDGER_NONE);
  EXPECT_TRUE(drive->exists(kPrevious));
}

TEST_F(BagLedger, WritesBagLinesInnerNamesAndRewritesInPlace) {
  drive->folder("MAILOUT");
  bagFile("G0000023.104", 31744, at(1993, 5, 21, 14, 30, 0));
  bagFile("B0001201.010", 812, at(2026, 12, 20, 14, 3, 1));  // odd seconds: stamp halves them
  lastLedger("G0000023.104 0000000001 0000000001\n"
             "   B0000001.ZIP\n"
             "   B0000002.ZIP\n");
  openBagLedger();

  runState.nestingDepth = 0;
  long mark = markBagLine();
  writeBagLine("C:\\MAILOUT", "G0000023.104");
  EXPECT_EQ(testBagLedger("G0000023.104", 1, 1), LEDGER_UNCHANGED);
  writeInnerNames();  // the recorded names, 3 deep
  runState.nestingDepth = 1;
  writeInnerName("B0000003.ZIP");
  runState.nestingDepth = 2;
  writeInnerName("B0000004.ZIP");
  runState.nestingDepth = 0;
  writeBagLine("C:\\MAILOUT", "B0001201.010");
  writeBagLine("C:\\MAILOUT", "B0009999.010");  // not there: no line

  // The gathering bag grows with its repack; its line takes the new size where it stood.
  bagFile("G0000023.104", 40000, at(1993, 5, 22, 9, 0, 0));
  rewriteBagLine(mark, "C:\\MAILOUT", "G0000023.104");
  writeInnerName("B0000005.ZIP");
  closeBagLedger();

  EXPECT_EQ(drive->read(kCurrent), dosText("G0000023.104 0000040000 0448153600\n"
                                           "   B0000001.ZIP\n"
                                           "   B0000002.ZIP\n"
                                           "   B0000003.ZIP\n"
                                           "      B0000004.ZIP\n"
                                           "B0001201.010 0000000812 1570009184\n"
                                           "B0000005.ZIP\n"));
  EXPECT_EQ(bagStamp(6837, 29632), 448099264u);  // 21 May 1993 14:30:00
}

TEST_F(BagLedger, ARewriteNeverRunsIntoTheLinesAfterTheMark) {
  drive->folder("MAILOUT");
  openBagLedger();
  long mark = markBagLine();
  writeBagLine("C:\\MAILOUT", "G0000023.104");  // not found: nothing written at the mark
  writeInnerName("B0000001.ZIP");
  bagFile("G0000023.104", 10, at(2026, 1, 1));
  rewriteBagLine(mark, "C:\\MAILOUT", "G0000023.104");
  closeBagLedger();
  EXPECT_EQ(drive->read(kCurrent), dosText("B0000001.ZIP\n"));
}

TEST_F(BagLedger, ALedgerThatCannotBeCreatedLeavesTheRunGoingWithoutLines) {
  screen->setVisible(false);
  runState.hostDirectory = "C:\\NOWHERE\\";
  openBagLedger();
  EXPECT_FALSE(screen->errorLines().empty());
  EXPECT_EQ(screen->errorLines().front().rfind(
                "quillfen: Unable To Create Quillfen Bag Ledger C:\\NOWHERE\\QUILLFEN.DAT (", 0),
            0u)
      << screen->errorLines().front();
  EXPECT_NE(screen->errorLines().front().find("): No such file or directory; Bags Will Not Be "
                                              "Recorded This Session"),
            std::string::npos)
      << screen->errorLines().front();
  EXPECT_EQ(testBagLedger("B0001201.010", 0, 0), LEDGER_NONE);
  EXPECT_EQ(markBagLine(), -1);
  writeBagLine("C:\\MAILOUT", "B0001201.010");
  writeInnerName("B0000001.ZIP");
  writeInnerNames();
  rewriteBagLine(0, "C:\\MAILOUT", "B0001201.010");
  closeBagLedger();
  EXPECT_FALSE(drive->exists("NOWHERE"));
}

TEST_F(BagLedger, ALedgerThatCannotBeMovedAsideIsStillReadAndKept) {
  // A QUILLFEN.$$$ that cannot be deleted (here a folder) blocks the rotation; the read-only
  // ledger cannot be replaced either. Its answers still hold, and the file stays as it was.
  screen->setVisible(false);
  drive->folder(kPrevious);
  lastLedger("B0001201.010 0000000812 0448099264\n");
  drive->readOnly(kCurrent);
  openBagLedger();
  EXPECT_EQ(testBagLedger("B0001201.010", 812, 448099264), LEDGER_UNCHANGED);
  EXPECT_FALSE(screen->errorLines().empty());
  closeBagLedger();
  EXPECT_EQ(drive->read(kCurrent), dosText("B0001201.010 0000000812 0448099264\n"));

  // Writable, it is read first and then replaced by this run's ledger.
  chmod(drive->host(kCurrent).c_str(), 0644);
  openBagLedger();
  EXPECT_EQ(testBagLedger("B0001201.010", 812, 448099264), LEDGER_UNCHANGED);
  EXPECT_EQ(drive->read(kCurrent), "");
}

TEST_F(BagLedger, InsideAChangedGatheringBagNoInnerBagCountsAsRecorded) {
  lastLedger("G0000023.104 0000000001 0000000001\n"
             "   B0000001.ZIP\n"
             "   B0000002.ZIP\n");
  openBagLedger();
  using Names = std::vector<std::string>;
  EXPECT_EQ(testBagLedger("G0000023.104", 1, 1), LEDGER_UNCHANGED);
  EXPECT_EQ(recordedInnerNames(), (Names{"B0000001.ZIP", "B0000002.ZIP"}));
  EXPECT_TRUE(isRecordedInner("b0000002.zip"));
  EXPECT_FALSE(isRecordedInner("B0000003.ZIP"));

  // Rewritten since (a bag added, or one replaced by a newer one of the same name): changed,
  // with no archiver run to decide it, and nothing inside is taken for recorded.
  for (auto [size, stamp] : {std::pair<uint32_t, uint32_t>{2, 1}, {1, 2}}) {
    EXPECT_EQ(testBagLedger("G0000023.104", size, stamp), LEDGER_CHANGED);
    EXPECT_TRUE(recordedInnerNames().empty());
    EXPECT_FALSE(isRecordedInner("B0000001.ZIP"));
  }
  EXPECT_FALSE(drive->exists("MAILOUT/H/QUILLFEN.DAT"));
}

}  // namespace
