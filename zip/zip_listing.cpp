/*
 * Turns an open libzip archive into the text that pkunzip's listing prints, one pass over the
 * entries with running totals and nothing kept between calls. The archive comment is fetched as
 * raw bytes, cut at its first NUL and made printable only when the heading is built, so other
 * callers can still get the stored bytes. Member names are likewise matched against the patterns
 * as stored and pass through listingText only on output.
 */
#include "zip/zip_listing.h"

#include <time.h>

#include <cinttypes>
#include <cstdint>

#include "platform/dos_drive.h"
#include "zip/zip_common.h"

namespace {

// Each name is one word of at most seven characters, so it fits the %-7s column and the line still
// splits at blanks.
const char* methodName(uint16_t method) {
  switch (method) {
    case ZIP_CM_STORE: return "Stored";
    case ZIP_CM_SHRINK: return "Shrunk";
    case ZIP_CM_REDUCE_1: return "Reduce1";
    case ZIP_CM_REDUCE_2: return "Reduce2";
    case ZIP_CM_REDUCE_3: return "Reduce3";
    case ZIP_CM_REDUCE_4: return "Reduce4";
    case ZIP_CM_IMPLODE: return "Implode";
    case ZIP_CM_DEFLATE: return "DeflatN";
    case ZIP_CM_DEFLATE64: return "Deflt64";
    case ZIP_CM_BZIP2: return "BZip2";
    case ZIP_CM_LZMA: return "LZMA";
    default: return "Unknown";
  }
}

// Percentage saved. The division drops its fraction, so the saving rounds up: 401 of 812 gives 49,
// hence 51%. A member that grew goes negative (10 to 12 bytes gives -20), which is why the
// subtraction is signed. An empty member counts as 0 and avoids dividing by zero.
int ratio(uint64_t length, uint64_t size) {
  if (length == 0) return 0;
  return static_cast<int>(100 - static_cast<int64_t>(size * 100 / length));
}

// Hidden, system, read-only or writable, and a last column kept for later use: "--w-".
std::string attributeText(zip_t* archive, zip_uint64_t index) {
  zip_uint8_t system = 0;
  zip_uint32_t external = 0;
  zip_file_get_external_attributes(archive, index, 0, &system, &external);
  uint8_t dos = static_cast<uint8_t>(external & 0xFF);
  bool readOnly = dos & platform::ATTR_READONLY;
  // Unix entries carry their file mode in the upper 16 bits, and its owner-write bit (0200)
  // overrides the DOS read-only bit: mode 0444 shows "r" even with the DOS bit clear. A mode of
  // zero tells nothing, so the DOS bit stands.
  if (system == ZIP_OPSYS_UNIX) {
    uint32_t mode = external >> 16;
    if (mode != 0) readOnly = (mode & 0200) == 0;
  }
  std::string text = "----";
  if (dos & platform::ATTR_HIDDEN) text[0] = 'h';
  if (dos & platform::ATTR_SYSTEM) text[1] = 's';
  text[2] = readOnly ? 'r' : 'w';
  return text;
}

}  // namespace

std::string archiveComment(zip_t* archive) {
  int length = 0;
  const char* stored = zip_get_archive_comment(archive, &length, ZIP_FL_ENC_RAW);
  if (stored == nullptr || length <= 0) return "";
  return std::string(stored, static_cast<size_t>(length));
}

// Without a NUL, find gives npos and substr returns the whole string.
std::string keptComment(const std::string& stored) { return stored.substr(0, stored.find('\0')); }

std::string searchingLine(const std::string& fileName, const std::string& comment) {
  std::string line = "Searching ZIP: " + upperCase(fileName);
  const std::string kept = keptComment(comment);
  if (!kept.empty()) line += " - " + platform::listingText(kept);
  return line;
}

void printNotAZip(FILE* out, const std::string& fileName) {
  std::fprintf(out, "%s\n\nWarning: %s is not a ZIP archive\n",
               searchingLine(fileName, "").c_str(), upperCase(fileName).c_str());
}

void printZipListing(FILE* out, zip_t* archive, const std::string& fileName,
                     const std::vector<std::string>& patterns, bool brief) {
  std::fprintf(out, "%s\n\n", searchingLine(fileName, archiveComment(archive)).c_str());
  if (brief) {
    std::fputs(" Length  Method   Size  Ratio   Date    Time    Name\n"
               " ------  ------   ----- -----   ----    ----    ----\n", out);
  } else {
    std::fputs(" Length  Method   Size  Ratio   Date    Time    CRC-32  Attr  Name\n"
               " ------  ------   ----- -----   ----    ----   -------- ----  ----\n", out);
  }
  uint64_t totalLength = 0, totalSize = 0;
  unsigned members = 0;
  zip_int64_t count = zip_get_num_entries(archive, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_uint64_t index = static_cast<zip_uint64_t>(i);
    zip_stat_t st;
    // An entry that gives no data or no name is skipped and stays out of the totals.
    if (zip_stat_index(archive, index, ZIP_FL_ENC_RAW, &st) != 0 || st.name == nullptr) continue;
    std::string name = st.name;
    if (!patterns.empty() && !matchesAnyPattern(patterns, name)) continue;
    time_t when = st.mtime;
    struct tm local;
    localtime_r(&when, &local);
    // Every column keeps at least one blank before it, however wide its value.
    std::fprintf(out, "%7" PRIu64 "  %-7s %6" PRIu64 " %3d%%  %02d-%02d-%02d  %02d:%02d",
                 st.size, methodName(st.comp_method), st.comp_size, ratio(st.size, st.comp_size),
                 local.tm_mon + 1, local.tm_mday, local.tm_year % 100, local.tm_hour, local.tm_min);
    if (brief) {
      std::fprintf(out, "   %s\n", platform::listingText(name).c_str());
    } else {
      std::fprintf(out, "  %08" PRIx32 " %s  %s\n", st.crc, attributeText(archive, index).c_str(),
                   platform::listingText(name).c_str());
    }
    // Only listed members are summed, and the last line's ratio comes from these sums, not from
    // averaging the members' ratios: 100 to 50 and 900 to 90 bytes give 86%, not 70%.
    totalLength += st.size;
    totalSize += st.comp_size;
    ++members;
  }
  if (brief) {
    std::fputs(" ------          ------  ---                    -------\n", out);
    std::fprintf(out, "%7" PRIu64 " %15" PRIu64 " %3d%% %26u\n", totalLength, totalSize,
                 ratio(totalLength, totalSize), members);
  } else {
    std::fputs(" ------          ------  ---                                  -------\n", out);
    // The count is 14 columns wider than in the brief form, the width of the CRC-32 and Attr
    // columns with their blanks.
    std::fprintf(out, "%7" PRIu64 " %15" PRIu64 " %3d%% %40u\n", totalLength, totalSize,
                 ratio(totalLength, totalSize), members);
  }
}
