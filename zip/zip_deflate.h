// Members deflated by pkzip itself and handed to libzip ready to store.
//
// libzip sets up a fresh compressor for every member it deflates (at its largest memory level:
// some 380 KB allocated and 128 KB of it cleared each time), which for a bag of small messages
// costs more than the compression. A message is instead read and deflated here (raw deflate,
// level 6, the usual memory level) with one zlib stream reset between members, and libzip
// copies the result as it copies a member it already has. Larger files are deflated here too,
// a block at a time as libzip reads them, so that every member comes out at the same level: libzip
// forgets the level asked for when a member of the same method is replaced, and compresses at 9.
#pragma once

#include <sys/stat.h>
#include <zip.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

// Files up to this size are deflated whole, at once; larger ones as they are read.
constexpr off_t kDeflateHereLimit = 256 << 10;

// One zlib stream and its buffers, kept for all members of a run.
struct Deflater {
  Deflater();
  ~Deflater();
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;

  z_stream stream = {};
  bool ready = false;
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
