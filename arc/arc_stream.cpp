/*
 * Feeds decoders from an archive in memory or in a file, and takes their output through run
 * decoding, the length limit and the CRC to a writer. ByteSource keeps pointers into the block
 * that view() returned, so another view() on the same FileArcBytes can overwrite bytes it has yet
 * to hand out. A false from put() travels back up the chain and stops the decoder. MemberOutput
 * holds the last partial block until finish() is called.
 */
#include "arc/arc_stream.h"

#include <errno.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "arc/arc_crc.h"
#include "arc/arc_status.h"

namespace tools {

size_t MemoryArcBytes::view(uint64_t offset, size_t length, const uint8_t** data) {
  // Checked first, so that the subtraction below cannot wrap.
  if (offset >= bytes_.size()) return 0;
  *data = bytes_.data() + offset;
  return static_cast<size_t>(std::min<uint64_t>(length, bytes_.size() - offset));
}

size_t FileArcBytes::view(uint64_t offset, size_t length, const uint8_t** data) {
  if (offset >= size_) return 0;
  length = static_cast<size_t>(std::min<uint64_t>({length, kArcBlock, size_ - offset}));
  if (offset < blockAt_ || offset + length > blockAt_ + blockSize_) {
    // Read a whole block from here on: the headers of the next members usually lie in it too.
    size_t want = static_cast<size_t>(std::min<uint64_t>(block_.size(), size_ - offset));
    size_t got = 0;
    while (got < want) {
      ssize_t n = pread(fd_, block_.data() + got, want - got, static_cast<off_t>(offset + got));
      if (n < 0 && errno == EINTR) continue;
      // A file that ends before the size given at construction counts as a failed read too.
      if (n <= 0) {
        failed_ = true;
        break;
      }
      got += static_cast<size_t>(n);
    }
    blockAt_ = offset;
    blockSize_ = got;
    length = std::min(length, got);
  }
  *data = block_.data() + (offset - blockAt_);
  return length;
}

bool ByteSource::refill() {
  if (left_ == 0) return false;
  const uint8_t* data = nullptr;
  size_t n = bytes_->view(offset_, static_cast<size_t>(std::min<uint64_t>(left_, kArcBlock)), &data);
  if (n == 0) {
    // Makes the end final: later calls return at once without another read.
    left_ = 0;
    return false;
  }
  offset_ += n;
  left_ -= n;
  at_ = data;
  end_ = data + n;
  return true;
}

bool MemberOutput::put(const uint8_t* data, size_t size) {
  // Bytes past the limit are dropped and enter neither the count nor the CRC.
  size_t take = static_cast<size_t>(std::min<uint64_t>(size, limit_ - count_));
  crc_ = crc16(data, take, crc_);
  count_ += take;
  while (take > 0 && !writeFailed_) {
    size_t room = kArcBlock - buffer_.size();
    size_t n = std::min(room, take);
    buffer_.insert(buffer_.end(), data, data + n);
    data += n;
    take -= n;
    if (buffer_.size() == kArcBlock) finish();
  }
  return !full() && !writeFailed_;
}

bool MemberOutput::finish() {
  if (!writeFailed_ && !buffer_.empty() && !writer_->write(buffer_.data(), buffer_.size())) writeFailed_ = true;
  buffer_.clear();
  return !writeFailed_;
}

namespace {
constexpr uint8_t kRunFlag = 0x90;
}

bool RunDecoder::put(const uint8_t* data, size_t size) {
  size_t literals = 0;  // bytes before data[i] still to hand on as they are
  for (size_t i = 0; i < size; ++i) {
    uint8_t c = data[i];
    if (flagPending_) {
      flagPending_ = false;
      if (c == 0) {
        if (!next_->put(&kRunFlag, 1)) return false;  // a literal; the byte a run repeats stays
        continue;
      }
      if (!havePrevious_) {
        status_ = ARC_BAD_DATA;
        return false;
      }
      uint8_t run[255];
      // The count includes the byte already handed on: x, flag, 5 adds four more x, and a count of
      // 1 adds none.
      std::memset(run, previous_, c - 1u);
      if (c > 1 && !next_->put(run, c - 1u)) return false;
      continue;
    }
    if (c == kRunFlag) {
      flagPending_ = true;
      continue;
    }
    // A stretch of plain bytes goes on in one piece.
    literals = 1;
    while (i + literals < size && data[i + literals] != kRunFlag) ++literals;
    previous_ = data[i + literals - 1];
    havePrevious_ = true;
    if (!next_->put(data + i, literals)) return false;
    i += literals - 1;
  }
  return true;
}

void RunDecoder::finish(bool outputComplete) {
  // An earlier error is kept, and a dangling flag behind a complete output is ignored.
  if (flagPending_ && !outputComplete && status_ == ARC_OK) status_ = ARC_BAD_DATA;
}

}  // namespace tools
