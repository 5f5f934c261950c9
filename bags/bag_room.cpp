#include "bags/bag_room.h"

#include <algorithm>

#include "platform/string_helpers.h"
#include "route/message_scanner.h"

namespace {

uint64_t inBlocks(uint64_t bytes, uint64_t block) { return (bytes + block - 1) / block * block; }

}  // namespace

BagRoom roomForBag(const std::vector<uint64_t>& lengths, bool messages, uint64_t bagSize, uint64_t block,
                   bool inPlace) {
  if (block == 0) block = 1;
  BagRoom room;
  uint64_t onDisk = 0, largest = 0;
  for (uint64_t length : lengths) {
    room.unpack += length;
    onDisk += inBlocks(length, block);
    largest = std::max(largest, length);
  }
  const uint64_t rewrite = messages && !lengths.empty() ? inBlocks(rewriteRoom(largest, inPlace), block) : 0;
  // The repack writes the bag anew, a little longer by what the rewrite added to each member.
  const uint64_t repack = inBlocks(bagSize + lengths.size() * rewriteRoom(0, true), block);
  // (The listing and the comment pass in memory: the turn makes no small files of its own.)
  const uint64_t peak = onDisk + std::max(rewrite, repack);
  // The margin: for what the estimate of the repack cannot know (an archiver that packs worse than
  // the one that made the bag, a message of bare line ends that the rewrite gives CR LF) and for
  // the BBS's own writes meanwhile.
  room.needed = peak + peak / 8;
  return room;
}

std::string sizeText(uint64_t bytes, bool roundUp) {
  constexpr uint64_t kKilobyte = 1024, kMegabyte = kKilobyte * 1024;
  const uint64_t unit = bytes < kMegabyte ? kKilobyte : kMegabyte;
  const uint64_t count = roundUp ? (bytes + unit - 1) / unit : bytes / unit;
  return platform::formatString("%llu %s", static_cast<unsigned long long>(count), unit == kKilobyte ? "KB" : "MB");
}
