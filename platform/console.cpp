#include "platform/console.h"

#include <cstdarg>
#include <cstdio>

#include <sys/ioctl.h>
#include <unistd.h>

#include "platform/dos_format.h"
#include "platform/memory_console.h"
#include "platform/plain_console.h"
#include "platform/terminal_console.h"

namespace platform {

namespace {

std::unique_ptr<Console>& installed() {
  static std::unique_ptr<Console> current;
  return current;
}

}  // namespace

Console& console() {
  std::unique_ptr<Console>& current = installed();
  if (!current) current = std::make_unique<MemoryConsole>();
  return *current;
}

void installConsole(std::unique_ptr<Console> replacement) { installed() = std::move(replacement); }

void Console::cprintf(const char* dosFormat, ...) {
  std::string storage;
  const char* format = cFormat(dosFormat, &storage);
  char small[512];
  va_list args;
  va_start(args, dosFormat);
  va_list again;
  va_copy(again, args);
  int length = std::vsnprintf(small, sizeof small, format, args);
  va_end(args);
  if (length < 0) {
    va_end(again);
    return;
  }
  if (static_cast<size_t>(length) < sizeof small) {
    va_end(again);
    cputs(std::string(small, length));
    return;
  }
  std::string text(static_cast<size_t>(length) + 1, '\0');
  std::vsnprintf(text.data(), text.size(), format, again);
  va_end(again);
  text.resize(length);
  cputs(text);
}

std::unique_ptr<Console> makeStandardConsole() {
  if (isatty(STDOUT_FILENO)) {
    // The screen is 80 x 25 and is drawn from the terminal's top left corner; on a smaller
    // terminal it would wrap and overwrite itself, so the run writes plain text there instead. A
    // terminal that does not tell its size gets the screen.
    const TextInfo screen;
    struct winsize size = {};
    bool known = ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0;
    if (!known || (size.ws_col >= screen.width && size.ws_row >= screen.height))
      return std::make_unique<TerminalConsole>(STDOUT_FILENO);
    std::fprintf(stderr,
                 "quillfen: the terminal is %d x %d, smaller than the %d x %d screen: "
                 "writing plain text instead\n",
                 size.ws_col, size.ws_row, screen.width, screen.height);
  }
  return std::make_unique<PlainConsole>(stdout, stderr);
}

}  // namespace platform
