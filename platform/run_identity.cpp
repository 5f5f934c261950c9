#include "platform/run_identity.h"

#include <errno.h>
#include <grp.h>
#include <limits.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace platform {

namespace {

// The owner's login name and primary group from the user database; false when it has no entry
// for `user` (a bare number owns the folder).
bool lookUpUser(uid_t user, std::string* name, gid_t* group) {
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? size_t(size) : 16384);
  struct passwd entry {};
  struct passwd* found = nullptr;
  while (getpwuid_r(user, &entry, buffer.data(), buffer.size(), &found) == ERANGE)
    buffer.resize(buffer.size() * 2);
  if (found == nullptr) return false;
  *name = found->pw_name;
  *group = found->pw_gid;
  return true;
}

}  // namespace

int takeDriveOwnersIdentity(IdentityChange* change) {
  *change = IdentityChange();
  if (geteuid() != 0) return 0;
  char here[PATH_MAX];
  if (getcwd(here, sizeof here) == nullptr) return errno;
  change->drive = here;
  struct stat drive;
  if (stat(here, &drive) != 0) return errno;
  if (drive.st_uid == 0) return 0;

  // The owner's groups are those a login of theirs would have (what cron or systemd gives the
  // service user); an owner the user database does not know gets the folder's group alone.
  std::string name;
  gid_t group = drive.st_gid;
  const bool known = lookUpUser(drive.st_uid, &name, &group);
  if (known ? initgroups(name.c_str(), group) != 0 : setgroups(1, &group) != 0) return errno;
  // The group first: once the user is no longer root, the group cannot be changed.
  if (setresgid(group, group, group) != 0) return errno;
  if (setresuid(drive.st_uid, drive.st_uid, drive.st_uid) != 0) return errno;
  // A root that cannot be left (a call that did nothing) must not go on as root unnoticed.
  uid_t real, effective, saved;
  if (getresuid(&real, &effective, &saved) != 0) return errno;
  if (real != drive.st_uid || effective != drive.st_uid || saved != drive.st_uid) return EPERM;
  // The change of identity made the process undumpable; it holds nothing of root's now (nothing
  // was opened before), so its owner may trace it and have its core as for any run of theirs.
  prctl(PR_SET_DUMPABLE, 1, 0, 0, 0);

  change->changed = true;
  change->user = drive.st_uid;
  change->group = group;
  change->userName = name;
  return 0;
}

std::string driveOwnedByAnother() {
  char here[PATH_MAX];
  struct stat drive;
  if (getcwd(here, sizeof here) == nullptr || stat(here, &drive) != 0) return "";
  const uid_t self = geteuid();
  if (drive.st_uid == self) return "";
  auto named = [](uid_t user) {
    std::string name;
    gid_t group = 0;
    const std::string number = "user " + std::to_string(user);
    return lookUpUser(user, &name, &group) ? name + " (" + number + ")" : number;
  };
  return std::string("the drive ") + here + " belongs to " + named(drive.st_uid) + ", this run is " +
         named(self);
}

}  // namespace platform
