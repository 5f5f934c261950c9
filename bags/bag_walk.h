// The bag walk: the bags (B*.*, archives of messages M*.*) of one directory, top-level or unpacked
// from a gathering bag, each checked against the ledger, inspected, unpacked, its messages routed,
// repacked with its comment, recorded, and, when a message loops, trapped.
#pragma once

#include <cstdint>
#include <string>

#include "bags/archiver_commands.h"

// Walks the bags matching `pattern` ("\MAILOUT\B0*.*", or a work directory's "...\B*.*") one
// nesting level below the current one. Returns the number of bags handed to inspection.
int walkBags(const std::string& pattern);

// Hands every message matching `pattern` (a work directory's "...\M*.*") of the bag `bagName` to
// the route scanner, stopping at the first looping one, and checks that every message the bag
// lists came out whole (each as the scanner reads it). Only then are the messages reported; a bag
// that did not come out whole is named as left as it is instead (see messagesUnpackedWhole).
struct MessagesWalked {
  int16_t outcome;  // the last outcome; never Looping when there were no messages
  bool whole;       // every listed message came out whole, and none was damaged by its rewrite
};
MessagesWalked walkMessages(const std::string& pattern, const std::string& bagName, ArchiveKind kind);
