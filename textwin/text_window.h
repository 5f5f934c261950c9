// Rectangular text-mode windows with a border, an optional drop shadow, a picture of their own
// and the screen cells they cover.
#pragma once

#include <cstdint>
#include <vector>

enum : int16_t { SHADOW_NONE = 0, SHADOW_DIM = 1, SHADOW_BLACK = 2, SHADOW_GREY = 3 };
enum : int16_t { BORDER_NONE = -1, BORDER_SINGLE = 1, BORDER_DOUBLE = 2 };
enum : int16_t { COLOURS_MONO = 1, COLOURS_FULL = 2 };

struct TextWindow {
  int16_t left = 0;
  int16_t top = 0;
  int16_t right = 0;   // with a shadow: the second shadow column
  int16_t bottom = 0;  // with a shadow: the shadow row
  std::vector<uint8_t> image;  // the picture, row by row, two bytes a cell; empty when not created
  std::vector<uint8_t> saved;  // the screen cells under the window from its last show
  int16_t shadowKind = SHADOW_NONE;
  int16_t borderKind = BORDER_NONE;
  int16_t shown = 0;
  int16_t colourMode = 0;
  // Every line printed into it also goes to the console as plain text (the main window's result
  // lines), for output that draws no screen.
  bool echoesLines = false;
};

// Whether the record holds a created window (its buffers are present).
inline bool WindowExists(const TextWindow& w) { return !w.image.empty(); }

int16_t WindowCreate(TextWindow& w, int16_t x1, int16_t y1, int16_t x2, int16_t y2,
                     int16_t background, int16_t foreground, int16_t border, int16_t shadow);
void WindowShow(TextWindow& w);
void WindowHide(TextWindow& w);
void WindowFree(TextWindow& w);
void WindowClear(TextWindow& w);
void WindowScrollUp(TextWindow& w);
// Either pointer may be null (absent).
void WindowMonoColours(TextWindow& w, int16_t* background, int16_t* foreground);
int16_t WindowMove(TextWindow& w, int16_t x, int16_t y);
void WindowFill(TextWindow& w, int16_t foreground, uint8_t character);
