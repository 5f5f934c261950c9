// pkarc: adds files to ARC archives, moves them in, deletes members.
//
//   pkarc archive file...        add or replace the files (DOS patterns allowed)
//   pkarc -m archive file...     the same, then delete the files from disk
//   pkarc -mx archive file...    as -m, and take the archive comment from standard input
//   pkarc -d archive member...   delete the members matching the patterns
//
// Only files with plain 8.3 names are taken; they become members under their name in upper case.
// A member of that name is replaced where it stands, new ones follow in name order. Members that
// are not touched are copied as they are, whatever their method. The archive is rewritten through
// a temporary file in its folder (flushed, then renamed over it), and moved files are deleted only
// once the new archive stands and reads back with every added member intact. The archive comment
// is kept through every rewrite; -mx replaces it with one line of standard input (without its line
// end, at most 32 bytes, stored as they are; an empty line removes it). A read-only archive is
// refused, and so is a command that names a file larger than a member may be (kArcMemberMax):
// nothing is written and no file deleted. So is an archive that another program writes meanwhile
// (archive_versions.h).
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/dos_dates.h"
#include "platform/string_helpers.h"
#include "arc/arc_codec.h"
#include "archiver_support/archive_versions.h"
#include "platform/dos_names.h"
#include "archiver_support/file_paths.h"
#include "archiver_support/file_reads.h"
#include "archiver_support/file_writes.h"
#include "archiver_support/folder_names.h"
#include "archiver_support/program_usage.h"
#include "archiver_support/temp_files.h"
#include "archiver_support/wildcard_listing.h"
#include "archiver_support/starter_report.h"

namespace {

using tools::ArcArchive;
using tools::ArcEntry;

enum Mode { ADD, MOVE, MOVE_WITH_COMMENT, DELETE };

const char kProgram[] = "pkarc";

const char kUsageText[] =
    "usage: pkarc [-m | -mx] archive file ...\n"
    "       pkarc -d archive member ...\n"
    "  (none)  add files to the archive, replacing members of the same name\n"
    "  -m      move files into the archive (deleted once the archive is written)\n"
    "  -mx     as -m, and read the archive comment (one line) from standard input\n"
    "  -d      delete members from the archive\n"
    "Files and members may be DOS patterns such as M*.*, matched without regard to case.\n"
    "  --help  this text;  --version  the version\n"
    "Exit status: 0 done; 1 a failure (the archive is left as it was);\n"
    "2 a wrong command line.\n";

void usage() { tools::printUsageError(kUsageText); }

// A file about to become a member.
struct Incoming {
  tools::NamedFile file;
  std::vector<uint8_t> data;
  uint16_t date = 0;
  uint16_t time = 0;
  bool placed = false;
};

// One line of standard input without its line end.
std::string readCommentLine() {
  std::string line;
  int c;
  while ((c = std::getchar()) != EOF && c != '\n') line += static_cast<char>(c);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (line.size() > tools::kArcCommentMax) {
    std::fprintf(stderr, "pkarc: the comment is cut to %zu characters\n", tools::kArcCommentMax);
    line.resize(tools::kArcCommentMax);
  }
  return line;
}

// Gathers the files the arguments name, each once, never the archive itself. A file larger than
// a member may be sets `*tooLarge` and is not read.
bool gatherFiles(const std::vector<std::string>& args, const struct stat* archiveStat,
                 std::map<std::string, Incoming>* out, bool* tooLarge) {
  bool ok = true;
  for (const std::string& arg : args) {
    std::vector<tools::NamedFile> files;
    if (!tools::listNamedFiles(arg, &files)) {
      std::fprintf(stderr, "pkarc: cannot read the folder of %s: %s\n", arg.c_str(), tools::systemError(errno));
      ok = false;
      continue;
    }
    if (files.empty() && !platform::hasWildcards(tools::lastComponent(arg))) {
      std::fprintf(stderr, "pkarc: %s: no such file with a DOS file name\n", arg.c_str());
      ok = false;
    }
    for (const tools::NamedFile& f : files) {
      if (out->count(f.dosName)) {
        if ((*out)[f.dosName].file.path != f.path) {
          std::fprintf(stderr, "pkarc: %s: a file of that name is already added; skipped\n", f.path.c_str());
        }
        continue;
      }
      // A file larger than a member may be is not read; one that grows past it while read is
      // found by its bytes.
      Incoming in;
      in.file = f;
      struct stat st;
      if (!tools::readWholeFile(f.path, &in.data, &st, tools::kArcMemberMax)) {
        if (errno == ENOENT) continue;  // gone since the folder was read
        std::fprintf(stderr, "pkarc: cannot read %s: %s\n", f.path.c_str(), tools::systemError(errno));
        ok = false;
        continue;
      }
      if (archiveStat && st.st_dev == archiveStat->st_dev && st.st_ino == archiveStat->st_ino) continue;
      uint64_t size = std::max<uint64_t>(static_cast<uint64_t>(st.st_size), in.data.size());
      if (size > tools::kArcMemberMax) {
        std::fprintf(stderr, "pkarc: %s: %llu bytes, more than an ARC member may hold (%u)\n", f.path.c_str(),
                     static_cast<unsigned long long>(size), tools::kArcMemberMax);
        *tooLarge = true;
        ok = false;
        continue;
      }
      platform::dosDateTime(st.st_mtime, &in.date, &in.time);
      (*out)[f.dosName] = std::move(in);
    }
  }
  return ok;
}

void appendIncoming(Incoming* in, std::vector<uint8_t>* archive) {
  tools::NewMember m;
  m.name = in->file.dosName;
  m.date = in->date;
  m.time = in->time;
  m.data = &in->data;
  tools::appendNewMember(m, archive);
  in->placed = true;
  std::printf("Adding: %s\n", m.name.c_str());
}

// Takes a member's decoded bytes and compares them with the file they came from as they come.
class SameAs : public tools::MemberOutput::Writer {
 public:
  explicit SameAs(const std::vector<uint8_t>& expected) : expected_(expected) {}
  bool write(const uint8_t* data, size_t size) override {
    same_ = same_ && size <= expected_.size() - at_ && std::memcmp(data, expected_.data() + at_, size) == 0;
    at_ += size;
    return same_;
  }
  bool whole() const { return same_ && at_ == expected_.size(); }

 private:
  const std::vector<uint8_t>& expected_;
  size_t at_ = 0;
  bool same_ = true;
};

// Reads the written archive back and checks every added member against its file's bytes: the
// files are deleted on the strength of it. The decode guards against a member the codec wrote
// but cannot read back, the read against an archive that is not on the drive as it was written.
bool verifyWritten(const std::string& path, const std::map<std::string, Incoming>& incoming) {
  std::vector<uint8_t> file;
  ArcArchive archive;
  if (!tools::readWholeFile(path, &file) || tools::readArchive(file, &archive) != tools::ARC_OK) return false;
  tools::MemoryArcBytes bytes(file);
  size_t found = 0;
  for (const ArcEntry& e : archive.entries) {
    auto it = incoming.find(e.name);
    if (it == incoming.end()) continue;
    SameAs check(it->second.data);
    if (tools::extractMember(&bytes, e, &check) != tools::ARC_OK || !check.whole()) return false;
    ++found;
  }
  return found == incoming.size();
}

int rewrite(Mode mode, const std::string& path, const std::vector<std::string>& names,
            tools::ArchiveTemporary* temp) {
  struct stat archiveStat;
  bool exists = stat(path.c_str(), &archiveStat) == 0;
  std::vector<uint8_t> old;
  ArcArchive archive;
  if (exists) {
    if (!tools::readWholeFile(path, &old)) {
      std::fprintf(stderr, "pkarc: cannot read %s: %s\n", path.c_str(), tools::systemError(errno));
      return 1;
    }
    int status = tools::readArchive(old, &archive);
    if (status != tools::ARC_OK) {
      std::fprintf(stderr, "pkarc: %s: %s; left unchanged\n", path.c_str(), tools::arcStatusText(status));
      return 1;
    }
    if ((archiveStat.st_mode & S_IWUSR) == 0) {
      std::fprintf(stderr, "pkarc: %s is read-only; left unchanged\n", path.c_str());
      return 1;
    }
  } else if (mode == DELETE) {
    std::fprintf(stderr, "pkarc: cannot open %s: %s\n", path.c_str(), std::strerror(ENOENT));
    return 1;
  }
  if (std::string why; !tools::isExpectedVersion(exists ? &archiveStat : nullptr, &why)) {
    std::fprintf(stderr, "pkarc: %s: %s\n", path.c_str(), why.c_str());
    return 1;
  }

  std::string comment = archive.hasComment ? archive.comment : std::string();
  if (mode == MOVE_WITH_COMMENT) comment = readCommentLine();

  bool ok = true;
  std::vector<uint8_t> rewritten;
  std::map<std::string, Incoming> incoming;
  if (mode == DELETE) {
    for (const std::string& p : names) {
      if (p.find('/') != std::string::npos) {
        std::fprintf(stderr, "pkarc: %s: a member pattern holds no folder\n", p.c_str());
        return 2;
      }
    }
    size_t deleted = 0;
    for (const ArcEntry& e : archive.entries) {
      bool match = false;
      for (const std::string& p : names) match = match || (e.nameTerminated && platform::matchesDosPattern(p, e.name));
      if (match) {
        std::printf("Deleting: %s\n", e.name.c_str());
        ++deleted;
      } else {
        tools::appendExistingMember(old, e, &rewritten);
      }
    }
    if (deleted == 0) {
      std::fprintf(stderr, "pkarc: no member of %s matches; left unchanged\n", path.c_str());
      return 1;
    }
  } else {
    bool tooLarge = false;
    ok = gatherFiles(names, exists ? &archiveStat : nullptr, &incoming, &tooLarge);
    if (tooLarge) {
      // Refused as a whole: nothing is written and no file is deleted.
      std::fprintf(stderr, "pkarc: %s left unchanged\n", path.c_str());
      return 1;
    }
    if (incoming.empty() && mode != MOVE_WITH_COMMENT) {
      std::fprintf(stderr, "pkarc: no files to add\n");
      return exists && ok ? 0 : 1;
    }
    if (incoming.empty() && !exists) {
      std::fprintf(stderr, "pkarc: no files to add; %s not created\n", path.c_str());
      return 1;
    }
    for (const ArcEntry& e : archive.entries) {
      auto it = e.nameTerminated && platform::isDosFileName(e.name) ? incoming.find(platform::upperCase(e.name))
                                                                   : incoming.end();
      if (it != incoming.end() && !it->second.placed) {
        appendIncoming(&it->second, &rewritten);
      } else if (it == incoming.end()) {
        tools::appendExistingMember(old, e, &rewritten);
      }
    }
    for (auto& [name, in] : incoming) {
      if (!in.placed) appendIncoming(&in, &rewritten);
    }
  }
  tools::appendEnd(comment, &rewritten);

  std::string error;
  if (!tools::replaceFileContents(path, rewritten, exists ? &archiveStat : nullptr, temp, &error)) {
    std::fprintf(stderr, "pkarc: %s\n", error.c_str());
    return 1;
  }
  if (mode == MOVE || mode == MOVE_WITH_COMMENT) {
    if (!verifyWritten(path, incoming)) {
      std::fprintf(stderr, "pkarc: %s does not read back as written; no file deleted\n", path.c_str());
      return 1;
    }
    for (const auto& [name, in] : incoming) {
      if (unlink(in.file.path.c_str()) != 0) {
        std::fprintf(stderr, "pkarc: cannot delete %s: %s\n", in.file.path.c_str(), tools::systemError(errno));
        ok = false;
      }
    }
  }
  return ok ? 0 : 1;
}

int run(Mode mode, const std::string& argument, const std::vector<std::string>& names) {
  // An archive named without an extension is NAME.ARC, as DOS archivers have it, unless a file
  // of that name exists.
  std::string path = tools::resolveArchiveArgument(argument, ".ARC");
  // The temporary is ours before the archive is read: a writer that finishes meanwhile has its
  // result read here, never written over.
  tools::ArchiveTemporary temp;
  if (int error = tools::claimArchiveTemporary(path, &temp); error != 0) {
    std::fprintf(stderr, "pkarc: %s: %s; left unchanged\n", path.c_str(), tools::claimFailureText(error).c_str());
    return 1;
  }
  int status = rewrite(mode, path, names, &temp);
  tools::dropArchiveTemporary(&temp);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  int answered = 0;
  if (tools::answerHelpOrVersion(argc, argv, kProgram, kUsageText, &answered)) return answered;
  std::vector<std::string> args(argv + 1, argv + argc);
  Mode mode = ADD;
  if (!args.empty() && args[0].size() > 1 && args[0][0] == '-') {
    std::string option = platform::upperCase(args[0]);
    if (option == "-M") {
      mode = MOVE;
    } else if (option == "-MX") {
      mode = MOVE_WITH_COMMENT;
    } else if (option == "-D") {
      mode = DELETE;
    } else {
      usage();
      return 2;
    }
    args.erase(args.begin());
  }
  if (args.size() < 2) {
    usage();
    return 2;
  }
  std::string archive = args[0];
  args.erase(args.begin());
  return run(mode, archive, args);
}
