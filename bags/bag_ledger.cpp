#include "bags/bag_ledger.h"

#include <cstdio>
#include <unordered_map>

#include "bags/result_line.h"
#include "platform/dos_drive.h"
#include "platform/dos_file.h"
#include "platform/dos_names.h"
#include "platform/string_helpers.h"
#include "run/error_box.h"
#include "run/run_records.h"

namespace {

// The previous ledger is read in pieces of at most this many characters, as a line buffer of 100
// would take them: a longer line goes on as a further piece, which is matched like a line.
constexpr size_t kLedgerPiece = 98;
// A bag name as the ledger compares it: 8-character base, point, 3-character extension.
constexpr size_t kNameLength = 12;

// The last run's ledger, read once when the ledger is opened. `firstPiece` finds, for the first
// 12 characters of a name in upper case, the first piece that begins with them.
struct PreviousLedger {
  bool present = false;
  std::vector<std::string> pieces;
  std::unordered_map<std::string, size_t> firstPiece;
};

PreviousLedger previous;
platform::DosFile newLedger;
// Where the bag lines of this run were written and how many bytes each took, so that a rewrite
// only ever replaces a bag line of the same length.
std::unordered_map<long, size_t> bagLineLengths;
std::vector<std::string> recorded;

void stripLineEnd(std::string* line) {
  if (!line->empty() && line->back() == '\n') line->pop_back();
  if (!line->empty() && line->back() == '\r') line->pop_back();
}

std::string indentation(int depth) { return std::string(depth > 0 ? 3 * size_t(depth) : 0, ' '); }

void readPreviousLedger(const std::string& path) {
  previous = PreviousLedger();
  platform::DosFile file;
  if (!file.open(path, "r")) return;
  previous.present = true;
  std::string piece;
  while (file.getLine(&piece, kLedgerPiece + 1)) {
    if (piece.size() >= kNameLength) {
      previous.firstPiece.emplace(platform::upperCase(piece.substr(0, kNameLength)), previous.pieces.size());
    }
    previous.pieces.push_back(piece);
  }
}

// Whether the size and stamp recorded on a bag line (two unsigned numbers from its 14th character
// on) are these. A line without both numbers records nothing that could be equal.
bool recordedAs(const std::string& bagLine, uint32_t size, uint32_t stamp) {
  unsigned long recordedSize = 0, recordedStamp = 0;
  return bagLine.size() > kNameLength + 1 &&
         std::sscanf(bagLine.c_str() + kNameLength + 1, "%lu %lu", &recordedSize, &recordedStamp) == 2 &&
         recordedSize == size && recordedStamp == stamp;
}

// The inner names directly under the bag line at `index`: every following line whose 4th
// character is "B" or "G" gives up to 12 characters from there; the first other line ends them.
void collectInnerNames(size_t index) {
  for (size_t i = index + 1; i < previous.pieces.size(); ++i) {
    const std::string& piece = previous.pieces[i];
    if (piece.size() < 4 || (piece[3] != 'B' && piece[3] != 'G')) break;
    std::string name = piece.substr(3, kNameLength);
    stripLineEnd(&name);
    recorded.push_back(name);
  }
}

// Bytes a text line takes on disk: every line feed is stored as CR LF.
size_t storedLength(const std::string& line) {
  size_t length = line.size();
  for (char c : line) length += c == '\n';
  return length;
}

// The bag as a directory search finds it. A plain name is looked up on its own, so that writing
// the line of one bag costs the same in a directory of two thousand; with `expected`, it is found
// only while it is that version.
bool findBag(const std::string& path, const std::string& bagName, const platform::FileVersion* expected,
             platform::FileInfo* bag) {
  if (platform::isDosFileName(bagName)) {
    platform::FileVersion version;
    if (!platform::fileInfoAndVersion(path, bag, &version) || (bag->attrib & platform::ATTR_DIRECTORY))
      return false;
    if (expected && !(version == *expected)) return false;
    bag->name = platform::upperCase(bagName);
    return true;
  }
  std::vector<platform::FileInfo> entries = platform::findFiles(path, 0);
  if (entries.empty() || expected) return false;
  *bag = entries.front();
  return true;
}

std::string lineOf(const std::string& name, uint32_t size, uint32_t stamp) {
  return indentation(runState.nestingDepth) +
         platform::formatString("%s %010lu %010lu\n", name.c_str(), static_cast<unsigned long>(size),
                                static_cast<unsigned long>(stamp));
}

std::string bagLineFor(const std::string& bagDirectory, const std::string& bagName,
                       const platform::FileVersion* expected, bool* found) {
  std::string path = bagDirectory;
  if (path.empty() || path.back() != '\\') path += '\\';
  platform::FileInfo bag;
  *found = findBag(path + bagName, bagName, expected, &bag);
  if (!*found) return std::string();
  return lineOf(bag.name, bag.size, bagStamp(bag.date, bag.time));
}

void appendBagLine(const std::string& line) {
  bagLineLengths[newLedger.tell()] = storedLength(line);
  newLedger.write(line);
}

}  // namespace

void openBagLedger() {
  const std::string current = runState.hostDirectory + "QUILLFEN.DAT";
  const std::string last = runState.hostDirectory + "QUILLFEN.$$$";
  platform::deleteFile(last);
  bagLineLengths.clear();
  platform::FileInfo info;
  if (platform::renameFile(current, last) == 0) {
    readPreviousLedger(last);
  } else if (platform::fileInfo(current, &info) && !(info.attrib & platform::ATTR_DIRECTORY)) {
    // The last ledger could not be moved aside (a QUILLFEN.$$$ that cannot be deleted is in
    // the way): it is read where it stands, before the new ledger takes its place.
    readPreviousLedger(current);
  } else {
    previous = PreviousLedger();
  }
  if (!newLedger.open(current, "w")) {
    // The run goes on; its bags are simply not recorded, and the next run processes them again.
    showErrorBox(ErrorBoxKind::LedgerUnavailable, current, platform::errorText(platform::lastError()));
  }
}

void distrustLastRecordedBag() {
  for (size_t i = previous.pieces.size(); i-- > 0;) {
    const std::string& piece = previous.pieces[i];
    if (piece.size() < kNameLength || piece[0] == ' ') continue;
    previous.firstPiece.erase(platform::upperCase(piece.substr(0, kNameLength)));
    return;
  }
}

void closePreviousLedger() { previous = PreviousLedger(); }

bool bagLedgerWritten(int* error) {
  if (!newLedger.isOpen() || newLedger.flush()) return true;
  *error = newLedger.errorNumber();
  return false;
}

void closeBagLedger() {
  newLedger.close();
  bagLineLengths.clear();
}

bool writeBagLine(const std::string& bagDirectory, const std::string& bagName,
                  const platform::FileVersion* expected) {
  bool found = false;
  const std::string line = bagLineFor(bagDirectory, bagName, expected, &found);
  if (!found) return false;
  if (newLedger.isOpen()) appendBagLine(line);
  return true;
}

void writeBagLineAs(const std::string& bagName, uint32_t size, uint32_t stamp) {
  if (newLedger.isOpen()) appendBagLine(lineOf(platform::upperCase(bagName), size, stamp));
}

long markBagLine() { return newLedger.isOpen() ? newLedger.tell() : -1; }

bool rewriteBagLine(long mark, const std::string& bagDirectory, const std::string& bagName,
                    const platform::FileVersion* expected) {
  auto written = bagLineLengths.find(mark);
  if (written == bagLineLengths.end() || !newLedger.isOpen()) return false;
  bool found = false;
  const std::string line = bagLineFor(bagDirectory, bagName, expected, &found);
  // Only a line of the same length may take the place of the one written there; anything else
  // would run into the inner-name lines that follow it.
  if (!found || storedLength(line) != written->second) return false;
  if (newLedger.seek(mark, SEEK_SET) != 0) return false;
  newLedger.write(line);
  newLedger.seek(0, SEEK_END);
  return true;
}

void forgetBagLinesFrom(long mark) {
  if (mark < 0 || !newLedger.isOpen() || !newLedger.truncate(mark)) return;
  for (auto line = bagLineLengths.begin(); line != bagLineLengths.end();)
    line = line->first >= mark ? bagLineLengths.erase(line) : std::next(line);
}

void writeInnerName(const std::string& name) {
  newLedger.write(indentation(runState.nestingDepth) + name + "\n");
}

void writeInnerNames() {
  const std::string indent = indentation(runState.nestingDepth + 1);
  for (const std::string& name : recorded) newLedger.write(indent + name + "\n");
}

namespace {

// The ledger's answer for a bag, and the piece of the previous ledger that records it unchanged.
int ledgerAnswer(const std::string& bagName, uint32_t size, uint32_t stamp, size_t* piece) {
  if (!previous.present) return LEDGER_NONE;
  if (bagName.size() < kNameLength) return LEDGER_CHANGED;
  auto match = previous.firstPiece.find(platform::upperCase(bagName.substr(0, kNameLength)));
  if (match == previous.firstPiece.end()) return LEDGER_CHANGED;
  const std::string& line = previous.pieces[match->second];
  // A bag is unchanged only when it still has the size and stamp recorded for it. The ledger
  // knows an inner bag by its name alone, so once a gathering bag has been rewritten since the
  // last run a recorded name says nothing of what now stands under it (a mailer may have put a
  // newer bag of that name in): every inner bag of a changed gathering bag is processed.
  if (!recordedAs(line, size, stamp)) return LEDGER_CHANGED;
  *piece = match->second;
  return LEDGER_UNCHANGED;
}

}  // namespace

int testBagLedger(const std::string& bagName, uint32_t size, uint32_t stamp) {
  recorded.clear();
  size_t piece = 0;
  const int answer = ledgerAnswer(bagName, size, stamp, &piece);
  if (answer == LEDGER_UNCHANGED) collectInnerNames(piece);
  return answer;
}

int peekBagLedger(const std::string& bagName, uint32_t size, uint32_t stamp) {
  size_t piece = 0;
  return ledgerAnswer(bagName, size, stamp, &piece);
}

bool isRecordedInner(const std::string& name) {
  for (const std::string& inner : recorded) {
    if (platform::sameIgnoringCase(inner, name)) return true;
  }
  return false;
}

void clearRecordedInnerNames() { recorded.clear(); }

const std::vector<std::string>& recordedInnerNames() { return recorded; }
