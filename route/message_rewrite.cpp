#include "route/message_rewrite.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/dos_drive.h"

namespace {

constexpr size_t kReadBlock = 16 * 1024;
// Ctrl-Z: where a DOS text file ends.
constexpr char kEndMark = 0x1A;
// The file's own name while its work copy takes its place, where the two cannot swap names.
const char kOldCopy[] = "QUILLFEN.OLD";

// The work copy takes the file's place. The two swap names in one step where the host can do
// that; elsewhere the file first makes way under another name. Either way no file is renamed over
// another (which makes some file systems write the new one through to the disk at once); at every
// moment the file or its old copy stands whole, and the old copy goes only once the new one has
// its name. A read-only file cannot be deleted, so it cannot be replaced either.
bool takeThePlaceOf(const char* workCopy, const std::string& name) {
  if (platform::exchangeFiles(workCopy, name) == 0) {
    platform::deleteFile(workCopy);
    return true;
  }
  if (platform::lastError() != EINVAL) return false;
  platform::FileInfo info;
  if (!platform::fileInfo(name, &info) || (info.attrib & platform::ATTR_READONLY)) return false;
  if (platform::renameFile(name, kOldCopy) != 0) return false;
  if (platform::renameFile(workCopy, name) != 0) {
    platform::renameFile(kOldCopy, name);
    return false;
  }
  platform::deleteFile(kOldCopy);
  return true;
}

// How many of the first `most` characters at `p` are plain text: no CR, line feed or end mark.
// Eight are looked at together (a word that holds none of the three is passed at once), the
// rest one at a time.
size_t plainRun(const char* p, size_t most) {
  constexpr uint64_t kOnes = 0x0101010101010101ull, kHighs = 0x8080808080808080ull;
  const auto holds = [](uint64_t word, unsigned char c) {
    const uint64_t x = word ^ (kOnes * c);
    return (x - kOnes) & ~x & kHighs;
  };
  size_t n = 0;
  for (; n + 8 <= most; n += 8) {
    uint64_t word;
    std::memcpy(&word, p + n, sizeof word);
    if (holds(word, '\r') | holds(word, '\n') | holds(word, kEndMark)) break;
  }
  while (n < most && p[n] != '\r' && p[n] != '\n' && p[n] != kEndMark) ++n;
  return n;
}

}  // namespace

MessageRewrite::MessageRewrite(const Watcher& watcher, const char* workCopy)
    : watcher_(watcher), workCopyName_(workCopy), block_(std::make_unique_for_overwrite<char[]>(kReadBlock)) {}

bool MessageRewrite::open(const std::string& name) {
  name_ = name;
  // Where the file system cannot be trusted with a write over a file, every rewrite that changes
  // anything goes through the work copy.
  inPlace_ = platform::overwritesInPlace(name);
  // A read-only file is read all the same; a rewrite that changes it then fails.
  // The copy is the run's own, read once in the blocks here.
  writable_ = inPlace_ && file_.open(name, "r+b", true);
  return writable_ || file_.open(name, "rb", true);
}

bool MessageRewrite::refill() {
  at_ = end_ = 0;
  if (atFileEnd_) return false;
  // A file read as far as its length at the open is read whole: asking the host for more would
  // only hear that there is nothing (the work folder is the run's own, nothing else writes there).
  // A file that has become shorter meanwhile ends where the host says so.
  size_t want = kReadBlock;
  const long long opened = file_.openedLength();
  if (opened >= 0 && static_cast<uint64_t>(opened) <= size_) {
    atFileEnd_ = true;
    return false;
  }
  if (opened >= 0) want = static_cast<size_t>(std::min<uint64_t>(want, static_cast<uint64_t>(opened) - size_));
  end_ = file_.read(block_.get(), want);
  if (end_ == 0) {
    atFileEnd_ = true;
    readFailed_ = file_.error();
    if (readFailed_) error_ = EIO;
    return false;
  }
  size_ += end_;
  if (watcher_) watcher_(block_.get(), end_);
  return true;
}

// One character of the text, as a DOS text stream reads it.
int MessageRewrite::getChar() {
  if (atEndMark_ || (at_ == end_ && !refill())) return EOF;
  const char c = block_[at_];
  if (c == kEndMark) {
    atEndMark_ = true;  // the mark and what follows it are not text
    return EOF;
  }
  ++at_;
  if (c != '\r') {
    took(&c, 1);
    return static_cast<unsigned char>(c);
  }
  if ((at_ < end_ || refill()) && block_[at_] == '\n') {
    ++at_;
    took("\r\n", 2);
    return '\n';
  }
  took("\r", 1);
  return '\r';
}

bool MessageRewrite::getLine(std::string* line, size_t maxChars) {
  line->clear();
  size_t room = maxChars > 0 ? maxChars - 1 : 0;
  while (room > 0) {
    if (atEndMark_ || (at_ == end_ && !refill())) break;
    // A run of plain characters (no CR, line feed or end mark) is taken at once; the others one
    // at a time, as a text stream reads them.
    const char* run = block_.get() + at_;
    const size_t n = plainRun(run, std::min(end_ - at_, room));
    if (n > 0) {
      line->append(run, n);
      took(run, n);
      at_ += n;
      room -= n;
      continue;
    }
    const int c = getChar();
    if (c == EOF) break;
    line->push_back(static_cast<char>(c));
    --room;
    if (c == '\n') break;
  }
  return !line->empty();
}

// Bytes the text reading took from the file: until the rewrite differs they wait to be met by it;
// after that they are what the rewrite replaces.
void MessageRewrite::took(const char* data, size_t length) {
  if (!differs_) {
    unmatched_.append(data, length);
  } else {
    keep(data, length);
  }
}

bool MessageRewrite::readRest() {
  do {
    // Before the rewrite differs, what is left after its end is only cut off: nothing to keep.
    if (differs_ && at_ < end_) keep(block_.get() + at_, end_ - at_);
    at_ = end_;
  } while (refill());
  return !readFailed_;
}

void MessageRewrite::put(const std::string& text) {
  if (!text.empty()) atLineStart_ = text.back() == '\n';
  // As stored: every line feed as CR LF.
  size_t start = 0;
  for (size_t feed; (feed = text.find('\n', start)) != std::string::npos; start = feed + 1) {
    putStored(text.data() + start, feed - start);
    putStored("\r\n", 2);
  }
  putStored(text.data() + start, text.size() - start);
}

void MessageRewrite::putStored(const char* data, size_t length) {
  if (length == 0) return;
  if (!differs_) {
    const size_t common = std::min(length, unmatched_.size());
    // Mostly the rewrite puts back the very bytes it took.
    size_t k = std::memcmp(data, unmatched_.data(), common) == 0 ? common : 0;
    while (k < common && data[k] == unmatched_[k]) ++k;
    if (k == length) {
      unmatched_.erase(0, k);
      same_ += k;
      return;
    }
    differs_ = true;
    from_ = same_ + k;
    oldTail_ = unmatched_.substr(k);
    unmatched_.clear();
    unmatched_.shrink_to_fit();
    data += k;
    length -= k;
    if (!inPlace_) toWorkCopy();
  }
  if (viaWorkCopy_) {
    if (workCopy_.isOpen()) workCopy_.write(data, length);
    return;
  }
  newTail_.append(data, length);
  if (newTail_.size() > kKeptInMemory) toWorkCopy();
}

void MessageRewrite::keep(const char* data, size_t length) {
  if (viaWorkCopy_) return;
  oldTail_.append(data, length);
  if (oldTail_.size() > kKeptInMemory) toWorkCopy();
}

// The rewrite outgrew memory: the work copy gets the unchanged beginning of the file and what
// the rewrite has put after it, and everything the rewrite puts from now on.
void MessageRewrite::toWorkCopy() {
  viaWorkCopy_ = true;
  oldTail_.clear();
  oldTail_.shrink_to_fit();
  if (!workCopy_.open(workCopyName_, "wb")) {
    workCopyMissing_ = true;
    error_ = platform::lastError();
    newTail_.clear();
    newTail_.shrink_to_fit();
    return;
  }
  platform::DosFile original;
  if (original.open(name_, "rb")) {
    uint64_t left = from_;
    std::vector<char> buffer(kReadBlock);
    while (left > 0) {
      size_t got = original.read(buffer.data(), static_cast<size_t>(std::min<uint64_t>(left, buffer.size())));
      if (got == 0) break;
      workCopy_.write(buffer.data(), got);
      left -= got;
    }
    if (left > 0) readFailed_ = true;
  } else {
    readFailed_ = true;
  }
  if (readFailed_) error_ = EIO;
  workCopy_.write(newTail_);
  newTail_.clear();
  newTail_.shrink_to_fit();
}

MessageRewrite::Commit MessageRewrite::commitWorkCopy() {
  if (workCopyMissing_) {
    file_.close();
    return Commit::NoWorkCopy;
  }
  bool complete = workCopy_.flush() && !workCopy_.error() && !readFailed_;
  if (!complete && error_ == 0) error_ = workCopy_.errorNumber() ? workCopy_.errorNumber() : EIO;
  workCopy_.close();
  file_.close();
  if (complete && takeThePlaceOf(workCopyName_, name_)) return Commit::Done;
  if (complete) error_ = platform::lastError();
  platform::deleteFile(workCopyName_);
  return Commit::Failed;
}

// Writes `bytes` at from_ and cuts the file right after them. `lengthNow` is the file's length
// before the write when it is known (-1 after a write that failed part way).
bool MessageRewrite::writeInPlace(const std::string& bytes, long long lengthNow) {
  if (file_.replaceTail(static_cast<long>(from_), bytes, lengthNow)) return true;
  error_ = file_.errorNumber();
  return false;
}

MessageRewrite::Commit MessageRewrite::commit() {
  readRest();
  if (viaWorkCopy_) return commitWorkCopy();
  // The file is closed on every way out: what the stream holds is all read.
  struct Closing {
    platform::DosFile& file;
    ~Closing() { file.close(); }
  } closing{file_};
  if (readFailed_) return Commit::Failed;
  if (!differs_) {
    if (size_ == same_) return Commit::Done;  // the rewrite is the file as it stands
    // Only cut: what followed the text (from its end mark on) is no part of the rewrite.
    from_ = same_;
    if (!inPlace_) {
      differs_ = true;
      toWorkCopy();
      return commitWorkCopy();
    }
  }
  if (!writable_) {
    error_ = EACCES;
    return Commit::Failed;
  }
  // Read to its end, the file is size_ bytes long.
  if (writeInPlace(newTail_, static_cast<long long>(size_))) return Commit::Done;
  // A cut that failed left the file as it was.
  if (!differs_) return Commit::Failed;
  // What stood there goes back (oldTail_ holds everything from from_ to the old end): the file
  // is as it came.
  const int failure = error_;
  const bool putBack = writeInPlace(oldTail_, -1);
  error_ = failure;
  if (putBack) return Commit::Failed;
  // Neither: the file goes, so that its bag keeps the message as it came.
  return platform::deleteFile(name_) == 0 ? Commit::Failed : Commit::Damaged;
}

void MessageRewrite::abandon() {
  readRest();
  file_.close();
  if (viaWorkCopy_) {
    workCopy_.close();
    if (!workCopyMissing_) platform::deleteFile(workCopyName_);
  }
}
