#include "platform/memory_console.h"

#include <algorithm>
#include <cstring>

#include "platform/clock.h"

namespace platform {

MemoryConsole::MemoryConsole(int width, int height, int videoMode)
    : width_(width), height_(height), videoMode_(videoMode),
      cells_(static_cast<size_t>(width) * height * 2) {
  for (size_t i = 0; i < cells_.size(); i += 2) {
    cells_[i] = ' ';
    cells_[i + 1] = 7;
  }
}

TextInfo MemoryConsole::textInfo() { return TextInfo{videoMode_, width_, height_}; }

// Rectangles are clipped to the screen: cells of the buffer that fall outside are skipped
// (writing) or left as they are (reading), as a video BIOS would ignore them.
void MemoryConsole::readRect(int left, int top, int right, int bottom, uint8_t* cells) {
  for (int y = top; y <= bottom; ++y) {
    for (int x = left; x <= right; ++x, cells += 2) {
      if (x < 1 || y < 1 || x > width_ || y > height_) continue;
      size_t i = (static_cast<size_t>(y - 1) * width_ + (x - 1)) * 2;
      cells[0] = cells_[i];
      cells[1] = cells_[i + 1];
    }
  }
}

void MemoryConsole::writeRect(int left, int top, int right, int bottom, const uint8_t* cells) {
  // Row by row, each clipped to the screen: a window is redrawn whole for every line it scrolls.
  const int rowCells = right - left + 1;
  const int from = std::max(left, 1), to = std::min(right, width_);
  if (rowCells <= 0 || from > to) return;
  for (int y = top; y <= bottom; ++y, cells += 2 * rowCells) {
    if (y < 1 || y > height_) continue;
    size_t i = (static_cast<size_t>(y - 1) * width_ + (from - 1)) * 2;
    std::memcpy(&cells_[i], cells + 2 * (from - left), static_cast<size_t>(to - from + 1) * 2);
  }
}

void MemoryConsole::setTextColour(int colour) { attribute_ = (attribute_ & 0x70) | (colour & 0x8F); }

void MemoryConsole::setTextBackground(int colour) {
  attribute_ = (attribute_ & 0x8F) | ((colour & 7) << 4);
}

void MemoryConsole::clearScreen() {
  for (size_t i = 0; i < cells_.size(); i += 2) {
    cells_[i] = ' ';
    cells_[i + 1] = static_cast<uint8_t>(attribute_);
  }
  cursorX_ = 1;
  cursorY_ = 1;
}

// A position off the screen is ignored, as the DOS console does.
void MemoryConsole::gotoXY(int column, int row) {
  if (column < 1 || row < 1 || column > width_ || row > height_) return;
  cursorX_ = column;
  cursorY_ = row;
}

void MemoryConsole::setCursorShape(CursorShape shape) { cursor_ = shape; }

void MemoryConsole::scrollUp() {
  size_t rowBytes = static_cast<size_t>(width_) * 2;
  std::copy(cells_.begin() + rowBytes, cells_.end(), cells_.begin());
  for (size_t i = cells_.size() - rowBytes; i < cells_.size(); i += 2) {
    cells_[i] = ' ';
    cells_[i + 1] = static_cast<uint8_t>(attribute_);
  }
}

void MemoryConsole::putChar(uint8_t c) {
  switch (c) {
    case '\n':
      if (cursorY_ < height_) ++cursorY_; else scrollUp();
      return;
    case '\r':
      cursorX_ = 1;
      return;
    case 7:
      speaker_.push_back({SpeakerEvent::Bell, 0});
      return;
    case 8:
      if (cursorX_ > 1) --cursorX_;
      return;
    default:
      break;
  }
  size_t i = (static_cast<size_t>(cursorY_ - 1) * width_ + (cursorX_ - 1)) * 2;
  cells_[i] = c;
  cells_[i + 1] = static_cast<uint8_t>(attribute_);
  if (cursorX_ < width_) {
    ++cursorX_;
  } else {
    cursorX_ = 1;
    if (cursorY_ < height_) ++cursorY_; else scrollUp();
  }
}

void MemoryConsole::cputs(const std::string& text) {
  for (unsigned char c : text) putChar(c);
}

// The standard output stream translates a line feed into carriage return and line feed.
void MemoryConsole::stdoutPuts(const std::string& text) {
  for (unsigned char c : text) {
    if (c == '\n') putChar('\r');
    putChar(c);
  }
}

void MemoryConsole::setDirectVideo(bool direct) { directVideo_ = direct; }

void MemoryConsole::errorText(const std::string& line) { errorLines_.push_back(line); }

void MemoryConsole::tone(int hertz) { speaker_.push_back({SpeakerEvent::Tone, hertz}); }

void MemoryConsole::noTone() { speaker_.push_back({SpeakerEvent::Off, 0}); }

// A delay passes no real time; it moves a fixed clock on (in whole seconds, the rest kept).
void MemoryConsole::delay(int milliseconds) {
  speaker_.push_back({SpeakerEvent::Delay, milliseconds});
  if (milliseconds <= 0) return;
  delayRemainder_ += milliseconds;
  advanceFixedTime(delayRemainder_ / 1000);
  delayRemainder_ %= 1000;
}

uint8_t MemoryConsole::charAt(int column, int row) const {
  return cells_[(static_cast<size_t>(row - 1) * width_ + (column - 1)) * 2];
}

uint8_t MemoryConsole::attrAt(int column, int row) const {
  return cells_[(static_cast<size_t>(row - 1) * width_ + (column - 1)) * 2 + 1];
}

std::string MemoryConsole::rowText(int row) const {
  std::string text;
  for (int x = 1; x <= width_; ++x) text += static_cast<char>(charAt(x, row));
  return text;
}

}  // namespace platform
