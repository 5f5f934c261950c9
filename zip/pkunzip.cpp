// pkunzip: extracts members of a ZIP archive, or lists them.
//
//   pkunzip [-o] archive [member...] [folder]    extract (into folder; -o: overwrite)
//   pkunzip -v | -vb archive [member...]         list (technical or brief)
//   pkunzip -z archive                           print the archive comment
//
// Only members with plain DOS 8.3 names are ever written, each into the target folder and nowhere
// else; any other member is reported on standard error and left in the archive. A member is
// written under a temporary name and takes its own name only once it is complete and its CRC
// checked, so a damaged member never leaves a file behind. Nor is a member written past its listed
// length or past kZipMemberMax bytes: a zip bomb is refused before it fills the disk.
//
// The listing shows the comment on its "Searching ZIP:" line, control characters (line ends among
// them) as "?"; -z prints the comment itself, up to its first NUL, byte for byte and nothing
// else, for whoever must give every line of it back.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "archiver_support/folder_names.h"
#include "archiver_support/member_file.h"
#include "archiver_support/program_usage.h"
#include "zip/zip_common.h"
#include "zip/zip_listing.h"
#include "zip/zip_reading.h"

namespace {

const char kProgram[] = "pkunzip";
// What a member is read through, a block at a time.
constexpr size_t kMemberBuffer = 1 << 16;

const char kUsageText[] =
    "Usage: pkunzip [-o] archive [member...] [folder]\n"
    "       pkunzip -v | -vb archive [member...]\n"
    "       pkunzip -z archive\n"
    "  (none)  extract the members (all when none are named) into the folder (the current one\n"
    "          when none is named), leaving files that already exist alone\n"
    "  -o      overwrite files that already exist\n"
    "  -v      list the members with their CRC and attributes\n"
    "  -vb     list the members briefly\n"
    "  -z      print the archive comment as it is stored (up to a NUL), and nothing else\n"
    "Members are DOS 8.3 names; * and ? match DOS-style, without regard to case.\n"
    "  --help  this text;  --version  the version\n"
    "Exit status: 0 done; 1 a warning (a member skipped, nothing matched);\n"
    "2 a wrong command line; 3 the archive unreadable; 4 a member or the listing\n"
    "not written whole.\n";

void usage() { tools::printUsageError(kUsageText); }

struct Options {
  bool overwrite = false;
  bool list = false;
  bool brief = false;
  bool comment = false;
  std::string archive;
  std::vector<std::string> patterns;
  std::string target;
};

bool parseOptions(int argc, char** argv, Options* options) {
  for (int i = 1; i < argc; ++i) {
    std::string word = argv[i];
    if (word.size() > 1 && word[0] == '-') {
      bool known = readSwitchLetters(word, [&](char letter) {
        switch (letter) {
          case 'o': options->overwrite = true; break;
          case 'v': options->list = true; break;
          case 'b': options->brief = true; break;
          case 'z': options->comment = true; break;
          default: return false;
        }
        return true;
      });
      if (!known) return false;
    } else if (options->archive.empty()) {
      options->archive = word;
    } else if (tools::isDirectory(word) || word.back() == '/') {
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
  if (options->comment && (options->list || options->overwrite || !options->patterns.empty() ||
                           !options->target.empty()))
    return false;
  // (One character, not a string: GCC 12 at -O3 sees a false overlap in the latter.)
  if (options->target.empty()) options->target.assign(1, '.');
  return true;
}

// Writes one member into `target` under its own name (in upper case), or under the spelling of
// the file that already stands for that DOS name. Returns false, with the reason on standard
// error, when the member could not be written whole. libzip checks the CRC as the last bytes are
// read, so a member that reads to its end is sound.
bool extractMember(zip_t* archive, zip_uint64_t index, const zip_stat_t& st,
                   const std::string& target, bool overwrite, tools::FolderNames* present,
                   char* buffer, bool* skipped) {
  std::string name = upperCase(st.name);
  std::string existingName = present->find(name);
  std::string finalPath = target + "/" + (existingName.empty() ? name : existingName);
  struct stat existing;
  if (!existingName.empty() && lstat(finalPath.c_str(), &existing) == 0) {
    if (S_ISDIR(existing.st_mode) || !overwrite) {
      complain(kProgram, name + ": exists, not overwritten");
      *skipped = true;
      return true;
    }
  }
  if ((st.valid & ZIP_STAT_SIZE) && st.size > kZipMemberMax) {
    complain(kProgram, name + ": not extracted: longer than a member may be (" +
                           std::to_string(kZipMemberMax) + " bytes)");
    return false;
  }
  // Never more bytes than the archive says the member holds, nor than a member may hold.
  const uint64_t most = (st.valid & ZIP_STAT_SIZE) ? st.size : kZipMemberMax;
  zip_file_t* member = zip_fopen_index(archive, index, 0);
  if (member == nullptr) {
    complain(kProgram, name + ": " + zipErrorText(zip_get_error(archive)));
    return false;
  }
  tools::MemberFile file;
  std::string cannot;
  if (!tools::beginMemberFile(target, existingName.empty() ? finalPath : std::string(), kProgram, &file,
                              &cannot)) {
    complain(kProgram, name + ": " + cannot);
    zip_fclose(member);
    return false;
  }
  uint64_t written = 0;
  bool good = true;
  std::string why;
  for (;;) {
    zip_int64_t n = zip_fread(member, buffer, kMemberBuffer);
    if (n < 0) {
      good = false;
      why = zipErrorText(zip_file_get_error(member));
      break;
    }
    if (n == 0) break;
    if (static_cast<uint64_t>(n) > most - written) {
      good = false;
      why = "longer than the archive says";
      break;
    }
    if (!writeAll(file.fd, buffer, static_cast<size_t>(n))) {
      good = false;
      why = tools::systemError(errno);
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
    if (!tools::placeMemberFile(&file, target, finalPath, overwrite, kProgram)) {
      good = false;
      if (errno == EEXIST) {  // the name appeared meanwhile
        complain(kProgram, name + ": exists, not overwritten");
        *skipped = true;
        return true;
      }
      why = tools::systemError(errno);
    }
  } else {
    tools::dropMemberFile(&file);
  }
  if (good && existingName.empty()) present->add(name, name);
  if (!good) complain(kProgram, name + ": not extracted: " + why);
  return good;
}

int extractMembers(zip_t* archive, const Options& options) {
  int status = kOk;
  int matched = 0;
  // One for all members, left as it comes: only the pages the members fill are ever touched.
  std::unique_ptr<char[]> buffer(new char[kMemberBuffer]);
  // The folder is read once: which names stand there, in any spelling.
  tools::FolderNames present;
  if (!present.read(options.target, kProgram)) {
    complain(kProgram, options.target + ": cannot read the folder: " + tools::systemError(errno));
    return kWriteFailed;
  }
  zip_int64_t count = zip_get_num_entries(archive, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_uint64_t index = static_cast<zip_uint64_t>(i);
    zip_stat_t st;
    if (zip_stat_index(archive, index, ZIP_FL_ENC_RAW, &st) != 0 || st.name == nullptr) {
      status = kBadArchive;
      continue;
    }
    if (!isPlainMemberName(st.name)) {
      complain(kProgram, "member \"" + platform::listingText(st.name) +
                             "\" is not a plain DOS file name: left in the archive");
      if (status == kOk) status = kWarning;
      continue;
    }
    if (!matchesAnyPattern(options.patterns, st.name)) continue;
    ++matched;
    bool skipped = false;
    if (!extractMember(archive, index, st, options.target, options.overwrite, &present, buffer.get(),
                       &skipped))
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
  int answered = 0;
  if (tools::answerHelpOrVersion(argc, argv, kProgram, kUsageText, &answered)) return answered;
  prepareForManyMembers();
  Options options;
  if (!parseOptions(argc, argv, &options)) {
    usage();
    return kUsage;
  }
  std::string path = tools::resolveArchiveArgument(options.archive, ".ZIP");
  std::string fileName = lastComponent(path);

  std::string why;
  bool notZip = false;
  const bool reading = options.list || options.comment;
  if (reading) tools::bufferListing();
  zip_t* archive = openZipForReading(path, reading ? 0 : ZIP_CHECKCONS, &why, &notZip);
  if (archive == nullptr) {
    // A listing says so itself (the bag walk asks for one of every bag, ARC bags too), so only
    // other failures are worth a line on standard error.
    if (options.list && notZip) {
      printNotAZip(stdout, fileName);
    } else {
      complain(kProgram, path + ": " + why);
    }
    return kBadArchive;
  }

  int status = kOk;
  if (options.list) {
    printZipListing(stdout, archive, fileName, options.patterns, options.brief);
  } else if (options.comment) {
    const std::string comment = keptComment(archiveComment(archive));
    if (std::fwrite(comment.data(), 1, comment.size(), stdout) != comment.size()) status = kWriteFailed;
  } else if (!tools::isDirectory(options.target)) {
    complain(kProgram, options.target + ": no such folder");
    status = kUsage;
  } else {
    status = extractMembers(archive, options);
  }
  zip_discard(archive);
  if (std::fflush(stdout) != 0) {
    complain(kProgram, std::string("cannot write its output: ") + tools::systemError(errno));
    status = kWriteFailed;
  }
  return status;
}
