// Rewriting a message file where it stands, reading it once.
//
// The file is read as stored, in blocks, every byte handed to the caller's watcher once; its text
// is given line by line as a DOS text stream gives it (a CR LF pair as one line feed, the text
// ending at a Ctrl-Z). The rewritten text is put as a text stream writes it (each line feed as
// CR LF) and compared with the bytes it stands for: while they agree nothing is written. From the
// first byte that differs on, the rewrite and the bytes it replaces are kept in memory, and the
// commit writes the rewrite over them and cuts the file to its new length; when that fails, the
// old bytes go back. Only when either grows past what is kept, or where the file system cannot be
// trusted with writes over a file (platform::overwritesInPlace), does the rewrite go through a work
// copy (the unchanged beginning copied into it first), which then takes the file's place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/dos_file.h"

class MessageRewrite {
 public:
  using Watcher = std::function<void(const char* data, size_t length)>;

  // How much of a rewrite, and of what it replaces, is kept in memory for one in place.
  static constexpr size_t kKeptInMemory = 64 * 1024;

  // `workCopy` names the file (in the current directory) a rewrite that outgrows memory goes to.
  MessageRewrite(const Watcher& watcher, const char* workCopy);
  MessageRewrite(const MessageRewrite&) = delete;
  MessageRewrite& operator=(const MessageRewrite&) = delete;

  // Opens the file for reading and, unless it is read-only, for writing. False when it cannot be
  // read at all.
  bool open(const std::string& name);
  // Like DosFile::getLine on a text stream: at most `maxChars` - 1 characters, stopping after a
  // line feed, which is kept. False at the end of the text with nothing read.
  bool getLine(std::string* line, size_t maxChars);
  // Reads the rest of the file, after the end of its text or of what the scan took, so that every
  // byte reaches the watcher. True when the whole file was read without error.
  bool readRest();
  // Whether the text written so far reached the file's end in line-end order: a route line always
  // goes on a line of its own.
  bool atLineStart() const { return atLineStart_; }
  // Text of the rewrite, in order, from the file's first byte.
  void put(const std::string& text);

  enum class Commit {
    Done,        // the file is the rewrite (unchanged when it agreed with the file throughout)
    NoWorkCopy,  // the work copy could not be made: the file is as it came
    Failed,      // it could not be written (full disk, read-only file): the file is as it came,
                 // or gone when the old bytes could not be put back
    Damaged,     // neither the rewrite nor what stood there: not put back, not taken away
  };
  // Ends the rewrite: the file becomes the text put (readRest first, so that the watcher has
  // every byte). Closes the file.
  Commit commit();
  // Leaves the file as it came (nothing was written to it yet), reads the rest for the watcher and
  // closes it.
  void abandon();
  // After a commit that did not end Done: the system's reason (errno).
  int error() const { return error_; }
  // After commit or abandon: whether every byte of the file was read, without error.
  bool readWhole() const { return atFileEnd_ && !readFailed_; }

 private:
  bool refill();
  int getChar();
  void took(const char* data, size_t length);
  void putStored(const char* data, size_t length);
  void keep(const char* data, size_t length);
  void toWorkCopy();
  bool writeInPlace(const std::string& bytes, long long lengthNow);
  Commit commitWorkCopy();

  Watcher watcher_;
  const char* workCopyName_;
  std::string name_;
  platform::DosFile file_;
  bool inPlace_ = true;   // the file system keeps writes over a file (overwritesInPlace)
  bool writable_ = false;

  // Reading: the block in hand, and where the file stands.
  std::unique_ptr<char[]> block_;  // kReadBlock bytes
  size_t at_ = 0, end_ = 0;
  bool atFileEnd_ = false, readFailed_ = false, atEndMark_ = false;
  int error_ = 0;
  uint64_t size_ = 0;  // bytes read so far

  // The rewrite against the file. Up to `same_` the two agree; `unmatched_` holds the bytes taken
  // after that which the rewrite has not met yet. From `from_` (once they differ) `newTail_` is
  // the rewrite and `oldTail_` what stood there.
  uint64_t same_ = 0;
  std::string unmatched_;
  bool differs_ = false;
  uint64_t from_ = 0;
  std::string newTail_, oldTail_;
  bool atLineStart_ = true;

  // The work copy, once the rewrite outgrew memory.
  bool viaWorkCopy_ = false, workCopyMissing_ = false;
  platform::DosFile workCopy_;
};
