#include "bags/member_copy_check.h"

#include <cstdlib>
#include <sstream>
#include <vector>

#include "platform/dos_file.h"

namespace {

bool sameIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
    if (x != y) return false;
  }
  return true;
}

bool parseNumber(const std::string& text, int base, uint32_t* value) {
  if (text.empty()) return false;
  char* end = nullptr;
  unsigned long parsed = std::strtoul(text.c_str(), &end, base);
  if (*end != '\0' || parsed > 0xFFFFFFFFul) return false;
  *value = static_cast<uint32_t>(parsed);
  return true;
}

}  // namespace

// ZIP lines:  length method size ratio date time crc-32 attributes name
// ARC lines:  name length method size ratio date time crc-16
bool findListedMember(const std::string& listingFile, const std::string& memberName,
                      ArchiveKind kind, ListedMember* member) {
  // Read as bytes: a bag comment on the "Searching" line may hold a Ctrl-Z, which would end a text
  // stream there. A line end's CR is blank space to the field split.
  platform::DosFile listing;
  if (!listing.open(listingFile, "rb")) return false;
  std::string line;
  while (listing.getLine(&line, 4096)) {
    std::istringstream words(line);
    std::vector<std::string> fields;
    for (std::string word; words >> word;) fields.push_back(word);
    bool zip = kind == ArchiveKind::Zip;
    if (fields.size() != (zip ? 9u : 8u)) continue;
    const std::string& name = zip ? fields[8] : fields[0];
    const std::string& length = zip ? fields[0] : fields[1];
    const std::string& crc = zip ? fields[6] : fields[7];
    ListedMember found;
    if (sameIgnoringCase(name, memberName) && parseNumber(length, 10, &found.length) &&
        parseNumber(crc, 16, &found.crc)) {
      *member = found;
      return true;
    }
  }
  return false;
}

bool fileMatchesMember(const std::string& dosPath, ArchiveKind kind, const ListedMember& member) {
  platform::DosFile file;
  if (!file.open(dosPath, "rb")) return false;
  uint64_t length = 0;
  uint32_t crc32 = 0;
  uint16_t crc16 = 0;
  std::vector<uint8_t> buffer(1 << 16);
  for (size_t n; (n = file.read(buffer.data(), buffer.size())) > 0;) {
    length += n;
    if (kind == ArchiveKind::Zip) {
      crc32 = updateCrc32(crc32, buffer.data(), n);
    } else {
      crc16 = updateCrc16(crc16, buffer.data(), n);
    }
  }
  if (file.error()) return false;
  uint32_t crc = kind == ArchiveKind::Zip ? crc32 : crc16;
  return length == member.length && crc == member.crc;
}

uint32_t updateCrc32(uint32_t crc, const uint8_t* data, size_t length) {
  crc = ~crc;
  for (size_t i = 0; i < length; ++i) {
    crc ^= data[i];
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

uint16_t updateCrc16(uint16_t crc, const uint8_t* data, size_t length) {
  for (size_t i = 0; i < length; ++i) {
    crc = static_cast<uint16_t>(crc ^ data[i]);
    for (int bit = 0; bit < 8; ++bit)
      crc = static_cast<uint16_t>((crc >> 1) ^ (0xA001u & (0u - (crc & 1u))));
  }
  return crc;
}
