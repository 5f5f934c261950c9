// The quarantine of looping bags in \MAILOUT\LOOPING: the free name a trapped bag is stored under,
// and the copy that moves a top-level bag there.
//
// Nothing in LOOPING is ever overwritten: a bag trapped on an earlier run waits there for the sysop.
// A newcomer whose name is taken is stored as its first character, "~", a number from 001 to 999
// (the first that is free) and the last three characters of its base name, with its extension:
// B0001201.010 becomes B~001201.010, so the destination (node 201, net 010) stays visible.
#pragma once

#include <string>

#include "bags/archiver_commands.h"

extern const char kLoopingDirectory[];  // "\MAILOUT\LOOPING"

// Names the newest entry of the looping bag list after the bag its looping message was found in.
void nameNewestLoopingEntry(const std::string& bagName);

// The name under which `bagName` can be stored in LOOPING without replacing anything there:
// the name itself when free; empty when every candidate is taken.
std::string freeLoopingName(const std::string& bagName);
// Whether `storedName` is a name that freeLoopingName can give `bagName` (case aside).
bool isLoopingNameOf(const std::string& storedName, const std::string& bagName);

// Copies bagDirectory\bagName to LOOPING\storedName (LOOPING is created when needed). The copy is
// made in the trap folder of the work directory and moved into LOOPING only when complete: every
// byte written and on the disk, and its size that of the bag. True when it stands there; a failed
// copy leaves nothing in LOOPING, and `why` says what failed.
bool copyToQuarantine(const std::string& bagDirectory, const std::string& bagName,
                      const std::string& storedName, std::string* why);

// The name of a file in LOOPING with exactly the bytes of `dosPath`, or empty. A bag that stands
// both there and in circulation was trapped by a run that was stopped before it could take the
// bag out of circulation.
std::string storedCopyOf(const std::string& dosPath);

// Whether LOOPING\<storedName> holds exactly the bytes of `dosPath`.
bool isStoredCopy(const std::string& dosPath, const std::string& storedName);

// Takes the top-level bag \MAILOUT\<bagName>, whose copy stands in LOOPING as `storedName`, out of
// \MAILOUT, and looks that it is gone: Left when it still stands there (a read-only bag or folder).
// A bag of that name with other bytes is another bag, come since: it stays, and the trapped one
// counts as gone. For Left, `why` (when given) says why the bag stayed.
MemberRemoval takeOutOfMailout(const std::string& bagName, const std::string& storedName,
                               std::string* why = nullptr);

// The blinking result line of a looping top-level bag that stays in \MAILOUT, on screen and in the
// run log, and the sysop's line with LOOPING's path and `why` it did not go there, on standard error
// and in the log.
void showNotMovedFromMailout(const std::string& name, const std::string& why);

// The yellow result line "<name> - <text>" of a trap, on screen and in the run log.
void showTrapLine(const std::string& name, const std::string& text);
