#include "run/error_box.h"

#include "platform/console.h"
#include "platform/dos_drive.h"
#include "run/run_outcome.h"
#include "run/sysop_notice.h"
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
  // The line on standard error: `before`, the caller's path with its Linux path, the reason, and
  // `after` when there is one.
  const char* before;
  const char* after;
};

const BoxKind& boxKind(ErrorBoxKind kind) {
  static const BoxKind kinds[] = {
      // ChangeDirectoryFailed
      {{{BoxLine::Fixed, "ERROR", 15},
        {BoxLine::Fixed, "Unable To Change Directory To", 14},
        {BoxLine::Empty, nullptr, 0},
        {BoxLine::Caller, nullptr, 15}},
       75, 4500, "Unable To Change Directory To", nullptr},
      // HostPathUnset
      {{{BoxLine::Empty, nullptr, 0},
        {BoxLine::Fixed, "GTPATH Environment Variable", 15},
        {BoxLine::Fixed, "Has Not Been Set", 15},
        {BoxLine::Empty, nullptr, 0}},
       50, 3500, "GTPATH Environment Variable Has Not Been Set", nullptr},
      // NetNodeNotFound
      {{{BoxLine::Fixed, "ERROR", 143},
        {BoxLine::Fixed, "Unable To Locate Net/Node Info From", 14},
        {BoxLine::Caller, nullptr, 15},
        {BoxLine::Empty, nullptr, 0}},
       75, 4500, "Unable To Locate Net/Node Info From", nullptr},
      // RunLogUnavailable
      {{{BoxLine::Fixed, "Unable To Open Quillfen Log File", 14},
        {BoxLine::Caller, nullptr, 15},
        {BoxLine::Fixed, "Logging Will Not Be Activated This Session", 14},
        {BoxLine::Empty, nullptr, 0}},
       75, 6500, "Unable To Open Quillfen Log File", "Logging Will Not Be Activated This Session"},
      // LedgerUnavailable
      {{{BoxLine::Fixed, "Unable To Create Quillfen Bag Ledger", 14},
        {BoxLine::Caller, nullptr, 15},
        {BoxLine::Fixed, "Bags Will Not Be Recorded This Session", 14},
        {BoxLine::Empty, nullptr, 0}},
       75, 6500, "Unable To Create Quillfen Bag Ledger", "Bags Will Not Be Recorded This Session"},
      // RunLockHeld
      {{{BoxLine::Fixed, "Quillfen Is Already Running", 15},
        {BoxLine::Fixed, "Another Run Holds The Run Lock", 14},
        {BoxLine::Caller, nullptr, 15},
        {BoxLine::Fixed, "This Run Leaves Everything As It Is", 14}},
       75, 3500, "Quillfen Is Already Running: Another Run Holds The Run Lock",
       "This Run Leaves Everything As It Is"},
      // RunLockUnavailable
      {{{BoxLine::Fixed, "ERROR", 15},
        {BoxLine::Fixed, "Unable To Take The Run Lock", 14},
        {BoxLine::Caller, nullptr, 15},
        {BoxLine::Fixed, "This Run Leaves Everything As It Is", 14}},
       75, 3500, "Unable To Take The Run Lock", "This Run Leaves Everything As It Is"},
      // MakeDirectoryFailed
      {{{BoxLine::Fixed, "ERROR", 15},
        {BoxLine::Fixed, "Unable To Make Directory", 14},
        {BoxLine::Empty, nullptr, 0},
        {BoxLine::Caller, nullptr, 15}},
       75, 4500, "Unable To Make Directory", nullptr},
      // RunLockHeldByArchiver: the run that took the lock has ended, a program it started has not.
      {{{BoxLine::Fixed, "The Last Run Has Ended, A Program It Started Has Not", 15},
        {BoxLine::Fixed, "And Still Holds The Run Lock", 14},
        {BoxLine::Caller, nullptr, 15},
        {BoxLine::Fixed, "This Run Leaves Everything As It Is", 14}},
       75, 3500, "No Quillfen Is Running, But A Program The Last Run Started Still Holds The Run Lock",
       "This Run Leaves Everything As It Is"},
  };
  return kinds[static_cast<int>(kind)];
}

}  // namespace

namespace {

std::string sysopLine(const BoxKind& k, const std::string& text, const std::string& reason) {
  std::string line = k.before;
  if (!text.empty()) line.append(" ").append(namedPath(text));
  if (!reason.empty()) line.append(": ").append(reason);
  if (k.after) line.append("; ").append(k.after);
  return line;
}

}  // namespace

void showErrorBox(ErrorBoxKind kind, const std::string& text, const std::string& reason) {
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
  }
  // Without a screen nobody sees the box: the error stream has it, without the wait. With one, the
  // box is gone after its pause, and the line below the screen at the end still says what it said.
  // Once the log is open it has the line too.
  tellSysopAndLog(sysopLine(k, text, reason));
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
    showErrorBox(ErrorBoxKind::ChangeDirectoryFailed, directory,
                 systemReason(platform::lastError()));
    noteWorkFailed();
  }
}
