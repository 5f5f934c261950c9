// Host file services shared by the archiver programs: whole-file reads, the files a command-line
// pattern names, and rewrites that never leave a damaged file behind.
#pragma once

#include <cstdint>
#include <ctime>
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

// Whether the path names an existing directory.
bool isDirectory(const std::string& path);

// The folder part of a host path ("." when there is none) and the last component.
std::string folderOf(const std::string& path);
std::string lastComponent(const std::string& path);

// Writes `data` to `path` through a temporary file in the same folder: written, flushed to disk,
// then renamed over `path`, so that an interruption leaves the old file or the new one whole. The
// new file keeps the permissions of the file it replaces (or gets 0666 less the umask), and, when
// `modified` is not zero, that modification time. Returns false (with a message in `error`) and
// leaves `path` untouched on any failure.
bool replaceFileContents(const std::string& path, const std::vector<uint8_t>& data, time_t modified,
                         std::string* error);

// DOS-packed date and time (local time) of a host time, and back.
void toDosDateTime(time_t when, uint16_t* date, uint16_t* time);
time_t fromDosDateTime(uint16_t date, uint16_t time);

}  // namespace tools
