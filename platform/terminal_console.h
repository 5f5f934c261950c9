// The console on a terminal: the virtual screen is kept in memory and every change is drawn on the
// terminal with ANSI escape sequences (cursor moves, the 16 colours and blink), code page 437
// shown as UTF-8. The speaker sounds the terminal bell once per tone sequence; delays are real.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "platform/memory_console.h"

namespace platform {

class TerminalConsole : public MemoryConsole {
 public:
  // Draws on the terminal behind file descriptor `fd` (not closed at the end).
  explicit TerminalConsole(int fd, int width = 80, int height = 25);
  // Leaves the terminal usable: colours reset, cursor shown at the screen's cursor position; then
  // writes the lines given to errorText to standard error.
  ~TerminalConsole() override;

  void writeRect(int left, int top, int right, int bottom, const uint8_t* cells) override;
  void clearScreen() override;
  void gotoXY(int column, int row) override;
  void setCursorShape(CursorShape shape) override;
  void cputs(const std::string& text) override;
  void stdoutPuts(const std::string& text) override;
  void tone(int hertz) override;
  void noTone() override;
  void delay(int milliseconds) override;
  void flush() override;

 private:
  // Draws every cell of the changed rows that differs from what the terminal shows, then places
  // the cursor.
  void present();
  // Rows `top`..`bottom` may hold cells the terminal does not show yet.
  void markChanged(int top, int bottom);
  // When rows `top`..`bottom` now hold what the terminal shows a few rows lower, moves the
  // terminal's rows up in a scroll region, so that only the rows that are new get drawn.
  void scrollToMatch(int top, int bottom, int left, int right);
  bool rowsMatch(int newRow, int shownRow, int left, int right) const;
  void moveTo(int column, int row);
  void fillGap(int column, int row);
  void setAttribute(uint8_t attribute);
  void send();

  int fd_;
  std::vector<int> drawn_;  // per cell: character * 256 + attribute on the terminal, -1 unknown
  int termX_ = 0, termY_ = 0;  // the terminal's cursor; 0 when unknown
  int termAttribute_ = -1;
  int scrollTop_ = 0, scrollBottom_ = 0;  // the terminal's scroll region; 0 for the whole screen
  bool termCursorShown_ = true;
  bool toneSounding_ = false;
  bool painted_ = false;
  // The rows that changed since the last present (0 for none): only these are compared, so that
  // a window's line costs its rows, not the whole screen.
  int changedTop_ = 0, changedBottom_ = 0;
  std::string out_;
  std::chrono::steady_clock::time_point sentAt_;
};

}  // namespace platform
