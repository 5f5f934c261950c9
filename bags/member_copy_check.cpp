#include "bags/member_copy_check.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/dos_file.h"
#include "platform/string_helpers.h"

namespace {

bool parseNumber(const std::string& text, int base, uint32_t* value) {
  if (text.empty()) return false;
  char* end = nullptr;
  unsigned long parsed = std::strtoul(text.c_str(), &end, base);
  if (*end != '\0' || parsed > 0xFFFFFFFFul) return false;
  *value = static_cast<uint32_t>(parsed);
  return true;
}

// The member table of a listing lies between the heading and its rule at the top and the rule
// of the totals at the bottom; only whole lines there are members.
struct TableShape {
  const char* heading;
  const char* rule;
  const char* totalsRule;
  size_t fields;      // fields of a member line, taken by blanks
  size_t nameField;
  size_t lengthField;
  size_t crcField;
};

// ZIP lines:  length method size ratio date time crc-32 attributes name
const TableShape kZipTable = {
    " Length  Method   Size  Ratio   Date    Time    CRC-32  Attr  Name",
    " ------  ------   ----- -----   ----    ----   -------- ----  ----",
    " ------          ------  ---                                  -------", 9, 8, 0, 6};
// ARC lines:  name length method size ratio date time crc-16
const TableShape kArcTable = {
    "Filename        Length   Method     Size   Ratio    Date      Time    CRC",
    "--------        ------   ------     ----   -----    ----      ----    ---",
    "----            ------              ----   -----", 8, 0, 1, 7};

// The line without its line end.
std::string withoutLineEnd(std::string line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  return line;
}

std::vector<std::string> fieldsOf(const std::string& line) {
  std::vector<std::string> fields;
  size_t at = 0;
  while (at < line.size()) {
    size_t start = line.find_first_not_of(' ', at);
    if (start == std::string::npos) break;
    size_t end = line.find(' ', start);
    if (end == std::string::npos) end = line.size();
    fields.push_back(line.substr(start, end - start));
    at = end;
  }
  return fields;
}

}  // namespace

std::vector<ListedEntry> listedMembers(const std::string& listing, ArchiveKind kind, bool* wholeTable) {
  const TableShape& table = kind == ArchiveKind::Zip ? kZipTable : kArcTable;
  std::vector<ListedEntry> members;
  if (wholeTable) *wholeTable = false;
  enum { BeforeHeading, AfterHeading, InTable } where = BeforeHeading;
  // Every line is taken whole, however long, so that no tail of a long line passes for a line; a
  // bag comment on the "Searching" line may hold a Ctrl-Z, which ends nothing here.
  for (size_t at = 0; at < listing.size();) {
    size_t end = listing.find('\n', at);
    end = end == std::string::npos ? listing.size() : end + 1;
    std::string line = listing.substr(at, end - at);
    at = end;
    line = withoutLineEnd(line);
    if (where == BeforeHeading) {
      if (line == table.heading) where = AfterHeading;
      continue;
    }
    if (where == AfterHeading) {
      if (line != table.rule) return members;
      where = InTable;
      continue;
    }
    if (line == table.totalsRule) {
      if (wholeTable) *wholeTable = true;
      break;
    }
    std::vector<std::string> fields = fieldsOf(line);
    if (fields.size() != table.fields) continue;
    ListedEntry entry;
    entry.name = fields[table.nameField];
    if (!parseNumber(fields[table.lengthField], 10, &entry.member.length) ||
        !parseNumber(fields[table.crcField], 16, &entry.member.crc))
      continue;
    members.push_back(entry);
  }
  return members;
}

bool findListedMember(const std::string& listing, const std::string& memberName, ArchiveKind kind,
                      ListedMember* member) {
  bool found = false;
  ListedMember first;
  for (const ListedEntry& entry : listedMembers(listing, kind)) {
    if (!platform::sameIgnoringCase(entry.name, memberName)) continue;
    // Two members of one name cannot both be confirmed by one copy, and the deletion would take
    // both: neither counts.
    if (found) return false;
    found = true;
    first = entry.member;
  }
  if (found) *member = first;
  return found;
}

void MemberSum::add(const void* data, size_t n) {
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  length += n;
  crc = kind == ArchiveKind::Zip ? updateCrc32(crc, bytes, n)
                                 : updateCrc16(static_cast<uint16_t>(crc), bytes, n);
}

bool MemberSum::matches(const ListedMember& member) const {
  return length == member.length && crc == member.crc;
}

bool fileMatchesMember(const std::string& dosPath, ArchiveKind kind, const ListedMember& member) {
  platform::DosFile file;
  if (!file.open(dosPath, "rb")) return false;
  MemberSum sum(kind);
  std::vector<uint8_t> buffer(1 << 16);
  for (size_t n; (n = file.read(buffer.data(), buffer.size())) > 0;) sum.add(buffer.data(), n);
  return !file.error() && sum.matches(member);
}
