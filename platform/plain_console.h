// The console without a terminal (cron, a CI runner, a terminal too small for the screen): nothing
// is drawn. The main window's lines and the console text reach the standard output as plain UTF-8
// lines, what needs the sysop the standard error; no tones, no pauses.
#pragma once

#include <chrono>
#include <cstdio>
#include <string>

#include "platform/memory_console.h"

namespace platform {

class PlainConsole : public MemoryConsole {
 public:
  PlainConsole(std::FILE* out = stdout, std::FILE* err = stderr);
  // Writes a line still pending (unless it holds only blanks).
  ~PlainConsole() override;

  void cputs(const std::string& text) override;
  void stdoutPuts(const std::string& text) override;
  void errorText(const std::string& line) override;
  void windowLine(const std::string& text) override;
  void tone(int) override {}
  void noTone() override {}
  void delay(int) override { flush(); }
  // Sends what is pending.
  void flush() override;

 private:
  // Console text is collected a line at a time. A line feed ends the line; a carriage return ends
  // it only when it holds more than blanks (a "\n\r" pair gives one line end, and a line that is
  // overwritten by blanks and another carriage return leaves no blank line behind).
  void take(const std::string& text);
  void endLine(bool evenIfBlank);
  void send();

  std::FILE* out_;
  std::FILE* err_;
  std::string line_;
  // Whole lines not sent yet, and when the last were.
  std::string pending_;
  std::chrono::steady_clock::time_point sentAt_{};
};

}  // namespace platform
