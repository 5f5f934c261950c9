#include "bags/bag_room.h"

#include <gtest/gtest.h>

#include "route/message_scanner.h"

namespace {

constexpr uint64_t kKiB = 1024, kMiB = kKiB * kKiB;

// What a turn needs follows the bag: its unpack in whole blocks, then the larger of the rewrite of
// its largest message and its repack, an eighth more for the margin; no fixed reserve.
TEST(BagRoom, FollowsWhatTheBagNeeds) {
  struct Case {
    const char* what;
    std::vector<uint64_t> lengths;
    bool messages;
    uint64_t bagSize, block;
    bool inPlace;
    uint64_t needed;
  };
  const uint64_t growth = rewriteRoom(0, true);
  const Case cases[] = {
      // 3 blocks unpacked, the rewrite of the largest (its growth, 1 block) below the repack (2 blocks).
      {"a small bag", {100, 200, 4000}, true, 5000, 4096, true, (3 + 2) * 4096 * 9 / 8},
      // 8 MiB and 1 MiB unpacked; rewritten in place, the largest grows by its route line only,
      // and the repack of 1 MiB and a block outweighs it.
      {"a large message", {8 * kMiB, kMiB}, true, kMiB, 4096, true, (9 * kMiB + kMiB + 4096) * 9 / 8},
      // On a drive that takes no rewrite in place, the largest message's work copy outweighs it.
      {"a large message through its work copy", {8 * kMiB, kMiB}, true, kMiB, 4096, false,
       (9 * kMiB + 8 * kMiB + 4096) * 9 / 8},
      // Inner bags are not rewritten here: the repack of the gathering bag counts.
      {"a gathering bag", {8 * kMiB}, false, 8 * kMiB, 4096, true, (8 * kMiB + 8 * kMiB + 4096) * 9 / 8},
      {"no block size", {10}, true, 100, 0, true, (10 + 100 + growth) * 9 / 8},
      {"nothing to unpack", {}, true, 22, 512, true, 512 * 9 / 8},
  };
  for (const Case& c : cases) {
    const BagRoom room = roomForBag(c.lengths, c.messages, c.bagSize, c.block, c.inPlace);
    EXPECT_EQ(room.needed, c.needed) << c.what;
    uint64_t unpack = 0;
    for (uint64_t length : c.lengths) unpack += length;
    EXPECT_EQ(room.unpack, unpack) << c.what;
  }
}

TEST(BagRoom, SizesInKilobytesBelowAMegabyte) {
  EXPECT_EQ(sizeText(0, true), "0 KB");
  EXPECT_EQ(sizeText(1, true), "1 KB");
  EXPECT_EQ(sizeText(1, false), "0 KB");
  EXPECT_EQ(sizeText(12 * kKiB + 1, true), "13 KB");
  EXPECT_EQ(sizeText(12 * kKiB + 1, false), "12 KB");
  EXPECT_EQ(sizeText(kMiB - 1, true), "1024 KB");
  EXPECT_EQ(sizeText(kMiB, true), "1 MB");
  EXPECT_EQ(sizeText(40 * kMiB + 1, true), "41 MB");
  EXPECT_EQ(sizeText(47 * kMiB + kMiB / 2, false), "47 MB");
}

}  // namespace
