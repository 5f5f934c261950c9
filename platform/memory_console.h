// The in-memory console of the tests: a virtual screen readable cell by cell, with a speaker and
// delays that record instead of sounding and waiting.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/console.h"

namespace platform {

struct SpeakerEvent {
  enum Kind { Tone, Off, Delay, Bell } kind;
  int value;  // hertz for Tone, milliseconds for Delay
};

class MemoryConsole : public Console {
 public:
  explicit MemoryConsole(int width = 80, int height = 25, int videoMode = 3);

  TextInfo textInfo() override;
  void readRect(int left, int top, int right, int bottom, uint8_t* cells) override;
  void writeRect(int left, int top, int right, int bottom, const uint8_t* cells) override;
  void setTextColour(int colour) override;
  void setTextBackground(int colour) override;
  void clearScreen() override;
  void gotoXY(int column, int row) override;
  void setCursorShape(CursorShape shape) override;
  void cputs(const std::string& text) override;
  void stdoutPuts(const std::string& text) override;
  void setDirectVideo(bool direct) override;
  bool visible() const override { return visible_; }
  void errorText(const std::string& line) override;
  void tone(int hertz) override;
  void noTone() override;
  void delay(int milliseconds) override;

  // Test access.
  uint8_t charAt(int column, int row) const;
  uint8_t attrAt(int column, int row) const;
  std::string rowText(int row) const;  // the characters of one row, as code page 437 bytes
  int cursorColumn() const { return cursorX_; }
  int cursorRow() const { return cursorY_; }
  CursorShape cursorShape() const { return cursor_; }
  bool directVideo() const { return directVideo_; }
  int textAttribute() const { return attribute_; }
  const std::vector<SpeakerEvent>& speaker() const { return speaker_; }
  const std::vector<std::string>& errorLines() const { return errorLines_; }
  void setVisible(bool visible) { visible_ = visible; }
  void setVideoMode(int mode) { videoMode_ = mode; }

 protected:
  // Writes one character at the cursor and advances, scrolling as needed.
  void putChar(uint8_t c);
  void scrollUp();

  int width_, height_, videoMode_;
  std::vector<uint8_t> cells_;
  int cursorX_ = 1, cursorY_ = 1;
  int attribute_ = 7;
  CursorShape cursor_ = CursorShape::Normal;
  bool directVideo_ = true;
  bool visible_ = true;
  std::vector<SpeakerEvent> speaker_;
  std::vector<std::string> errorLines_;
  int delayRemainder_ = 0;  // milliseconds not yet added to a fixed clock
};

}  // namespace platform
