// Test fixture: a fresh in-memory console installed as the console, readable cell by cell.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "platform/memory_console.h"

class ScreenTest : public ::testing::Test {
 protected:
  void SetUp() override { useScreen(3); }
  void TearDown() override { platform::installConsole(std::make_unique<platform::MemoryConsole>()); }

  void useScreen(int videoMode) {
    auto fresh = std::make_unique<platform::MemoryConsole>(80, 25, videoMode);
    screen = fresh.get();
    platform::installConsole(std::move(fresh));
  }

  // Fills the screen with a pattern that differs from cell to cell.
  void paintBackground() {
    for (int y = 1; y <= 25; ++y) {
      for (int x = 1; x <= 80; ++x) {
        uint8_t cell[2] = {static_cast<uint8_t>('A' + (x + y) % 26), static_cast<uint8_t>(0x20 + x % 8)};
        screen->writeRect(x, y, x, y, cell);
      }
    }
  }

  std::string text(int x1, int x2, int row) const { return screen->rowText(row).substr(x1 - 1, x2 - x1 + 1); }

  platform::MemoryConsole* screen = nullptr;
};
