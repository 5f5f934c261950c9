#include "zip/zip_block_deflate.h"

#include <errno.h>
#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "zip/zip_common.h"
#include "zip/zip_deflate.h"

namespace {

constexpr int kMostWorkers = 3;
constexpr size_t kDictionary = 32 << 10;
static_assert(kDeflateBlock >= kDictionary, "a block's dictionary is the tail of the one before");

enum class BlockState { kFree, kReady, kWorking, kDone };

// What a block may deflate to at most: what zlib allows for, and the empty stored block that a
// sync flush adds.
const size_t kOutCapacity = compressBound(kDeflateBlock) + 16;

// One buffer of the ring: a block of the file and what it deflates to.
struct Block {
  // Allocated by the program's own thread, like all memory here: a thread that allocates gets an
  // arena of its own.
  std::unique_ptr<unsigned char[]> data{new unsigned char[kDeflateBlock]};
  std::unique_ptr<unsigned char[]> out{new unsigned char[kOutCapacity]};
  uint64_t sequence = 0;  // which block of the file it holds
  size_t length = 0;
  bool last = false;
  BlockState state = BlockState::kFree;
  bool dictionaryTaken = false;  // its deflate has its dictionary: the block before may go
  size_t outLength = 0;
  uint32_t crc = 0;
  int zlibResult = Z_OK;  // not Z_OK: the block could not be deflated
};

struct BlockMember {
  std::string path;
  uint64_t declaredSize = 0;
  time_t mtime = 0;
  int workers = 1;
  z_stream* ownStream = nullptr;

  // The program's own thread's: the file, and the threads with their streams (made here, so that
  // all memory comes from one arena).
  int fd = -1;
  std::vector<std::unique_ptr<z_stream>> streams;
  std::vector<std::thread> threads;

  // Shared with the threads and read or written under the mutex, but for a block's data and
  // results, which belong to whoever set its state last.
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<Block> ring;
  uint64_t nextToRead = 0;   // blocks of the file read so far
  uint64_t nextToClaim = 0;  // blocks a worker has taken
  uint64_t nextToGive = 0;   // blocks handed to libzip whole
  size_t givenOfBlock = 0;   // bytes of block nextToGive handed over
  bool readAll = false;
  bool stopping = false;
  bool finished = false;  // every block handed over
  uint64_t length = 0;    // bytes of the file handed over (deflated)
  uint32_t crc = 0;
  zip_error_t error;

  BlockMember() { zip_error_init(&error); }
  ~BlockMember() {
    stop();
    zip_error_fini(&error);
  }
  Block& block(uint64_t sequence) { return ring[sequence % ring.size()]; }
  // Ends the threads, closes the file and gives back the memory: libzip keeps the source of
  // every member until the archive is written, so a member holds nothing once it is read.
  void stop();
};

// Deflates one block with `z`; called without the lock, on a block whose state is kWorking.
void deflateBlock(BlockMember* m, Block* b, z_stream* z) {
  deflateReset(z);
  int result = Z_OK;
  if (b->sequence > 0) {
    const Block& before = m->block(b->sequence - 1);
    result = deflateSetDictionary(z, before.data.get() + kDeflateBlock - kDictionary, kDictionary);
    std::lock_guard<std::mutex> lock(m->mutex);
    b->dictionaryTaken = true;
    m->changed.notify_all();
  }
  if (result == Z_OK) {
    z->next_in = b->data.get();
    z->avail_in = static_cast<uInt>(b->length);
    z->next_out = b->out.get();
    z->avail_out = static_cast<uInt>(kOutCapacity);
    result = deflate(z, b->last ? Z_FINISH : Z_SYNC_FLUSH);
    if (b->last ? result == Z_STREAM_END : result == Z_OK && z->avail_in == 0 && z->avail_out > 0)
      result = Z_OK;
    else if (result == Z_OK)
      result = Z_BUF_ERROR;  // not all of it went in or came out
  }
  b->outLength = result == Z_OK ? kOutCapacity - z->avail_out : 0;
  b->crc = static_cast<uint32_t>(crc32(0L, b->data.get(), static_cast<uInt>(b->length)));
  b->zlibResult = result;
}

bool claimable(const BlockMember* m) { return m->nextToClaim < m->nextToRead; }

// Takes the next block read and deflates it; called and returns with the lock held.
void deflateNext(BlockMember* m, z_stream* z, std::unique_lock<std::mutex>& lock) {
  Block& b = m->block(m->nextToClaim++);
  b.state = BlockState::kWorking;
  lock.unlock();
  deflateBlock(m, &b, z);
  lock.lock();
  b.state = BlockState::kDone;
  m->changed.notify_all();
}

void workerLoop(BlockMember* m, z_stream* z) {
  std::unique_lock<std::mutex> lock(m->mutex);
  for (;;) {
    m->changed.wait(lock, [m] { return m->stopping || claimable(m); });
    if (m->stopping) return;
    deflateNext(m, z, lock);
  }
}

void BlockMember::stop() {
  {
    std::lock_guard<std::mutex> lock(mutex);
    stopping = true;
    changed.notify_all();
  }
  for (std::thread& t : threads) t.join();
  threads.clear();
  for (auto& z : streams) deflateEnd(z.get());
  streams.clear();
  ring.clear();
  ring.shrink_to_fit();
  if (fd >= 0) close(fd);
  fd = -1;
}

// Reads up to a whole block; the number of bytes, or -1 with errno.
ssize_t readBlock(int fd, unsigned char* data) {
  size_t got = 0;
  while (got < kDeflateBlock) {
    ssize_t n = read(fd, data + got, kDeflateBlock - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(got);
}

// Whether the buffer of the next block to read may take it: what it held is handed over, and the
// block after that has its dictionary.
bool canReadNext(BlockMember* m) {
  if (m->readAll || m->nextToRead >= m->nextToGive + m->ring.size()) return false;
  if (m->nextToRead < m->ring.size()) return true;  // never used yet
  return m->block(m->nextToRead + 1).dictionaryTaken;
}

// Reads the file into every buffer that may take its next block; called and returns with the
// lock held. False, with the error set, when the file cannot be read.
bool readAhead(BlockMember* m, std::unique_lock<std::mutex>& lock) {
  while (canReadNext(m)) {
    Block& b = m->block(m->nextToRead);
    lock.unlock();  // no one else touches a buffer in this state
    ssize_t n = readBlock(m->fd, b.data.get());
    int readError = errno;
    lock.lock();
    if (n < 0) {
      zip_error_set(&m->error, ZIP_ER_READ, readError);
      return false;
    }
    b.sequence = m->nextToRead++;
    b.length = static_cast<size_t>(n);
    b.last = b.length < kDeflateBlock;
    b.dictionaryTaken = false;
    b.state = BlockState::kReady;
    m->readAll = b.last;
    m->changed.notify_all();
  }
  return true;
}

bool startBlocks(BlockMember* m) {
  m->stop();
  m->fd = open(m->path.c_str(), O_RDONLY | O_CLOEXEC);
  if (m->fd < 0) {
    zip_error_set(&m->error, ZIP_ER_OPEN, errno);
    return false;
  }
  posix_fadvise(m->fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  // One buffer a worker, and one more read ahead.
  m->ring.resize(static_cast<size_t>(m->workers) + 1);
  // The first worker deflates with the run's own stream; the others get one each.
  const size_t made = m->ownStream != nullptr ? 1 : 0;
  while (m->streams.size() + made < static_cast<size_t>(m->workers)) {
    auto z = std::make_unique<z_stream>();  // zlib keeps its address: never moved
    if (!startDeflateStream(z.get())) break;
    m->streams.push_back(std::move(z));
  }
  m->nextToRead = m->nextToClaim = m->nextToGive = 0;
  m->givenOfBlock = 0;
  m->readAll = m->stopping = m->finished = false;
  m->length = 0;
  m->crc = static_cast<uint32_t>(crc32(0L, Z_NULL, 0));
  std::vector<z_stream*> workerStreams;
  if (m->ownStream != nullptr) workerStreams.push_back(m->ownStream);
  for (auto& z : m->streams) workerStreams.push_back(z.get());
  for (z_stream* z : workerStreams) {
    try {
      m->threads.emplace_back(workerLoop, m, z);
    } catch (const std::system_error&) {
      break;  // fewer threads: the blocks still get deflated, by those there are
    }
  }
  if (m->threads.empty() && m->ownStream == nullptr) {
    zip_error_set(&m->error, ZIP_ER_MEMORY, 0);
    return false;
  }
  return true;
}

// Hands libzip the deflated bytes in order, up to `room`; the bytes given, or -1.
zip_int64_t readBlocks(BlockMember* m, unsigned char* out, size_t room) {
  std::unique_lock<std::mutex> lock(m->mutex);
  size_t given = 0;
  while (given < room && !m->finished) {
    if (!readAhead(m, lock)) return -1;
    Block& b = m->block(m->nextToGive);
    if (b.state == BlockState::kDone) {
      if (b.zlibResult != Z_OK) {
        zip_error_set(&m->error, ZIP_ER_ZLIB, b.zlibResult);
        return -1;
      }
      size_t n = std::min(room - given, b.outLength - m->givenOfBlock);
      std::memcpy(out + given, b.out.get() + m->givenOfBlock, n);
      given += n;
      m->givenOfBlock += n;
      if (m->givenOfBlock == b.outLength) {
        m->crc = static_cast<uint32_t>(crc32_combine(m->crc, b.crc, static_cast<z_off_t>(b.length)));
        m->length += b.length;
        m->finished = b.last;
        b.state = BlockState::kFree;
        m->nextToGive++;
        m->givenOfBlock = 0;
      }
    } else if (m->threads.empty() && claimable(m)) {
      deflateNext(m, m->ownStream, lock);  // no thread could be started: the work is done here
    } else {
      m->changed.wait(lock);
    }
  }
  return static_cast<zip_int64_t>(given);
}

void stopBlocks(BlockMember* m) { m->stop(); }

}  // namespace

int blockDeflateWorkers() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  return std::min(CPU_COUNT(&set), kMostWorkers);
}

zip_source_t* blockDeflateSource(zip_t* archive, const std::string& path, const struct stat& info,
                                 int workers, z_stream* ownStream, std::string* why) {
  BlockMember* member = new BlockMember;
  member->workers = std::clamp(workers, 1, kMostWorkers);
  member->ownStream = ownStream;
  return streamedFileSource<BlockMember, streamedSourceCommand<BlockMember, startBlocks,
                                                               readBlocks, stopBlocks>>(
      archive, member, path, info, why);
}
