// Streams for reading ARC archives without holding them: the archive's bytes read in blocks (from
// memory or from a file), a member's data as a source of bytes, and the stages its decoded bytes
// pass through on the way out. A member of any size is decoded in a few hundred kilobytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace tools {

// Random access to the bytes of an archive.
class ArcBytes {
 public:
  virtual ~ArcBytes() = default;
  virtual uint64_t size() const = 0;
  // Up to `length` bytes (at most kArcBlock) at `offset`: `*data` points at them until the next
  // call. Returns how many there are; fewer only at the end of the bytes or on a read error.
  virtual size_t view(uint64_t offset, size_t length, const uint8_t** data) = 0;
  // Whether a read failed (a file only).
  virtual bool failed() const { return false; }
};

constexpr size_t kArcBlock = 64 * 1024;

// An archive held in memory; the vector must outlive it.
class MemoryArcBytes : public ArcBytes {
 public:
  explicit MemoryArcBytes(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}
  uint64_t size() const override { return bytes_.size(); }
  size_t view(uint64_t offset, size_t length, const uint8_t** data) override;

 private:
  const std::vector<uint8_t>& bytes_;
};

// An archive read from an open file in blocks of kArcBlock; the descriptor stays the caller's. Its
// buffer is no larger than the file: a mail bag of a few kilobytes touches only the pages it needs.
class FileArcBytes : public ArcBytes {
 public:
  FileArcBytes(int fd, uint64_t size)
      : fd_(fd), size_(size), block_(static_cast<size_t>(size < 2 * kArcBlock ? size : 2 * kArcBlock)) {}
  uint64_t size() const override { return size_; }
  size_t view(uint64_t offset, size_t length, const uint8_t** data) override;
  bool failed() const override { return failed_; }

 private:
  int fd_;
  uint64_t size_;
  bool failed_ = false;
  std::vector<uint8_t> block_;
  uint64_t blockAt_ = 0;   // file offset of block_[0]
  size_t blockSize_ = 0;   // bytes of block_ that hold the file
};

// The bytes of one member's data, one at a time.
class ByteSource {
 public:
  ByteSource(ArcBytes* bytes, uint64_t offset, uint64_t length)
      : bytes_(bytes), offset_(offset), left_(length) {}
  // The next byte, or -1 at the end of the data.
  int next() {
    if (at_ == end_ && !refill()) return -1;
    return *at_++;
  }

 private:
  bool refill();
  ArcBytes* bytes_;
  uint64_t offset_;
  uint64_t left_;
  const uint8_t* at_ = nullptr;
  const uint8_t* end_ = nullptr;
};

// Where decoded bytes go. put() returns false when no more are wanted: the output is complete
// or could not be written. The decoder then stops; what it had left is not looked at.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  virtual bool put(const uint8_t* data, size_t size) = 0;
};

// The end of the chain for a member: takes at most `limit` bytes, computes their CRC-16 on the way
// and hands them on in blocks to `write` (which returns false when it cannot take them).
class MemberOutput : public ByteSink {
 public:
  class Writer {
   public:
    virtual ~Writer() = default;
    virtual bool write(const uint8_t* data, size_t size) = 0;
  };
  MemberOutput(uint64_t limit, Writer* writer) : limit_(limit), writer_(writer) { buffer_.reserve(kArcBlock); }
  bool put(const uint8_t* data, size_t size) override;
  // Hands on what is buffered; false when the writer failed.
  bool finish();
  bool full() const { return count_ >= limit_; }
  bool writeFailed() const { return writeFailed_; }
  uint64_t count() const { return count_; }
  uint16_t crc() const { return crc_; }

 private:
  uint64_t limit_;
  Writer* writer_;
  uint64_t count_ = 0;
  uint16_t crc_ = 0;
  bool writeFailed_ = false;
  std::vector<uint8_t> buffer_;
};

// Undoes run coding on the way to `next`.
class RunDecoder : public ByteSink {
 public:
  explicit RunDecoder(ByteSink* next) : next_(next) {}
  bool put(const uint8_t* data, size_t size) override;
  // ARC_OK, or ARC_BAD_DATA when the data ended inside a run or a run had no byte to repeat.
  int status() const { return status_; }
  // Call at the end of the data: a flag without its count is damage, unless the output was
  // complete before it.
  void finish(bool outputComplete);

 private:
  ByteSink* next_;
  bool havePrevious_ = false;
  bool flagPending_ = false;
  uint8_t previous_ = 0;
  int status_ = 0;
};

// The decoders of the compressed methods, from `in` to `out`. Each returns an ArcStatus; it stops
// with ARC_OK as soon as `out` wants no more (encoders are known to leave a few bytes of leftover
// behind the data, arc's squeezer does, and the length and CRC decide in any case).
int unsqueeze(ByteSource* in, ByteSink* out);
int uncrunchHashed(ByteSource* in, ByteSink* out);
int uncrunchDynamic(ByteSource* in, int maxBits, ByteSink* out);

}  // namespace tools
