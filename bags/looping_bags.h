// The names of looping bags on their way from the bag walk to the traps.
//
// The bag walk appends an entry with an empty name for every bag in which the route scanner finds
// a looping message; the walk names the newest entry after the bag; the walks read the entries in the
// order they were appended and clear the list once they have trapped the bags. Run-wide: the run
// driver empties it at start-up.
#pragma once

#include <memory>
#include <string>

struct LoopingBagEntry {
  std::string name;  // an 8.3 name of up to 12 characters; empty until the walk fills it in
  std::unique_ptr<LoopingBagEntry> next;
};

struct LoopingBagList {
  std::unique_ptr<LoopingBagEntry> first;
  LoopingBagEntry* newest = nullptr;  // the entry appended last; null when the list is empty
};

extern LoopingBagList loopingBagList;

// Appends an entry with an empty name and makes it the newest.
void appendLoopingEntry();
// Releases every entry and leaves the list empty.
void clearLoopingBagList();
