// The colour markup printer on arbitrary texts, placements, lines and colours, over a window of
// arbitrary place and size on the memory screen.
//
// Input: 8 bytes for the window (left, top, right, bottom, border and shadow, colours), 6 for the
// line (placement, line, background and foreground), then the text. Printing changes only the
// window's picture: the screen stays as it is until the window is shown, and taking the window
// off again puts back every cell.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/memory_console.h"
#include "textwin/markup_printer.h"
#include "tests/fuzz/fuzz_support.h"
#include "textwin/text_window.h"

namespace {

platform::MemoryConsole* screen() {
  static platform::MemoryConsole* memory = [] {
    auto console = std::make_unique<platform::MemoryConsole>();
    platform::MemoryConsole* raw = console.get();
    platform::installConsole(std::move(console));
    return raw;
  }();
  return memory;
}

std::vector<uint8_t> allCells() {
  std::vector<uint8_t> cells(80 * 25 * 2);
  screen()->readRect(1, 1, 80, 25, cells.data());
  return cells;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  screen();
  // A screen with a pattern of its own, so that a cell put back wrongly shows.
  for (int y = 1; y <= 25; ++y) {
    std::vector<uint8_t> row(160);
    for (int x = 0; x < 80; ++x) {
      row[x * 2] = static_cast<uint8_t>('A' + (x + y) % 26);
      row[x * 2 + 1] = static_cast<uint8_t>(x * 3 + y);
    }
    screen()->writeRect(1, y, 80, y, row.data());
  }
  const std::vector<uint8_t> before = allCells();

  FuzzInput in{data, size};
  int16_t left = in.byte() % 82, top = in.byte() % 27;
  int16_t right = in.byte() % 82, bottom = in.byte() % 27;
  uint8_t looks = in.byte();
  int16_t border = static_cast<int16_t>(looks % 4) - 1;
  int16_t shadow = static_cast<int16_t>((looks >> 2) % 4);
  int16_t windowBackground = in.byte() % 8, windowForeground = in.byte() % 16;
  WindowScrollMode = in.byte() & 1;
  int16_t placement = static_cast<int16_t>(in.word());
  if (placement & 0x100) placement = static_cast<int16_t>(PLACE_LEFT_FILL + (placement & 3));
  int16_t line = static_cast<int16_t>(static_cast<int16_t>(in.word()) % 40);
  int16_t background = in.byte(), foreground = in.byte();
  std::string text = in.rest();

  TextWindow window;
  if (WindowCreate(window, left, top, right, bottom, windowBackground, windowForeground, border,
                   shadow) != 0 ||
      !WindowExists(window)) {
    return 0;
  }
  WindowPrint(window, placement, line, background, foreground, text.c_str());
  WindowPrintPlain(window, placement, line, background, foreground, text.c_str());
  WindowPrintf(window, placement, line, background, foreground, "%s", text.c_str());
  WindowPrintfPlain(window, placement, line, background, foreground, "%s//", text.c_str());
  if (allCells() != before) abort();
  WindowShow(window);
  WindowPrint(window, placement, static_cast<int16_t>(line + 1), background, foreground,
              text.c_str());
  WindowFree(window);
  if (allCells() != before) abort();
  return 0;
}
