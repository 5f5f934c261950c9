// pkzip: adds files to a ZIP archive, moves them into it, deletes members, sets its comment.
//
//   pkzip [-m] [-z] archive file...      add (move with -m) the files; -z: comment from stdin
//                                        (the whole of it, byte for byte, up to 65535 bytes)
//   pkzip -d [-z] archive member...      delete the members
//   pkzip -z archive                     only set the comment
//
// Files and members are DOS 8.3 names; "*" and "?" match DOS-style without regard to case. The
// archive is rewritten through a temporary file beside it, flushed to the disk, renamed over the
// old one and the folder flushed; -m deletes the files only then. A read-only archive is refused
// and left as it is, and so is one that another program writes meanwhile (archive_versions.h).
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "platform/dos_dates.h"
#include "platform/dos_drive.h"
#include "archiver_support/archive_versions.h"
#include "archiver_support/folder_names.h"
#include "archiver_support/program_usage.h"
#include "archiver_support/wildcard_listing.h"
#include "zip/zip_block_deflate.h"
#include "zip/zip_common.h"
#include "zip/zip_deflate.h"
#include "zip/zip_rewrite.h"

namespace {

const char kProgram[] = "pkzip";

const char kUsageText[] =
    "Usage: pkzip [-m] [-z] archive file...\n"
    "       pkzip -d [-z] archive member...\n"
    "       pkzip -z archive\n"
    "  (none)  add the files, replacing members of the same name\n"
    "  -m      move the files: add them, then delete them once the archive is written\n"
    "  -d      delete the members from the archive\n"
    "  -z      take the archive comment from standard input: all of it, stored byte for byte\n"
    "Names are DOS 8.3 file names; * and ? match DOS-style, without regard to case.\n"
    "  --help  this text;  --version  the version\n"
    "Exit status: 0 done; 1 a warning (a file not added, nothing matched);\n"
    "2 a wrong command line; 3 the archive unreadable; 4 a write failed;\n"
    "5 another program changed the archive meanwhile (it is left as that program left it).\n";

void usage() { tools::printUsageError(kUsageText); }

struct Options {
  bool move = false;
  bool comment = false;
  bool remove = false;
  std::string archive;
  std::vector<std::string> names;
};

bool parseOptions(int argc, char** argv, Options* options) {
  for (int i = 1; i < argc; ++i) {
    std::string word = argv[i];
    if (word.size() > 1 && word[0] == '-') {
      bool known = readSwitchLetters(word, [&](char letter) {
        switch (letter) {
          case 'm': options->move = true; break;
          case 'z': options->comment = true; break;
          case 'd': options->remove = true; break;
          default: return false;
        }
        return true;
      });
      if (!known) return false;
    } else if (options->archive.empty()) {
      options->archive = word;
    } else {
      options->names.push_back(word);
    }
  }
  if (options->archive.empty()) return false;
  if (options->remove && (options->move || options->names.empty())) return false;
  if (!options->remove && !options->comment && options->names.empty()) return false;
  return true;
}

// The whole of standard input, byte for byte: every line of a comment, line ends and all, as the
// archive is to keep it. False when it is longer than a ZIP comment may be (65535 bytes).
bool readComment(std::string* comment) {
  if (isatty(0)) std::fputs("Archive comment (end it with Ctrl-D): ", stderr);
  comment->clear();
  char block[4096];
  for (;;) {
    ssize_t n = read(0, block, sizeof block);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    comment->append(block, static_cast<size_t>(n));
    if (comment->size() > 0xFFFF) return false;
  }
  return true;
}

struct FileToAdd {
  std::string hostPath;
  std::string member;
  struct stat info;
};

// Expands one file argument into the plain files it names, as every archiver reads them (a name
// in any case, a pattern DOS-style). Returns false for a file that was named outright but cannot
// be taken.
bool expandFiles(const std::string& spec, std::vector<FileToAdd>* files) {
  std::string last = lastComponent(spec);
  bool pattern = platform::hasWildcards(last);
  if (!pattern && !isPlainMemberName(last)) {
    complain(kProgram, spec + ": not a DOS file name, not added");
    return false;
  }
  std::vector<tools::NamedFile> named;
  if (!tools::listNamedFiles(spec, &named)) named.clear();  // no such folder: nothing matches
  bool found = false;
  for (const tools::NamedFile& name : named) {
    files->push_back({name.path, name.dosName, name.info});
    found = true;
  }
  if (!pattern && !found) {
    complain(kProgram, spec + ": no such file");
    return false;
  }
  return true;
}

// Adds or replaces the member for one file: deflated, with the file's DOS date and time and
// DOS attributes.
bool addFile(zip_t* archive, Deflater* deflater, const FileToAdd& file, std::string* why) {
  *why = "";
  zip_source_t* source = nullptr;
  if (file.info.st_size <= kDeflateHereLimit)
    source = deflatedFileSource(archive, deflater, file.hostPath, file.info, why);
  else if (int workers = blockDeflateWorkers(); workers > 1)
    source = blockDeflateSource(archive, file.hostPath, file.info, workers, deflater->ready(), why);
  else
    source = streamedDeflateSource(archive, file.hostPath, file.info, why);
  if (source == nullptr) return false;
  zip_int64_t index = zip_name_locate(archive, file.member.c_str(), ZIP_FL_NOCASE);
  if (index >= 0) {
    // The member takes the file's data and its DOS spelling, whatever case it had, and drops
    // the extra fields that described the old file (another archiver's time stamps above all,
    // which unzip would show and restore in place of the new date).
    if (zip_file_replace(archive, static_cast<zip_uint64_t>(index), source, 0) != 0) {
      zip_source_free(source);
      return false;
    }
    if (zip_file_extra_field_delete(archive, static_cast<zip_uint64_t>(index), ZIP_EXTRA_FIELD_ALL,
                                    ZIP_FL_CENTRAL | ZIP_FL_LOCAL) != 0)
      return false;
    const char* stored = zip_get_name(archive, static_cast<zip_uint64_t>(index), ZIP_FL_ENC_RAW);
    if (stored != nullptr && file.member != stored &&
        zip_file_rename(archive, static_cast<zip_uint64_t>(index), file.member.c_str(), 0) != 0)
      return false;
  } else {
    index = zip_file_add(archive, file.member.c_str(), source, 0);
    if (index < 0) {
      zip_source_free(source);
      return false;
    }
  }
  zip_uint64_t at = static_cast<zip_uint64_t>(index);
  uint16_t date, time;
  platform::dosDateTime(file.info.st_mtime, &date, &time);
  uint8_t attributes = platform::ATTR_ARCHIVE;
  if ((file.info.st_mode & S_IWUSR) == 0) attributes |= platform::ATTR_READONLY;
  return zip_set_file_compression(archive, at, ZIP_CM_DEFLATE, 6) == 0 &&
         zip_file_set_dostime(archive, at, time, date, 0) == 0 &&
         zip_file_set_external_attributes(archive, at, 0, ZIP_OPSYS_DOS, attributes) == 0;
}

// Deletes the members matching the patterns; returns how many went.
int deleteMembers(zip_t* archive, const std::vector<std::string>& patterns) {
  std::vector<std::string> names;
  for (const std::string& name : patterns) names.push_back(lastComponent(name));
  int deleted = 0;
  zip_int64_t count = zip_get_num_entries(archive, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    const char* name = zip_get_name(archive, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
    if (name == nullptr || !matchesAnyPattern(names, name)) continue;
    if (zip_delete(archive, static_cast<zip_uint64_t>(i)) == 0) ++deleted;
  }
  return deleted;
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
  std::string comment;
  if (options.comment && !readComment(&comment)) {
    complain(kProgram, "comment longer than 65535 bytes");
    return kUsage;
  }

  std::string path = tools::resolveArchiveArgument(options.archive, ".ZIP");
  struct stat archiveInfo;
  bool existed = stat(path.c_str(), &archiveInfo) == 0;
  int status = kOk;
  if (existed && S_ISREG(archiveInfo.st_mode) && (archiveInfo.st_mode & S_IWUSR) == 0) {
    complain(kProgram, path + ": the archive is read-only; left unchanged");
    return kWriteFailed;
  }

  std::vector<FileToAdd> files;
  if (!options.remove) {
    std::vector<FileToAdd> expanded;
    for (const std::string& spec : options.names)
      if (!expandFiles(spec, &expanded)) status = kWarning;
    std::set<std::string> members;
    for (const FileToAdd& file : expanded) {
      if (existed && file.info.st_dev == archiveInfo.st_dev && file.info.st_ino == archiveInfo.st_ino)
        continue;  // never the archive into itself
      if (!members.insert(file.member).second) {
        if (!std::any_of(files.begin(), files.end(), [&](const FileToAdd& f) {
              return f.info.st_dev == file.info.st_dev && f.info.st_ino == file.info.st_ino;
            }))
          complain(kProgram, file.hostPath + ": a file of the same DOS name is already added");
        continue;
      }
      files.push_back(file);
    }
    if (files.empty() && !options.comment) {
      complain(kProgram, "nothing to do: no file matches");
      return kWarning;
    }
  }
  if (!existed && files.empty()) {
    complain(kProgram, options.remove ? path + ": no such archive" : "nothing to do: no file matches");
    return options.remove ? kBadArchive : kWarning;
  }

  // Lives until the archive is written: a large member is deflated only as it is written.
  Deflater deflater;
  ZipRewrite* rewrite = nullptr;
  std::string why;
  bool changedBefore = false;
  zip_t* archive = openZipForRewrite(path, !options.remove, &rewrite, &why, &changedBefore);
  if (archive == nullptr) {
    complain(kProgram, path + ": " + why);
    return changedBefore ? kChanged : kBadArchive;
  }

  bool changed = false;
  if (options.remove) {
    if (deleteMembers(archive, options.names) > 0) {
      changed = true;
    } else {
      complain(kProgram, "no member matches");
      status = kWarning;
    }
  } else {
    for (const FileToAdd& file : files) {
      std::string why;
      if (!addFile(archive, &deflater, file, &why)) {
        complain(kProgram, file.hostPath + ": " + (why.empty() ? zipErrorText(zip_get_error(archive)) : why));
        zip_discard(archive);
        return kWriteFailed;
      }
      changed = true;
    }
  }

  if (!changed && !options.comment) {
    zip_discard(archive);
    return status;
  }
  if (!setZipComment(archive, rewrite, options.comment ? comment : originalZipComment(rewrite)) ||
      zip_close(archive) != 0) {
    const bool changed = zipChangedMeanwhile(rewrite);
    complain(kProgram, path + ": " + (changed ? tools::kChangedMeanwhile : "not written: " + std::string(zipErrorText(zip_get_error(archive)))));
    zip_discard(archive);
    return changed ? kChanged : kWriteFailed;
  }

  // The archive now stands complete: only now do the moved files go.
  if (options.move) {
    for (const FileToAdd& file : files) {
      if (unlink(file.hostPath.c_str()) != 0) {
        complain(kProgram, file.hostPath + ": not deleted: " + tools::systemError(errno));
        status = kWarning;
      }
    }
  }
  return status;
}
