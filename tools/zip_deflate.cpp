/*
 * Deflates a whole file in memory and offers the result to libzip as a source that is already
 * compressed. deflatedFileSource reads the file into the Deflater's buffer, takes its CRC and
 * length, and compresses it in one call into a new DeflatedMember. libzip then drives
 * deflatedSource, which reports those figures and hands out the bytes. The Deflater's stream and
 * input buffer are reused from file to file, while each member has its own output and lives until
 * libzip frees its source.
 */
#include "tools/zip_deflate.h"

#include <errno.h>

#include <cstring>

#include "tools/file_reads.h"

namespace {

// What libzip reads back: the deflated bytes and the figures of the member.
struct DeflatedMember {
  std::vector<unsigned char> data;
  uint64_t length = 0;
  uint32_t crc = 0;
  time_t mtime = 0;
  size_t position = 0;
  zip_error_t error;
};

zip_int64_t deflatedSource(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command) {
  DeflatedMember* m = static_cast<DeflatedMember*>(state);
  switch (command) {
    case ZIP_SOURCE_OPEN:
      m->position = 0;
      return 0;
    case ZIP_SOURCE_READ: {
      // With 10000 bytes held and 8192 asked for, successive reads give 8192, 1808 and then 0,
      // which marks the end.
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
      st->comp_method = ZIP_CM_DEFLATE;
      st->crc = m->crc;
      st->mtime = m->mtime;
      return sizeof(*st);
    }
    case ZIP_SOURCE_ERROR:
      return zip_error_to_data(&m->error, data, length);
    case ZIP_SOURCE_FREE:
      zip_error_fini(&m->error);
      delete m;
      return 0;
    case ZIP_SOURCE_SUPPORTS:
      return ZIP_SOURCE_SUPPORTS_READABLE;
    default:
      zip_error_set(&m->error, ZIP_ER_OPNOTSUPP, 0);
      return -1;
  }
}

}  // namespace

// Negative window bits make raw deflate data, without zlib's header and checksum, as ZIP members
// store it.
Deflater::Deflater() {
  ready = deflateInit2(&stream, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) == Z_OK;
}

Deflater::~Deflater() {
  if (ready) deflateEnd(&stream);
}

zip_source_t* deflatedFileSource(zip_t* archive, Deflater* deflater, const std::string& path,
                                 const struct stat& info, std::string* why) {
  if (!deflater->ready) {
    *why = "out of memory";
    return nullptr;
  }
  if (!tools::readWholeFile(path, &deflater->input)) {
    *why = std::strerror(errno);
    return nullptr;
  }
  size_t size = deflater->input.size();
  DeflatedMember* member = new DeflatedMember;
  zip_error_init(&member->error);
  member->length = size;
  member->mtime = info.st_mtime;
  member->crc = static_cast<uint32_t>(crc32(0L, deflater->input.data(), static_cast<uInt>(size)));
  z_stream& z = deflater->stream;
  deflateReset(&z);
  // deflateBound gives the worst-case size, so the single Z_FINISH call below has room to reach
  // the end of the stream.
  member->data.resize(deflateBound(&z, static_cast<uLong>(size)));
  z.next_in = deflater->input.data();
  z.avail_in = static_cast<uInt>(size);
  z.next_out = member->data.data();
  z.avail_out = static_cast<uInt>(member->data.size());
  if (deflate(&z, Z_FINISH) != Z_STREAM_END) {
    zip_error_fini(&member->error);
    delete member;
    *why = "cannot deflate";
    return nullptr;
  }
  // The vector's size is what is later reported as the compressed size, so the spare room must go:
  // an empty file leaves 2 bytes.
  member->data.resize(z.total_out);
  zip_source_t* source = zip_source_function(archive, deflatedSource, member);
  // Without a source there will be no ZIP_SOURCE_FREE call, so the member is still this function's
  // to delete.
  if (source == nullptr) {
    zip_error_fini(&member->error);
    delete member;
    *why = zip_strerror(archive);
  }
  return source;
}
