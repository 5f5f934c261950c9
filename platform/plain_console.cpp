/*
 * Turns console text into UTF-8 lines on a stdio stream. Printed text goes first to the in-memory
 * screen, then through take, which gathers it in line_ until endLine converts, writes and flushes
 * it. Error text bypasses line_ and goes straight to err_.
 */
#include "platform/plain_console.h"

#include "platform/cp437.h"

namespace platform {

PlainConsole::PlainConsole(std::FILE* out, std::FILE* err) : out_(out), err_(err) { visible_ = false; }

PlainConsole::~PlainConsole() {
  // Both streams stay open for their owner, so out_ must still be valid here.
  endLine(false);
  std::fflush(out_);
}

void PlainConsole::endLine(bool evenIfBlank) {
  size_t end = line_.find_last_not_of(' ');
  if (end == std::string::npos && !evenIfBlank) {
    line_.clear();
    return;
  }
  // Trailing blanks are cut: "ab  " has end 1 and keeps 2 characters.
  line_.resize(end == std::string::npos ? 0 : end + 1);
  std::string text = cp437TextToUtf8(line_) + "\n";
  std::fwrite(text.data(), 1, text.size(), out_);
  std::fflush(out_);
  line_.clear();
}

void PlainConsole::take(const std::string& text) {
  for (char c : text) {
    switch (c) {
      case '\n':
        endLine(true);
        break;
      case '\r':
        endLine(false);
        break;
      case 7:  // no bell without a terminal
      case 8:
        break;
      default:
        line_ += c;
        break;
    }
  }
}

// The virtual screen is still kept (windows read it back), but only the text is written.
void PlainConsole::cputs(const std::string& text) {
  MemoryConsole::cputs(text);
  take(text);
}

void PlainConsole::stdoutPuts(const std::string& text) {
  MemoryConsole::stdoutPuts(text);
  take(text);
}

void PlainConsole::errorText(const std::string& line) {
  std::string text = cp437TextToUtf8(line) + "\n";
  std::fwrite(text.data(), 1, text.size(), err_);
  std::fflush(err_);
}

void PlainConsole::windowLine(const std::string& text) {
  // Pending console text goes out first; the assignment below would otherwise discard it.
  endLine(false);
  line_ = text;
  endLine(true);
}

void PlainConsole::flush() { std::fflush(out_); }

}  // namespace platform
