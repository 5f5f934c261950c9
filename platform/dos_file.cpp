// Buffered file streams over the DOS drive. A text stream turns each line feed into CR LF on
// the way out and a CR LF pair back into one line feed on the way in, and its reading ends at a
// Ctrl-Z; a binary stream passes bytes through. Both sit on a host stdio stream opened in binary mode, so positions are the
// stored byte offsets.
#include "platform/dos_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include "platform/dos_drive.h"
#include "platform/dos_format.h"
#include "platform/folder_cache.h"

namespace platform {

DosFile::~DosFile() { close(); }

DosFile::DosFile(DosFile&& other) noexcept
    : file_(std::exchange(other.file_, nullptr)), buffer_(std::move(other.buffer_)),
      text_(other.text_), atEndMark_(std::exchange(other.atEndMark_, false)),
      errorNumber_(std::exchange(other.errorNumber_, 0)),
      openedLength_(std::exchange(other.openedLength_, -1)) {}

DosFile& DosFile::operator=(DosFile&& other) noexcept {
  if (this != &other) {
    close();
    file_ = std::exchange(other.file_, nullptr);
    buffer_ = std::move(other.buffer_);
    text_ = other.text_;
    atEndMark_ = std::exchange(other.atEndMark_, false);
    errorNumber_ = std::exchange(other.errorNumber_, 0);
    openedLength_ = std::exchange(other.openedLength_, -1);
  }
  return *this;
}

namespace {

constexpr size_t kBufferBytes = 16384;
// Ctrl-Z: where a DOS text file ends, as DOS editors and mail programs leave it.
constexpr int kEndMark = 0x1A;

bool isReadOnly(const struct stat& st) { return (st.st_mode & S_IWUSR) == 0; }

// Opens a host file for `kind` ('r', 'w' or 'a'), refusing what DOS refuses: a directory, and
// writing to a read-only file (which the host would let root do). Each case asks the host as
// little as it can: a new file is made in one call, an existing one is checked before anything
// in it changes.
// Opens an existing file for reading (and writing, with `update`) without its reads changing its
// access time: each such change is a write of the file's inode (and, on a journaled disk, of the
// journal). The host allows that to the file's owner and to root; anyone else opens it as usual.
FILE* openUntouched(const std::string& host, bool update) {
  const int flags = (update ? O_RDWR : O_RDONLY) | O_CLOEXEC;
  int fd = ::open(host.c_str(), flags | O_NOATIME);
  if (fd < 0 && errno == EPERM) fd = ::open(host.c_str(), flags);
  if (fd < 0) return nullptr;
  FILE* file = fdopen(fd, update ? "r+b" : "rb");
  if (!file) {
    const int error = errno;
    ::close(fd);
    errno = error;
  }
  return file;
}

FILE* openHostFile(const std::string& host, char kind, bool update, bool untouched, long long* length) {
  *length = -1;
  char mode[6] = {kind, 'b', 'e', '\0', '\0', '\0'};  // binary, close-on-exec
  size_t end = 3;
  if (update) mode[end++] = '+';
  struct stat st;
  if (kind == 'w') {
    mode[end] = 'x';  // only if it is new: nothing to check then
    if (FILE* file = std::fopen(host.c_str(), mode)) {
      *length = 0;
      return file;
    }
    if (errno != EEXIST) return nullptr;
    mode[end] = '\0';
    if (stat(host.c_str(), &st) != 0) return nullptr;
    if (S_ISDIR(st.st_mode) || isReadOnly(st)) {
      errno = S_ISDIR(st.st_mode) ? EISDIR : EACCES;
      return nullptr;
    }
    return std::fopen(host.c_str(), mode);
  }
  // Reading and appending leave the file as it was until written, so the check can follow.
  FILE* file = kind == 'r' && untouched ? openUntouched(host, update) : std::fopen(host.c_str(), mode);
  if (!file) return nullptr;
  bool writing = kind == 'a' || update;
  if (fstat(fileno(file), &st) != 0 || S_ISDIR(st.st_mode) || (writing && isReadOnly(st))) {
    int error = S_ISDIR(st.st_mode) ? EISDIR : EACCES;
    std::fclose(file);
    errno = error;
    return nullptr;
  }
  if (S_ISREG(st.st_mode)) *length = st.st_size;
  return file;
}

}  // namespace

bool DosFile::open(const std::string& dosPath, const char* mode, bool readOnce) {
  close();
  char kind = mode[0];
  if (kind != 'r' && kind != 'w' && kind != 'a') return false;
  bool update = false, text = true;
  for (const char* m = mode + 1; *m; ++m) {
    if (*m == '+') update = true;
    else if (*m == 'b') text = false;
    else if (*m == 't') text = true;
    else return false;
  }
  std::string host;
  if (!hostPath(dosPath, &host)) {
    keepError(ENOTDIR);
    return false;
  }
  file_ = openHostFile(host, kind, update, readOnce, &openedLength_);
  if (!file_) {
    keepError(errno);
    return false;
  }
  errorNumber_ = 0;
  if (kind != 'r') rememberName(host);
  if (readOnce) {
    setvbuf(file_, nullptr, _IONBF, 0);
  } else {
    if (!buffer_) buffer_ = std::make_unique_for_overwrite<char[]>(kBufferBytes);
    setvbuf(file_, buffer_.get(), _IOFBF, kBufferBytes);
  }
  text_ = text;
  return true;
}

void DosFile::close() {
  if (file_) std::fclose(file_);
  file_ = nullptr;
  atEndMark_ = false;
  openedLength_ = -1;
}

int DosFile::getChar() {
  if (!file_ || atEndMark_) return EOF;
  int c = getc_unlocked(file_);
  if (text_ && c == kEndMark) {
    // The mark stays unread, so the position is the text's end; nothing after it is read.
    std::ungetc(c, file_);
    atEndMark_ = true;
    return EOF;
  }
  if (c != '\r' || !text_) return c;
  int next = getc_unlocked(file_);
  if (next == '\n') return '\n';
  if (next != EOF) std::ungetc(next, file_);
  return c;
}

bool DosFile::getLine(std::string* line, size_t maxChars) {
  line->clear();
  if (!file_ || maxChars < 2) return false;
  // Gathered in pieces: appending a character at a time costs more than reading it.
  char piece[512];
  size_t held = 0;
  for (size_t room = maxChars - 1; room > 0; --room) {
    int c = getChar();
    if (c == EOF) break;
    piece[held++] = char(c);
    if (held == sizeof piece) {
      line->append(piece, held);
      held = 0;
    }
    if (c == '\n') break;
  }
  line->append(piece, held);
  return !line->empty();
}

bool DosFile::keepFailure(int error) {
  if (errorNumber_ == 0) errorNumber_ = error != 0 ? error : EIO;
  keepError(errorNumber_);
  return false;
}

void DosFile::putBytes(const char* data, size_t length) {
  if (std::fwrite(data, 1, length, file_) != length) keepFailure(errno);
}

void DosFile::write(const char* data, size_t length) {
  if (!file_) return;
  if (!text_) {
    putBytes(data, length);
    return;
  }
  const char* end = data + length;
  while (data < end) {
    const char* feed = static_cast<const char*>(std::memchr(data, '\n', size_t(end - data)));
    const char* stop = feed ? feed : end;
    putBytes(data, size_t(stop - data));
    if (!feed) break;
    putBytes("\r\n", 2);
    data = feed + 1;
  }
}

void DosFile::printf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  vprintf(format, args);
  va_end(args);
}

void DosFile::vprintf(const char* dosFormat, va_list args) {
  std::string storage;
  const char* format = cFormat(dosFormat, &storage);
  va_list copy;
  va_copy(copy, args);
  char small[256];
  int length = std::vsnprintf(small, sizeof small, format, copy);
  va_end(copy);
  if (length < 0) return;
  if (size_t(length) < sizeof small) {
    write(small, size_t(length));
    return;
  }
  std::string text(size_t(length) + 1, '\0');
  std::vsnprintf(text.data(), text.size(), format, args);
  write(text.data(), size_t(length));
}

size_t DosFile::read(void* buffer, size_t length) {
  if (!file_) return 0;
  if (!text_) return std::fread(buffer, 1, length, file_);
  char* out = static_cast<char*>(buffer);
  size_t count = 0;
  while (count < length) {
    int c = getChar();
    if (c == EOF) break;
    out[count++] = char(c);
  }
  return count;
}

long DosFile::tell() { return file_ ? std::ftell(file_) : -1L; }

int DosFile::seek(long offset, int whence) {
  if (!file_) return -1;
  // A seek writes out what the stream holds first: a write that fails there is the stream's
  // failure like any other, and its reason must not be lost.
  if (std::fseek(file_, offset, whence) != 0) {
    if (std::ferror(file_)) keepFailure(errno);
    return -1;
  }
  atEndMark_ = false;
  return 0;
}

bool DosFile::flush() {
  if (!file_) return false;
  if (std::fflush(file_) != 0) return keepFailure(errno);
  return !std::ferror(file_) || keepFailure(errorNumber_);
}

bool DosFile::sync() { return flush() && (fsync(fileno(file_)) == 0 || keepFailure(errno)); }

bool DosFile::truncate(long length) {
  return flush() && ftruncate(fileno(file_), length) == 0 && seek(length, SEEK_SET) == 0;
}

bool DosFile::replaceTail(long offset, const std::string& bytes, long long lengthNow) {
  if (!file_) return false;
  const int fd = fileno(file_);
  for (size_t done = 0; done < bytes.size();) {
    ssize_t n = pwrite(fd, bytes.data() + done, bytes.size() - done, offset + static_cast<long>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      errorNumber_ = n < 0 ? errno : EIO;
      keepError(errorNumber_);
      return false;
    }
    done += static_cast<size_t>(n);
  }
  // A write that reaches the old end already left the file at its new length.
  const long end = offset + static_cast<long>(bytes.size());
  if ((lengthNow < 0 || end < lengthNow) && ftruncate(fd, end) != 0) {
    errorNumber_ = errno;
    keepError(errorNumber_);
    return false;
  }
  return true;
}

bool DosFile::eof() const { return !file_ || atEndMark_ || std::feof(file_); }

bool DosFile::error() const { return file_ && std::ferror(file_); }

}  // namespace platform
