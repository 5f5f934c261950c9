/*
 * Stores looping bags under \MAILOUT\LOOPING and recognises the copies already there. A trap first
 * needs a free name, then a copy that is built in a separate directory and renamed into LOOPING,
 * and only after that the deletion from \MAILOUT. Whether a bag has been stored is decided by its
 * bytes, never by its name, because the stored name may be a numbered variant. The last functions
 * put the result on the screen and, for a bag that stays, in the sysop's notice.
 */
#include "bags/looping_quarantine.h"

#include <cstdio>
#include <cstring>

#include "bags/archiver_commands.h"
#include "bags/looping_bags.h"
#include "bags/result_line.h"
#include "platform/dos_drive.h"
#include "platform/dos_file.h"
#include "platform/string_helpers.h"
#include "run/housekeeping.h"
#include "run/sysop_notice.h"

const char kLoopingDirectory[] = "\\MAILOUT\\LOOPING";

namespace {

bool storedInLooping(const std::string& name) {
  platform::FileInfo info;
  return platform::fileInfo(std::string(kLoopingDirectory) + "\\" + name, &info);
}

// Also false when either file cannot be opened or read, so true is proof of equal content. Both
// files are read in step; a shorter one shows up as a different count, and two empty files are
// equal.
bool sameBytes(const std::string& a, const std::string& b) {
  platform::DosFile first, second;
  if (!first.open(a, "rb") || !second.open(b, "rb")) return false;
  char one[8192], two[8192];
  for (;;) {
    size_t got = first.read(one, sizeof one);
    if (second.read(two, sizeof two) != got || std::memcmp(one, two, got) != 0) return false;
    if (got == 0) return !first.error() && !second.error();
  }
}

}  // namespace

// Call it after appendLoopingEntry: with an empty list the name is dropped, and a name the newest
// entry already has is overwritten. Twelve characters hold a full 8.3 name.
void nameNewestLoopingEntry(const std::string& bagName) {
  if (loopingBagList.newest) loopingBagList.newest->name = bagName.substr(0, 12);
}

namespace {

// The name numbered `number` (1 to 999) that a bag is stored under when its own is taken; empty
// for a name without a base.
std::string numberedLoopingName(const std::string& bagName, int number) {
  size_t point = bagName.find('.');
  std::string base = bagName.substr(0, point);
  std::string extension = point == std::string::npos ? std::string() : bagName.substr(point);
  if (base.empty()) return std::string();
  // Keeps the new base within eight characters: first letter, tilde, three digits and at most
  // three from the old base. B0000300.010 with number 1 becomes B~001300.010; B12.010 becomes
  // B~00112.010.
  std::string tail = base.size() > 4 ? base.substr(base.size() - 3) : base.substr(1);
  char digits[12];
  std::snprintf(digits, sizeof digits, "%03d", number);
  return base.substr(0, 1) + "~" + digits + tail + extension;
}

}  // namespace

// Empty when the own name and all 999 numbered ones are taken, or when a taken name has no base to
// number. copyToQuarantine refuses an empty name.
std::string freeLoopingName(const std::string& bagName) {
  if (!storedInLooping(bagName)) return bagName;
  for (int number = 1; number <= 999; ++number) {
    std::string candidate = numberedLoopingName(bagName, number);
    if (candidate.empty()) break;
    if (!storedInLooping(candidate)) return candidate;
  }
  return std::string();
}

// A match shows only that the name fits: B0000300.010 and B0001300.010 both yield B~001300.010.
// Content has to settle whose copy it is.
bool isLoopingNameOf(const std::string& storedName, const std::string& bagName) {
  if (platform::sameIgnoringCase(storedName, bagName)) return true;
  for (int number = 1; number <= 999; ++number)
    if (platform::sameIgnoringCase(storedName, numberedLoopingName(bagName, number))) return true;
  return false;
}

// Copies only; the source stays where it is. `why` must not be null, and is filled in on every
// failure.
bool copyToQuarantine(const std::string& bagDirectory, const std::string& bagName,
                      const std::string& storedName, std::string* why) {
  const std::string source = bagDirectory + "\\" + bagName;
  const std::string staged = std::string(kTrapDirectory) + "\\" + bagName;
  const std::string target = std::string(kLoopingDirectory) + "\\" + storedName;
  if (storedName.empty()) {
    *why = "every name it could be stored under there is taken";
    return false;
  }
  if (storedInLooping(storedName)) {
    *why = storedName + " there is taken";
    return false;
  }
  // The size is taken before copying, so that a bag which grows or shrinks meanwhile is caught by
  // the comparison below.
  platform::FileInfo sourceInfo;
  platform::DosFile in;
  if (!platform::fileInfo(source, &sourceInfo) || !in.open(source, "rb")) {
    *why = "the bag could not be read: " + systemReason(platform::lastError());
    return false;
  }
  removeTree(kTrapDirectory);
  platform::makeDirectory(kTrapDirectory);
  platform::DosFile out;
  bool complete = out.open(staged, "wb");
  if (complete) {
    char buffer[16384];
    for (size_t got; (got = in.read(buffer, sizeof buffer)) > 0;) out.write(buffer, got);
    // The read loop ends on an error as it does at the end of the file, hence the check here.
    // Syncing comes before the rename, so that the name in LOOPING does not reach the disk ahead
    // of the content.
    complete = !in.error() && out.sync() && !out.error();
    out.close();
  }
  if (!complete) *why = "its copy could not be written: " + namedPath(staged) + ": " + systemReason(platform::lastError());
  in.close();
  platform::FileInfo copied;
  if (complete && (!platform::fileInfo(staged, &copied) || copied.size != sourceInfo.size)) {
    complete = false;
    *why = platform::formatString("its copy came out %lu bytes, not %lu", static_cast<unsigned long>(copied.size),
                                  static_cast<unsigned long>(sourceInfo.size));
  }
  if (complete) {
    platform::makeDirectory(kLoopingDirectory);
    complete = platform::renameFile(staged, target) == 0;
    if (!complete) *why = systemReason(platform::lastError());
  }
  // The bag leaves \MAILOUT only once its copy's name in LOOPING is on the disk: else a power cut
  // could keep the deletion and lose the copy.
  if (complete && platform::flushDirectory(kLoopingDirectory) != 0) {
    complete = false;
    *why = "its copy's name there could not be put on the disk: " + systemReason(platform::lastError());
    // Left there, storedCopyOf would later take it for a finished trap.
    platform::deleteFile(target);
  }
  removeTree(kTrapDirectory);
  return complete;
}

// Finds a copy under whatever name it was stored; comparing sizes first spares reading most files
// that differ. Empty when there is no match or the bag itself is missing.
std::string storedCopyOf(const std::string& dosPath) {
  platform::FileInfo info;
  if (!platform::fileInfo(dosPath, &info)) return std::string();
  for (const platform::FileInfo& stored : platform::findFiles(std::string(kLoopingDirectory) + "\\*.*", 0)) {
    if (stored.size == info.size && sameBytes(dosPath, std::string(kLoopingDirectory) + "\\" + stored.name))
      return stored.name;
  }
  return std::string();
}

bool isStoredCopy(const std::string& dosPath, const std::string& storedName) {
  return sameBytes(dosPath, std::string(kLoopingDirectory) + "\\" + storedName);
}

MemberRemoval takeOutOfMailout(const std::string& bagName, const std::string& storedName, std::string* why) {
  const std::string path = "\\MAILOUT\\" + bagName;
  platform::FileInfo info;
  // A file that no longer matches the stored copy is not deleted: another bag may have arrived
  // under the same name.
  if (!platform::fileInfo(path, &info) || !isStoredCopy(path, storedName)) return MemberRemoval::Removed;
  if (platform::deleteFile(path) == 0 && !platform::fileInfo(path, &info)) return MemberRemoval::Removed;
  if (why)
    *why = "its copy there goes again, since the bag could not be deleted from " + namedPath("\\MAILOUT") + ": " +
           systemReason(platform::lastError());
  return MemberRemoval::Left;
}

void showNotMovedFromMailout(const std::string& name, const std::string& why) {
  const char* text = "Looping Bag NOT Moved To LOOPING, Left In MAILOUT";
  showResultLine(140, platform::formatString("%s  //W<---  //Y%s", name.c_str(), text),
                 platform::formatString("%s  <---  %s", name.c_str(), text));
  tellSysopAndLogOfBag(name, std::string(text) + ": " + namedPath(kLoopingDirectory) + ": " + why);
}

void showTrapLine(const std::string& name, const std::string& text) {
  showResultLine(14, name + " //C- " + text, name + " - " + text);
}
