// The text-mode console and the speaker.
//
// A virtual screen of cells (character in code page 437, then attribute: bits 0-3 foreground,
// 4-6 background, 7 blink), 80 x 25 in video mode 3. Coordinates are 1-based and inclusive.
// Three realisations share this interface: the terminal (ANSI drawing), plain output (no drawing,
// text only, for runs without a terminal) and memory (tests).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {

struct TextInfo {
  int videoMode = 3;
  int width = 80;
  int height = 25;
};

enum class CursorShape { Hidden, Normal };

class Console {
 public:
  virtual ~Console() = default;

  virtual TextInfo textInfo() = 0;
  // Cell buffers hold the rectangle row by row, two bytes per cell (character, attribute).
  virtual void readRect(int left, int top, int right, int bottom, uint8_t* cells) = 0;
  virtual void writeRect(int left, int top, int right, int bottom, const uint8_t* cells) = 0;

  // Attribute of later console output; setting one keeps the other.
  virtual void setTextColour(int colour) = 0;      // 0-15, +128 blinks
  virtual void setTextBackground(int colour) = 0;  // 0-7
  virtual void clearScreen() = 0;                  // blanks in the current attribute, cursor to 1,1
  virtual void gotoXY(int column, int row) = 0;
  virtual void setCursorShape(CursorShape shape) = 0;

  // Output at the cursor in the current attribute: LF one row down in the same column, CR to
  // column 1, scrolling past the last row, character 7 sounds the bell.
  virtual void cputs(const std::string& text) = 0;
  void cprintf(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // Output through the standard output stream (the exit summary's line feeds), which reaches the
  // same screen: an LF moves to column 1 of the next row.
  virtual void stdoutPuts(const std::string& text) = 0;

  // directVideo: video memory or BIOS services. The screen looks the same either way.
  virtual void setDirectVideo(bool direct) = 0;

  // Whether the screen is seen by anybody. When it is not (plain output), error boxes write their
  // text through errorText instead, and skip their tones and pause.
  virtual bool visible() const = 0;
  virtual void errorText(const std::string& line) = 0;

  // A line printed into a window that echoes its lines (the main window's result lines), as code
  // page 437 text without markup. A drawn screen shows it already; plain output writes it to the
  // standard output as a line of its own.
  virtual void windowLine(const std::string& /*text*/) {}

  // Speaker and delays.
  virtual void tone(int hertz) = 0;
  virtual void noTone() = 0;
  virtual void delay(int milliseconds) = 0;

  // Sends whatever is pending to the device (the terminal draws its changes).
  virtual void flush() {}
};

// The console in use. Until one is installed, a memory console of 80 x 25 serves.
Console& console();
void installConsole(std::unique_ptr<Console> console);

// The console the program uses for its standard output: the terminal when standard output is a
// terminal of at least 80 x 25, plain output otherwise (a smaller terminal is told why on standard
// error).
std::unique_ptr<Console> makeStandardConsole();

}  // namespace platform
