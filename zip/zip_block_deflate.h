// A large member deflated on several processors at once.
//
// The file is cut into blocks of kDeflateBlock bytes. Each block is deflated at the level of
// every other member by one of a few workers, with the last 32 KiB of the block before it as its
// dictionary, so that matches reach back over the cut as they would in one stream; every block
// but the last ends on a byte boundary (a sync flush), so that the pieces, put side by side in
// order, are one deflate stream that any inflater reads. The member's CRC and sizes are those of
// the bytes read, as for a member deflated in one stream. The compressed bytes differ a little
// from one stream's (some 5 bytes a block more): what unpacks from them is the same.
//
// Memory is bounded: each worker holds one deflate state; a block is read into one of a fixed
// ring of buffers and dropped once its deflated bytes are written and the block after it has
// taken its dictionary.
#pragma once

#include <sys/stat.h>
#include <zip.h>
#include <zlib.h>

#include <string>

constexpr size_t kDeflateBlock = 64 << 10;

// How many blocks of a member this machine deflates at once: one per processor the program may
// run on, at most 3. A member is worth cutting only when this is more than 1.
int blockDeflateWorkers();

// A source that deflates the file at `path` (`info` gives its size and date) in blocks, on
// `workers` threads, as libzip reads it; the program's own thread reads the file and hands the
// deflated blocks over in order. The first thread deflates with `ownStream` (a raw deflate stream
// at the usual settings, or null), the others with streams of their own; when no thread can be
// started, the program's thread deflates with `ownStream` itself. Null, with the reason in
// `*why`, when the source cannot be made; a file that cannot be read fails the archive's writing.
zip_source_t* blockDeflateSource(zip_t* archive, const std::string& path, const struct stat& info,
                                 int workers, z_stream* ownStream, std::string* why);
