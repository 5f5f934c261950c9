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

// A message that could not be rewritten (ROUTE_NOT_WRITTEN), and the system's reason.
struct UnwrittenMessage {
  std::string name;
  int error = 0;
};

// What became of the messages of one bag.
struct MessagesWalked {
  // Looping when a message loops; otherwise ROUTE_NOT_WRITTEN when a message could not be
  // rewritten (the first such in `unwritten`), else the last outcome; never Looping when there
  // were no messages.
  int16_t outcome = 0;
  // Whether every message the bag lists came out whole. When not, the bag has been named as not
  // unpacked whole and its work directory emptied (messagesUnpackedWhole), and nothing reported.
  bool whole = true;
  UnwrittenMessage unwritten;
};

// Hands every message matching `pattern` (a work directory's "...\M*.*") of the bag `bagName` to
// the route scanner, stopping at the first looping one, and checks that every message the bag
// lists came out whole, each as the scanner reads it. Only then are the messages reported.
MessagesWalked walkMessages(const std::string& pattern, const std::string& bagName, ArchiveKind kind);
