// The one DOS drive C: the program sees, laid over a host folder.
//
// Every path the program forms stays a DOS path ("\MAILOUT\H\QUILLFEN.DAT", "C:\GT\SCHEDULE.BBS",
// "H", "..\B0001201.010"). This module resolves such paths onto the host folder that was the working
// directory when the program started, keeps the current DOS directory, and offers the DOS file
// services over it. No other folder of the program calls the host's file functions.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct stat;
struct statvfs;

namespace platform {

// DOS attribute bits, as directory searches report them and take them.
enum : uint8_t {
  ATTR_READONLY = 0x01,
  ATTR_HIDDEN = 0x02,
  ATTR_SYSTEM = 0x04,
  ATTR_VOLUME = 0x08,
  ATTR_DIRECTORY = 0x10,
  ATTR_ARCHIVE = 0x20,
};

// One entry found by a directory search.
struct FileInfo {
  std::string name;   // 8.3 name in upper case, no directory
  uint32_t size = 0;  // bytes; 0 for directories
  uint16_t date = 0;  // DOS-packed: (year - 1980) << 9 | month << 5 | day
  uint16_t time = 0;  // DOS-packed: hour << 11 | minute << 5 | second / 2
  uint8_t attrib = 0; // ATTR_* bits
  bool link = false;  // a symbolic link on the host (see below)
};

// Symbolic links. DOS has none, so the drive shows a host link as what it points to, and marks it:
// - Paths are resolved through links, so a link can be entered, opened, read and written through
//   (the mail area, the host directory or a bag may be links the sysop made).
// - A search shows a link to a file as a plain file, and a link to a folder as a directory (only
//   when directories are asked for), each with the facts of what it points to and `link` set. A
//   link that points nowhere shows as a plain file of size 0 with the link's own date, so that it
//   can be removed.
// - Removing never goes through a link: deleteFile of a link to a file (or to nowhere) and
//   removeDirectory of a link to a folder remove the link itself and never touch what it points
//   to, and whoever empties a folder tree (removeTree) removes a link it meets instead of going
//   into it. A link may be removed even when what it points to is read-only; nothing is lost by
//   that. deleteFile refuses a link to a folder, as it refuses a folder.
// - renameFile and replaceFile move or replace a link itself, never what it points to (so a
//   message rewritten over a link becomes a file of its own, and the link's target keeps the old
//   text).

// Makes `hostRoot` (a host folder) the root of drive C: and "\" the current DOS directory.
// Called once by the program entry with the working directory, and by tests with a temporary folder.
void mountDrive(const std::string& hostRoot);
const std::string& driveRoot();

// Resolves a DOS path onto the host. Separators "\" and "/", an optional leading "C:" (any case),
// relative paths from the current DOS directory, ".." clamped at the root. Components match host
// names without regard to case, an exact-case name first; a component that matches nothing is kept
// as spelled (so the path can name a file about to be created). Returns false when the path names
// another drive, or goes through a component that is not a directory.
bool hostPath(const std::string& dosPath, std::string* out);

// The canonical DOS form of a path: "C:\MAILOUT\H" (upper case, no trailing "\" except the root "C:\").
bool canonicalDosPath(const std::string& dosPath, std::string* out);

// Current DOS directory as "C:\MAILOUT\H" ("C:\" at the root).
std::string currentDirectory();
// The current drive letter, always 'C'.
char currentDrive();

// These return 0 on success and -1 on failure, as the DOS services do; lastError() then says why.
int changeDirectory(const std::string& dosPath);
int makeDirectory(const std::string& dosPath);
int removeDirectory(const std::string& dosPath);  // only an empty directory, or a link to one
int deleteFile(const std::string& dosPath);       // fails on read-only files and directories
int renameFile(const std::string& from, const std::string& to);  // fails if `to` exists
// Puts a directory's entries on the disk (fsync of the folder), so that a name just given to a file
// there survives a power cut. A file system that cannot flush a folder (EINVAL) keeps no more
// than it already has: that is no failure.
int flushDirectory(const std::string& dosPath);
// The same for two host paths (the archivers' own renames): false, with errno, when `to` exists.
bool renameWithoutReplacing(const std::string& hostFrom, const std::string& hostTo);
// Deletes the files of a directory that searches never show because their names are no DOS
// names, such as the temporary of an archiver stopped half-way. Only for the run's own work
// directories, which must be emptied whole to be removed. Links are removed themselves.
void deleteUnlistedFiles(const std::string& dosDirectory);
// Puts `from` in the place of `to` in one step (the old `to`, if any, is gone only when the new one
// stands there), so that an interruption leaves one of the two whole. Fails when `to` is read-only.
int replaceFile(const std::string& from, const std::string& to);
// Swaps two files in one step: each name then stands for what the other held, and at every moment
// both stand whole. Fails, changing nothing, when `to` is read-only or either is no plain file,
// and with EINVAL when the host's file system cannot swap names.
int exchangeFiles(const std::string& from, const std::string& to);

// Directory search with a DOS pattern: "*" and "?" in the name and in the extension separately,
// "*.*" also matching names without a point; the directory part is resolved like any path.
// Only host names that are valid 8.3 DOS names are seen, in upper case and ascending order.
// `attributes` as for DOS: plain files are always found (read-only ones too); directories only
// with ATTR_DIRECTORY. Hidden and system files are never found: the host has none. A file is
// read-only when its owner may not write it (mode bits, so that the rule holds for root too).
std::vector<FileInfo> findFiles(const std::string& pattern, uint8_t attributes);
// The names findFiles(pattern, 0) finds, in the same order, without the facts of each file: where
// the folder tells what each entry is, nothing more is asked of the host.
std::vector<std::string> findFileNames(const std::string& pattern);

// Whether a file at `dosPath` (an existing file or directory) may be written over where it stands
// and be read back as written. False on a FUSE mount: a FAT driver there (fusefat) loses writes
// over a file's last cluster while the file is open, which only a new file written from its start
// is safe from. True where it cannot be told.
bool overwritesInPlace(const std::string& dosPath);

// The room left on the disk that holds `dosPath` (an existing file or directory).
struct DiskRoom {
  bool known = false;  // false: the file system tells no size at all (as some FUSE mounts do)
  uint64_t free = 0;   // bytes an ordinary program may still write there
  uint64_t block = 0;  // the unit a file takes room in: every file takes whole blocks
};
// 0 on success; -1 when the disk cannot be asked (lastError() says why).
int diskRoom(const std::string& dosPath, DiskRoom* out);
// The room that a file system's figures tell.
DiskRoom roomOf(const struct statvfs& figures);

// Facts about one file or directory, as a search would show them; false if it does not exist.
bool fileInfo(const std::string& dosPath, FileInfo* out);

// Which version of a file stands at a path: its identity on the host and the times of its last
// change, to the nanosecond. Any write, rename over it or change of its contents gives another
// version, however quick and whatever size it leaves; reading it does not.
struct FileVersion {
  uint64_t device = 0, inode = 0, size = 0;
  int64_t modifiedNs = 0, changedNs = 0;
  bool operator==(const FileVersion&) const = default;
};
// False (and an empty version) when nothing stands there.
bool fileVersion(const std::string& dosPath, FileVersion* out);
// The facts fileInfo gives and the version, from one look at the file: both of the same version.
bool fileInfoAndVersion(const std::string& dosPath, FileInfo* info, FileVersion* version);
// The version that a host file's status gives.
FileVersion versionOf(const struct stat& info);
// The version as one word of digits and colons, and back: how a run names to an archiver the
// version of an archive that it may rewrite (kArchiveVersionVariable). False for any other text.
std::string versionText(const FileVersion& version);
bool readVersionText(const std::string& text, FileVersion* out);
// The environment variable that carries it: one of the run's own settings (kRunSettingPrefix),
// which reach an archiver only when the run names them for it.
extern const char kArchiveVersionVariable[];  // "QUILLFEN_ARCHIVE_VERSION"
// Set to "1" by a run for a repack of files it unpacked from the archive itself: the archive as it
// stands still holds a version of every file moved in, so the rewrite's rename need not reach the
// disk before those files are deleted (a power cut that loses it leaves the old archive whole).
extern const char kMovedCopiesVariable[];  // "QUILLFEN_MOVED_COPIES"
// Set to "1" by a run for an unpack into its own work folder: a file cut short there (the archiver
// killed while it writes) is never taken for a member, since the run checks every file it takes
// against the archive's listing and clears the folder at its next start. The archiver may then
// write a member straight under its own name where that name is free, in place of an unnamed file
// that is named once complete.
extern const char kWorkFolderVariable[];  // "QUILLFEN_WORK_FOLDER"
// The environment variable that names a descriptor (its number) on which an archiver reports to
// the run: the version it put in an archive's place (versionText), so that the run records the
// archive only while it is still that version (a look of its own after the archiver has ended
// could find what another program wrote since), and the system error that stopped it.
extern const char kArchiverReportVariable[];  // "QUILLFEN_ARCHIVER_REPORT"

// The name in the host folder `hostFolder` that `name` stands for: the exact spelling if it
// exists, else the smallest host name equal to it without regard to case, else `name` itself.
std::string matchHostName(const std::string& hostFolder, const std::string& name);

// Why the last drive or file service that failed did so: the host's error number (errno), or,
// where DOS refuses what the host would allow (root writing a read-only file, deleting a folder),
// the number the host gives for such a refusal (EACCES, EISDIR). Kept until the next failure; 0
// before any.
int lastError();
// Records `error` as the last failure's (for the services of this folder).
void keepError(int error);
// The system's words for an error number: "Permission denied".
std::string errorText(int error);

}  // namespace platform
