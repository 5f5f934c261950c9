// Opening a ZIP archive for reading.
//
// A mail bag is a few kilobytes: it is read into memory with one read and libzip works on that
// copy, instead of seeking and reading the file again for every record it looks at. Larger
// archives are read from the file as usual.
#pragma once

#include <zip.h>

#include <string>

// Opens the archive at `path` read-only with the zip_open flags `flags` (ZIP_CHECKCONS or 0).
// On failure returns null with the reason in `*why`; `*notZip` tells a file that was read but
// is not a ZIP archive (an empty file among them) from one that could not be read.
zip_t* openZipForReading(const std::string& path, int flags, std::string* why, bool* notZip);
