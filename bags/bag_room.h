// The room a bag's turn needs on the disk of the work directory, reckoned from its listing before
// anything is unpacked: what the unpack puts there, and then the larger of what the messages'
// rewrite and the bag's repack write beside it (they never stand together: the rewrite is done
// before the repack begins), with a margin in proportion to it all.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct BagRoom {
  uint64_t unpack = 0;  // the listed lengths of what the unpack takes out
  uint64_t needed = 0;  // everything the turn takes at its peak, margin included
};

// `lengths`: the listed lengths of the members the unpack takes out; `messages`: whether they are
// messages, which the route scanner rewrites (or inner bags, which get room checks of their own);
// `bagSize`: the bag's own size, about what its repack writes before the old bag goes; `block`:
// the unit the disk gives room in (every file takes whole blocks); `inPlace`: whether the disk
// takes a message's rewrite in place (see rewriteRoom).
BagRoom roomForBag(const std::vector<uint64_t>& lengths, bool messages, uint64_t bagSize, uint64_t block,
                   bool inPlace);

// A size for the sysop: "12 KB" below one megabyte, "40 MB" from there. A size a bag needs is
// rounded up, the room a disk has down, so that a bag refused never seems to fit.
std::string sizeText(uint64_t bytes, bool roundUp);
