#include "platform/terminal_console.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/plain_console.h"

namespace platform {
namespace {

// A temporary file standing in for the terminal; reads back what was sent since the last look.
class Capture {
 public:
  Capture() : file_(std::tmpfile()) {}
  ~Capture() { std::fclose(file_); }
  std::FILE* file() { return file_; }
  int fd() { return fileno(file_); }
  // What the console has sent once it flushes.
  std::string fresh(Console& console) {
    console.flush();
    return fresh();
  }
  std::string fresh() {
    std::fflush(file_);
    std::string all = readAll();
    std::string news = all.substr(seen_);
    seen_ = all.size();
    return news;
  }
  std::string readAll() {
    std::fflush(file_);
    std::string all;
    std::rewind(file_);
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file_)) > 0) all.append(buffer, n);
    std::fseek(file_, 0, SEEK_END);
    return all;
  }

 private:
  std::FILE* file_;
  size_t seen_ = 0;
};

TEST(TerminalConsole, RectangleIsSentAsCursorMovesColoursAndUtf8) {
  Capture terminal;
  TerminalConsole c(terminal.fd());
  c.setCursorShape(CursorShape::Hidden);
  std::string first = terminal.fresh(c);
  EXPECT_EQ(first.rfind("\x1b[?25l\x1b[0m\x1b[2J\x1b[1;1H\x1b[0;37;40m ", 0), 0u);  // the whole screen, once
  EXPECT_EQ(first.size(), 30u + 2000 + 8 * 6 + 16 * 7);  // and a cursor move per further row

  const uint8_t cells[] = {218, 0x1F, 196, 0x1F, 191, 0x4E,  //
                           179, 0x1F, 'A', 0x9C, 179, 0x1F};
  c.writeRect(10, 5, 12, 6, cells);
  EXPECT_EQ(terminal.fresh(c),
            "\x1b[5;10H\x1b[0;97;44m┌─\x1b[0;93;41m┐"
            "\x1b[6;10H\x1b[0;97;44m│\x1b[0;91;44;5mA\x1b[0;97;44m│");
  c.writeRect(10, 5, 12, 6, cells);  // nothing changed, nothing sent
  EXPECT_EQ(terminal.fresh(c), "");

  // The last column leaves the terminal's cursor waiting to wrap: the next cell is placed.
  const uint8_t edge[] = {'x', 0x07, 'y', 0x07};
  c.writeRect(80, 1, 80, 2, edge);
  EXPECT_EQ(terminal.fresh(c), "\x1b[1;80H\x1b[0;37;40mx\x1b[2;80Hy");
}

// A bordered window of 60 columns over rows 2..19, its interior lines numbered from `first`:
// what a scrolling window writes for each line it prints.
std::vector<uint8_t> windowLines(int first) {
  std::vector<uint8_t> cells;
  for (int row = 2; row <= 19; ++row) {
    bool border = row == 2 || row == 19;
    std::string text = border ? std::string(58, '\xCD') : "line " + std::to_string(first + row - 3);
    text.resize(58, ' ');
    text = (border ? "\xC9" : "\xBA") + text + (border ? "\xBB" : "\xBA");
    for (char c : text) {
      cells.push_back(static_cast<uint8_t>(c));
      cells.push_back(0x1F);
    }
  }
  return cells;
}

TEST(TerminalConsole, ScrolledWindowMovesTheTerminalRowsAndDrawsOnlyTheNewLine) {
  Capture terminal;
  TerminalConsole c(terminal.fd());
  c.setCursorShape(CursorShape::Hidden);
  c.writeRect(11, 2, 70, 19, windowLines(1).data());
  EXPECT_GT(terminal.fresh(c).size(), 1000u);

  c.writeRect(11, 2, 70, 19, windowLines(2).data());
  std::string scrolled = terminal.fresh(c);
  // The interior rows move up by one; the new last line is drawn across the screen's width
  // (the row scrolled in is blank on the terminal, in a colour it chooses).
  EXPECT_EQ(scrolled.rfind("\x1b[3;18r\x1b[18;1H\x1b" "D", 0), 0u) << scrolled;
  EXPECT_NE(scrolled.find("line 17"), std::string::npos);
  EXPECT_EQ(scrolled.find("line 16"), std::string::npos);
  EXPECT_LT(scrolled.size(), 200u);

  // Two lines at once move by two, in the region already set.
  c.writeRect(11, 2, 70, 19, windowLines(4).data());
  scrolled = terminal.fresh(c);
  EXPECT_EQ(scrolled.rfind("\r\x1b" "D\x1b" "D", 0), 0u) << scrolled;
  EXPECT_LT(scrolled.size(), 400u);

  // Contents that are no shift of what is shown are drawn cell by cell, with no scroll.
  std::vector<uint8_t> other = windowLines(4);
  for (size_t i = 60 * 2; i + 60 * 2 < other.size(); i += 2 * 60 * 2) other[i + 2 * 2] = 'X';
  c.writeRect(11, 2, 70, 19, other.data());
  EXPECT_EQ(terminal.fresh(c).find("\x1b" "D"), std::string::npos);
}

TEST(TerminalConsole, ScrollRegionIsGivenBackAtTheEnd) {
  Capture terminal;
  {
    TerminalConsole c(terminal.fd());
    c.setCursorShape(CursorShape::Hidden);
    c.writeRect(11, 2, 70, 19, windowLines(1).data());
    c.writeRect(11, 2, 70, 19, windowLines(2).data());
    terminal.fresh(c);
  }
  EXPECT_EQ(terminal.fresh().rfind("\x1b[r\x1b[0m", 0), 0u);
}

TEST(TerminalConsole, VisibleCursorFollowsTheOutputAndIsLeftShown) {
  Capture terminal;
  {
    TerminalConsole c(terminal.fd());
    c.flush();
    terminal.fresh(c);
    c.gotoXY(3, 2);
    c.setTextColour(2);
    c.cputs("ok\n\r");
    EXPECT_EQ(terminal.fresh(c), "\x1b[2;3H\x1b[32mok\x1b[3;1H");  // only the foreground changes
    c.setCursorShape(CursorShape::Hidden);
    EXPECT_EQ(terminal.fresh(c), "\x1b[?25l");
    c.gotoXY(1, 20);
  }
  EXPECT_EQ(terminal.fresh(), "\x1b[0m\x1b[?25h\x1b[20;1H");
}

TEST(TerminalConsole, ToneSequenceRingsTheBellOnce) {
  Capture terminal;
  TerminalConsole c(terminal.fd());
  c.setCursorShape(CursorShape::Hidden);
  terminal.fresh(c);
  for (int hz = 800; hz > 75; hz -= 75) c.tone(hz);
  c.noTone();
  EXPECT_EQ(terminal.fresh(c), "\a");
  c.tone(800);
  c.noTone();
  c.cputs("\a\a");
  EXPECT_EQ(terminal.fresh(c), "\a\a\a");
}

TEST(TerminalConsole, BothVideoSettingsSendTheSameBytes) {
  std::string sent[2];
  for (int direct = 0; direct < 2; ++direct) {
    Capture terminal;
    {
      TerminalConsole c(terminal.fd());
      c.setDirectVideo(direct == 1);
      c.setTextBackground(4);
      c.clearScreen();
      c.cputs("\xC9\xCD\xBB");
    }
    sent[direct] = terminal.readAll();
  }
  EXPECT_EQ(sent[0], sent[1]);
  EXPECT_NE(sent[0].find("╔═╗"), std::string::npos);
}

TEST(PlainConsole, ConsoleTextBecomesPlainLines) {
  Capture out, err;
  {
    PlainConsole c(out.file(), err.file());
    EXPECT_FALSE(c.visible());
    c.setTextColour(14);
    c.cputs("Standby...\r");
    c.cputs("          \r");
    c.cputs("\a\aStatistics \xCD\xCD   \n\r");
    c.gotoXY(5, 5);
    c.cputs("a\n\rb\n\r");
    c.stdoutPuts("\n\n");
    c.errorText("Unable To Locate Net/Node Info From");
    c.tone(800);
    c.delay(3500);
    c.noTone();
    for (const SpeakerEvent& e : c.speaker()) EXPECT_EQ(e.kind, SpeakerEvent::Bell);
    c.cputs("tail   ");
  }
  EXPECT_EQ(out.readAll(), "Standby...\nStatistics ══\na\nb\n\n\ntail\n");
  EXPECT_EQ(err.readAll(), "Unable To Locate Net/Node Info From\n");
}

}  // namespace
}  // namespace platform
