// Buffered file streams over the DOS drive, in text or binary form.
//
// Text streams write CR LF for every line feed and read a CR LF pair back as one line feed; a bare
// line feed reads as itself. Reading a text stream ends at a Ctrl-Z (0x1A), the end mark of a DOS
// text file, as a DOS text stream does: the mark and whatever follows it are never read (until a
// seek goes back before it). Binary streams read every byte. Bytes are taken as they stand (code
// page 437): nothing is converted.
// Positions (tell, seek) are in bytes as stored, so a line end counts two.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace platform {

class DosFile {
 public:
  DosFile() = default;
  ~DosFile();
  DosFile(const DosFile&) = delete;
  DosFile& operator=(const DosFile&) = delete;
  DosFile(DosFile&& other) noexcept;
  DosFile& operator=(DosFile&& other) noexcept;

  // Opens `dosPath` with an fopen-style mode: "r", "w", "a", "r+", "w+", "a+", each optionally
  // with "b" (binary) or "t" (text, the default). Returns false and leaves the stream closed when
  // the file cannot be opened (or created, for the writing modes); platform::lastError() says why.
  // With `readOnce`, the caller reads the file through once, in blocks of its own (the run's own
  // copies): every read goes to the host as it is asked, with no buffer of the stream's between,
  // and reading an existing file leaves its access time as it was where the host allows it (to
  // the file's owner and to root).
  bool open(const std::string& dosPath, const char* mode, bool readOnce = false);
  bool isOpen() const { return file_ != nullptr; }
  void close();

  // Character and line reading. getLine reads like fgets: at most `maxChars` - 1 characters,
  // stopping after a line feed, which is kept. Returns false at end of file with nothing read.
  int getChar();  // EOF at the end
  bool getLine(std::string* line, size_t maxChars);

  // Writing. In a text stream each '\n' is written as CR LF.
  void write(const char* data, size_t length);
  void write(const std::string& text) { write(text.data(), text.size()); }
  void printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void vprintf(const char* format, va_list args);

  // Raw access for binary streams.
  size_t read(void* buffer, size_t length);

  long tell();
  int seek(long offset, int whence);  // SEEK_SET, SEEK_CUR, SEEK_END; 0 on success
  bool flush();                       // true when everything written reached the file
  // Like flush, and the data reaches the disk itself before it returns: for copies that an
  // original is deleted after.
  bool sync();
  // Cuts the file at `length` bytes and moves the position there.
  bool truncate(long length);
  // For a stream opened for update and read to its end: writes `bytes` at `offset` straight to
  // the file (past the stream's buffer, which is left behind) and cuts the file right after them.
  // `lengthNow`, when known (not -1), is the file's length before the write: a write that reaches
  // it leaves nothing to cut. False, with the reason in errorNumber() and lastError(), when either
  // fails; an earlier failure of the stream does not count against it.
  bool replaceTail(long offset, const std::string& bytes, long long lengthNow = -1);
  // The length of a regular file when it was opened (-1 when not known): a reader that has taken
  // this much need not ask the host once more whether there is anything after it.
  long long openedLength() const { return openedLength_; }
  bool eof() const;
  bool error() const;
  // Why the first write or flush that failed on this stream did so (errno); 0 while none has.
  // It is kept for platform::lastError() as well.
  int errorNumber() const { return errorNumber_; }

 private:
  FILE* file_ = nullptr;
  std::unique_ptr<char[]> buffer_;  // the stream's buffer, given so that stdio need not size one
  bool text_ = true;
  bool atEndMark_ = false;  // a text read met the Ctrl-Z: it reads as the end of the file
  int errorNumber_ = 0;
  long long openedLength_ = -1;

  void putBytes(const char* data, size_t length);
  bool keepFailure(int error);
};

}  // namespace platform
