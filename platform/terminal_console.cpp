#include "platform/terminal_console.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

#include <unistd.h>

#include "platform/cp437.h"

namespace platform {

namespace {

// What is drawn collects here and goes to the terminal in one write when this much is pending,
// when the last write is this old, or when the program flushes, waits, rings or starts another
// program; a line at a time would cost a system call (and the terminal a wake-up) for every few
// bytes. The screen seen is never older than the last write's age.
constexpr size_t kSendAtLeast = 16 << 10;
constexpr std::chrono::milliseconds kSendEvery(5);

// PC colour numbers in the order of the ANSI colours: PC 1 is blue, ANSI 1 is red.
const int kAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

}  // namespace

TerminalConsole::TerminalConsole(int fd, int width, int height)
    : MemoryConsole(width, height, 3), fd_(fd), drawn_(static_cast<size_t>(width) * height, -1) {}

TerminalConsole::~TerminalConsole() {
  present();
  if (scrollTop_ != 0) {
    out_ += "\x1b[r";  // the whole screen scrolls again; the cursor is at the top left
    termX_ = termY_ = 0;
  }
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
  if (row == termY_ && row != 0) {
    // Along the row the cursor is on (or waits at the end of, to wrap): a carriage return, and
    // the column unless it is the first.
    if (termX_ == 0 || column == 1) out_ += '\r';
    if (column > 1) out_ += "\x1b[" + std::to_string(column) + "G";
  } else {
    out_ += "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
  }
  termX_ = column;
  termY_ = row;
}

void TerminalConsole::setAttribute(uint8_t attribute) {
  if (attribute == termAttribute_) return;
  int foreground = attribute & 0x0F, background = (attribute >> 4) & 7;
  std::string colour = std::to_string((foreground < 8 ? 30 : 90) + kAnsiColour[foreground & 7]);
  if (termAttribute_ >= 0 && (termAttribute_ & 0xF0) == (attribute & 0xF0)) {
    // The same background and blink: only the foreground changes.
    out_ += "\x1b[" + colour + "m";
  } else {
    out_ += "\x1b[0;" + colour + ";" + std::to_string(40 + kAnsiColour[background]);
    if (attribute & 0x80) out_ += ";5";
    out_ += "m";
  }
  termAttribute_ = attribute;
}

// A short run of unchanged plain characters in the colour already set, just before the next
// cell to draw on the cursor's row, costs fewer bytes to send again than a cursor move.
void TerminalConsole::fillGap(int column, int row) {
  constexpr int kLongestGap = 3;
  if (row != termY_ || termX_ == 0 || column <= termX_ || column - termX_ > kLongestGap) return;
  size_t first = static_cast<size_t>(row - 1) * width_ + (termX_ - 1);
  size_t end = static_cast<size_t>(row - 1) * width_ + (column - 1);
  for (size_t i = first; i < end; ++i)
    if (cells_[i * 2] < 0x20 || cells_[i * 2] > 0x7E || cells_[i * 2 + 1] != termAttribute_) return;
  for (size_t i = first; i < end; ++i) out_ += static_cast<char>(cells_[i * 2]);
  termX_ = column;
}

void TerminalConsole::present() {
  if (!painted_) {
    // The program takes the screen: whatever the terminal showed goes, then every cell is drawn.
    out_ += "\x1b[0m\x1b[2J";
    painted_ = true;
    markChanged(1, height_);
  }
  const int top = changedTop_, bottom = changedBottom_;
  changedTop_ = changedBottom_ = 0;
  for (int y = top; y >= 1 && y <= bottom; ++y) {
    for (int x = 1; x <= width_; ++x) {
      size_t i = static_cast<size_t>(y - 1) * width_ + (x - 1);
      int cell = cells_[i * 2] * 256 + cells_[i * 2 + 1];
      if (drawn_[i] == cell) continue;
      fillGap(x, y);
      moveTo(x, y);
      setAttribute(cells_[i * 2 + 1]);
      out_ += cp437ToUtf8(cells_[i * 2]);
      drawn_[i] = cell;
      // After the last column the terminal's cursor waits to wrap: its place is not known.
      termX_ = x < width_ ? x + 1 : 0;
    }
  }
  if (cursor_ == CursorShape::Normal) moveTo(cursorX_, cursorY_);
  if (out_.size() >= kSendAtLeast || std::chrono::steady_clock::now() - sentAt_ >= kSendEvery)
    send();
}

void TerminalConsole::markChanged(int top, int bottom) {
  top = std::max(top, 1);
  bottom = std::min(bottom, height_);
  if (top > bottom) return;
  changedTop_ = changedTop_ == 0 ? top : std::min(changedTop_, top);
  changedBottom_ = std::max(changedBottom_, bottom);
}

void TerminalConsole::send() {
  if (out_.empty()) return;
  size_t done = 0;
  while (done < out_.size()) {
    ssize_t n = ::write(fd_, out_.data() + done, out_.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // the terminal is gone; nothing more can be shown
    done += static_cast<size_t>(n);
  }
  out_.clear();
  sentAt_ = std::chrono::steady_clock::now();
}

void TerminalConsole::writeRect(int left, int top, int right, int bottom, const uint8_t* cells) {
  MemoryConsole::writeRect(left, top, right, bottom, cells);
  markChanged(top, bottom);
  if (painted_) scrollToMatch(std::max(top, 1), std::min(bottom, height_), std::max(left, 1),
                              std::min(right, width_));
  present();
}

// Whether the cells of screen row `newRow`, columns `left`..`right`, are those the terminal
// shows in row `shownRow`.
bool TerminalConsole::rowsMatch(int newRow, int shownRow, int left, int right) const {
  for (int x = left; x <= right; ++x) {
    size_t i = static_cast<size_t>(newRow - 1) * width_ + (x - 1);
    size_t shown = static_cast<size_t>(shownRow - 1) * width_ + (x - 1);
    if (drawn_[shown] != cells_[i * 2] * 256 + cells_[i * 2 + 1]) return false;
  }
  return true;
}

// A window that scrolls rewrites its whole rectangle, and after a scroll every row differs from
// the one the terminal shows in its place. Found shifted by a few rows, the longest run of rows
// is moved on the terminal itself (a scroll region and an index per row), and what is left to
// draw is the new rows and whatever else differs.
void TerminalConsole::scrollToMatch(int top, int bottom, int left, int right) {
  constexpr int kLargestShift = 3;
  constexpr int kRowsWorthIt = 2;  // a scroll costs about as much as drawing a short row
  int bestStart = 0, bestEnd = 0, bestShift = 0, bestGain = 0;
  for (int shift = 1; shift <= kLargestShift && shift < bottom - top; ++shift) {
    int start = 0, gain = 0;
    for (int y = top; y <= bottom - shift + 1; ++y) {
      bool shifted = y <= bottom - shift && rowsMatch(y, y + shift, left, right);
      if (shifted) {
        if (start == 0) start = y, gain = 0;
        if (!rowsMatch(y, y, left, right)) ++gain;
        continue;
      }
      if (start != 0 && gain > bestGain) {
        bestStart = start, bestEnd = y - 1, bestShift = shift, bestGain = gain;
      }
      start = 0;
    }
  }
  if (bestGain < kRowsWorthIt) return;
  int regionTop = bestStart, regionBottom = bestEnd + bestShift;
  // The region stays set for the next scroll of the same window (cursor moves and drawing are
  // not bound by it) and goes when the console does. Setting it puts the cursor at the top left.
  if (regionTop != scrollTop_ || regionBottom != scrollBottom_) {
    out_ += "\x1b[" + std::to_string(regionTop) + ";" + std::to_string(regionBottom) + "r";
    scrollTop_ = regionTop;
    scrollBottom_ = regionBottom;
    termX_ = termY_ = 0;
  }
  moveTo(1, regionBottom);
  for (int i = 0; i < bestShift; ++i) out_ += "\x1b" "D";
  // Rows move whole, across the screen's width; the rows scrolled in are blank in a colour that
  // depends on the terminal, so they count as unknown.
  for (int y = regionTop; y <= regionBottom; ++y) {
    int* row = &drawn_[static_cast<size_t>(y - 1) * width_];
    if (y + bestShift <= regionBottom) {
      std::copy_n(row + static_cast<size_t>(bestShift) * width_, width_, row);
    } else {
      std::fill_n(row, width_, -1);
    }
  }
}

void TerminalConsole::clearScreen() {
  MemoryConsole::clearScreen();
  markChanged(1, height_);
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
  markChanged(1, height_);  // it may have scrolled the screen
  present();
  bool bell = false;
  for (char c : text) {
    if (c == 7) out_ += '\a', bell = true;
  }
  if (bell) send();
}

void TerminalConsole::stdoutPuts(const std::string& text) {
  MemoryConsole::stdoutPuts(text);
  markChanged(1, height_);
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
  flush();
  if (milliseconds > 0) std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void TerminalConsole::flush() {
  present();
  send();
}

}  // namespace platform
