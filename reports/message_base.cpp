// The host message base: GT.CNF names the message base directory ("SM=") and, when SYSOP.BBS is
// not in the host directory, the directory that holds it ("BB="). MESSAGE.CTL is a file of 128-byte
// records, one per message in posting order; the texts are kept ten to a file in GTMSGS\nnnnn.MES,
// each beginning with a line "SOMn" that carries its slot in the file.
//
// The BBS reads these files while it runs, so a message's text is complete and on disk before its
// record is appended, and the record goes to MESSAGE.CTL in one write: no reader finds a record
// whose text is missing or a record cut short.
#include "reports/message_base.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform/clock.h"
#include "platform/dos_drive.h"
#include "platform/string_helpers.h"
#include "run/run_log.h"
#include "run/run_records.h"
#include "run/sysop_notice.h"

namespace {

constexpr size_t kRecordBytes = 128;
constexpr size_t kNameField = 31;  // sender, recipient and subject are 31-byte fields
constexpr uint16_t kLastNumber = 65535;

// The fields of a control record as this program writes them. Bytes it does not write (the rest
// of the three name fields after their terminators) keep what the previous record held there.
enum : size_t {
  kNumberAt = 1,      // 2 bytes, little-endian
  kSenderAt = 3,
  kRecipientAt = 34,
  kSubjectAt = 65,
  kDateAt = 96,       // "mm-dd-yy" and a terminator
  kTimeAt = 107,      // "hh:mm" and a terminator
  kWeekdayAt = 113,   // Sunday 0
  kFlagAt = 118,      // always 1
};

using MessageControlRecord = std::array<uint8_t, kRecordBytes>;

const char kSender[] = "Quillfen 1.5";
const char kDefaultSysop[] = "Sysop";

// Finds the first line of GT.CNF whose first three characters are `key` ("SM=", case matters)
// and reads its value: the text after "=" up to the first blank or line end, with a backslash
// appended. An empty value counts as none. Lines are read a character at a time, so that a line
// shorter than the key never swallows the line after it.
std::string configDirectory(platform::DosFile& cnf, const char* key) {
  for (;;) {
    size_t matched = 0;
    int c = 0;
    while (matched < 3) {
      c = cnf.getChar();
      if (c == EOF) return std::string();
      if (c != key[matched]) break;
      ++matched;
    }
    if (matched == 3) break;
    if (c != '\n') skipLine(cnf);
  }
  std::string value;
  for (int c = cnf.getChar(); c != EOF && c != '\n' && c != ' '; c = cnf.getChar()) {
    value += static_cast<char>(c);
  }
  if (!value.empty() && value.back() != '\\') value += '\\';
  return value;
}

std::string configDirectory(const std::string& hostDirectory, const char* key) {
  platform::DosFile cnf;
  if (!cnf.open(hostDirectory + "GT.CNF", "rt")) return std::string();
  return configDirectory(cnf, key);
}

// The third line of SYSOP.BBS, from the host directory or else from the "BB=" directory, cut to
// the recipient field. Without a SYSOP.BBS, or when that line is empty, the message goes to
// "Sysop" rather than to nobody.
std::string sysopName(const std::string& hostDirectory) {
  platform::DosFile sysop;
  if (!sysop.open(hostDirectory + "SYSOP.BBS", "rt")) {
    const std::string bbs = configDirectory(hostDirectory, "BB=");
    if (bbs.empty() || !sysop.open(bbs + "SYSOP.BBS", "rt")) return kDefaultSysop;
  }
  skipLine(sysop);
  skipLine(sysop);
  std::string name;
  for (int c = sysop.getChar(); c != EOF && c != '\n' && name.size() < kNameField;
       c = sysop.getChar()) {
    name += static_cast<char>(c);
  }
  return name.empty() ? kDefaultSysop : name;
}

// The newest record of MESSAGE.CTL. An empty file is a message base without messages yet: the
// numbering starts from a record of zeros. A file that is not a whole number of records is
// damaged, and nothing is added to it.
bool readLastRecord(platform::DosFile& ctl, MessageControlRecord* last) {
  if (ctl.seek(0, SEEK_END) != 0) return false;
  const long size = ctl.tell();
  last->fill(0);
  if (size == 0) return true;
  if (size < long(kRecordBytes) || size % long(kRecordBytes) != 0) return false;
  if (ctl.seek(size - long(kRecordBytes), SEEK_SET) != 0) return false;
  return ctl.read(last->data(), kRecordBytes) == kRecordBytes;
}

uint16_t recordNumber(const MessageControlRecord& r) {
  return static_cast<uint16_t>(r[kNumberAt] | r[kNumberAt + 1] << 8);
}

// Copies `text` and its terminator into a field of `size` bytes; a text that fills the field
// goes without a terminator.
void putField(MessageControlRecord& r, size_t at, size_t size, const std::string& text) {
  const size_t length = text.size() < size ? text.size() : size;
  std::memcpy(r.data() + at, text.data(), length);
  if (length < size) r[at + length] = 0;
}

// The record of the new message, on a copy of the last one. The year is written with its last two
// digits, so that the date keeps its eight places in every century.
MessageControlRecord newRecord(const MessageControlRecord& last, uint16_t number,
                               const std::string& recipient, const std::string& subject,
                               const platform::LocalTime& when) {
  MessageControlRecord r = last;
  r[0] = 0;
  r[kNumberAt] = static_cast<uint8_t>(number & 0xFF);
  r[kNumberAt + 1] = static_cast<uint8_t>(number >> 8);
  putField(r, kSenderAt, kNameField, kSender);
  putField(r, kRecipientAt, kNameField, recipient);
  putField(r, kSubjectAt, kNameField, subject.substr(0, kNameField - 1));

  char date[40];
  std::snprintf(date, sizeof date, "%2d-%02d-%02d", when.month, when.day, when.year % 100);
  std::memcpy(r.data() + kDateAt, date, 9);
  r[kDateAt + 9] = 0;
  r[kDateAt + 10] = 0;

  char time[40];
  std::snprintf(time, sizeof time, "%2d:%02d", when.hour, when.minute);
  std::memcpy(r.data() + kTimeAt, time, 6);
  r[kWeekdayAt] = static_cast<uint8_t>(when.weekday);
  std::memset(r.data() + kWeekdayAt + 1, 0, kRecordBytes - (kWeekdayAt + 1));
  r[kFlagAt] = 1;
  return r;
}

std::string lastFailure;

// A failed posting's result, with its reason kept for postFailure().
int failure(int result, const std::string& dosPath, const std::string& reason) {
  lastFailure = namedPath(dosPath) + ": " + reason;
  return result;
}

int failure(int result, const std::string& dosPath) {
  return failure(result, dosPath, systemReason(platform::lastError()));
}

// Why GT.CNF gave no "SM=" line: a key counts only at the very start of a line, so a file saved
// with a byte-order mark or with carriage returns alone as line ends hides it.
std::string noMessageBaseReason(const std::string& cnfPath) {
  platform::DosFile cnf;
  std::string head;
  if (cnf.open(cnfPath, "rb")) {
    char bytes[4096];
    head.assign(bytes, cnf.read(bytes, sizeof bytes));
  }
  std::string reason = "no line begins with SM= naming the message base directory";
  if (head.compare(0, 3, "\xEF\xBB\xBF") == 0) return reason + " (the file begins with a byte-order mark)";
  for (size_t cr = head.find('\r'); cr != std::string::npos; cr = head.find('\r', cr + 1)) {
    if (cr + 1 < head.size() && head[cr + 1] != '\n') return reason + " (its lines end in CR alone)";
  }
  return reason;
}

}  // namespace

const std::string& postFailure() { return lastFailure; }

int postSysopMessage(const std::string& subject, const MessageBodyWriter& writeBody,
                     const AppendWatcher& beforeAppend) {
  if (!runOptions.postMessages) return kMessagePosted;
  const platform::LocalTime now = platform::localTime(platform::calendarTime());
  const std::string& host = runState.hostDirectory;
  if (host.empty()) return failure(kNoHostConfiguration, "GT.CNF", "the host directory is not known");

  std::string base;
  {
    platform::DosFile cnf;
    if (!cnf.open(host + "GT.CNF", "rt")) return failure(kNoHostConfiguration, host + "GT.CNF");
    base = configDirectory(cnf, "SM=");
  }
  // Without a message base directory there is no MESSAGE.CTL to add to.
  if (base.empty()) return failure(kNoMessageBase, host + "GT.CNF", noMessageBaseReason(host + "GT.CNF"));
  // A value read past a carriage return that ends no line: GT.CNF ends its lines in CR alone.
  if (base.find('\r') != std::string::npos) {
    return failure(kNoMessageBase, host + "GT.CNF",
                   "its lines end in CR alone, so the SM= value runs on past its line");
  }
  const std::string recipient = sysopName(host);

  platform::DosFile ctl;
  if (!ctl.open(base + "MESSAGE.CTL", "r+b")) return failure(kNoMessageBase, base + "MESSAGE.CTL");
  MessageControlRecord last;
  if (!readLastRecord(ctl, &last)) {
    return failure(kNoMessageBase, base + "MESSAGE.CTL",
                   "it is not a whole number of 128-byte records, so it is left as it is");
  }
  const uint16_t lastNumber = recordNumber(last);
  // The number is 16 bits: past 65535 it would start again at 0 and its text would be written
  // among the oldest messages.
  if (lastNumber == kLastNumber) {
    return failure(kNoMessageBase, base + "MESSAGE.CTL",
                   "its last message number is 65535, the highest a message can have");
  }

  char textPath[32];
  std::snprintf(textPath, sizeof textPath, "GTMSGS\\%05u.MES", unsigned(lastNumber / 10 + 1));
  platform::DosFile text;
  if (!text.open(base + textPath, "a+t")) return failure(kNoMessageBase, base + textPath);
  text.seek(0, SEEK_END);
  const long textLength = text.tell();
  if (beforeAppend && ctl.seek(0, SEEK_END) == 0)
    beforeAppend({base + "MESSAGE.CTL", ctl.tell(), base + textPath, textLength});
  if (textLength > 0) text.write("\n");
  text.printf("SOM%d\n", lastNumber % 10);
  writeBody(text);
  if (!text.sync()) return failure(kNoMessageBase, base + textPath);
  text.close();

  const MessageControlRecord record =
      newRecord(last, static_cast<uint16_t>(lastNumber + 1), recipient, subject, now);
  ctl.seek(0, SEEK_END);
  ctl.write(reinterpret_cast<const char*>(record.data()), record.size());
  if (!ctl.sync()) return failure(kNoMessageBase, base + "MESSAGE.CTL");
  return kMessagePosted;
}

namespace {

bool samePath(const std::string& a, const std::string& b) {
  std::string first, second;
  return platform::canonicalDosPath(a, &first) && platform::canonicalDosPath(b, &second) && first == second;
}

InterruptedPost untrusted(std::string* why, const std::string& text) {
  *why = text;
  return InterruptedPost::Untrusted;
}

}  // namespace

InterruptedPost settleInterruptedPost(const MessageAppend& where, std::string* why) {
  const std::string& host = runState.hostDirectory;
  const std::string base = host.empty() ? std::string() : configDirectory(host, "SM=");
  if (base.empty() || base.find('\r') != std::string::npos)
    return untrusted(why, "GT.CNF names no message base to settle its posting in");
  const std::string controlPath = base + "MESSAGE.CTL";
  if (!samePath(where.controlPath, controlPath))
    return untrusted(why, "its posting line names " + namedPath(where.controlPath) + ", not the message index " +
                              namedPath(controlPath) + " of the message base in GT.CNF");
  if (where.controlLength % long(kRecordBytes) != 0)
    return untrusted(why, "its posting line gives MESSAGE.CTL a length that is no whole number of records");
  platform::DosFile ctl;
  if (!ctl.open(controlPath, "rb") || ctl.seek(0, SEEK_END) != 0) return InterruptedPost::NotPosted;
  const long length = ctl.tell();
  if (length > where.controlLength) {
    // The record goes in one write, right after the length noted: the one there is ours unless
    // the BBS added one of its own meanwhile.
    MessageControlRecord record;
    if (ctl.seek(where.controlLength, SEEK_SET) != 0 ||
        ctl.read(record.data(), kRecordBytes) != kRecordBytes)
      return InterruptedPost::NotPosted;
    return std::memcmp(record.data() + kSenderAt, kSender, sizeof kSender) == 0 ? InterruptedPost::Posted
                                                                                 : InterruptedPost::NotPosted;
  }
  if (length != where.controlLength) return InterruptedPost::NotPosted;
  // No record since. The text went to the file of the message after the last record, and began
  // with its slot line: only then is what that file gained since the killed run's text alone.
  MessageControlRecord last;
  last.fill(0);
  if (length > 0 && (ctl.seek(length - long(kRecordBytes), SEEK_SET) != 0 ||
                     ctl.read(last.data(), kRecordBytes) != kRecordBytes))
    return InterruptedPost::NotPosted;
  const unsigned lastNumber = recordNumber(last);
  char textName[32];
  std::snprintf(textName, sizeof textName, "GTMSGS\\%05u.MES", lastNumber / 10 + 1);
  if (!samePath(where.textPath, base + textName))
    return untrusted(why, "its posting line names " + namedPath(where.textPath) + ", not " +
                              namedPath(base + textName) + ", where the next message goes");
  platform::DosFile text;
  if (!text.open(where.textPath, "r+b") || text.seek(0, SEEK_END) != 0 || text.tell() <= where.textLength)
    return InterruptedPost::NotPosted;
  const std::string start = (where.textLength > 0 ? "\r\n" : "") + platform::formatString("SOM%u\r\n", lastNumber % 10);
  char gained[16] = {};
  const size_t got = text.seek(where.textLength, SEEK_SET) == 0 ? text.read(gained, start.size()) : 0;
  if (got == 0 || start.compare(0, got, gained, got) != 0)
    return untrusted(why, "what " + namedPath(where.textPath) + " holds after the length its posting line gives is "
                              "not the start of a message from this program");
  text.truncate(where.textLength);
  text.sync();
  return InterruptedPost::NotPosted;
}
