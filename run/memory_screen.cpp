/*
 * Draws the full-screen notice of a failed allocation, with the size asked for and the heap still
 * free, and leaves ending the run to its caller.
 */
#include "run/memory_screen.h"

#include "platform/console.h"
#include "platform/platform.h"

// Straight onto the console, not into a window.
void showMemoryScreen(unsigned long long requestedBytes) {
  // Held at the 32-bit limit: 5000000000 is shown as 4294967295, where plain truncation to 32 bits
  // would give 705032704.
  unsigned long requested =
      static_cast<unsigned long>(requestedBytes > 0xFFFFFFFFull ? 0xFFFFFFFFull : requestedBytes);
  platform::Console& c = platform::console();
  c.setTextBackground(0);
  c.setTextColour(14);
  c.clearScreen();
  c.cputs("\a\a\n\n\n\r                       ****************************\n\r");
  c.setTextColour(15);
  c.cputs("                       An Error Occurred Allocating\n\r");
  c.cprintf("                            %lu Bytes Of Memory\n\r", requested);
  c.cputs("                     Memory Available For Allocation\n\r");
  c.cprintf("                                 %lu Bytes\n\r", platform::freeHeapBytes());
  c.setTextColour(14);
  c.cputs("                       ****************************\n\n\r");
  c.flush();
}
