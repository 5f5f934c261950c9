#include "platform/plain_console.h"

#include "platform/cp437.h"

namespace platform {

namespace {

// Lines collect and go out in one write when this much is pending, when the last write is this
// old, or when the program flushes (before it starts another program, at its end), pauses or
// writes to the standard error: a write for every line would cost a system call for every few
// bytes. What is seen is never older than the last write's age, as on the terminal.
constexpr size_t kSendAtLeast = 16 << 10;
constexpr std::chrono::milliseconds kSendEvery(5);

}  // namespace

PlainConsole::PlainConsole(std::FILE* out, std::FILE* err) : out_(out), err_(err) { visible_ = false; }

PlainConsole::~PlainConsole() {
  endLine(false);
  send();
}

void PlainConsole::endLine(bool evenIfBlank) {
  size_t end = line_.find_last_not_of(' ');
  if (end == std::string::npos && !evenIfBlank) {
    line_.clear();
    return;
  }
  line_.resize(end == std::string::npos ? 0 : end + 1);
  pending_ += cp437TextToUtf8(line_);
  pending_ += '\n';
  line_.clear();
  if (pending_.size() >= kSendAtLeast || std::chrono::steady_clock::now() - sentAt_ >= kSendEvery) send();
}

void PlainConsole::send() {
  if (!pending_.empty()) {
    std::fwrite(pending_.data(), 1, pending_.size(), out_);
    pending_.clear();
  }
  std::fflush(out_);
  sentAt_ = std::chrono::steady_clock::now();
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
  // What came before it on the standard output comes before it where the two streams meet.
  send();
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

void PlainConsole::flush() { send(); }

}  // namespace platform
