// pkxarc: lists and extracts ARC archives.
//
//   pkxarc -v archive                      list the archive
//   pkxarc -r archive [pattern...] [folder]  extract matching members, overwriting files
//   pkxarc archive [pattern...] [folder]     extract, keeping files that already exist
//
// Members are only ever written into the target folder (the current folder unless the last
// argument names a folder), under their own 8.3 name. A member whose name is not a plain DOS file
// name is never matched nor written. Every member is decoded and its CRC checked in memory first;
// only a good member reaches the disk, through a temporary file renamed into place.
//
// The listing:
//
//   Searching: B0001201.010 - the comment
//
//   Filename        Length   Method     Size   Ratio    Date      Time    CRC
//   --------        ------   ------     ----   -----    ----      ----    ---
//   M0001201.010       812   Packed      401     51%  12-20-26  14:03:00  5F3A
//   ----            ------              ----   -----
//   Total      1       812               401     51%
//
// The "Searching" line names the archive without its folder, in upper case, followed by " - " and
// the comment when it has one. A file that is not an ARC archive gets a warning in place of the
// heading; a damaged one gets the warning before it.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tools/arc_codec.h"
#include "tools/dos_names.h"
#include "tools/host_files.h"

namespace {

using tools::ArcArchive;
using tools::ArcEntry;

const char kHeading[] = "Filename        Length   Method     Size   Ratio    Date      Time    CRC";

void usage() {
  std::fputs(
      "usage: pkxarc -v archive\n"
      "       pkxarc -r archive [pattern ...] [target-folder]\n"
      "       pkxarc archive [pattern ...] [target-folder]\n"
      "  -v  list the members of the archive\n"
      "  -r  extract, replacing files that exist (without -r existing files are kept)\n"
      "Patterns are DOS patterns such as B*.* (default *.*), matched without regard to case.\n",
      stderr);
}

// Bytes that would break a listing line are shown as "?".
std::string printable(const std::string& text) {
  std::string out = text;
  for (char& c : out) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) c = '?';
  }
  return out;
}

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

// Opens the archive named on the command line; a name without an extension that names nothing
// is tried with ".ARC" as DOS archivers do.
bool loadArchive(std::string* path, std::vector<uint8_t>* file) {
  if (tools::readWholeFile(*path, file)) return true;
  int saved = errno;
  std::string last = tools::lastComponent(*path);
  if (saved == ENOENT && last.find('.') == std::string::npos && !last.empty()) {
    std::string withExtension = *path + ".ARC";
    if (tools::readWholeFile(withExtension, file)) {
      *path = withExtension;
      return true;
    }
  }
  std::fprintf(stderr, "pkxarc: cannot open %s: %s\n", path->c_str(), std::strerror(saved));
  return false;
}

int list(std::string path) {
  std::vector<uint8_t> file;
  if (!loadArchive(&path, &file)) return 2;
  ArcArchive archive;
  int status = tools::readArchive(file, &archive);
  std::string name = tools::upperCase(tools::lastComponent(path));
  std::string searching = "Searching: " + name;
  if (archive.hasComment && !archive.comment.empty()) searching += " - " + printable(archive.comment);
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
    char line[160];
    std::snprintf(line, sizeof line, "%-12s%10lu   %-8s%7lu%7ld%%  %02u-%02u-%02u  %02u:%02u:%02u  %04X",
                  printable(e.name).c_str(), static_cast<unsigned long>(e.originalSize),
                  tools::arcMethodName(e.method), static_cast<unsigned long>(e.packedSize),
                  ratio(e.originalSize, e.packedSize), (e.date >> 5) & 0x0F, e.date & 0x1F,
                  (((e.date >> 9) & 0x7F) + 80) % 100, (e.time >> 11) & 0x1F, (e.time >> 5) & 0x3F,
                  (e.time & 0x1F) * 2, e.crc);
    std::printf("%s\n", line);
    totalLength += e.originalSize;
    totalSize += e.packedSize;
  }
  std::printf("----            ------              ----   -----\n");
  std::printf("Total%7zu%10llu%18llu%7ld%%\n", archive.entries.size(),
              static_cast<unsigned long long>(totalLength), static_cast<unsigned long long>(totalSize),
              ratio(totalLength, totalSize));
  return status == tools::ARC_OK ? 0 : 1;
}

// The name to write a member under in `folder`: an existing file of that name in any spelling is
// the one replaced, as DOS names know no case; otherwise the member's name in upper case.
std::string targetPath(const std::string& folder, const std::string& dosName) {
  std::vector<tools::NamedFile> existing;
  std::string base = folder == "." ? dosName : folder + "/" + dosName;
  if (tools::listNamedFiles(base, &existing) && !existing.empty()) return existing.front().path;
  return base;
}

int extract(std::string path, const std::vector<std::string>& args, bool overwrite) {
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

  std::vector<uint8_t> file;
  if (!loadArchive(&path, &file)) return 2;
  ArcArchive archive;
  int status = tools::readArchive(file, &archive);
  if (status == tools::ARC_NOT_ARCHIVE) {
    std::fprintf(stderr, "pkxarc: %s is not an ARC archive\n", path.c_str());
    return 1;
  }
  bool failed = false;
  if (status != tools::ARC_OK) {
    std::fprintf(stderr, "pkxarc: %s: %s at offset %zu\n", path.c_str(), tools::arcStatusText(status),
                 archive.endOffset);
    failed = true;
  }
  for (const ArcEntry& e : archive.entries) {
    if (!e.nameTerminated || !tools::isPlainDosName(e.name)) {
      std::fprintf(stderr, "pkxarc: member \"%s\" is not a plain DOS file name; not extracted\n",
                   printable(e.name).c_str());
      failed = true;
      continue;
    }
    bool match = false;
    for (const std::string& p : patterns) match = match || tools::matchesDosPattern(p, e.name);
    if (!match) continue;
    std::string dosName = tools::upperCase(e.name);
    std::string target = targetPath(folder, dosName);
    struct stat st;
    if (!overwrite && lstat(target.c_str(), &st) == 0) {
      std::fprintf(stderr, "pkxarc: %s exists; not replaced (use -r)\n", target.c_str());
      failed = true;
      continue;
    }
    std::vector<uint8_t> data;
    int result = tools::extractMember(file, e, &data);
    if (result != tools::ARC_OK) {
      std::fprintf(stderr, "pkxarc: %s: %s; not extracted\n", dosName.c_str(), tools::arcStatusText(result));
      failed = true;
      continue;
    }
    std::string error;
    if (!tools::replaceFileContents(target, data, tools::fromDosDateTime(e.date, e.time), &error)) {
      std::fprintf(stderr, "pkxarc: %s\n", error.c_str());
      failed = true;
      continue;
    }
    std::printf("Extracting: %s\n", dosName.c_str());
  }
  return failed ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string option;
  if (!args.empty() && args[0].size() > 1 && args[0][0] == '-') {
    option = tools::upperCase(args[0]);
    args.erase(args.begin());
  }
  if (args.empty() || (option != "" && option != "-R" && option != "-V") ||
      (option == "-V" && args.size() != 1)) {
    usage();
    return 2;
  }
  std::string archive = args[0];
  args.erase(args.begin());
  if (option == "-V") return list(archive);
  return extract(archive, args, option == "-R");
}
