// Temporary files of the archiver programs. While a temporary is registered, SIGTERM, SIGINT and
// SIGHUP remove it before the program ends.
//
// An archive being rewritten has one temporary of a fixed name beside it, "." + its name + ".tmp"
// (hidden, and never a DOS name), locked with flock for as long as the writer uses it: a later
// writer finds it without reading the folder, a lock it cannot have means a writer is at work on
// that archive right now, and a lock it can have means whatever the file holds was left by a writer
// that was killed. Files extracted from an archive are made as ".<program>-<pid>-XXXXXX" in the
// target folder, which each extracting run reads anyway; there a leftover is known by its process
// being gone.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

namespace tools {

// The claimed temporary of an archive: `fd` open for writing and locked, `path` its name.
struct ArchiveTemporary {
  int fd = -1;
  std::string path;
};

// Claims the temporary of the archive at `archivePath`, empty, and registers it. Claim it before
// the archive is read, so that no other writer's result can come in between. Returns 0, or an
// errno value: EWOULDBLOCK when another process is writing that archive now.
int claimArchiveTemporary(const std::string& archivePath, ArchiveTemporary* temp);
// Why a claim failed, for a message.
std::string claimFailureText(int error);
// Removes a claimed temporary that was not renamed over its archive and gives the lock back; does
// nothing once `temp` is empty.
void dropArchiveTemporary(ArchiveTemporary* temp);

// Gives a temporary of the writer's the mode `mode`. True also where the file system keeps no
// modes and refuses to set one (FAT through FUSE): the file then has what the mount gives all.
bool setTemporaryMode(int fd, mode_t mode);

// Whether the temporary `fd` holds `size` bytes and no more, once written: a file system that
// does not shorten a file (fusefat) leaves the bytes of a killed writer's temporary behind the new
// ones, and such a file must never take an archive's place. False with errno set (EIO) when not.
bool holdsExactly(int fd, uint64_t size);

// Creates and registers a temporary in `folder`; -1 with errno set on failure.
int createTemporary(const std::string& folder, const char* program, std::string* path);
// The registered temporary has been renamed or removed: a signal no longer removes anything, and
// the lock of an archive's temporary is given back (only now, so that no other writer can take
// over the name while it still stands).
void forgetTemporary();
// Creates the file `path`, whose name must be free, for writing (mode 0644 less the umask), and
// registers it as a temporary until forgetCreatedFile: a member written straight under its own
// name into a caller's work folder (platform::kWorkFolderVariable), which SIGTERM, SIGINT and
// SIGHUP remove while it is incomplete. -1 with errno set on failure (EEXIST: the name is taken).
int createRegisteredFile(const std::string& path);
// The file of createRegisteredFile is complete (or gone): a signal no longer removes it.
void forgetCreatedFile();
// Removes `name` in `folder` when it is a temporary that `program` left in a run whose process no
// longer exists, for a caller that reads the folder anyway.
void removeIfStaleTemporary(const std::string& folder, const std::string& name, const char* program);

}  // namespace tools
