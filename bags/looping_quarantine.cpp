#include "bags/looping_quarantine.h"

#include <cstdio>

#include "bags/looping_bags.h"
#include "platform/dos_drive.h"
#include "platform/dos_file.h"

const char kLoopingDirectory[] = "\\MAILOUT\\LOOPING";

namespace {

bool storedInLooping(const std::string& name) {
  platform::FileInfo info;
  return platform::fileInfo(std::string(kLoopingDirectory) + "\\" + name, &info);
}

}  // namespace

void nameNewestLoopingEntry(const std::string& bagName) {
  if (loopingBagList.newest) loopingBagList.newest->name = bagName.substr(0, 12);
}

std::string freeLoopingName(const std::string& bagName) {
  if (!storedInLooping(bagName)) return bagName;
  size_t point = bagName.find('.');
  std::string base = bagName.substr(0, point);
  std::string extension = point == std::string::npos ? std::string() : bagName.substr(point);
  if (base.empty()) return std::string();
  std::string tail = base.size() > 4 ? base.substr(base.size() - 3) : base.substr(1);
  for (int number = 1; number <= 999; ++number) {
    char digits[4];
    std::snprintf(digits, sizeof digits, "%03d", number);
    std::string candidate = base.substr(0, 1) + "~" + digits + tail + extension;
    if (!storedInLooping(candidate)) return candidate;
  }
  return std::string();
}

bool copyToQuarantine(const std::string& bagDirectory, const std::string& bagName,
                      const std::string& storedName) {
  const std::string source = bagDirectory + "\\" + bagName;
  const std::string target = std::string(kLoopingDirectory) + "\\" + storedName;
  platform::FileInfo sourceInfo;
  platform::DosFile in;
  if (storedName.empty() || storedInLooping(storedName) || !platform::fileInfo(source, &sourceInfo) ||
      !in.open(source, "rb"))
    return false;
  platform::DosFile out;
  if (!out.open(target, "wb")) {
    platform::makeDirectory(kLoopingDirectory);
    if (!out.open(target, "wb")) return false;
  }
  char buffer[16384];
  bool complete = true;
  for (size_t got; (got = in.read(buffer, sizeof buffer)) > 0;) out.write(buffer, got);
  complete = !in.error() && out.sync() && !out.error();
  out.close();
  in.close();
  platform::FileInfo copied;
  complete = complete && platform::fileInfo(target, &copied) && copied.size == sourceInfo.size;
  if (!complete) platform::deleteFile(target);
  return complete;
}
