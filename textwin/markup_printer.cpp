#include "textwin/markup_printer.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "platform/console.h"
#include "platform/dos_format.h"

int16_t WindowScrollMode = 0;

namespace {

// The colour a code letter stands for, or -1 when the letter is no code.
int codeColour(char letter) {
  static const char kLetters[] = "kbgcrmnwKBGCRMYW";
  for (int i = 0; i < 16; ++i) {
    if (kLetters[i] == letter) return i;
  }
  return -1;
}

bool dropped(char c) { return c == '\n' || c == '\r' || c == 7 || c == 8; }

// One step through a text: a dropped character, a colour code (three characters) or a character
// that takes a cell. Returns the characters consumed; 0 at the end.
struct Piece {
  int length = 0;
  int colour = -1;  // a colour code's colour
  bool takesCell = false;
};

inline Piece nextPiece(const char* p, bool markup) {
  Piece piece;
  // Most of a line: a character past '/' is neither dropped nor the start of a colour code.
  if (static_cast<unsigned char>(*p) > '/') {
    piece.length = 1;
    piece.takesCell = true;
    return piece;
  }
  if (*p == '\0') return piece;
  if (dropped(*p)) {
    piece.length = 1;
    return piece;
  }
  if (markup && p[0] == '/' && p[1] == '/' && p[2] != '\0') {
    int colour = codeColour(p[2]);
    if (colour >= 0) {
      piece.length = 3;
      piece.colour = colour;
      return piece;
    }
  }
  piece.length = 1;
  piece.takesCell = true;
  return piece;
}

int visibleLength(const char* text, bool markup) {
  int n = 0;
  for (Piece piece; (piece = nextPiece(text, markup)).length > 0; text += piece.length) {
    if (piece.takesCell) ++n;
  }
  return n;
}

uint8_t newAttribute(uint8_t old, int16_t background, int16_t foreground) {
  if (background == -1 && foreground == -1) return old;
  if (foreground == -1) return static_cast<uint8_t>((old & 0x0F) + 16 * (background & 7));
  if (background == -1) return static_cast<uint8_t>((old & 0xF0) + foreground);
  return static_cast<uint8_t>(16 * (background & 7) + foreground);
}

// The line as text, from the interior column it starts at, markup and dropped characters left
// out. Nothing is cut at the window's edge: the whole line is worth reading.
void echoLine(int column, const char* text, bool markup) {
  std::string plain(static_cast<size_t>(column - 1), ' ');
  for (Piece piece; (piece = nextPiece(text, markup)).length > 0; text += piece.length) {
    if (piece.takesCell) plain += *text;
  }
  platform::console().windowLine(plain);
}

void printLine(TextWindow& w, int16_t placement, int16_t line, int16_t background,
               int16_t foreground, const char* text, bool markup) {
  if (!WindowExists(w) || text == nullptr) return;
  WindowMonoColours(w, &background, &foreground);
  int width = w.right - w.left + 1;
  bool shadow = w.shadowKind != SHADOW_NONE;
  int C = width - (shadow ? 2 : 0) - 2;
  int H = w.bottom - w.top + 1 - (shadow ? 1 : 0);
  if (C < 1 || H < 3) return;
  if (w.image.size() < static_cast<size_t>(width) * (w.bottom - w.top + 1) * 2) return;

  if (line < 0) return;
  if (markup && WindowScrollMode == 1) {
    if (line >= H - 1) {
      WindowScrollUp(w);
      line = static_cast<int16_t>(H - 2);
    }
  } else if (line > H - 1) {
    return;
  }

  int n = visibleLength(text, markup);
  int column;
  switch (placement) {
    case PLACE_LEFT_FILL:
    case PLACE_LEFT:
      column = 1;
      break;
    case PLACE_CENTRE: {
      int start = (C - 1) / 2 - (n - 1) / 2;
      column = 1 + (start > 0 ? start : 0);
      break;
    }
    case PLACE_RIGHT:
      column = 1 + (C - n > 0 ? C - n : 0);
      break;
    default:
      // Placement 0 starts at interior column 1 like the negative ones, so the picture and the
      // row written to the screen agree.
      if (placement >= w.right) return;
      column = placement > 0 ? placement + 1 : 1;
      break;
  }

  if (w.echoesLines) echoLine(column, text, markup);

  uint8_t* row = &w.image[static_cast<size_t>(line) * width * 2];
  auto put = [&](uint8_t ch) {
    uint8_t* cell = row + column * 2;
    cell[0] = ch;
    cell[1] = newAttribute(cell[1], background, foreground);
    ++column;
  };
  for (Piece piece; column <= C && (piece = nextPiece(text, markup)).length > 0;
       text += piece.length) {
    if (piece.colour >= 0) {
      foreground = static_cast<int16_t>(piece.colour);
      if (w.colourMode == COLOURS_MONO) WindowMonoColours(w, &background, &foreground);
    } else if (piece.takesCell) {
      put(static_cast<uint8_t>(*text));
    }
  }
  if (placement == PLACE_LEFT_FILL) {
    while (column <= C) put(' ');
  }

  if (w.shown) {
    int y = w.top + line;
    platform::console().writeRect(w.left + 1, y, w.right - 1, y, row + 2);
  }
}

char printfBuffer[4096];

}  // namespace

void WindowPrint(TextWindow& w, int16_t placement, int16_t line, int16_t background,
                 int16_t foreground, const char* text) {
  printLine(w, placement, line, background, foreground, text, true);
}

void WindowPrintPlain(TextWindow& w, int16_t placement, int16_t line, int16_t background,
                      int16_t foreground, const char* text) {
  printLine(w, placement, line, background, foreground, text, false);
}

// A formatted text longer than the buffer is cut at 4095 characters. "%Fs" takes a string.
void WindowPrintf(TextWindow& w, int16_t placement, int16_t line, int16_t background,
                  int16_t foreground, const char* format, ...) {
  std::string storage;
  va_list args;
  va_start(args, format);
  std::vsnprintf(printfBuffer, sizeof printfBuffer, platform::cFormat(format, &storage), args);
  va_end(args);
  WindowPrint(w, placement, line, background, foreground, printfBuffer);
}

void WindowPrintfPlain(TextWindow& w, int16_t placement, int16_t line, int16_t background,
                       int16_t foreground, const char* format, ...) {
  char buffer[4096];
  std::string storage;
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, platform::cFormat(format, &storage), args);
  va_end(args);
  WindowPrintPlain(w, placement, line, background, foreground, buffer);
}
