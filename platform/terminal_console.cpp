#include "platform/terminal_console.h"

#include <cerrno>
#include <chrono>
#include <thread>

#include <unistd.h>

#include "platform/cp437.h"

namespace platform {

namespace {

// PC colour numbers in the order of the ANSI colours: PC 1 is blue, ANSI 1 is red.
const int kAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

}  // namespace

TerminalConsole::TerminalConsole(int fd, int width, int height)
    : MemoryConsole(width, height, 3), fd_(fd), drawn_(static_cast<size_t>(width) * height, -1) {}

TerminalConsole::~TerminalConsole() {
  present();
  out_ += "\x1b[0m";
  if (!termCursorShown_) out_ += "\x1b[?25h";
  moveTo(cursorX_, cursorY_);
  send();
  // Lines meant for the error stream while the screen was up (the full-screen display has no room
  // for them) follow now, below what it shows.
  if (!errorLines().empty()) {
    std::string text = cursorX_ == 1 ? "" : "\n";
    for (const std::string& line : errorLines()) text += cp437TextToUtf8(line) + "\n";
    for (size_t done = 0; done < text.size();) {
      ssize_t n = ::write(STDERR_FILENO, text.data() + done, text.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
  }
}

void TerminalConsole::moveTo(int column, int row) {
  if (column == termX_ && row == termY_) return;
  out_ += "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
  termX_ = column;
  termY_ = row;
}

void TerminalConsole::setAttribute(uint8_t attribute) {
  if (attribute == termAttribute_) return;
  int foreground = attribute & 0x0F, background = (attribute >> 4) & 7;
  out_ += "\x1b[0;" + std::to_string((foreground < 8 ? 30 : 90) + kAnsiColour[foreground & 7]) + ";" +
          std::to_string(40 + kAnsiColour[background]);
  if (attribute & 0x80) out_ += ";5";
  out_ += "m";
  termAttribute_ = attribute;
}

void TerminalConsole::present() {
  if (!painted_) {
    // The program takes the screen: whatever the terminal showed goes, then every cell is drawn.
    out_ += "\x1b[0m\x1b[2J";
    painted_ = true;
  }
  for (int y = 1; y <= height_; ++y) {
    for (int x = 1; x <= width_; ++x) {
      size_t i = static_cast<size_t>(y - 1) * width_ + (x - 1);
      int cell = cells_[i * 2] * 256 + cells_[i * 2 + 1];
      if (drawn_[i] == cell) continue;
      moveTo(x, y);
      setAttribute(cells_[i * 2 + 1]);
      out_ += cp437ToUtf8(cells_[i * 2]);
      drawn_[i] = cell;
      // After the last column the terminal's cursor waits to wrap: its place is not known.
      termX_ = x < width_ ? x + 1 : 0;
    }
  }
  if (cursor_ == CursorShape::Normal) moveTo(cursorX_, cursorY_);
  send();
}

void TerminalConsole::send() {
  size_t done = 0;
  while (done < out_.size()) {
    ssize_t n = ::write(fd_, out_.data() + done, out_.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // the terminal is gone; nothing more can be shown
    done += static_cast<size_t>(n);
  }
  out_.clear();
}

void TerminalConsole::writeRect(int left, int top, int right, int bottom, const uint8_t* cells) {
  MemoryConsole::writeRect(left, top, right, bottom, cells);
  present();
}

void TerminalConsole::clearScreen() {
  MemoryConsole::clearScreen();
  present();
}

void TerminalConsole::gotoXY(int column, int row) {
  MemoryConsole::gotoXY(column, row);
  present();
}

void TerminalConsole::setCursorShape(CursorShape shape) {
  MemoryConsole::setCursorShape(shape);
  bool show = shape == CursorShape::Normal;
  if (show != termCursorShown_) {
    out_ += show ? "\x1b[?25h" : "\x1b[?25l";
    termCursorShown_ = show;
  }
  present();
}

void TerminalConsole::cputs(const std::string& text) {
  MemoryConsole::cputs(text);
  present();
  for (char c : text) {
    if (c == 7) out_ += '\a';
  }
  send();
}

void TerminalConsole::stdoutPuts(const std::string& text) {
  MemoryConsole::stdoutPuts(text);
  present();
}

// A falling run of tones is one bell: the first tone rings it, switching off ends the run.
void TerminalConsole::tone(int hertz) {
  MemoryConsole::tone(hertz);
  if (!toneSounding_) {
    out_ += '\a';
    send();
    toneSounding_ = true;
  }
}

void TerminalConsole::noTone() {
  MemoryConsole::noTone();
  toneSounding_ = false;
}

void TerminalConsole::delay(int milliseconds) {
  present();
  if (milliseconds > 0) std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void TerminalConsole::flush() { present(); }

}  // namespace platform
