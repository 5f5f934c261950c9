// Members deflated by pkzip itself and handed to libzip ready to store.
//
// libzip sets up a fresh compressor for every member it deflates (at its largest memory level:
// some 380 KB allocated and 128 KB of it cleared each time), which for a bag of small messages
// costs more than the compression. A message is instead read and deflated here (raw deflate,
// level 6, the usual memory level) with one zlib stream reset between members, and libzip
// copies the result as it copies a member it already has. Larger files are deflated here too,
// as libzip reads them (in one stream, or in blocks side by side: zip_block_deflate.h), so that
// every member comes out at the same level: libzip forgets the level asked for when a member of
// the same method is replaced, and compresses at 9.
#pragma once

#include <sys/stat.h>
#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "zip/zip_common.h"

// Files up to this size are deflated whole, at once; larger ones as they are read.
constexpr off_t kDeflateHereLimit = 256 << 10;

// The usual settings, those of Info-ZIP's default: level 6 at memory level 8, raw deflate.
constexpr int kDeflateLevel = 6;
constexpr int kDeflateMemoryLevel = 8;

// A raw deflate stream at the usual settings; false when there is no memory for it.
bool startDeflateStream(z_stream* stream);

// What a source of a member deflated as it is read answers to ZIP_SOURCE_STAT: until the whole
// file has been deflated (`finished`), the size the folder gave and no CRC; libzip asks again
// once it has read the member, and then gets the figures of the bytes actually read.
zip_int64_t answerStreamedStat(void* data, zip_uint64_t length, zip_error_t* error, bool finished,
                               uint64_t declaredSize, uint64_t lengthRead, uint32_t crc,
                               time_t mtime);

// What every read-only member source answers alike: its error, its end, what it supports.
template <typename Member>
zip_int64_t commonSourceCommand(Member* m, void* data, zip_uint64_t length,
                                zip_source_cmd_t command) {
  switch (command) {
    case ZIP_SOURCE_ERROR:
      return zip_error_to_data(&m->error, data, length);
    case ZIP_SOURCE_FREE:
      delete m;
      return 0;
    case ZIP_SOURCE_SUPPORTS:
      return ZIP_SOURCE_SUPPORTS_READABLE;
    default:
      zip_error_set(&m->error, ZIP_ER_OPNOTSUPP, 0);
      return -1;
  }
}

// One zlib stream and its buffers, made for the first member deflated and kept for all the
// others of a run.
struct Deflater {
  Deflater() = default;
  ~Deflater();
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;

  // The stream, made the first time; null when there is no memory for it.
  z_stream* ready();

  z_stream stream = {};
  bool made = false;
  std::vector<uint8_t> input;
};

// A source with the deflated contents of the file at `path` (`info` gives its date), for
// zip_file_add or zip_file_replace on an entry set to ZIP_CM_DEFLATE. Null, with the reason in
// `*why`, when the file cannot be read.
zip_source_t* deflatedFileSource(zip_t* archive, Deflater* deflater, const std::string& path,
                                 const struct stat& info, std::string* why);

// A source that deflates the file at `path` (`info` gives its size and date) as libzip reads it,
// with the same settings as the Deflater, holding one block of the file at a time. The CRC and
// the size are those of the bytes actually read. Null, with the reason in `*why`, when the
// source cannot be made; a file that cannot be read fails the archive's writing.
zip_source_t* streamedDeflateSource(zip_t* archive, const std::string& path,
                                    const struct stat& info, std::string* why);

// A member source that deflates a file as libzip reads it. Member keeps path, declaredSize,
// mtime, finished, length, crc and error; Open, Read (deflated bytes into a buffer, up to its
// room; -1 on failure) and Close do the work.
template <typename Member, bool (*Open)(Member*),
          zip_int64_t (*Read)(Member*, unsigned char*, size_t), void (*Close)(Member*)>
zip_int64_t streamedSourceCommand(void* state, void* data, zip_uint64_t length,
                                  zip_source_cmd_t command) {
  Member* m = static_cast<Member*>(state);
  switch (command) {
    case ZIP_SOURCE_OPEN:
      return Open(m) ? 0 : -1;
    case ZIP_SOURCE_READ:
      return Read(m, static_cast<unsigned char*>(data),
                  static_cast<size_t>(std::min<zip_uint64_t>(length, 1u << 30)));
    case ZIP_SOURCE_CLOSE:
      Close(m);
      return 0;
    case ZIP_SOURCE_STAT:
      return answerStreamedStat(data, length, &m->error, m->finished, m->declaredSize, m->length,
                                m->crc, m->mtime);
    default:
      return commonSourceCommand(m, data, length, command);
  }
}

// Gives `member` (new, owned by the source from here on) the file at `path` and makes its source.
// Null, with the reason in `*why`, when libzip cannot make it.
template <typename Member, zip_source_callback Command>
zip_source_t* streamedFileSource(zip_t* archive, Member* member, const std::string& path,
                                 const struct stat& info, std::string* why) {
  member->path = path;
  member->declaredSize = static_cast<uint64_t>(info.st_size);
  member->mtime = info.st_mtime;
  zip_source_t* source = zip_source_function(archive, Command, member);
  if (source == nullptr) {
    delete member;
    *why = zipErrorText(zip_get_error(archive));
  }
  return source;
}
