// The gathering-bag walk: the gathering bags (G*.*, archives of bags and gathering bags) of one
// directory. Each is checked against the ledger, inspected, unpacked, walked one level deeper
// (itself, then the bag walk), repacked when anything inside was processed, and, at the top level,
// relieved of every looping bag inside it.
#pragma once

#include <string>

// Walks the gathering bags matching `pattern` ("\MAILOUT\G0*.*", or a work directory's
// "...\G*.*") at the current nesting depth. Returns the number of inner bags handed to inspection.
int walkGatheringBags(const std::string& pattern);
