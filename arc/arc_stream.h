// Streams for reading ARC archives without holding them: the archive's bytes read in blocks (from
// memory or from a file), a member's data as a source of bytes, and the stages its decoded bytes
// pass through on the way out. A member of any size is decoded in a few hundred kilobytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "arc/arc_status.h"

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
  // The bytes left in the current block (the next block when none are): how many, 0 at the end.
  size_t chunk(const uint8_t** data) {
    if (at_ == end_ && !refill()) return 0;
    *data = at_;
    size_t n = static_cast<size_t>(end_ - at_);
    at_ = end_;
    return n;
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

// Gathers what a decoder hands on into blocks for the sink after it: a decoder makes strings of a
// few bytes, and the stages after it (run decoding, the CRC, the file) each take a block at once.
// A decoder that finds damage flushes first: when the output turns out complete before it, the
// damage lies in leftover behind the data and is no damage at all.
class BlockedOutput {
 public:
  explicit BlockedOutput(ByteSink* next) : next_(next) {}
  // Takes `size` bytes; false once the sink wants no more.
  bool put(const uint8_t* data, size_t size) {
    if (size > sizeof block_ - held_) {
      if (!flush()) return false;
      if (size > sizeof block_) return wanted_ = next_->put(data, size);
    }
    std::memcpy(block_ + held_, data, size);
    held_ += size;
    return true;
  }
  // Room for `size` bytes (at most kRoom) to be written in place and then taken with commit();
  // nullptr once the sink wants no more.
  uint8_t* room(size_t size) {
    if (size > sizeof block_ - held_ && !flush()) return nullptr;
    return block_ + held_;
  }
  void commit(size_t size) { held_ += size; }
  static constexpr size_t kRoom = 16384;
  // Hands on what is held; false when the sink wants no more.
  bool flush() {
    if (held_ > 0 && wanted_) wanted_ = next_->put(block_, held_);
    held_ = 0;
    return wanted_;
  }
  // The status to end with on damage: none when the output was complete before it.
  int damaged(int status) { return flush() ? status : ARC_OK; }

 private:
  ByteSink* next_;
  bool wanted_ = true;
  size_t held_ = 0;
  uint8_t block_[kRoom];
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
