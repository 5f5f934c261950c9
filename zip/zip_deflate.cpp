/*
 * Turns files into raw deflate data that libzip pulls through callback sources. One route deflates
 * the whole file in memory at once, reusing a single stream and input buffer from file to file,
 * and later only copies the result out. The other opens the file when libzip opens the source and
 * deflates piece by piece as libzip reads, so its CRC and true length are known only at the end.
 * Both start their streams with the same settings.
 */
#include "zip/zip_deflate.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "archiver_support/file_reads.h"
#include "archiver_support/starter_report.h"
#include "zip/zip_common.h"

namespace {

// What libzip reads back: the deflated bytes and the figures of the member.
struct DeflatedMember {
  std::vector<unsigned char> data;
  uint64_t length = 0;
  uint32_t crc = 0;
  time_t mtime = 0;
  size_t position = 0;
  zip_error_t error;

  DeflatedMember() { zip_error_init(&error); }
  ~DeflatedMember() { zip_error_fini(&error); }
};

zip_int64_t deflatedSource(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command) {
  DeflatedMember* m = static_cast<DeflatedMember*>(state);
  switch (command) {
    case ZIP_SOURCE_OPEN:
      // Rewinding here lets the source be opened and read again from the start.
      m->position = 0;
      return 0;
    case ZIP_SOURCE_READ: {
      // Reads past the end give 0, which libzip takes as end of data: 10000 bytes read 8192 at a
      // time come as 8192, 1808, then 0.
      size_t n = std::min<size_t>(static_cast<size_t>(length), m->data.size() - m->position);
      if (n > 0) std::memcpy(data, m->data.data() + m->position, n);
      m->position += n;
      return static_cast<zip_int64_t>(n);
    }
    case ZIP_SOURCE_CLOSE:
      return 0;
    case ZIP_SOURCE_STAT: {
      zip_stat_t* st = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, &m->error);
      if (st == nullptr) return -1;
      zip_stat_init(st);
      st->valid = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_CRC |
                  ZIP_STAT_MTIME;
      st->size = m->length;
      st->comp_size = m->data.size();
      // Declaring the data as deflated already lets libzip store these bytes as they are when the
      // member's method is deflate, instead of compressing them again.
      st->comp_method = ZIP_CM_DEFLATE;
      st->crc = m->crc;
      st->mtime = m->mtime;
      return sizeof(*st);
    }
    default:
      return commonSourceCommand(m, data, length, command);
  }
}

}  // namespace

bool startDeflateStream(z_stream* stream) {
  *stream = {};
  // Negative window bits select raw deflate, without zlib's header and checksum, as ZIP members
  // hold it; hence the CRC is reckoned separately.
  return deflateInit2(stream, kDeflateLevel, Z_DEFLATED, -MAX_WBITS, kDeflateMemoryLevel,
                      Z_DEFAULT_STRATEGY) == Z_OK;
}

zip_int64_t answerStreamedStat(void* data, zip_uint64_t length, zip_error_t* error, bool finished,
                               uint64_t declaredSize, uint64_t lengthRead, uint32_t crc,
                               time_t mtime) {
  zip_stat_t* st = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, error);
  if (st == nullptr) return -1;
  zip_stat_init(st);
  st->valid = ZIP_STAT_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_MTIME;
  // Until the stream ends only the declared size can be given, and the CRC stays unmarked. A file
  // declared as 1000 bytes that yields 1200 reports 1000 before the end and 1200 after it.
  st->size = finished ? lengthRead : declaredSize;
  st->comp_method = ZIP_CM_DEFLATE;
  st->mtime = mtime;
  if (finished) {
    st->valid |= ZIP_STAT_CRC;
    st->crc = crc;
  }
  return sizeof(*st);
}

z_stream* Deflater::ready() {
  // A failed start leaves `made` false, so the next call tries again and the destructor ends only
  // a stream that was started.
  if (!made) made = startDeflateStream(&stream);
  return made ? &stream : nullptr;
}

Deflater::~Deflater() {
  if (made) deflateEnd(&stream);
}

zip_source_t* deflatedFileSource(zip_t* archive, Deflater* deflater, const std::string& path,
                                 const struct stat& info, std::string* why) {
  if (deflater->ready() == nullptr) {
    *why = "out of memory";
    return nullptr;
  }
  if (!tools::readWholeFile(path, &deflater->input)) {
    *why = tools::systemError(errno);
    return nullptr;
  }
  size_t size = deflater->input.size();
  DeflatedMember* member = new DeflatedMember;
  // The length is that of the bytes read, not the size in `info`, so it agrees with the CRC even
  // if the file changed after it was examined.
  member->length = size;
  member->mtime = info.st_mtime;
  member->crc = static_cast<uint32_t>(crc32(0L, deflater->input.data(), static_cast<uInt>(size)));
  z_stream& z = deflater->stream;
  // The stream still holds the state of the file before; resetting it keeps its memory and
  // settings.
  deflateReset(&z);
  // Room for the worst case lets a single Z_FINISH call complete, so any result but Z_STREAM_END
  // below is a failure.
  member->data.resize(deflateBound(&z, static_cast<uLong>(size)));
  z.next_in = deflater->input.data();
  z.avail_in = static_cast<uInt>(size);
  z.next_out = member->data.data();
  z.avail_out = static_cast<uInt>(member->data.size());
  if (deflate(&z, Z_FINISH) != Z_STREAM_END) {
    delete member;
    *why = "cannot deflate";
    return nullptr;
  }
  member->data.resize(z.total_out);
  zip_source_t* source = zip_source_function(archive, deflatedSource, member);
  if (source == nullptr) {
    // Without a source libzip has not taken over the member, so it is deleted here.
    delete member;
    *why = zipErrorText(zip_get_error(archive));
  }
  return source;
}

namespace {

struct StreamedMember {
  std::string path;
  uint64_t declaredSize = 0;
  time_t mtime = 0;
  int fd = -1;
  z_stream stream = {};
  bool streamReady = false;
  bool finished = false;  // the deflate stream has ended
  bool atEnd = false;     // the whole file has been read
  uint64_t length = 0;    // bytes of the file read so far
  uint32_t crc = 0;
  std::vector<unsigned char> block;
  zip_error_t error;

  StreamedMember() { zip_error_init(&error); }
  ~StreamedMember() {
    close();
    zip_error_fini(&error);
  }
  // May be called repeatedly: each resource is marked as gone once released, so the destructor can
  // follow an earlier close.
  void close() {
    if (fd >= 0) ::close(fd);
    fd = -1;
    if (streamReady) deflateEnd(&stream);
    streamReady = false;
  }
};

bool openStreamed(StreamedMember* m) {
  // Must precede the new start, which zeroes the stream and would lose the memory of one still
  // open.
  m->close();
  m->fd = open(m->path.c_str(), O_RDONLY | O_CLOEXEC);
  if (m->fd < 0) {
    zip_error_set(&m->error, ZIP_ER_OPEN, errno);
    return false;
  }
  if (!startDeflateStream(&m->stream)) {
    zip_error_set(&m->error, ZIP_ER_MEMORY, 0);
    return false;
  }
  m->streamReady = true;
  m->block.resize(1 << 16);
  m->finished = m->atEnd = false;
  m->length = 0;
  m->crc = static_cast<uint32_t>(crc32(0L, Z_NULL, 0));
  return true;
}

// Deflates into `out` until it is full or the stream ends; returns the bytes given or -1.
zip_int64_t readStreamed(StreamedMember* m, unsigned char* out, size_t room) {
  z_stream& z = m->stream;
  z.next_out = out;
  // zlib counts in 32 bits, so one call offers at most 1 GiB; a larger request is simply answered
  // short.
  z.avail_out = static_cast<uInt>(std::min<size_t>(room, 1u << 30));
  uInt offered = z.avail_out;
  while (z.avail_out > 0 && !m->finished) {
    // The block is refilled only once zlib has consumed it, since next_in points into it. Input
    // left when `out` fills up waits in the stream for the next call.
    if (z.avail_in == 0 && !m->atEnd) {
      ssize_t n = read(m->fd, m->block.data(), m->block.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        zip_error_set(&m->error, ZIP_ER_READ, errno);
        return -1;
      }
      if (n == 0) {
        // From here on deflate gets Z_FINISH with no new input, and may need several calls to
        // drain what it still holds.
        m->atEnd = true;
      } else {
        m->crc = static_cast<uint32_t>(crc32(m->crc, m->block.data(), static_cast<uInt>(n)));
        m->length += static_cast<uint64_t>(n);
      }
      z.next_in = m->block.data();
      z.avail_in = static_cast<uInt>(n > 0 ? n : 0);
    }
    int result = deflate(&z, m->atEnd ? Z_FINISH : Z_NO_FLUSH);
    // Z_BUF_ERROR only means that no progress was possible this time; the loop goes on with more
    // input or ends when the room is used up.
    if (result == Z_STREAM_END) {
      m->finished = true;
    } else if (result != Z_OK && result != Z_BUF_ERROR) {
      zip_error_set(&m->error, ZIP_ER_ZLIB, result);
      return -1;
    }
  }
  // With 8192 bytes offered and 3000 left over, 5192 were given; once the stream has ended,
  // further calls give 0.
  return static_cast<zip_int64_t>(offered - z.avail_out);
}

void closeStreamed(StreamedMember* m) { m->close(); }

}  // namespace

zip_source_t* streamedDeflateSource(zip_t* archive, const std::string& path,
                                    const struct stat& info, std::string* why) {
  return streamedFileSource<StreamedMember, streamedSourceCommand<StreamedMember, openStreamed,
                                                                  readStreamed, closeStreamed>>(
      archive, new StreamedMember, path, info, why);
}
