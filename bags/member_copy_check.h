// Checking that a member extracted from an archive stands on disk complete: the length and CRC
// that the archiver's listing gives for the member, against the file's own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bags/archive_crc.h"
#include "bags/archive_kind.h"

struct ListedMember {
  uint32_t length = 0;
  uint32_t crc = 0;  // CRC-32 for ZIP, CRC-16 for ARC
};

// One member line of a -v listing.
struct ListedEntry {
  std::string name;
  ListedMember member;
};

// Every member line of a -v listing of the given kind (the text PKUNZIP or PKXARC wrote), in listing
// order: the lines of the member table, between the heading with its rule and the rule of the
// totals, with the table's fields, taken by blanks. Empty when the listing has no such table.
// `wholeTable`, when given, tells whether the table was there to its totals rule: only then does a
// name missing from it say that the archive holds no such member.
std::vector<ListedEntry> listedMembers(const std::string& listing, ArchiveKind kind,
                                       bool* wholeTable = nullptr);

// Reads a -v listing of the given kind (the text PKUNZIP or PKXARC wrote) and finds the member's
// line, compared without regard to case. Lines are read whole, and only a line of the member table
// (between the heading with its rule and the rule of the totals) with the table's fields, taken by
// blanks, counts. False when the listing holds no such line, or more than one.
bool findListedMember(const std::string& listing, const std::string& memberName, ArchiveKind kind,
                      ListedMember* member);

// The length and CRC of a file's bytes as they pass, by the CRC of its archive's family.
struct MemberSum {
  explicit MemberSum(ArchiveKind kind) : kind(kind) {}
  void add(const void* data, size_t length);
  bool matches(const ListedMember& member) const;

  ArchiveKind kind;
  uint64_t length = 0;
  uint32_t crc = 0;
};

// Whether the file has the listed length and CRC.
bool fileMatchesMember(const std::string& dosPath, ArchiveKind kind, const ListedMember& member);
