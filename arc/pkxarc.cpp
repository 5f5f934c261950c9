// pkxarc: lists and extracts ARC archives.
//
//   pkxarc -v archive                      list the archive
//   pkxarc -r archive [pattern...] [folder]  extract matching members, overwriting files
//   pkxarc archive [pattern...] [folder]     extract, keeping files that already exist
//
// Members are only ever written into the target folder (the current folder unless the last
// argument names a folder), under their own 8.3 name. A member whose name is not a plain DOS file
// name is never matched nor written. The archive is read in blocks and every member decoded as a
// stream into a file of its own with its length and CRC checked on the way; only a good member
// takes its name. A file that matches a member's name without regard to case is that member's
// file: kept without -r, replaced under its own spelling with -r. The target folder is read once,
// and flushed once at the end.
//
// The listing:
//
//   Searching: B0001201.010 - the comment
//
//   Filename        Length   Method     Size   Ratio    Date      Time    CRC
//   --------        ------   ------     ----   -----    ----      ----    ---
//   M0001201.010       812   Packed      401     51%  12-20-26  14:03:00  5F3A
//
// Every column keeps at least one blank before it whatever the width of its value.
//   ----            ------              ----   -----
//   Total      1       812               401     51%
//
// The "Searching" line names the archive without its folder, in upper case, followed by " - " and
// the comment when it has one. A file that is not an ARC archive gets a warning in place of the
// heading; a damaged one gets the warning before it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <cstring>
#include <string>
#include <vector>

#include "platform/dos_dates.h"
#include "platform/string_helpers.h"
#include "arc/arc_codec.h"
#include "platform/dos_names.h"
#include "archiver_support/file_paths.h"
#include "archiver_support/file_reads.h"
#include "archiver_support/file_writes.h"
#include "archiver_support/folder_names.h"
#include "archiver_support/member_file.h"
#include "archiver_support/program_usage.h"
#include "archiver_support/starter_report.h"

namespace {

using tools::ArcArchive;
using tools::ArcEntry;

const char kProgram[] = "pkxarc";
const char kHeading[] = "Filename        Length   Method     Size   Ratio    Date      Time    CRC";

const char kUsageText[] =
    "usage: pkxarc -v archive\n"
    "       pkxarc -r archive [pattern ...] [target-folder]\n"
    "       pkxarc archive [pattern ...] [target-folder]\n"
    "  -v  list the members of the archive\n"
    "  -r  extract, replacing files that exist (without -r existing files are kept)\n"
    "Patterns are DOS patterns such as B*.* (default *.*), matched without regard to case.\n"
    "  --help  this text;  --version  the version\n"
    "Exit status: 0 done; 1 a member not extracted or a damaged archive;\n"
    "2 a wrong command line or an archive that cannot be opened.\n";

void usage() { tools::printUsageError(kUsageText); }

// 100 - compressed x 100 / length, in whole numbers (0 for an empty member).
long ratio(uint64_t length, uint64_t size) {
  if (length == 0) return 0;
  return 100 - static_cast<long>(size * 100 / length);
}

// The rule under a heading: every word of it drawn in dashes.
std::string underline(const std::string& heading) {
  std::string rule = heading;
  for (char& c : rule) {
    if (c != ' ') c = '-';
  }
  return rule;
}

// An archive opened for reading: read in blocks, never held whole.
class OpenArchive {
 public:
  ~OpenArchive() {
    if (fd_ >= 0) close(fd_);
  }
  // Opens the archive named on the command line; a name without an extension that names nothing
  // is tried with ".ARC" as DOS archivers do. Says why on standard error when it cannot.
  bool open(const std::string& argument) {
    path_ = tools::resolveArchiveArgument(argument, ".ARC");
    fd_ = tools::openToRead(path_);
    struct stat st;
    if (fd_ >= 0 && fstat(fd_, &st) == 0 && !S_ISREG(st.st_mode)) errno = EISDIR;
    if (fd_ < 0 || !S_ISREG(st.st_mode)) {
      std::fprintf(stderr, "pkxarc: cannot open %s: %s\n", path_.c_str(), tools::systemError(errno));
      return false;
    }
    bytes_ = std::make_unique<tools::FileArcBytes>(fd_, static_cast<uint64_t>(st.st_size));
    return true;
  }
  const std::string& path() const { return path_; }
  tools::ArcBytes* bytes() { return bytes_.get(); }

 private:
  std::string path_;
  int fd_ = -1;
  std::unique_ptr<tools::FileArcBytes> bytes_;
};

int list(const std::string& argument) {
  OpenArchive open;
  if (!open.open(argument)) return 2;
  ArcArchive archive;
  int status = tools::readArchive(open.bytes(), &archive);
  std::string name = platform::upperCase(tools::lastComponent(open.path()));
  std::string searching = "Searching: " + name;
  if (archive.hasComment && !archive.comment.empty()) searching += " - " + platform::listingText(archive.comment);
  std::printf("%s\n\n", searching.c_str());
  if (status == tools::ARC_NOT_ARCHIVE) {
    std::printf("Warning! %s is not an ARC archive\n", name.c_str());
    return 1;
  }
  if (status != tools::ARC_OK) {
    std::printf("Warning! %s: %s at offset %zu\n\n", name.c_str(), tools::arcStatusText(status),
                archive.endOffset);
  }
  std::printf("%s\n%s\n", kHeading, underline(kHeading).c_str());
  uint64_t totalLength = 0, totalSize = 0;
  for (const ArcEntry& e : archive.entries) {
    // Every column keeps at least one blank before it, however wide its value.
    std::printf("%-12s %9lu   %-8s %6lu %6ld%%  %02u-%02u-%02u  %02u:%02u:%02u  %04X\n",
                platform::listingText(e.name).c_str(), static_cast<unsigned long>(e.originalSize),
                tools::arcMethodName(e.method), static_cast<unsigned long>(e.packedSize),
                ratio(e.originalSize, e.packedSize), (e.date >> 5) & 0x0F, e.date & 0x1F,
                (((e.date >> 9) & 0x7F) + 80) % 100, (e.time >> 11) & 0x1F, (e.time >> 5) & 0x3F,
                (e.time & 0x1F) * 2, e.crc);
    totalLength += e.originalSize;
    totalSize += e.packedSize;
  }
  std::printf("----            ------              ----   -----\n");
  std::printf("Total %6zu %9llu %17llu %6ld%%\n", archive.entries.size(),
              static_cast<unsigned long long>(totalLength), static_cast<unsigned long long>(totalSize),
              ratio(totalLength, totalSize));
  return status == tools::ARC_OK ? 0 : 1;
}

// Hands a member's decoded bytes to its file.
class FileWriter : public tools::MemberOutput::Writer {
 public:
  explicit FileWriter(int fd) : fd_(fd) {}
  bool write(const uint8_t* data, size_t size) override { return tools::writeAll(fd_, data, size); }

 private:
  int fd_;
};

// Decodes one member into a file of its own in `folder` and gives it its name: `target`, an
// existing file of that DOS name (in any spelling) or the member's name in upper case. Nothing
// stays of a member that does not decode whole with its CRC.
bool extractOne(tools::ArcBytes* bytes, const ArcEntry& e, const std::string& folder,
                const std::string& target, bool nameIsFree, bool overwrite) {
  std::string dosName = platform::upperCase(e.name);
  tools::MemberFile file;
  std::string cannot;
  if (!tools::beginMemberFile(folder, nameIsFree ? target : std::string(), kProgram, &file, &cannot)) {
    std::fprintf(stderr, "pkxarc: %s: %s\n", dosName.c_str(), cannot.c_str());
    return false;
  }
  FileWriter writer(file.fd);
  int result = tools::extractMember(bytes, e, &writer);
  if (result != tools::ARC_OK) {
    int saved = errno;
    tools::dropMemberFile(&file);
    std::fprintf(stderr, "pkxarc: %s: %s%s%s; not extracted\n", dosName.c_str(), tools::arcStatusText(result),
                 result == tools::ARC_WRITE_FAILED ? ": " : "",
                 result == tools::ARC_WRITE_FAILED ? tools::systemError(saved) : "");
    return false;
  }
  time_t when = platform::fromDosDateTime(e.date, e.time);
  struct timespec times[2] = {{when, 0}, {when, 0}};
  futimens(file.fd, times);
  if (!tools::placeMemberFile(&file, folder, target, overwrite, kProgram)) {
    std::fprintf(stderr, "pkxarc: %s: %s; not extracted\n", target.c_str(),
                 errno == EEXIST ? "exists, not replaced (use -r)" : tools::systemError(errno));
    return false;
  }
  return true;
}

int extract(const std::string& argument, const std::vector<std::string>& args, bool overwrite) {
  std::vector<std::string> patterns = args;
  std::string folder = ".";
  if (!patterns.empty()) {
    const std::string& last = patterns.back();
    if (tools::isDirectory(last)) {
      folder = last;
      patterns.pop_back();
    } else if (last.find('/') != std::string::npos) {
      std::fprintf(stderr, "pkxarc: target folder %s does not exist\n", last.c_str());
      return 2;
    }
  }
  for (const std::string& p : patterns) {
    if (p.find('/') != std::string::npos || p.find('\\') != std::string::npos) {
      std::fprintf(stderr, "pkxarc: %s: a member pattern holds no folder\n", p.c_str());
      usage();
      return 2;
    }
  }
  if (patterns.empty()) patterns.push_back("*.*");

  OpenArchive open;
  if (!open.open(argument)) return 2;
  ArcArchive archive;
  int status = tools::readArchive(open.bytes(), &archive);
  if (status == tools::ARC_NOT_ARCHIVE) {
    std::fprintf(stderr, "pkxarc: %s is not an ARC archive\n", open.path().c_str());
    return 1;
  }
  bool failed = false;
  if (status != tools::ARC_OK) {
    std::fprintf(stderr, "pkxarc: %s: %s at offset %zu\n", open.path().c_str(), tools::arcStatusText(status),
                 archive.endOffset);
    failed = true;
  }
  // The folder is read once: which names stand there, in any spelling.
  tools::FolderNames present;
  if (!present.read(folder, kProgram)) {
    std::fprintf(stderr, "pkxarc: cannot read the folder %s: %s\n", folder.c_str(), tools::systemError(errno));
    return 1;
  }
  bool replaced = false;
  for (const ArcEntry& e : archive.entries) {
    if (!e.nameTerminated || !platform::isDosFileName(e.name)) {
      std::fprintf(stderr, "pkxarc: member \"%s\" is not a plain DOS file name; not extracted\n",
                   platform::listingText(e.name).c_str());
      failed = true;
      continue;
    }
    bool match = false;
    for (const std::string& p : patterns) match = match || platform::matchesDosPattern(p, e.name);
    if (!match) continue;
    std::string dosName = platform::upperCase(e.name);
    std::string existing = present.find(dosName);
    std::string target = (folder == "." ? "" : folder + "/") + (existing.empty() ? dosName : existing);
    struct stat st;
    if (!existing.empty() && lstat(target.c_str(), &st) == 0 && (!overwrite || S_ISDIR(st.st_mode))) {
      std::fprintf(stderr, "pkxarc: %s exists; not replaced%s\n", target.c_str(),
                   S_ISDIR(st.st_mode) ? " (a folder)" : " (use -r)");
      failed = true;
      continue;
    }
    if (!extractOne(open.bytes(), e, folder, target, existing.empty(), overwrite)) {
      failed = true;
      continue;
    }
    if (existing.empty()) present.add(dosName, dosName);
    replaced = replaced || !existing.empty();
    std::printf("Extracting: %s\n", dosName.c_str());
  }
  // One flush for the whole archive when it replaced files: what stood there before is then gone,
  // and its replacement must be on the disk. New files need none: until they are, the archive
  // still holds them (a caller that deletes members after extracting them flushes its copies).
  if (replaced && !tools::flushFilesOf(folder)) {
    std::fprintf(stderr, "pkxarc: cannot flush %s: %s\n", folder.c_str(), tools::systemError(errno));
    failed = true;
  }
  return failed ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  int answered = 0;
  if (tools::answerHelpOrVersion(argc, argv, kProgram, kUsageText, &answered)) return answered;
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string option;
  if (!args.empty() && args[0].size() > 1 && args[0][0] == '-') {
    option = platform::upperCase(args[0]);
    args.erase(args.begin());
  }
  if (args.empty() || (option != "" && option != "-R" && option != "-V") ||
      (option == "-V" && args.size() != 1)) {
    usage();
    return 2;
  }
  std::string archive = args[0];
  args.erase(args.begin());
  if (option == "-V") {
    tools::bufferListing();
    int status = list(archive);
    if (std::fflush(stdout) != 0) {
      std::fprintf(stderr, "pkxarc: cannot write its output: %s\n", tools::systemError(errno));
      status = 1;
    }
    return status;
  }
  return extract(archive, args, option == "-R");
}
