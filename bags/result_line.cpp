#include "bags/result_line.h"

#include <cstdarg>
#include <cstdio>

#include "run/run_log.h"
#include "run/run_records.h"
#include "textwin/markup_printer.h"

std::string formatString(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  int length = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::string text;
  if (length > 0) {
    text.resize(static_cast<size_t>(length) + 1);
    std::vsnprintf(text.data(), text.size(), format, again);
    text.resize(static_cast<size_t>(length));
  }
  va_end(again);
  return text;
}

void showResultLine(int16_t foreground, const std::string& screenText, const std::string& logText) {
  WindowPrint(runState.mainWindow, static_cast<int16_t>(3 * runState.nestingDepth + 1),
              runState.mainWindowRow, 0, foreground, screenText.c_str());
  raise(runState.mainWindowRow);
  logLine("%s", logText.c_str());
}
