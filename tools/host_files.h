// Host file services shared by the four archiver programs: whole-file reads, the files a
// command-line argument names, temporary files that never outlive their program, and rewrites
// that never leave a damaged file behind.
#pragma once

#include <cstdint>
#include <ctime>
#include <map>
#include <string>
#include <vector>

namespace tools {

// Reads a whole file. False when it cannot be opened or read (errno tells why).
bool readWholeFile(const std::string& path, std::vector<uint8_t>* out);

// One file named on a command line.
struct NamedFile {
  std::string path;     // host path as it can be opened
  std::string dosName;  // its 8.3 name in upper case
};

// The files a command-line argument names: a host path whose last component may hold DOS
// wildcards ("B*.*", "/srv/bbs/MAILOUT/H/M*.*"), matched DOS-style without regard to case. Only
// regular files with plain 8.3 names are taken, sorted by name; when two host names differ only in
// case, the one spelled in upper case wins. A name without wildcards names the file of that name
// (exact spelling first, then without regard to case). Returns false when the folder cannot be read.
bool listNamedFiles(const std::string& argument, std::vector<NamedFile>* out);

// The host file an archive argument names, as a DOS user means it: the path itself when it exists,
// else a file of the same name in another case, else, for a name without an extension, the name
// with `defaultExtension` (".ZIP", ".ARC") in any case. The path as given otherwise.
std::string resolveArchiveArgument(const std::string& given, const std::string& defaultExtension);

// The entries of a folder by their DOS names, read once: for each DOS name (upper case), the host
// name that stands for it, as DOS names know no case. An exact upper-case spelling wins, else the
// first spelling in name order. Entries of every kind count: a folder of a member's name blocks it.
class FolderNames {
 public:
  // False when the folder cannot be read. With `program` given, the stale temporaries of that
  // program met on the way are removed, as removeStaleTemporaries does.
  bool read(const std::string& folder, const char* program = nullptr);
  // The host name standing for `dosName`, or "" when none does.
  std::string find(const std::string& dosName) const;
  // Records a name the program has just made.
  void add(const std::string& dosName, const std::string& hostName);

 private:
  std::map<std::string, std::string> names_;
};

// Whether the path names an existing directory.
bool isDirectory(const std::string& path);

// The folder part of a host path ("." when there is none) and the last component.
std::string folderOf(const std::string& path);
std::string lastComponent(const std::string& path);

// Writes all of `data` to `fd`; false (errno set) on any error.
bool writeAll(int fd, const void* data, size_t length);

// Temporary files. Each program names its own ".<program>-<pid>-XXXXXX" in the folder of the file
// it makes, so that a later run can tell the leftovers of one that crashed (its process is gone)
// from the files of one still at work. While a temporary is registered, SIGTERM, SIGINT and SIGHUP
// remove it before the program ends.
//
// Creates and registers a temporary in `folder`; -1 with errno set on failure.
int createTemporary(const std::string& folder, const char* program, std::string* path);
// The registered temporary has been renamed or removed: a signal no longer removes anything.
void forgetTemporary();
// Removes the temporaries `program` left in `folder` in runs whose process no longer exists.
void removeStaleTemporaries(const std::string& folder, const char* program);

// Flushes a folder's entries (a rename or a new name in it) to the disk; false when that fails.
bool flushFolder(const std::string& folder);

// Flushes everything written to the file system that holds `folder` (the files' data and their
// names) to the disk in one go; false when that fails.
bool flushFilesOf(const std::string& folder);

// Writes `data` to `path` through a temporary file of `program` in the same folder: written,
// flushed to disk, renamed over `path`, then the folder flushed, so that an interruption leaves the
// old file or the new one whole. The new file keeps the permissions of the file it replaces (or
// gets 0666 less the umask). Returns false (with a message in `error`) and leaves `path` untouched
// on any failure.
bool replaceFileContents(const std::string& path, const std::vector<uint8_t>& data,
                         const char* program, std::string* error);

// DOS-packed date and time (local time) of a host time, and back.
void toDosDateTime(time_t when, uint16_t* date, uint16_t* time);
time_t fromDosDateTime(uint16_t date, uint16_t time);

}  // namespace tools
