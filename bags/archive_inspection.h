// Archive inspection: lists a bag with the archivers, decides whether it is a ZIP or an ARC archive
// or neither, shows its comment, and records the comment of a bag ("B...") for the repack.
#pragma once

#include <string>

#include "bags/archiver_commands.h"
#include "platform/command.h"
#include "platform/dos_drive.h"

// The inspection listings of a top-level bag taken ahead of its turn, in the background, while the
// bag before it is unpacked, routed and repacked: PKUNZIP's, and PKXARC's too once PKUNZIP has
// announced an archive it cannot read as a ZIP. A listing writes nothing on any drive, and nothing
// of it reaches the sysop until the bag's turn takes it, in the place where the turn would have
// run it; it is taken only for the very version of the bag it was made of, and otherwise thrown
// away (the turn then lists the bag itself). Whatever is still running when the record ends is
// ended with it.
struct ListingsAhead {
  std::string bagName;  // empty when nothing is taken ahead
  platform::FileVersion version;  // the bag as it stood when its listing started
  platform::BackgroundCommand zip, arc;
  bool zipEnded = false, zipUsable = false;  // the ZIP listing collected, and whether it is a result
  platform::BackgroundResult zipResult;
};

// Starts the ZIP listing of bagDirectory\bagName ahead of its turn, in place of any taken before.
void startListingsAhead(ListingsAhead* ahead, const std::string& bagDirectory, const std::string& bagName);
// Moves the listings on without waiting: an ended ZIP listing that announces an archive without a
// ZIP heading starts the ARC listing.
void moveListingsAheadOn(ListingsAhead* ahead, const std::string& bagDirectory);
// Ends and forgets whatever was taken ahead.
void dropListingsAhead(ListingsAhead* ahead);

// Corrupted for a bag left as it is, named on screen, in the log and on standard error: one the
// archivers read and found bad, or one that could not be listed for a system error. With `ahead`
// and `seen` (the bag's version at its turn), listings taken ahead of this version of the bag are
// used in place of running them; any others there are thrown away.
ArchiveKind inspectArchive(const std::string& bagDirectory, const std::string& bagName,
                           ListingsAhead* ahead = nullptr, const platform::FileVersion* seen = nullptr);
// The system error that kept the last inspection from listing its bag (a full disk), 0 when
// none did: such a bag is no corrupted bag, and whatever holds it is not done either.
int lastInspectionError();
