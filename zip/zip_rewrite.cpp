#include "zip/zip_rewrite.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "archiver_support/archive_versions.h"
#include "archiver_support/file_writes.h"
#include "archiver_support/temp_files.h"
#include "zip/zip_common.h"

struct ZipRewrite {
  std::string path;
  std::string folder;
  int readFd = -1;
  bool exists = false;
  struct stat original = {};
  uint64_t readPosition = 0;
  // What was last read of the archive: libzip reads it again in small pieces (a member's local
  // header when it is replaced), which are then answered from here.
  std::vector<uint8_t> readCache;
  uint64_t readCacheAt = 0;
  std::string storedComment;  // the comment as it stood when opened
  std::string comment;        // the comment the rewrite is to carry
  zip_error_t error;

  // The rewrite in progress. libzip writes each member's local header twice: before its data
  // and, once the sizes and CRC are known, again over the first. Both land in `pending` as long
  // as the header is still there, so a bag goes to the file in one write.
  tools::ArchiveTemporary temp;  // its fd is where the rewrite goes
  std::vector<uint8_t> pending;  // written by libzip but not yet handed to the file
  uint64_t pendingAt = 0;        // file offset of pending[0]
  size_t cursor = 0;             // where the next write goes, from pendingAt
  uint64_t fileSize = 0;         // how much the file holds so far
  bool changedMeanwhile = false;  // another program wrote the archive: the rewrite was dropped
};

namespace {

constexpr size_t kWriteBuffer = 1 << 16;
// What a small read of the archive reads at once: a whole bag of small messages, or the local
// headers of several members of a larger one.
constexpr size_t kReadWindow = 16 << 10;
constexpr size_t kEndRecord = 22;

bool readAt(int fd, uint8_t* data, size_t length, uint64_t offset) {
  while (length > 0) {
    ssize_t n = pread(fd, data, length, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    length -= static_cast<size_t>(n);
    offset += static_cast<uint64_t>(n);
  }
  return true;
}

// Reads up to `length` bytes of the archive at the read position: from what was read last when
// it holds them, else from the file, a whole window at a time for a small read. The bytes read,
// or -1 with errno. (The archive is never written here: what was read stays true of the version
// opened, and the rename checks that it is still that version.)
zip_int64_t readOriginal(ZipRewrite* z, uint8_t* data, uint64_t length) {
  const uint64_t size = static_cast<uint64_t>(z->original.st_size);
  const uint64_t at = z->readPosition;
  if (at >= size) return 0;
  length = std::min<uint64_t>(length, size - at);
  const uint64_t cacheEnd = z->readCacheAt + z->readCache.size();
  if (at < z->readCacheAt || at + length > cacheEnd) {
    if (length >= kReadWindow) return pread(z->readFd, data, length, static_cast<off_t>(at));
    z->readCache.resize(static_cast<size_t>(std::min<uint64_t>(kReadWindow, size - at)));
    ssize_t got = pread(z->readFd, z->readCache.data(), z->readCache.size(), static_cast<off_t>(at));
    if (got < 0) {
      z->readCache.clear();
      return -1;
    }
    z->readCache.resize(static_cast<size_t>(got));
    z->readCacheAt = at;
    length = std::min<uint64_t>(length, static_cast<uint64_t>(got));
  }
  std::memcpy(data, z->readCache.data() + (at - z->readCacheAt), static_cast<size_t>(length));
  return static_cast<zip_int64_t>(length);
}

// Hands everything pending to the file; the write position stays where it was.
bool flushPending(ZipRewrite* z) {
  if (z->pending.empty()) return true;
  if (pwrite(z->temp.fd, z->pending.data(), z->pending.size(), static_cast<off_t>(z->pendingAt)) !=
      static_cast<ssize_t>(z->pending.size())) {
    // A short write is rare: let writeAll finish it or find the error.
    if (lseek(z->temp.fd, static_cast<off_t>(z->pendingAt), SEEK_SET) < 0) return false;
    if (!writeAll(z->temp.fd, z->pending.data(), z->pending.size())) return false;
  }
  z->fileSize = std::max<uint64_t>(z->fileSize, z->pendingAt + z->pending.size());
  z->pendingAt += z->cursor;
  z->pending.clear();
  z->cursor = 0;
  return true;
}

// The size of the archive being written, pending bytes included.
uint64_t writtenSize(const ZipRewrite* z) {
  return std::max<uint64_t>(z->fileSize, z->pendingAt + z->pending.size());
}

void fail(ZipRewrite* z, int zipError) { zip_error_set(&z->error, zipError, errno); }

void dropTemp(ZipRewrite* z) {
  tools::dropArchiveTemporary(&z->temp);
  z->pending.clear();
}

// The temporary was claimed when the archive was opened; only after a rollback is it claimed anew.
bool beginTemp(ZipRewrite* z) {
  if (z->temp.fd < 0) {
    int error = tools::claimArchiveTemporary(z->path, &z->temp);
    if (error != 0) {
      errno = error;
      return false;
    }
  }
  int fd = z->temp.fd;
  z->pendingAt = 0;
  z->pending.clear();
  z->cursor = 0;
  z->fileSize = 0;
  // The new archive gets the old one's permissions, or the usual ones for a new file.
  mode_t mode;
  if (z->exists) {
    mode = z->original.st_mode & 07777;
  } else {
    mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  tools::setTemporaryMode(fd, mode);
  return true;
}

// Puts the comment into the end record libzip wrote (its comment field holds a placeholder of
// the same length), flushes the file's data to the disk, renames it over the archive and flushes
// the folder (unless the moved files are copies of the old archive's members: flushRenameOf), so
// that the new archive stands on the disk before any moved file is deleted.
bool commitTemp(ZipRewrite* z, bool endRecordWritten) {
  const std::string& comment = z->comment;
  if (endRecordWritten) {
    uint64_t size = writtenSize(z);
    if (size < kEndRecord + comment.size()) return false;
    uint64_t at = size - kEndRecord - comment.size();
    uint8_t record[kEndRecord];
    // For a bag the whole archive is still pending: the comment goes in before the one write.
    bool inMemory = at >= z->pendingAt && size == z->pendingAt + z->pending.size();
    if (inMemory) {
      std::memcpy(record, z->pending.data() + (at - z->pendingAt), kEndRecord);
    } else if (!flushPending(z) || !readAt(z->temp.fd, record, kEndRecord, at)) {
      return false;
    }
    if (std::memcmp(record, "PK\5\6", 4) != 0) return false;
    if ((record[20] | record[21] << 8) != static_cast<int>(comment.size())) return false;
    if (inMemory) {
      std::memcpy(z->pending.data() + (at - z->pendingAt) + kEndRecord, comment.data(),
                  comment.size());
      if (!flushPending(z)) return false;
    } else if (pwrite(z->temp.fd, comment.data(), comment.size(),
                      static_cast<off_t>(at + kEndRecord)) != static_cast<ssize_t>(comment.size())) {
      return false;
    }
  } else {
    if (!flushPending(z)) return false;
    uint8_t record[kEndRecord] = {'P', 'K', 5, 6};
    record[20] = static_cast<uint8_t>(comment.size() & 0xFF);
    record[21] = static_cast<uint8_t>(comment.size() >> 8);
    if (!writeAll(z->temp.fd, record, kEndRecord)) return false;
    if (!writeAll(z->temp.fd, comment.data(), comment.size()))
      return false;
  }
  const uint64_t whole = endRecordWritten ? writtenSize(z) : kEndRecord + comment.size();
  if (fsync(z->temp.fd) != 0 || !tools::holdsExactly(z->temp.fd, whole)) return false;
  if (close(z->temp.fd) != 0) {
    z->temp.fd = -1;
    return false;
  }
  z->temp.fd = -1;
  if (!tools::renameOverUnchanged(z->temp.path, z->path, z->exists ? &z->original : nullptr)) {
    z->changedMeanwhile = errno == ESTALE;
    return false;
  }
  tools::forgetTemporary();
  z->temp.path.clear();
  return tools::flushRenameOf(z->folder);
}

zip_int64_t rewriteSource(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command) {
  ZipRewrite* z = static_cast<ZipRewrite*>(state);
  switch (command) {
    case ZIP_SOURCE_OPEN:
      z->readPosition = 0;
      return 0;
    case ZIP_SOURCE_READ: {
      zip_int64_t got = readOriginal(z, static_cast<uint8_t*>(data), length);
      if (got < 0) {
        fail(z, ZIP_ER_READ);
        return -1;
      }
      z->readPosition += static_cast<uint64_t>(got);
      return got;
    }
    case ZIP_SOURCE_CLOSE:
      return 0;
    case ZIP_SOURCE_STAT: {
      zip_stat_t* st = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, &z->error);
      if (st == nullptr) return -1;
      if (!z->exists) {
        zip_error_set(&z->error, ZIP_ER_READ, ENOENT);
        return -1;
      }
      zip_stat_init(st);
      st->valid = ZIP_STAT_SIZE | ZIP_STAT_MTIME;
      st->size = static_cast<uint64_t>(z->original.st_size);
      st->mtime = z->original.st_mtime;
      return sizeof(*st);
    }
    case ZIP_SOURCE_ERROR:
      return zip_error_to_data(&z->error, data, length);
    case ZIP_SOURCE_FREE:
      dropTemp(z);
      if (z->readFd >= 0) close(z->readFd);
      zip_error_fini(&z->error);
      delete z;
      return 0;
    case ZIP_SOURCE_SEEK: {
      zip_int64_t to = zip_source_seek_compute_offset(
          z->readPosition, static_cast<uint64_t>(z->original.st_size), data, length, &z->error);
      if (to < 0) return -1;
      z->readPosition = static_cast<uint64_t>(to);
      return 0;
    }
    case ZIP_SOURCE_TELL:
      return static_cast<zip_int64_t>(z->readPosition);
    case ZIP_SOURCE_BEGIN_WRITE:
      if (!beginTemp(z)) {
        fail(z, ZIP_ER_TMPOPEN);
        return -1;
      }
      return 0;
    case ZIP_SOURCE_WRITE: {
      const uint8_t* bytes = static_cast<const uint8_t*>(data);
      size_t over = std::min<size_t>(length, z->pending.size() - z->cursor);
      if (over > 0) std::memcpy(z->pending.data() + z->cursor, bytes, over);
      z->pending.insert(z->pending.end(), bytes + over, bytes + length);
      z->cursor += length;
      if (z->cursor == z->pending.size() && z->pending.size() >= kWriteBuffer && !flushPending(z)) {
        fail(z, ZIP_ER_WRITE);
        return -1;
      }
      return static_cast<zip_int64_t>(length);
    }
    case ZIP_SOURCE_SEEK_WRITE: {
      zip_source_args_seek_t* args =
          ZIP_SOURCE_GET_ARGS(zip_source_args_seek_t, data, length, &z->error);
      if (args == nullptr) return -1;
      uint64_t here = z->pendingAt + z->cursor;
      uint64_t end = writtenSize(z);
      int64_t to = args->whence == SEEK_SET   ? args->offset
                   : args->whence == SEEK_CUR ? static_cast<int64_t>(here) + args->offset
                   : args->whence == SEEK_END ? static_cast<int64_t>(end) + args->offset
                                              : -1;
      if (to < 0) {
        zip_error_set(&z->error, ZIP_ER_INVAL, 0);
        return -1;
      }
      uint64_t target = static_cast<uint64_t>(to);
      if (target >= z->pendingAt && target <= z->pendingAt + z->pending.size()) {
        z->cursor = static_cast<size_t>(target - z->pendingAt);  // within what is pending
        return 0;
      }
      if (!flushPending(z)) {
        fail(z, ZIP_ER_WRITE);
        return -1;
      }
      z->pendingAt = target;
      return 0;
    }
    case ZIP_SOURCE_TELL_WRITE:
      return static_cast<zip_int64_t>(z->pendingAt + z->cursor);
    case ZIP_SOURCE_COMMIT_WRITE:
      if (!commitTemp(z, true)) {
        fail(z, ZIP_ER_WRITE);
        dropTemp(z);
        return -1;
      }
      return 0;
    case ZIP_SOURCE_ROLLBACK_WRITE:
      dropTemp(z);
      return 0;
    case ZIP_SOURCE_REMOVE:
      // The last member went: the archive stays, as an end record with its comment.
      if (!beginTemp(z) || !commitTemp(z, false)) {
        fail(z, ZIP_ER_WRITE);
        dropTemp(z);
        return -1;
      }
      return 0;
    case ZIP_SOURCE_ACCEPT_EMPTY:
      return 0;
    case ZIP_SOURCE_SUPPORTS:
      return ZIP_SOURCE_SUPPORTS_WRITABLE | ZIP_SOURCE_MAKE_COMMAND_BITMASK(ZIP_SOURCE_ACCEPT_EMPTY);
    default:
      zip_error_set(&z->error, ZIP_ER_OPNOTSUPP, 0);
      return -1;
  }
}

}  // namespace

zip_t* openZipForRewrite(const std::string& path, bool create, ZipRewrite** rewrite,
                         std::string* why, bool* changed) {
  ZipRewrite* z = new ZipRewrite;
  zip_error_init(&z->error);
  z->path = path;
  z->folder = folderOf(path);
  // The temporary is ours before the archive is read: a writer that finishes meanwhile has its
  // result read here, never written over.
  int claimed = tools::claimArchiveTemporary(path, &z->temp);
  if (claimed != 0) {
    *why = tools::claimFailureText(claimed) + "; left unchanged";
    delete z;
    return nullptr;
  }
  z->readFd = open(path.c_str(), O_RDONLY);
  if (z->readFd >= 0) {
    if (fstat(z->readFd, &z->original) != 0 || !S_ISREG(z->original.st_mode)) {
      *why = "not a file";
      close(z->readFd);
      dropTemp(z);
      delete z;
      return nullptr;
    }
    z->exists = true;
  } else if (errno != ENOENT || !create) {
    *why = tools::systemError(errno);
    dropTemp(z);
    delete z;
    return nullptr;
  }
  if (!tools::isExpectedVersion(z->exists ? &z->original : nullptr, why)) {
    *changed = true;
    if (z->readFd >= 0) close(z->readFd);
    dropTemp(z);
    delete z;
    return nullptr;
  }

  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_function_create(rewriteSource, z, &error);
  if (source == nullptr) {
    *why = zipErrorText(&error);
    zip_error_fini(&error);
    if (z->readFd >= 0) close(z->readFd);
    dropTemp(z);
    delete z;
    return nullptr;
  }
  zip_t* archive = zip_open_from_source(source, create ? ZIP_CREATE : 0, &error);
  if (archive == nullptr) {
    int code = zip_error_code_zip(&error);
    *why = code == ZIP_ER_NOZIP || code == ZIP_ER_INCONS ? "not a ZIP archive"
                                                         : zipErrorText(&error);
    zip_error_fini(&error);
    zip_source_free(source);  // frees z
    return nullptr;
  }
  zip_error_fini(&error);
  int length = 0;
  const char* stored = zip_get_archive_comment(archive, &length, ZIP_FL_ENC_RAW);
  if (stored != nullptr && length > 0) z->storedComment.assign(stored, static_cast<size_t>(length));
  *rewrite = z;
  return archive;
}

std::string originalZipComment(const ZipRewrite* rewrite) { return rewrite->storedComment; }

bool zipChangedMeanwhile(const ZipRewrite* rewrite) { return rewrite->changedMeanwhile; }

bool setZipComment(zip_t* archive, ZipRewrite* rewrite, const std::string& comment) {
  if (comment.size() > 0xFFFF) return false;
  rewrite->comment = comment;
  if (comment.empty()) {
    // Removing a comment is a change only when there was one; otherwise the members' changes
    // (the reason for the rewrite) carry it.
    return zip_set_archive_comment(archive, nullptr, 0) == 0;
  }
  // A placeholder that libzip accepts and that differs from the stored comment, so that the
  // rewrite happens; the real bytes replace it in the finished file.
  char fill = rewrite->storedComment == std::string(comment.size(), 'x') ? 'y' : 'x';
  std::string placeholder(comment.size(), fill);
  return zip_set_archive_comment(archive, placeholder.data(),
                                 static_cast<zip_uint16_t>(placeholder.size())) == 0;
}
