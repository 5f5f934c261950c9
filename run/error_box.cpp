#include "run/error_box.h"

#include "platform/console.h"
#include "platform/dos_drive.h"
#include "textwin/markup_printer.h"
#include "textwin/text_window.h"

namespace {

// One interior row of a box: a fixed text (read with markup), or the caller's text (shown as it
// is), or nothing.
struct BoxLine {
  enum Source { Empty, Fixed, Caller } source;
  const char* text;
  int16_t colour;
};

struct BoxKind {
  BoxLine lines[4];
  int toneStep;   // Hz
  int pause;      // ms
};

const BoxKind& boxKind(ErrorBoxKind kind) {
  static const BoxKind kinds[] = {
      // ChangeDirectoryFailed
      {{{BoxLine::Fixed, "ERROR", 15},
        {BoxLine::Fixed, "Unable To Change Directory To", 14},
        {BoxLine::Empty, nullptr, 0},
        {BoxLine::Caller, nullptr, 15}},
       75, 4500},
      // HostPathUnset
      {{{BoxLine::Empty, nullptr, 0},
        {BoxLine::Fixed, "GTPATH Environment Variable", 15},
        {BoxLine::Fixed, "Has Not Been Set", 15},
        {BoxLine::Empty, nullptr, 0}},
       50, 3500},
      // NetNodeNotFound
      {{{BoxLine::Fixed, "ERROR", 143},
        {BoxLine::Fixed, "Unable To Locate Net/Node Info From", 14},
        {BoxLine::Caller, nullptr, 15},
        {BoxLine::Empty, nullptr, 0}},
       75, 4500},
      // RunLogUnavailable
      {{{BoxLine::Fixed, "Unable To Open Quillfen Log File", 14},
        {BoxLine::Caller, nullptr, 15},
        {BoxLine::Fixed, "Logging Will Not Be Activated This Session", 14},
        {BoxLine::Empty, nullptr, 0}},
       75, 6500},
      // LedgerUnavailable
      {{{BoxLine::Fixed, "Unable To Create Quillfen Bag Ledger", 14},
        {BoxLine::Caller, nullptr, 15},
        {BoxLine::Fixed, "Bags Will Not Be Recorded This Session", 14},
        {BoxLine::Empty, nullptr, 0}},
       75, 6500},
      // RunLockHeld
      {{{BoxLine::Fixed, "Quillfen Is Already Running", 15},
        {BoxLine::Fixed, "Another Run Holds The Run Lock", 14},
        {BoxLine::Caller, nullptr, 15},
        {BoxLine::Fixed, "This Run Leaves Everything As It Is", 14}},
       75, 3500},
      // RunLockUnavailable
      {{{BoxLine::Fixed, "ERROR", 15},
        {BoxLine::Fixed, "Unable To Take The Run Lock", 14},
        {BoxLine::Caller, nullptr, 15},
        {BoxLine::Fixed, "This Run Leaves Everything As It Is", 14}},
       75, 3500},
  };
  return kinds[static_cast<int>(kind)];
}

}  // namespace

void showErrorBox(ErrorBoxKind kind, const std::string& text) {
  const BoxKind& k = boxKind(kind);
  platform::Console& screen = platform::console();
  TextWindow box;
  WindowCreate(box, 5, 10, 77, 15, 4, 15, BORDER_SINGLE, SHADOW_DIM);
  for (int row = 1; row <= 4; ++row) {
    const BoxLine& line = k.lines[row - 1];
    if (line.source == BoxLine::Fixed) {
      WindowPrint(box, PLACE_CENTRE, row, 4, line.colour, line.text);
    } else if (line.source == BoxLine::Caller) {
      WindowPrintPlain(box, PLACE_CENTRE, row, 4, line.colour, text.c_str());
    }
  }
  WindowShow(box);
  if (screen.visible()) {
    int hertz = 800;
    do {
      screen.tone(hertz);
      screen.delay(50);
      hertz -= k.toneStep;
    } while (hertz > k.toneStep);
    screen.noTone();
    screen.delay(k.pause);
  } else {
    // Nobody sees the screen: the message goes to the error stream, without the wait.
    for (const BoxLine& line : k.lines) {
      if (line.source == BoxLine::Fixed) screen.errorText(line.text);
      if (line.source == BoxLine::Caller && !text.empty()) screen.errorText(text);
    }
  }
  WindowFree(box);
}

void enterPatternDirectory(const std::string& pattern) {
  size_t start = pattern.size() >= 2 && pattern[1] == ':' ? 2 : 0;
  size_t lastSeparator = pattern.rfind('\\');
  if (lastSeparator == std::string::npos || lastSeparator < start) return;  // no directory part
  std::string directory = pattern.substr(start, lastSeparator + 1 - start);
  // "\MAILOUT\" names \MAILOUT; the root alone stays "\".
  if (directory.size() > 1) directory.pop_back();
  if (platform::changeDirectory(directory) != 0) {
    showErrorBox(ErrorBoxKind::ChangeDirectoryFailed, directory);
  }
}
