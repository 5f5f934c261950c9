#include "bags/looping_bags.h"

LoopingBagList loopingBagList;

void appendLoopingEntry() {
  auto entry = std::make_unique<LoopingBagEntry>();
  LoopingBagEntry* added = entry.get();
  if (loopingBagList.newest)
    loopingBagList.newest->next = std::move(entry);
  else
    loopingBagList.first = std::move(entry);
  loopingBagList.newest = added;
}

void clearLoopingBagList() {
  // One entry at a time, so that a long list is not released by a deep chain of destructors.
  std::unique_ptr<LoopingBagEntry> entry = std::move(loopingBagList.first);
  while (entry) entry = std::move(entry->next);
  loopingBagList.newest = nullptr;
}
