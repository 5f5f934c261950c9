// Writes one line of a window, reading colour markup: two slashes and a code letter set the
// foreground of what follows.
#pragma once

#include <cstdint>

#include "textwin/text_window.h"

enum : int16_t {
  PLACE_LEFT_FILL = 200,
  PLACE_LEFT = 201,
  PLACE_CENTRE = 202,
  PLACE_RIGHT = 203,
};

// 1: a line past the last interior line scrolls the window; 0 (at start): it is dropped.
extern int16_t WindowScrollMode;

void WindowPrint(TextWindow& w, int16_t placement, int16_t line, int16_t background,
                 int16_t foreground, const char* text);
void WindowPrintf(TextWindow& w, int16_t placement, int16_t line, int16_t background,
                  int16_t foreground, const char* format, ...) __attribute__((format(printf, 6, 7)));
void WindowPrintPlain(TextWindow& w, int16_t placement, int16_t line, int16_t background,
                      int16_t foreground, const char* text);
void WindowPrintfPlain(TextWindow& w, int16_t placement, int16_t line, int16_t background,
                       int16_t foreground, const char* format, ...)
    __attribute__((format(printf, 6, 7)));
