// Opening a ZIP archive for change so that libzip never writes over it in place.
//
// The archive is read through a libzip source of our own. When libzip rewrites it, everything goes
// into a temporary file in the archive's folder; only when that file is complete is the end
// record's comment put in (byte for byte: libzip itself refuses comments that are not UTF-8), the
// file flushed to the disk and renamed over the archive. An archive left with no members is
// written as an end record alone, comment included, and never removed.
#pragma once

#include <zip.h>

#include <string>

// Owned by the archive's source: it lives until zip_close or zip_discard and must not be used
// after them.
struct ZipRewrite;

// Opens `path` (created when absent and `create` is set). On failure returns null and puts a
// message in `*why`; `*changed` is set when the archive is not the version the starting program
// named (see archive_versions.h). A file that exists but is empty is not taken as an archive.
// zip_close renames the rewrite over the archive only while it is still the version opened.
zip_t* openZipForRewrite(const std::string& path, bool create, ZipRewrite** rewrite,
                         std::string* why, bool* changed);

// Whether a zip_close failed because another program wrote the archive after it was opened (the
// archive is then as that program left it). Ask before zip_discard.
bool zipChangedMeanwhile(const ZipRewrite* rewrite);

// The comment the archive had when it was opened, as stored.
std::string originalZipComment(const ZipRewrite* rewrite);

// Makes zip_close rewrite the archive with `comment` in its end record. Call it only when the
// archive is to be rewritten: it always counts as a change.
bool setZipComment(zip_t* archive, ZipRewrite* rewrite, const std::string& comment);
