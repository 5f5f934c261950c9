// Whose run it is. A run typed in a root shell over a BBS drive that belongs to the BBS's user
// would leave every file it makes (the log, the weekly totals, the lock, a repacked bag, LOOPING)
// owned by root, and that user's next run could then write none of them. So a run started as
// root over a drive whose root folder (the working directory) belongs to another user becomes
// that user, with the user's own groups, before it opens or creates anything of the drive; over
// a drive that root owns it stays root.
#pragma once

#include <string>

namespace platform {

struct IdentityChange {
  bool changed = false;   // the run now runs as the drive's owner
  unsigned long user = 0, group = 0;
  std::string userName;   // the owner's login name; empty when the system knows none
  std::string drive;      // the drive root's host path
};

// Takes the identity of the drive's owner when the run is root's and the working directory
// belongs to another user. Returns 0 (see `change` for what was done), or an errno value when the
// drive cannot be looked at or the identity cannot be taken: the run must then not go on as root.
int takeDriveOwnersIdentity(IdentityChange* change);

// When the drive (the working directory) belongs to a user other than the one the run is, the
// two in the sysop's words: "the drive /srv/bbs belongs to pat (user 1000), this run is bbs
// (user 998)"; otherwise "". A run as the wrong user (a service's User= set to another) is
// what most often leaves it unable to write the drive.
std::string driveOwnedByAnother();

}  // namespace platform
