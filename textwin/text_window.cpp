#include "textwin/text_window.h"

#include <algorithm>
#include <new>

#include "platform/console.h"

namespace {

// The whole rectangle, shadow included.
int rectWidth(const TextWindow& w) { return w.right - w.left + 1; }
int rectHeight(const TextWindow& w) { return w.bottom - w.top + 1; }
size_t bufferBytes(int width, int height) {
  return static_cast<size_t>(width + 1) * static_cast<size_t>(height + 1) * 2;
}

// The box: the window without its shadow.
int boxWidth(const TextWindow& w) { return rectWidth(w) - (w.shadowKind != SHADOW_NONE ? 2 : 0); }
int boxHeight(const TextWindow& w) { return rectHeight(w) - (w.shadowKind != SHADOW_NONE ? 1 : 0); }

// Whether the record holds a window that can be drawn: created, at least 3 x 3, buffers of the
// size its geometry asks. Every operation tests this first and does nothing otherwise.
bool usable(const TextWindow& w) {
  if (w.image.empty() || boxWidth(w) < 3 || boxHeight(w) < 3) return false;
  size_t bytes = bufferBytes(rectWidth(w), rectHeight(w));
  return w.image.size() == bytes && w.saved.size() == bytes;
}

uint8_t* cellAt(TextWindow& w, int column, int row) {  // 1-based within the rectangle
  return &w.image[(static_cast<size_t>(row - 1) * rectWidth(w) + (column - 1)) * 2];
}

void monoMap(int16_t& background, int16_t& foreground) {
  background = background > 4 ? 7 : 0;
  if (foreground >= 8) {
    foreground = 15;
  } else {
    foreground = background == 7 ? 0 : 8;
  }
}

// Where the shadow starts, in box rows and columns counted from 1: the products of the box size
// with 0.2 and 0.15 as doubles, truncated. 0.2 as a double lies just above 0.2, so the row is
// d / 5 truncated; 0.15 lies just below 0.15, so a product that would be a whole number falls
// just short of it (40 gives 5, not 6). Whole numbers arise exactly for multiples of 20.
int shadowStartRow(int y1, int y2) { return std::max(2, (y2 - y1) / 5); }
int shadowStartColumn(int x1, int x2) {
  int d = x2 - x1;
  int q = 3 * d / 20;
  if (d > 0 && d % 20 == 0) --q;
  return std::max(2, q);
}

void writeShadowCell(uint8_t* cell, int16_t shadowKind) {
  switch (shadowKind) {
    case SHADOW_DIM:  // keeps the character that lay on the screen
      cell[1] = 7;
      break;
    case SHADOW_BLACK:
      cell[0] = 219;
      cell[1] = 0;
      break;
    case SHADOW_GREY:
      cell[0] = 219;
      cell[1] = 8;
      break;
    default:
      break;
  }
}

void writePicture(TextWindow& w) {
  platform::console().writeRect(w.left, w.top, w.right, w.bottom, w.image.data());
}

// Calls `f` on every cell that WindowClear blanks: the interior, or the whole box when the
// window has no border.
template <typename F>
void forClearableCells(TextWindow& w, F f) {
  int inset = w.borderKind == BORDER_NONE ? 0 : 1;
  for (int row = 1 + inset; row <= boxHeight(w) - inset; ++row) {
    for (int column = 1 + inset; column <= boxWidth(w) - inset; ++column) f(cellAt(w, column, row));
  }
}

}  // namespace

int16_t WindowCreate(TextWindow& w, int16_t x1, int16_t y1, int16_t x2, int16_t y2,
                     int16_t background, int16_t foreground, int16_t border, int16_t shadow) {
  platform::TextInfo info = platform::console().textInfo();
  switch (info.videoMode) {
    case 0:
    case 2:
    case 7:
      w.colourMode = COLOURS_MONO;
      monoMap(background, foreground);
      break;
    case 1:
    case 3:
    case 64:
      w.colourMode = COLOURS_FULL;
      break;
    default:
      break;
  }
  if (x1 < 1 || y1 < 1 || x2 > info.width || y2 > info.height) return 1;
  // Nothing smaller than 3 x 3 (or with its corners swapped) is made.
  if (x2 - x1 < 2 || y2 - y1 < 2) return 1;

  w.left = x1;
  w.top = y1;
  w.right = x2;
  w.bottom = y2;
  w.shown = 0;
  int startRow = 0, startColumn = 0;
  if (shadow != SHADOW_NONE) {
    if (x2 > info.width - 2 || y2 > info.height - 1) {
      shadow = SHADOW_NONE;
    } else {
      w.right = static_cast<int16_t>(x2 + 2);
      w.bottom = static_cast<int16_t>(y2 + 1);
      startRow = shadowStartRow(y1, y2);
      startColumn = shadowStartColumn(x1, x2);
    }
  }
  w.borderKind = border == 1 ? BORDER_SINGLE : border == 2 ? BORDER_DOUBLE : BORDER_NONE;
  w.shadowKind = shadow;

  size_t bytes = bufferBytes(rectWidth(w), rectHeight(w));
  try {
    w.image.assign(bytes, 0);
    w.saved.assign(bytes, 0);
  } catch (const std::bad_alloc&) {
    // No buffers, no window: the record stays empty, and every operation leaves it alone.
    std::vector<uint8_t>().swap(w.image);
    std::vector<uint8_t>().swap(w.saved);
    return 1;
  }
  platform::console().readRect(w.left, w.top, w.right, w.bottom, w.image.data());

  static const uint8_t kBorders[3][6] = {
      {32, 32, 32, 32, 32, 32},          // none
      {218, 196, 191, 179, 192, 217},    // single
      {201, 205, 187, 186, 200, 188},    // double
  };
  const uint8_t* ring = kBorders[w.borderKind == BORDER_NONE ? 0 : w.borderKind];
  uint8_t attribute = static_cast<uint8_t>(16 * (background & 7) + foreground);
  int W = boxWidth(w), H = boxHeight(w);
  for (int row = 1; row <= H; ++row) {
    for (int column = 1; column <= W; ++column) {
      uint8_t ch;
      bool firstColumn = column == 1, lastColumn = column == W;
      if (row == 1) {
        ch = firstColumn ? ring[0] : lastColumn ? ring[2] : ring[1];
      } else if (row == H) {
        ch = firstColumn ? ring[4] : lastColumn ? ring[5] : ring[1];
      } else {
        ch = firstColumn || lastColumn ? ring[3] : ' ';
      }
      uint8_t* cell = cellAt(w, column, row);
      cell[0] = ch;
      cell[1] = attribute;
    }
    if (w.shadowKind != SHADOW_NONE && row >= startRow) {
      writeShadowCell(cellAt(w, W + 1, row), w.shadowKind);
      writeShadowCell(cellAt(w, W + 2, row), w.shadowKind);
    }
  }
  if (w.shadowKind != SHADOW_NONE) {
    for (int column = startColumn; column <= W + 2; ++column) {
      writeShadowCell(cellAt(w, column, H + 1), w.shadowKind);
    }
  }
  platform::console().readRect(w.left, w.top, w.right, w.bottom, w.saved.data());
  return 0;
}

void WindowShow(TextWindow& w) {
  if (!usable(w)) return;
  if (w.shown == 0) platform::console().readRect(w.left, w.top, w.right, w.bottom, w.saved.data());
  writePicture(w);
  w.shown = 1;
}

void WindowHide(TextWindow& w) {
  if (!usable(w)) return;
  platform::console().writeRect(w.left, w.top, w.right, w.bottom, w.saved.data());
  w.shown = 0;
}

void WindowFree(TextWindow& w) {
  if (w.shown == 1) {
    w.shown = 0;
    WindowHide(w);
  }
  std::vector<uint8_t>().swap(w.image);
  std::vector<uint8_t>().swap(w.saved);
  w.echoesLines = false;
}

void WindowClear(TextWindow& w) {
  if (!usable(w)) return;
  forClearableCells(w, [](uint8_t* cell) { cell[0] = ' '; });
  if (w.shown) WindowShow(w);
}

void WindowScrollUp(TextWindow& w) {
  if (!usable(w)) return;
  int interiorColumns = boxWidth(w) - 2, lastLine = boxHeight(w) - 2;
  for (int line = 1; line < lastLine; ++line) {
    std::copy_n(cellAt(w, 2, line + 2), interiorColumns * 2, cellAt(w, 2, line + 1));
  }
  uint8_t* cell = cellAt(w, 2, lastLine + 1);
  for (int column = 0; column < interiorColumns; ++column) cell[column * 2] = ' ';
  if (w.shown) writePicture(w);
}

void WindowMonoColours(TextWindow& w, int16_t* background, int16_t* foreground) {
  if (w.colourMode != COLOURS_MONO) return;
  uint8_t corner = w.image.empty() ? 0 : w.image[1];
  // Bits 4-7 taken as a signed value: the blink bit makes it negative, so that a blinking cell
  // reads as a dark background (0), as the monochrome rule takes every negative colour.
  int16_t b = background ? *background : static_cast<int16_t>(static_cast<int8_t>(corner) >> 4);
  int16_t f = foreground ? *foreground : static_cast<int16_t>(corner & 0x0F);
  monoMap(b, f);
  if (background) *background = b;
  if (foreground) *foreground = f;
}

int16_t WindowMove(TextWindow& w, int16_t x, int16_t y) {
  if (!usable(w)) return 1;
  platform::TextInfo info = platform::console().textInfo();
  int newRight = w.right + (x - w.left), newBottom = w.bottom + (y - w.top);
  if (x < 1 || y < 1 || newRight > info.width || newBottom > info.height) return 1;
  WindowHide(w);
  w.left = x;
  w.top = y;
  w.right = static_cast<int16_t>(newRight);
  w.bottom = static_cast<int16_t>(newBottom);
  WindowShow(w);
  return 0;
}

void WindowFill(TextWindow& w, int16_t foreground, uint8_t character) {
  if (!usable(w)) return;
  WindowMonoColours(w, nullptr, &foreground);
  forClearableCells(w, [&](uint8_t* cell) {
    cell[0] = character;
    if (foreground != -1) cell[1] = static_cast<uint8_t>((cell[1] & 0xF0) + foreground);
  });
  if (w.shown) WindowShow(w);
}
