// pkunzip: extracts members of a ZIP archive, or lists them.
//
//   pkunzip [-o] archive [member...] [folder]    extract (into folder; -o: overwrite)
//   pkunzip -v | -vb archive [member...]         list (technical or brief)
//
// Only members with plain DOS 8.3 names are ever written, each into the target folder and nowhere
// else; any other member is reported on standard error and left in the archive. A member is
// written under a temporary name and takes its own name only once it is complete and its CRC
// checked, so a damaged member never leaves a file behind.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tools/zip_common.h"
#include "tools/zip_listing.h"
#include "tools/zip_reading.h"

namespace {

const char kProgram[] = "pkunzip";

enum Status { kOk = 0, kWarning = 1, kUsage = 2, kBadArchive = 3, kWriteFailed = 4 };

void usage() {
  std::fputs(
      "Usage: pkunzip [-o] archive [member...] [folder]\n"
      "       pkunzip -v | -vb archive [member...]\n"
      "  (none)  extract the members (all when none are named) into the folder (the current one\n"
      "          when none is named), leaving files that already exist alone\n"
      "  -o      overwrite files that already exist\n"
      "  -v      list the members with their CRC and attributes\n"
      "  -vb     list the members briefly\n"
      "Members are DOS 8.3 names; * and ? match DOS-style, without regard to case.\n",
      stderr);
}

struct Options {
  bool overwrite = false;
  bool list = false;
  bool brief = false;
  std::string archive;
  std::vector<std::string> patterns;
  std::string target;
};

bool isFolder(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool parseOptions(int argc, char** argv, Options* options) {
  for (int i = 1; i < argc; ++i) {
    std::string word = argv[i];
    if (word.size() > 1 && word[0] == '-') {
      for (size_t k = 1; k < word.size(); ++k) {
        switch (word[k] | 0x20) {
          case 'o': options->overwrite = true; break;
          case 'v': options->list = true; break;
          case 'b': options->brief = true; break;
          default: return false;
        }
      }
    } else if (options->archive.empty()) {
      options->archive = word;
    } else if (isFolder(word) || word.back() == '/') {
      if (!options->target.empty() || options->list) return false;
      options->target = word;
    } else if (word.find('/') != std::string::npos) {
      complain(kProgram, word + ": no such folder");
      return false;
    } else {
      options->patterns.push_back(word);
    }
  }
  if (options->archive.empty() || (options->brief && !options->list)) return false;
  if (options->list && options->overwrite) return false;
  if (options->target.empty()) options->target = ".";
  return true;
}

// The file a member is written into before it takes its own name. Where the folder allows, it
// is an unnamed file (O_TMPFILE) that gets its name by one link once complete: cheaper than a
// hidden name and a rename, and an interrupted run leaves nothing behind. Elsewhere it is a
// hidden file in the same folder, renamed once complete.
struct MemberFile {
  int fd = -1;
  std::string tempPath;  // empty for an unnamed file
};

// Whether an unnamed file can be given a name: through its link in /proc/self/fd.
bool canLinkUnnamed() {
  static const bool can = access("/proc/self/fd", X_OK) == 0;
  return can;
}

bool linkUnnamed(int fd, const std::string& path) {
  char proc[32];
  std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
  return linkat(AT_FDCWD, proc, AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

// Gives the file a new hidden name in `target`: creates it when `fd` is -1 (returning the new
// descriptor), else links the unnamed file `fd` there. -1 with errno set on failure.
int nameHidden(int fd, const std::string& target, std::string* hiddenPath) {
  static unsigned counter = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    char name[48];
    std::snprintf(name, sizeof name, "/.pkunzip-%ld-%u", static_cast<long>(getpid()), counter++);
    *hiddenPath = target + name;
    if (fd >= 0 && linkUnnamed(fd, *hiddenPath)) return fd;
    if (fd < 0) {
      int created = open(hiddenPath->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (created >= 0) return created;
    }
    if (errno != EEXIST) break;
  }
  hiddenPath->clear();
  return -1;
}

// Opens the file for a member, with the usual permissions of a new file (the umask applies).
bool beginMemberFile(const std::string& target, MemberFile* file) {
  if (canLinkUnnamed()) {
    file->fd = open(target.c_str(), O_WRONLY | O_TMPFILE | O_CLOEXEC, 0666);
    if (file->fd >= 0) return true;
  }
  file->fd = nameHidden(-1, target, &file->tempPath);
  return file->fd >= 0;
}

// Drops a file that did not become a member's: nothing of it stays.
void dropMemberFile(MemberFile* file) {
  int error = errno;
  if (file->fd >= 0) close(file->fd);
  file->fd = -1;
  if (!file->tempPath.empty()) unlink(file->tempPath.c_str());
  file->tempPath.clear();
  errno = error;
}

// Gives the complete file the name `finalPath` and closes it. A file of that name is replaced
// (atomically, by a rename) when `overwrite` is set, else the file fails with EEXIST. On
// failure errno is set and nothing of the file is left.
bool placeMemberFile(MemberFile* file, const std::string& target, const std::string& finalPath,
                     bool overwrite) {
  if (file->tempPath.empty()) {
    if (linkUnnamed(file->fd, finalPath)) {
      int closed = close(file->fd);
      file->fd = -1;
      if (closed == 0) return true;
      int error = errno;
      unlink(finalPath.c_str());  // the name has been ours since the link
      errno = error;
      return false;
    }
    if (errno != EEXIST || !overwrite || nameHidden(file->fd, target, &file->tempPath) < 0) {
      dropMemberFile(file);
      return false;
    }
  }
  int closed = close(file->fd);
  file->fd = -1;
  if (closed != 0 || rename(file->tempPath.c_str(), finalPath.c_str()) != 0) {
    dropMemberFile(file);
    return false;
  }
  file->tempPath.clear();
  return true;
}

bool writeAll(int fd, const char* data, size_t length) {
  while (length > 0) {
    ssize_t n = write(fd, data, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    length -= static_cast<size_t>(n);
  }
  return true;
}

// Writes one member into `target` under its own name (in upper case). Returns false, with the
// reason on standard error, when the member could not be written whole. libzip checks the CRC
// as the last bytes are read, so a member that reads to its end is sound.
bool extractMember(zip_t* archive, zip_uint64_t index, const zip_stat_t& st,
                   const std::string& target, bool overwrite, std::vector<char>* buffer,
                   bool* skipped) {
  std::string name = upperCase(st.name);
  std::string finalPath = target + "/" + name;
  struct stat existing;
  if (lstat(finalPath.c_str(), &existing) == 0) {
    if (S_ISDIR(existing.st_mode) || !overwrite) {
      complain(kProgram, name + ": exists, not overwritten");
      *skipped = true;
      return true;
    }
  }
  zip_file_t* member = zip_fopen_index(archive, index, 0);
  if (member == nullptr) {
    complain(kProgram, name + ": " + zip_strerror(archive));
    return false;
  }
  MemberFile file;
  if (!beginMemberFile(target, &file)) {
    complain(kProgram, name + ": cannot write into " + target + ": " + std::strerror(errno));
    zip_fclose(member);
    return false;
  }
  uint64_t written = 0;
  bool good = true;
  std::string why;
  for (;;) {
    zip_int64_t n = zip_fread(member, buffer->data(), buffer->size());
    if (n < 0) {
      good = false;
      why = zip_file_strerror(member);
      break;
    }
    if (n == 0) break;
    if (!writeAll(file.fd, buffer->data(), static_cast<size_t>(n))) {
      good = false;
      why = std::strerror(errno);
      break;
    }
    written += static_cast<uint64_t>(n);
  }
  zip_fclose(member);
  if (good && (st.valid & ZIP_STAT_SIZE) && written != st.size) {
    good = false;
    why = "length does not match the archive's";
  }
  if (good) {
    struct timespec times[2];
    times[0].tv_sec = times[1].tv_sec = st.mtime;
    times[0].tv_nsec = times[1].tv_nsec = 0;
    futimens(file.fd, times);
    if (!placeMemberFile(&file, target, finalPath, overwrite)) {
      good = false;
      if (errno == EEXIST) {  // the name appeared meanwhile
        complain(kProgram, name + ": exists, not overwritten");
        *skipped = true;
        return true;
      }
      why = std::strerror(errno);
    }
  } else {
    dropMemberFile(&file);
  }
  if (!good) complain(kProgram, name + ": not extracted: " + why);
  return good;
}

int extractMembers(zip_t* archive, const Options& options) {
  int status = kOk;
  int matched = 0;
  std::vector<char> buffer(1 << 16);  // one for all members
  zip_int64_t count = zip_get_num_entries(archive, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_uint64_t index = static_cast<zip_uint64_t>(i);
    zip_stat_t st;
    if (zip_stat_index(archive, index, ZIP_FL_ENC_RAW, &st) != 0 || st.name == nullptr) {
      status = kBadArchive;
      continue;
    }
    if (!isPlainMemberName(st.name)) {
      complain(kProgram, "member \"" + printableName(st.name) +
                             "\" is not a plain DOS file name: left in the archive");
      if (status == kOk) status = kWarning;
      continue;
    }
    if (!matchesAnyPattern(options.patterns, st.name)) continue;
    ++matched;
    bool skipped = false;
    if (!extractMember(archive, index, st, options.target, options.overwrite, &buffer, &skipped))
      status = kWriteFailed;
    else if (skipped && status == kOk)
      status = kWarning;
  }
  if (matched == 0) {
    complain(kProgram, "no member matches");
    if (status == kOk) status = kWarning;
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  prepareForManyMembers();
  Options options;
  if (!parseOptions(argc, argv, &options)) {
    usage();
    return kUsage;
  }
  std::string path = resolveFileArgument(options.archive, true);
  std::string fileName = baseName(path);

  std::string why;
  bool notZip = false;
  zip_t* archive = openZipForReading(path, options.list ? 0 : ZIP_CHECKCONS, &why, &notZip);
  if (archive == nullptr) {
    if (options.list && notZip) printNotAZip(stdout, fileName);
    complain(kProgram, path + ": " + why);
    return kBadArchive;
  }

  int status = kOk;
  if (options.list) {
    printZipListing(stdout, archive, fileName, options.patterns, options.brief);
  } else if (!isFolder(options.target)) {
    complain(kProgram, options.target + ": no such folder");
    status = kUsage;
  } else {
    status = extractMembers(archive, options);
  }
  zip_discard(archive);
  if (std::fflush(stdout) != 0) status = kWriteFailed;
  return status;
}
