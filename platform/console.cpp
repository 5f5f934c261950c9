#include "platform/console.h"

#include <cstdarg>
#include <cstdio>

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
  if (isatty(STDOUT_FILENO)) return std::make_unique<TerminalConsole>(STDOUT_FILENO);
  return std::make_unique<PlainConsole>(stdout, stderr);
}

}  // namespace platform
