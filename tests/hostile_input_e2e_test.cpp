// Hostile and broken input, one kind to a row: each row lays out a mail area holding it beside a
// sound bag, runs the built quillfen over it (twice where the second run matters) and checks that
// the run ends cleanly, says what it did with the input, loses nothing, leaves no work directory,
// writes nothing outside the mail area and still processes the sound bag. Archives are made here
// byte by byte (ZIP) or with Debian's arc, and read back with Info-ZIP unzip and nomarch.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>

#include "bags/member_copy_check.h"
#include "tests/e2e_support.h"

namespace {

namespace fs = std::filesystem;
using e2e::ProgramResult;
using e2e::TempFolder;

// A message from Anna to Ben with a route that names this system (10/201) once.
std::string message(const std::string& body = "Hello") {
  return "FROM: Anna\r\n  TO: Ben\r\n" + body + "\r\n  Route: 10/100m9 10/201\r\n.ORIGIN: Hill BBS\r\n";
}
// A route that names this system twice, the second time on its way to 10/<node>.
std::string loopingMessage(const std::string& node) {
  return "FROM: Anna\r\n  TO: Ben\r\nAgain\r\n  Route: 10/100m9 10/201m10 10/" + node +
         "m11 10/201\r\n.ORIGIN: Hill BBS\r\n";
}

// A message text of about 40 KB, more than the scanner reads at once.
std::string longText() {
  std::string text;
  for (int i = 0; i < 600; ++i) text += "Line " + std::to_string(10000 + i) + " of a long message, with words to fill it up.\r\n";
  return text;
}

void put16(std::string* out, uint32_t v) {
  out->push_back(static_cast<char>(v & 0xFF));
  out->push_back(static_cast<char>(v >> 8 & 0xFF));
}
void put32(std::string* out, uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

// One member of a ZIP archive written byte by byte: stored unless `method` says otherwise, with
// the CRC and length of `data` unless given.
struct ZipMember {
  std::string name;
  std::string data;
  uint16_t method = 0;
  int64_t crc = -1;
  int64_t length = -1;
};

std::string zipBytes(const std::vector<ZipMember>& members, const std::string& comment = "") {
  std::string out, central;
  for (const ZipMember& m : members) {
    const uint32_t crc = m.crc >= 0 ? static_cast<uint32_t>(m.crc)
                                    : updateCrc32(0, reinterpret_cast<const uint8_t*>(m.data.data()),
                                                  m.data.size());
    const uint32_t length = m.length >= 0 ? static_cast<uint32_t>(m.length)
                                          : static_cast<uint32_t>(m.data.size());
    const uint32_t offset = static_cast<uint32_t>(out.size());
    auto common = [&](std::string* s) {
      put16(s, 20), put16(s, 0), put16(s, m.method), put16(s, 0x6000), put16(s, 0x5D96);  // 20 Dec 2026
      put32(s, crc), put32(s, static_cast<uint32_t>(m.data.size())), put32(s, length);
      put16(s, static_cast<uint32_t>(m.name.size())), put16(s, 0);
    };
    put32(&out, 0x04034b50);
    common(&out);
    out += m.name + m.data;
    put32(&central, 0x02014b50);
    put16(&central, 20);
    common(&central);
    put16(&central, 0), put16(&central, 0), put16(&central, 0), put32(&central, 0x20), put32(&central, offset);
    central += m.name;
  }
  const uint32_t centralAt = static_cast<uint32_t>(out.size());
  out += central;
  put32(&out, 0x06054b50), put16(&out, 0), put16(&out, 0);
  put16(&out, static_cast<uint32_t>(members.size())), put16(&out, static_cast<uint32_t>(members.size()));
  put32(&out, static_cast<uint32_t>(central.size())), put32(&out, centralAt);
  put16(&out, static_cast<uint32_t>(comment.size()));
  return out + comment;
}

ProgramResult run(const std::string& program, const std::vector<std::string>& args,
                  const std::string& folder = "/") {
  return e2e::runProgram(program, args, folder);
}

// A deflated member of `mebibytes` MiB of zeros (about 1 KB a MiB), with its CRC: zlib's output
// for a block of zeros repeats once the window is full of zeros, so the stream is made of one
// block's output many times over.
std::string zerosDeflated(unsigned mebibytes, uint32_t* crc) {
  const char* script = R"(
import sys, zlib
n = int(sys.argv[1])
chunk = bytes(1 << 20)
c = zlib.compressobj(9, zlib.DEFLATED, -15)
first = c.compress(chunk) + c.flush(zlib.Z_FULL_FLUSH)
again = c.compress(chunk) + c.flush(zlib.Z_FULL_FLUSH)
crc = 0
for _ in range(n):
    crc = zlib.crc32(chunk, crc)
sys.stdout.buffer.write(b"%08x" % crc + first + again * (n - 1) + c.flush())
)";
  const std::string out = run("/usr/bin/python3", {"-c", script, std::to_string(mebibytes)}).out;
  *crc = static_cast<uint32_t>(std::stoul(out.substr(0, 8), nullptr, 16));
  return out.substr(8);
}

// The bytes of an ARC archive of `members` made by Debian's arc.
std::string arcOf(const std::vector<std::pair<std::string, std::string>>& members) {
  TempFolder stage;
  // arc is given a minute: enough on a loaded machine, and a hang (a question asked) still ends.
  std::vector<std::string> args = {"60", "/usr/bin/arc", "a", "OUT.ARC"};
  for (const auto& [name, bytes] : members) {
    stage.write(name, bytes);
    args.push_back(name);
  }
  ProgramResult r = run("/usr/bin/timeout", args, stage.path());
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  return stage.read("OUT.ARC");
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

// Every file under a folder, by its path relative to it.
std::set<std::string> fileNames(const std::string& folder) {
  std::set<std::string> files;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (it->is_regular_file()) files.insert(it->path().lexically_relative(folder).string());
  }
  return files;
}

// Files a run may create in the drive: its own, the host's message base and the quarantine.
bool mayAppear(const std::string& relative) {
  for (const char* prefix : {"GT/QUILLFEN.DAT", "GT/QUILLFEN.LCK", "GT/MOSSBAY/", "GT/MSGS/", "MAILOUT/LOOPING/"})
    if (relative.rfind(prefix, 0) == 0) return true;
  return false;
}

class Area {
 public:
  Area() : drive_(root_.path() + "/C") {
    root_.write("C/GT/SCHEDULE.BBS", e2e::dosText("NET=10\nNODE=201\n"));
    fs::create_directories(drive_ + "/MAILOUT");
  }
  ~Area() {
    if (mounted_) umount2(path("MAILOUT").c_str(), MNT_DETACH);
  }
  Area(const Area&) = delete;
  Area& operator=(const Area&) = delete;

  // A small disk of its own for MAILOUT; false when this test may not mount one (not root).
  bool mountSmallMailout(const std::string& size) {
    if (getuid() != 0) return false;
    mounted_ = mount("tmpfs", path("MAILOUT").c_str(), "tmpfs", 0, ("size=" + size).c_str()) == 0;
    return mounted_;
  }
  bool resizeMailout(const std::string& size) {
    return mount("tmpfs", path("MAILOUT").c_str(), "tmpfs", MS_REMOUNT, ("size=" + size).c_str()) == 0;
  }

  // A quillfen beside archivers of which `wrapped` is a shell script of the test's own, `script`,
  // with the real program in $REAL: the archivers beside quillfen are the ones it runs.
  std::string quillfenWith(const std::string& wrapped, const std::string& script) {
    const std::string bin = programs_.path();
    std::error_code ec;
    fs::create_hard_link(e2e::binPath("quillfen"), bin + "/quillfen", ec);
    if (ec) fs::copy_file(e2e::binPath("quillfen"), bin + "/quillfen", ec);
    for (const char* tool : {"pkzip", "pkunzip", "pkarc", "pkxarc"}) {
      if (wrapped == tool) {
        programs_.write(tool, "#!/bin/sh\nREAL='" + e2e::binPath(tool) + "'\n" + script + "\n");
        fs::permissions(bin + "/" + tool, fs::perms::owner_all);
      } else {
        fs::create_symlink(e2e::binPath(tool), bin + "/" + tool);
      }
    }
    return bin + "/quillfen";
  }
  // A quillfen whose `tool` does `action` (a shell command) instead of its work the first time its
  // arguments match `pattern` (a shell case pattern), and is itself otherwise.
  std::string quillfenWithFirstFailure(const std::string& tool, const std::string& pattern,
                                       const std::string& action) {
    const std::string done = programs() + "/failed-once";
    return quillfenWith(tool, "case \"$*\" in " + pattern + ")\n  if [ ! -e '" + done + "' ]; then : > '" +
                                  done + "'; " + action + "; fi;;\nesac\nexec \"$REAL\" \"$@\"");
  }
  // A quillfen whose first run gets a read error (EIO) from the system on its `nth` read of the
  // work directory's file `name` (strace injects it; later runs read as ever).
  std::string quillfenWithAReadError(const std::string& name, int nth) {
    const std::string once = programs() + "/read-failed";
    const std::string script = programs() + "/quillfen-reading-badly";
    const std::string real = e2e::binPath("quillfen");
    std::ofstream(script) << "#!/bin/sh\nif [ ! -e '" << once << "' ]; then\n  : > '" << once << "'\n"
                          << "  ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\" exec strace -qq "
                          << "-o /dev/null -P '" << path("MAILOUT/H/" + name) << "' -e trace=read "
                          << "-e inject=read:error=EIO:when=" << nth << " '" << real << "' \"$@\"\nfi\n"
                          << "exec '" << real << "' \"$@\"\n";
    fs::permissions(script, fs::perms::owner_all);
    return script;
  }
  // A quillfen whose pkunzip notes every extraction it is asked for (its arguments, a line each)
  // in GT/extractions, outside the mail area.
  std::string quillfenLoggingExtractions() {
    put("GT/extractions", "");
    return quillfenWith("pkunzip", "case \"$1\" in -o) echo \"$*\" >> '" + path("GT/extractions") +
                                       "';; esac\nexec \"$REAL\" \"$@\"");
  }
  std::string readHost(const std::string& hostFile) const {
    std::ifstream in(hostFile, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // A quillfen whose `tool`, the first time its arguments match `pattern`, has Info-ZIP add the
  // file LATE/<late> to the bag MAILOUT/<bag> (before its own work, or `afterItsWork`), as a mailer
  // writing the bag while the run has it would.
  std::string quillfenWithALateWrite(const std::string& tool, const std::string& pattern, const std::string& bag,
                                     const std::string& late, bool afterItsWork = false) {
    const std::string add = "/usr/bin/zip -qj '" + path("MAILOUT/" + bag) + "' '" + path("LATE/" + late) + "'";
    return quillfenWithFirstFailure(tool, pattern, afterItsWork ? "\"$REAL\" \"$@\"; " + add + "; exit 0" : add);
  }
  // The same, but the file is added after pkzip has read the bag and before its rewrite takes the
  // bag's place: strace holds pkzip's first fsync (its rewrite's) while Info-ZIP writes.
  std::string quillfenWithAWriteDuringTheRewrite(const std::string& pattern, const std::string& bag,
                                                 const std::string& late) {
    const std::string temporary = path("MAILOUT/." + bag + ".tmp");
    const std::string add = "/usr/bin/zip -qj '" + path("MAILOUT/" + bag) + "' '" + path("LATE/" + late) + "'";
    return quillfenWithFirstFailure(
        "pkzip", pattern,
        "exec 3<&0; strace -f -qq -o /dev/null -e trace=fsync -e inject=fsync:delay_enter=1500000:when=1 "
        "\"$REAL\" \"$@\" <&3 & pid=$!; i=0; while [ ! -s '" + temporary + "' ] && [ $i -lt 1000 ]; do "
        "sleep 0.01; i=$((i+1)); done; " + add + "; wait $pid; exit $?");
  }
  // A quillfen whose `tool`, the first time its arguments match `pattern`, finds the disk of
  // MAILOUT full: whatever room is left is taken just before it starts and given back when it ends.
  std::string quillfenWithAFullDiskFor(const std::string& tool, const std::string& pattern) {
    const std::string filler = path("MAILOUT/filler-of-the-disk");
    return quillfenWithFirstFailure(tool, pattern,
                                    "cat /dev/zero > '" + filler + "' 2>/dev/null; \"$REAL\" \"$@\"; status=$?; rm -f '" +
                                        filler + "'; exit $status");
  }
  const std::string& drive() const { return drive_; }
  const std::string& root() const { return root_.path(); }
  const std::string& programs() const { return programs_.path(); }
  std::string path(const std::string& relative) const { return drive_ + "/" + relative; }
  void put(const std::string& relative, const std::string& bytes) const { root_.write("C/" + relative, bytes); }
  std::string read(const std::string& relative) const { return root_.read("C/" + relative); }
  bool exists(const std::string& relative) const { return root_.exists("C/" + relative); }

  ProgramResult quillfen(const std::vector<std::string>& switches, const std::string& program = "") {
    return e2e::runProgram(program.empty() ? e2e::binPath("quillfen") : program, switches, drive_,
                           {{"GTPATH", "C:\\GT"}, {"TZ", "UTC"}});
  }

  // The result lines of the last run in the log: between its header and its statistics.
  std::vector<std::string> lastRunLog() const {
    std::vector<std::string> lines = linesOf(read("GT/MOSSBAY/QUILLFEN.LOG"));
    size_t start = 0, end = lines.size();
    for (size_t i = 0; i < lines.size(); ++i) {
      if (lines[i].find("Quillfen Started:") != std::string::npos) start = i + 2;
      if (lines[i].find("Quillfen Execution Statistics") != std::string::npos) end = i - 1;
    }
    if (end < start) end = start;
    return {lines.begin() + static_cast<long>(start), lines.begin() + static_cast<long>(end)};
  }
  bool logHas(const std::string& line) const {
    std::vector<std::string> log = lastRunLog();
    return std::find(log.begin(), log.end(), line) != log.end();
  }
  // The statistics the last run wrote into the log, from their title on.
  std::vector<std::string> lastRunStatistics() const {
    std::vector<std::string> lines = linesOf(read("GT/MOSSBAY/QUILLFEN.LOG"));
    size_t start = lines.size();
    for (size_t i = 0; i < lines.size(); ++i)
      if (lines[i].find("Quillfen Execution Statistics") != std::string::npos) start = i;
    return {lines.begin() + static_cast<long>(start), lines.end()};
  }
  bool statisticsHave(const std::string& line) const {
    std::vector<std::string> figures = lastRunStatistics();
    return std::find(figures.begin(), figures.end(), line) != figures.end();
  }
  // The week's totals in QUILLFEN.STS: started, updated, updated with gaps, changed, left,
  // looping, ZIP bags, ARC bags, encrypted (after the week's start).
  std::vector<int> weeklyTotals() const {
    const std::string bytes = read("GT/MOSSBAY/QUILLFEN.STS");
    std::vector<int> totals;
    for (size_t at = 4; at + 1 < bytes.size(); at += 2)
      totals.push_back(static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8);
    return totals;
  }
  std::vector<std::string> ledger() const { return linesOf(read("GT/QUILLFEN.DAT")); }
  bool ledgerNames(const std::string& name) const {
    for (const std::string& line : ledger())
      if (line.rfind(name, 0) == 0) return true;
    return false;
  }
  std::string zipMember(const std::string& relative, const std::string& member) const {
    return run("/usr/bin/unzip", {"-p", path(relative), member}).out;
  }
  std::string arcMember(const std::string& relative, const std::string& member) const {
    return run("/usr/bin/nomarch", {"-U", "-p", path(relative), member}).out;
  }
  // Whether the route of a message in a bag was brought up to date for the bag's destination.
  bool routedTo(const std::string& text, const std::string& node) const {
    size_t at = text.find("  Route: 10/100m9 10/201");
    if (at == std::string::npos) return false;
    std::string line = text.substr(at, text.find("\r\n", at) - at);
    return line.size() > 7 && line.substr(line.size() - 7) == " 10/" + node;
  }

 private:
  TempFolder root_;
  std::string drive_;
  TempFolder programs_;
  bool mounted_ = false;

 public:
  std::string skip;  // set by a row that cannot be laid out here, with the reason
};

// The sound bag every area holds; its name sorts after every hostile one.
const char kSoundBag[] = "MAILOUT/B0000999.010";

struct Row {
  const char* name;
  // Lays out the hostile input; returns the bags (relative paths) that must stay byte for byte.
  std::function<std::vector<std::string>(Area&)> lay;
  // Checks what the first run did with it.
  std::function<void(Area&, const ProgramResult&)> check;
  std::vector<std::string> switches = {"/NOMSG"};
  // The quillfen to run, when not the built one as it stands.
  std::function<std::string(Area&)> program = nullptr;
  // Whether the second run leaves the bags of `lay` as they were (or processes them now).
  bool secondRunLeavesThem = true;
  // Checks what the second run did, where the row needs more than the above.
  std::function<void(Area&)> checkSecond = nullptr;
  // The second run's exit code: 12 when it met work and could do none of it.
  int secondExitCode = 0;
};

// Prints the stored bytes of a member (argv[1]) of a ZIP archive (argv[2]) and its CRC field.
const char kStoredBytes[] = R"(
import struct, sys, zipfile
z = zipfile.ZipFile(sys.argv[2])
i = z.getinfo(sys.argv[1])
f = open(sys.argv[2], "rb")
f.seek(i.header_offset)
h = f.read(30)
f.seek(i.header_offset + 30 + struct.unpack("<H", h[26:28])[0] + struct.unpack("<H", h[28:30])[0])
sys.stdout.buffer.write(f.read(i.compress_size) + b"%08x" % i.CRC)
)";

// Writes a ZIP archive (argv[1]) of argv[2] members M0000001.010 ... of argv[3] MiB of zeros each,
// with Python's zipfile.
const char kZerosZip[] = R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as z:
    for i in range(int(sys.argv[2])):
        z.writestr("M%07d.010" % (i + 1), bytes(int(sys.argv[3]) << 20))
    z.comment = b"zeros"
)";

const char kCorrupted[] = "  <---  CORRUPTED BAG or UNKNOWN ARCHIVE TYPE";
const char kNotWhole[] = "  <---  Bag Not Unpacked Whole, Left As It Is";
const char kNotRepacked[] = "  <---  Bag Not Repacked, Left As It Is";

// The log's figures of a run in which only the sound bag (one message, its route updated) was
// written back, and the week's totals after it.
const char kOnlyTheSoundBag[] = "     Started Route: 0  Updated Route: 1  Updated Route (gaps): 0";
const char kOneZipBag[] = "     ZIP B-Bags: 1     ARC B-Bags  0     Encrypted Bag: 0";
const std::vector<int> kWeekOfTheSoundBag = {0, 1, 0, 0, 0, 0, 1, 0, 0};

// A bag another program writes while the run has it: a late message, added with Info-ZIP.
const char kLateName[] = "M0009999.010";
std::string lateMessage() { return message("Late"); }

// The bag another program is to write while the run has it.
std::vector<std::string> layABusyBag(Area& a) {
  a.put("MAILOUT/B0000300.010", zipBytes({{"M0000001.010", message()}}, "busy"));
  return {};
}
// A bag another program wrote while the run had it: the run's copies were of a version that is
// gone, so the bag stays as that program left it, nothing of it counted, nothing recorded.
void checkLeftAsTheOtherProgramLeftIt(Area& a, const ProgramResult&) {
  EXPECT_TRUE(a.logHas("B0000300.010  <---  Bag Changed During The Run, Left As It Is"))
      << testing::PrintToString(a.lastRunLog());
  EXPECT_FALSE(a.ledgerNames("B0000300.010"));
  EXPECT_EQ(a.zipMember("MAILOUT/B0000300.010", "M0000001.010"), message());
  EXPECT_EQ(a.zipMember("MAILOUT/B0000300.010", kLateName), lateMessage());
  EXPECT_TRUE(a.statisticsHave(kOnlyTheSoundBag)) << testing::PrintToString(a.lastRunStatistics());
}
// The next run routes the bag as it now is, late message included, and records it.
void checkBothRoutedNow(Area& a) {
  EXPECT_TRUE(a.routedTo(a.zipMember("MAILOUT/B0000300.010", "M0000001.010"), "300"));
  EXPECT_TRUE(a.routedTo(a.zipMember("MAILOUT/B0000300.010", kLateName), "300"));
  EXPECT_TRUE(a.ledgerNames("B0000300.010"));
}

void expectLeftAsItIs(Area& area, const std::string& bag, const char* line) {
  EXPECT_TRUE(area.logHas(bag + line)) << testing::PrintToString(area.lastRunLog());
  EXPECT_FALSE(area.ledgerNames(bag)) << "not recorded: the next run tries it again";
}

// A sound bag that the archivers could not list, unpack or repack for a full disk: named so on
// screen, in the log and on standard error, never as corrupted, left as it is and unrecorded.
void expectDiskFull(Area& area, const ProgramResult& result, const std::string& bag) {
  EXPECT_TRUE(area.logHas(bag + "  <---  Disk Full, Left As It Is")) << testing::PrintToString(area.lastRunLog());
  EXPECT_EQ(result.err.find("CORRUPTED"), std::string::npos) << result.err;
  EXPECT_NE(result.err.find(bag + "): Disk Full, Left As It Is"), std::string::npos) << result.err;
  EXPECT_FALSE(area.ledgerNames(bag)) << "not recorded: the next run tries it again";
}

const char kTheSoundBag[] = "MAILOUT/B0000300.010";

// A small disk of its own for MAILOUT holding one sound bag, B0000300.010: a ZIP bag, or an ARC
// bag. False (the row skipped) where no disk can be mounted.
bool putASoundBagOnASmallDisk(Area& a, bool arc) {
  if (!a.mountSmallMailout("24m")) {
    a.skip = "needs root to mount a small disk (tmpfs) for MAILOUT";
    return false;
  }
  if (arc)
    a.put(kTheSoundBag, arcOf({{"M0000001.010", message()}}));
  else
    a.put(kTheSoundBag, zipBytes({{"M0000001.010", message()}}, "sound"));
  return true;
}
std::vector<std::string> keptIf(bool laid) { return laid ? std::vector<std::string>{kTheSoundBag} : std::vector<std::string>{}; }

std::string randomBytes(size_t size, uint32_t seed) {
  std::string out(size, '\0');
  for (char& c : out) {
    seed = seed * 1103515245u + 12345u;
    c = static_cast<char>(seed >> 16);
  }
  return out;
}

const std::vector<Row>& rows() {
  static const std::vector<Row> table = {
      {"TruncatedZip",
       [](Area& a) {
         std::string whole = zipBytes({{"M0000001.010", message()}, {"M0000002.010", message("Two")}}, "cut");
         a.put("MAILOUT/B0000300.010", whole.substr(0, whole.size() / 2));
         return std::vector<std::string>{"MAILOUT/B0000300.010"};
       },
       [](Area& a, const ProgramResult&) { expectLeftAsItIs(a, "B0000300.010", kCorrupted); }},
      {"TruncatedArc",
       [](Area& a) {
         std::string whole = arcOf({{"M0000001.010", message()}, {"M0000002.010", message(std::string(2000, 'x'))}});
         a.put("MAILOUT/B0000300.010", whole.substr(0, whole.size() * 2 / 3));
         return std::vector<std::string>{"MAILOUT/B0000300.010"};
       },
       [](Area& a, const ProgramResult&) { expectLeftAsItIs(a, "B0000300.010", kCorrupted); }},
      {"ZipMemberWithABadCrc",
       [](Area& a) {
         a.put("MAILOUT/B0000300.010",
               zipBytes({{"M0000001.010", message()}, {"M0000002.010", message("Two"), 0, 0x12345678}}, "crc"));
         return std::vector<std::string>{"MAILOUT/B0000300.010"};
       },
       [](Area& a, const ProgramResult&) { expectLeftAsItIs(a, "B0000300.010", kNotWhole); }},
      {"ArcMemberWithABadCrc",
       [](Area& a) {
         std::string arc = arcOf({{"M0000001.010", message()}, {"M0000002.010", message("Two")}});
         arc[23] = static_cast<char>(arc[23] ^ 0x55);  // the first member's CRC-16
         a.put("MAILOUT/B0000300.010", arc);
         return std::vector<std::string>{"MAILOUT/B0000300.010"};
       },
       [](Area& a, const ProgramResult&) { expectLeftAsItIs(a, "B0000300.010", kNotWhole); }},
      {"ArcWithAWrongLengthField",
       [](Area& a) {
         std::string arc = arcOf({{"M0000001.010", message()}, {"M0000002.010", message("Two")}});
         arc[15] = static_cast<char>(arc[15] + 40);  // the first member's compressed size
         a.put("MAILOUT/B0000300.010", arc);
         std::string huge = arcOf({{"M0000001.010", message()}});
         huge[18] = '\x7F';  // a compressed size far beyond the end of the file
         a.put("MAILOUT/B0000301.010", huge);
         return std::vector<std::string>{"MAILOUT/B0000300.010", "MAILOUT/B0000301.010"};
       },
       [](Area& a, const ProgramResult&) {
         // An archive whose member table cannot be walked to its end is not listed at all.
         expectLeftAsItIs(a, "B0000300.010", kCorrupted);
         expectLeftAsItIs(a, "B0000301.010", kCorrupted);
       }},
      {"MembersWithoutPlainDosNames",
       [](Area& a) {
         a.put("MAILOUT/B0000300.010",
               zipBytes({{"../X", "outside"},
                         {"C:\\X", "drive root"},
                         {"../M0000002.010", message("Climbing")},
                         {"M0000003.010.LONGER", message("Long")},
                         {"MESSAGE_WITH_A_LONG_NAME.010", message("Longer")},
                         {"M0000001.010", message()}},
                        "names"));
         return std::vector<std::string>{};
       },
       [](Area& a, const ProgramResult&) {
         // The plain message is processed; the others travel on in the bag untouched, and no
         // file of theirs is written anywhere.
         EXPECT_TRUE(a.logHas("B0000300.010 - names"));
         EXPECT_TRUE(a.routedTo(a.zipMember("MAILOUT/B0000300.010", "M0000001.010"), "300"));
         ProgramResult names = run("/usr/bin/unzip", {"-Z1", a.path("MAILOUT/B0000300.010")});
         EXPECT_EQ(names.out,
                   "../X\nC:\\X\n../M0000002.010\nM0000003.010.LONGER\nMESSAGE_WITH_A_LONG_NAME.010\n"
                   "M0000001.010\n");
         EXPECT_EQ(a.zipMember("MAILOUT/B0000300.010", "../M0000002.010"), message("Climbing"));
       }},
      {"GatheringBagWithADamagedInnerBag",
       [](Area& a) {
         const std::string good = zipBytes({{"M0000001.010", message()}}, "good inner");
         const std::string damaged = zipBytes({{"M0000001.010", message("Damaged")}}, "damaged inner");
         a.put("MAILOUT/G0000400.010",
               zipBytes({{"B0000401.010", good}, {"B0000402.010", damaged, 0, 0x12345678}}, "gathering"));
         return std::vector<std::string>{};
       },
       [](Area& a, const ProgramResult&) {
         // The sound inner bag is processed; the damaged one stays in the gathering bag as it came,
         // named, and unrecorded, so that the next run tries it again.
         EXPECT_TRUE(a.logHas("   B0000402.010  <---  Not Unpacked From G0000400.010, Left In It"))
             << testing::PrintToString(a.lastRunLog());
         EXPECT_TRUE(a.logHas("   B0000401.010 - good inner"));
         EXPECT_FALSE(a.ledgerNames("   B0000402.010"));
         TempFolder look;
         look.write("B401.ZIP", a.zipMember("MAILOUT/G0000400.010", "B0000401.010"));
         EXPECT_TRUE(a.routedTo(run("/usr/bin/unzip", {"-p", look.path() + "/B401.ZIP"}).out, "400"));
         ProgramResult raw = run("/usr/bin/python3",
                                 {"-c", kStoredBytes, "B0000402.010",
                                  a.path("MAILOUT/G0000400.010")});
         EXPECT_TRUE(raw.out == zipBytes({{"M0000001.010", message("Damaged")}}, "damaged inner") + "12345678")
             << "the damaged inner bag is kept as it came";
       }},
      {"TwoMembersOfOneName",
       [](Area& a) {
         // Unpacked, the second would stand for both, and the repack would keep one of them.
         a.put("MAILOUT/B0000300.010",
               zipBytes({{"M0000001.010", message("First")}, {"M0000001.010", message("Second")}}, "twice"));
         return std::vector<std::string>{"MAILOUT/B0000300.010"};
       },
       [](Area& a, const ProgramResult&) {
         expectLeftAsItIs(a, "B0000300.010", "  <---  Two Members Named M0000001.010, Left As It Is");
       }},
      {"ZipBombOfOneGibibyte",
       [](Area& a) {
         uint32_t crc = 0;
         const std::string zeros = zerosDeflated(1024, &crc);
         a.put("MAILOUT/B0000300.010",
               zipBytes({{"M0000001.010", message()}, {"M0000002.010", zeros, 8, crc, 1 << 30}}, "bomb"));
         // The same member claiming to be 1000 bytes long.
         a.put("MAILOUT/B0000301.010",
               zipBytes({{"M0000001.010", message()}, {"M0000002.010", zeros, 8, crc, 1000}}, "liar"));
         // And an ARC member whose header claims 1 GiB.
         std::string arc = arcOf({{"M0000001.010", message()}});
         arc.replace(25, 4, std::string("\0\0\0\x40", 4));
         a.put("MAILOUT/B0000302.010", arc);
         return std::vector<std::string>{"MAILOUT/B0000300.010", "MAILOUT/B0000301.010",
                                         "MAILOUT/B0000302.010"};
       },
       [](Area& a, const ProgramResult&) {
         // The listing owns up to more than one unpack may hold: refused before it is unpacked.
         expectLeftAsItIs(a, "B0000300.010", "  <---  Would Unpack To 1025 MB, Over 1024 MB, Left As It Is");
         expectLeftAsItIs(a, "B0000301.010", kNotWhole);
         expectLeftAsItIs(a, "B0000302.010", kNotWhole);
       }},
      {"MembersAddingUpToMoreThanOneUnpackMayHold",
       [](Area& a) {
         // Three members of 400 MiB, each within the bound of one member, 1,200 MiB together.
         uint32_t crc = 0;
         const std::string zeros = zerosDeflated(400, &crc);
         std::vector<ZipMember> members;
         for (const char* name : {"M0000001.010", "M0000002.010", "M0000003.010"})
           members.push_back({name, zeros, 8, crc, 400 << 20});
         a.put("MAILOUT/B0000300.010", zipBytes(members, "too much"));
         return std::vector<std::string>{"MAILOUT/B0000300.010"};
       },
       [](Area& a, const ProgramResult& r) {
         expectLeftAsItIs(a, "B0000300.010", "  <---  Would Unpack To 1200 MB, Over 1024 MB, Left As It Is");
         EXPECT_NE(r.err.find("Would Unpack To 1200 MB, Over 1024 MB, Left As It Is"), std::string::npos) << r.err;
         EXPECT_EQ(a.read("GT/extractions").find("B0000300.010"), std::string::npos) << "nothing was extracted";
       },
       {"/NOMSG"},
       [](Area& a) { return a.quillfenLoggingExtractions(); }},
      {"MembersAddingUpToMoreThanTheDiskHolds",
       [](Area& a) {
         // A disk of 48 MB; bags (made by Python's zipfile and Debian's arc) whose members of
         // zeros come to 50 MB, more with the repack and the margin.
         if (!a.mountSmallMailout("48m")) {
           a.skip = "needs root to mount a small disk (tmpfs) for MAILOUT";
           return std::vector<std::string>{};
         }
         const std::string made = a.programs() + "/B300.ZIP";
         ProgramResult r = run("/usr/bin/python3", {"-c", kZerosZip, made, "5", "10"});
         EXPECT_EQ(r.exitCode, 0) << r.err;
         a.put("MAILOUT/B0000300.010", a.readHost(made));
         std::vector<std::pair<std::string, std::string>> zeros;
         for (const char* name : {"M0000001.010", "M0000002.010", "M0000003.010", "M0000004.010", "M0000005.010"})
           zeros.push_back({name, std::string(10 << 20, '\0')});
         a.put("MAILOUT/B0000301.010", arcOf(zeros));
         // Inside a gathering bag: the inner bag is small, its messages are not.
         a.put("MAILOUT/G0000400.010", zipBytes({{"B0000401.010", a.read("MAILOUT/B0000300.010")}}, "gathering"));
         return std::vector<std::string>{"MAILOUT/B0000300.010", "MAILOUT/B0000301.010"};
       },
       [](Area& a, const ProgramResult&) {
         const char line[] =
             "  <---  Would Unpack To 50 MB, Needs 57 MB In All, 47 MB Free, Disk Too Full, Left As It Is";
         expectLeftAsItIs(a, "B0000300.010", line);
         expectLeftAsItIs(a, "B0000301.010", line);
         EXPECT_TRUE(a.logHas(std::string("   B0000401.010") + line)) << testing::PrintToString(a.lastRunLog());
         EXPECT_FALSE(a.ledgerNames("G0000400.010"));
         EXPECT_TRUE(a.zipMember("MAILOUT/G0000400.010", "B0000401.010") == a.read("MAILOUT/B0000300.010"))
             << "the inner bag stays in its gathering bag as it came";
         EXPECT_EQ(a.read("GT/extractions").find("B0000300.010"), std::string::npos) << a.read("GT/extractions");
         EXPECT_EQ(a.read("GT/extractions").find("B0000401.010"), std::string::npos) << a.read("GT/extractions");
       },
       {"/NOMSG"},
       [](Area& a) { return a.quillfenLoggingExtractions(); }},
      {"ZipCommentThatCannotBeReadWhole",
       [](Area& a) {
         a.put("MAILOUT/B0000300.010", zipBytes({{"M0000001.010", message()}}, "two\r\nlines"));
         return std::vector<std::string>{"MAILOUT/B0000300.010"};
       },
       [](Area& a, const ProgramResult& r) {
         // Repacked now, it would lose all but what the listing shows of its comment.
         expectLeftAsItIs(a, "B0000300.010", "  <---  Comment Not Read Whole, Left As It Is");
         EXPECT_NE(r.err.find("quillfen: "), std::string::npos) << r.err;
         EXPECT_NE(r.err.find("Comment Not Read Whole, Left As It Is"), std::string::npos) << r.err;
       },
       {"/NOMSG"},
       [](Area& a) { return a.quillfenWithFirstFailure("pkunzip", "-z*", "exit 1"); },
       false,
       [](Area& a) {
         EXPECT_TRUE(a.routedTo(a.zipMember("MAILOUT/B0000300.010", "M0000001.010"), "300"));
         const char* comment = "import sys, zipfile\nsys.stdout.buffer.write(zipfile.ZipFile(sys.argv[1]).comment)";
         EXPECT_EQ(run("/usr/bin/python3", {"-c", comment, a.path("MAILOUT/B0000300.010")}).out, "two\r\nlines");
       }},
      {"MessagesWithNulsLongLinesAndNoLineEnds",
       [](Area& a) {
         const char raw[] = "FROM: Anna\r\n  TO: Ben\r\nA\0\0\0B\0\r\n  Route: 10/100m9 10/201\r\n.ORIGIN: Hill\r\n";
         a.put("MAILOUT/B0000300.010",
               zipBytes({{"M0000001.010", std::string(raw, sizeof raw - 1)},
                         {"M0000002.010", message(std::string(1 << 20, 'w'))},
                         {"M0000003.010", "FROM: Anna  TO: Ben no line end at all"},
                         {"M0000004.010", "FROM: Anna\r\n  TO: Ben\r\n  Route: 10/100m9 10/201"}},
                        "odd"));
         return std::vector<std::string>{};
       },
       [](Area& a, const ProgramResult&) {
         const std::string bag = "MAILOUT/B0000300.010";
         std::string nuls = a.zipMember(bag, "M0000001.010");
         EXPECT_TRUE(a.routedTo(nuls, "300"));
         EXPECT_NE(nuls.find(std::string("A\0\0\0B\0\r\n", 8)), std::string::npos) << "NUL bytes kept";
         std::string longLine = a.zipMember(bag, "M0000002.010");
         EXPECT_TRUE(a.routedTo(longLine, "300"));
         EXPECT_NE(longLine.find("\r\n" + std::string(1 << 20, 'w') + "\r\n"), std::string::npos);
         EXPECT_EQ(a.zipMember(bag, "M0000003.010"), "FROM: Anna  TO: Ben no line end at all");
         EXPECT_TRUE(a.logHas("   M0000003.010 - encrypted"));
         EXPECT_TRUE(a.routedTo(a.zipMember(bag, "M0000004.010"), "300"));
       }},
      {"EmptyBagAndEmptyMessage",
       [](Area& a) {
         a.put("MAILOUT/B0000300.010", "");
         a.put("MAILOUT/B0000301.010", zipBytes({{"M0000001.010", ""}, {"M0000002.010", message()}}, "empty"));
         a.put("MAILOUT/B0000302.010", zipBytes({}, "no members"));
         return std::vector<std::string>{"MAILOUT/B0000300.010"};
       },
       [](Area& a, const ProgramResult&) {
         expectLeftAsItIs(a, "B0000300.010", kCorrupted);
         EXPECT_TRUE(a.logHas("   M0000001.010 - encrypted"));
         EXPECT_EQ(a.zipMember("MAILOUT/B0000301.010", "M0000001.010"), "");
         EXPECT_TRUE(a.routedTo(a.zipMember("MAILOUT/B0000301.010", "M0000002.010"), "301"));
         EXPECT_TRUE(a.logHas("B0000302.010 - no members"));
       }},
      {"ReadOnlyBag",
       [](Area& a) {
         a.put("MAILOUT/B0000300.010", zipBytes({{"M0000001.010", message()}}, "locked"));
         chmod(a.path("MAILOUT/B0000300.010").c_str(), 0444);
         return std::vector<std::string>{"MAILOUT/B0000300.010"};
       },
       [](Area& a, const ProgramResult&) {
         struct stat st;
         ASSERT_EQ(stat(a.path("MAILOUT/B0000300.010").c_str(), &st), 0);
         EXPECT_EQ(st.st_mode & 0777, 0444u) << "still read-only";
         expectLeftAsItIs(a, "B0000300.010", kNotRepacked);
         // Nothing of it was written back: the figures and the week count the sound bag alone.
         EXPECT_TRUE(a.statisticsHave(kOnlyTheSoundBag)) << testing::PrintToString(a.lastRunStatistics());
         EXPECT_TRUE(a.statisticsHave(kOneZipBag));
         EXPECT_EQ(a.weeklyTotals(), kWeekOfTheSoundBag);
       },
       {"/NOMSG", "/STATS"},
       nullptr,
       true,
       [](Area& a) {
         expectLeftAsItIs(a, "B0000300.010", kNotRepacked);
         EXPECT_EQ(a.weeklyTotals(), kWeekOfTheSoundBag) << "not counted again";
       },
       // The sound bag is unchanged then: the one bag with work to do could not be written.
       12},
      {"BagThatVanishesBeforeItsTurn",
       [](Area& a) {
         // Counted and listed at the start, and gone when the walk comes to it: the first
         // listing of the run takes it away.
         a.put("MAILOUT/B0000300.010", zipBytes({{"M0000001.010", message()}}, "first"));
         a.put("MAILOUT/B0000998.010", zipBytes({{"M0000001.010", message()}}, "vanishing"));
         return std::vector<std::string>{};
       },
       [](Area& a, const ProgramResult&) {
         EXPECT_FALSE(a.exists("MAILOUT/B0000998.010"));
         EXPECT_TRUE(a.logHas("B0000998.010 - Gone From MAILOUT Before Its Turn"))
             << testing::PrintToString(a.lastRunLog());
         EXPECT_FALSE(a.ledgerNames("B0000998.010"));
       },
       {"/NOMSG"},
       [](Area& a) {
         return a.quillfenWith("pkunzip", "rm -f '" + a.path("MAILOUT/B0000998.010") + "'\nexec \"$REAL\" \"$@\"");
       }},
      {"GarbledHostFilesAndLedgers",
       [](Area& a) {
         std::string garbage = randomBytes(3000, 7);
         a.put("GT/GT.CNF", garbage);
         a.put("GT/SYSOP.BBS", garbage.substr(0, 500));
         a.put("GT/QUILLFEN.DAT", garbage + "\r\nB0000999.010 garbage\r\n" + std::string(5000, 'B'));
         a.put("GT/MOSSBAY/QUILLFEN.STS", garbage.substr(0, 7));
         a.put("MAILOUT/B0000301.010", zipBytes({{"M0000001.010", loopingMessage("301")}}, "loop"));
         return std::vector<std::string>{};
       },
       [](Area& a, const ProgramResult&) {
         // No message base to be found: the looping bag is trapped all the same.
         EXPECT_FALSE(a.exists("MAILOUT/B0000301.010"));
         EXPECT_TRUE(a.exists("MAILOUT/LOOPING/B0000301.010"));
         EXPECT_TRUE(a.logHas("B0000301.010 - loop")) << "a garbled ledger records nothing";
         EXPECT_EQ(a.read("GT/MOSSBAY/QUILLFEN.STS").size(), 22u) << "a week begun afresh";
         EXPECT_TRUE(a.ledgerNames("B0000999.010"));
       },
       {"/STATS"}},
      {"TruncatedMessageBase",
       [](Area& a) {
         a.put("GT/GT.CNF", e2e::dosText("SM=C:\\GT\\MSGS\\\nBB=C:\\GT\\\n"));
         a.put("GT/SYSOP.BBS", "Joan");
         a.put("GT/MSGS/MESSAGE.CTL", std::string(50, '\x01'));
         a.put("GT/MSGS/GTMSGS/00001.MES", "SOM0\r\nWelcome\r\n");
         a.put("GT/MOSSBAY/QUILLFEN.STS", randomBytes(30, 3));
         a.put("MAILOUT/B0000301.010", zipBytes({{"M0000001.010", loopingMessage("301")}}, "loop"));
         return std::vector<std::string>{"GT/MSGS/MESSAGE.CTL", "GT/MSGS/GTMSGS/00001.MES"};
       },
       [](Area& a, const ProgramResult&) {
         EXPECT_TRUE(a.exists("MAILOUT/LOOPING/B0000301.010"));
         EXPECT_FALSE(a.exists("MAILOUT/B0000301.010"));
       },
       {"/STATS"}},
      {"DiskFullDuringARepack",
       [](Area& a) {
         if (!a.mountSmallMailout("24m")) {
           a.skip = "needs root to mount a small disk (tmpfs) for MAILOUT";
           return std::vector<std::string>{};
         }
         a.put("MAILOUT/B0000300.010",
               zipBytes({{"M0000001.010", message(std::string(100 << 10, 'a'))},
                         {"M0000002.010", message()}}, "full"));
         return std::vector<std::string>{"MAILOUT/B0000300.010"};
       },
       [](Area& a, const ProgramResult& r) { expectDiskFull(a, r, "B0000300.010"); },
       {"/NOMSG"},
       [](Area& a) {
         // The first repack of the run finds the disk full: whatever room is left is taken just
         // before it starts and given back when it ends.
         const std::string filler = a.path("MAILOUT/filler-of-the-disk");
         const std::string done = a.programs() + "/filled";
         return a.quillfenWith("pkzip", "if [ ! -e '" + done + "' ]; then\n  : > '" + done +
                                            "'\n  cat /dev/zero > '" + filler + "' 2>/dev/null\n"
                                            "  \"$REAL\" \"$@\"; status=$?\n  rm -f '" + filler +
                                            "'\n  exit $status\nfi\nexec \"$REAL\" \"$@\"");
       },
       false},
      {"DiskFullForAZipListing",
       [](Area& a) {
         putASoundBagOnASmallDisk(a, false);
         return std::vector<std::string>{};
       },
       [](Area& a, const ProgramResult& r) {
         // A listing needs no room on the disk: the bag is listed and processed.
         EXPECT_EQ(r.err.find("CORRUPTED"), std::string::npos) << r.err;
         EXPECT_TRUE(a.routedTo(a.zipMember("MAILOUT/B0000300.010", "M0000001.010"), "300"))
             << testing::PrintToString(a.lastRunLog());
       },
       {"/NOMSG"},
       [](Area& a) { return a.quillfenWithAFullDiskFor("pkunzip", "-v*B0000300.010"); }},
      {"DiskFullForAnArcListing",
       [](Area& a) {
         putASoundBagOnASmallDisk(a, true);
         return std::vector<std::string>{};
       },
       [](Area& a, const ProgramResult& r) {
         EXPECT_EQ(r.err.find("CORRUPTED"), std::string::npos) << r.err;
         EXPECT_TRUE(a.routedTo(a.arcMember("MAILOUT/B0000300.010", "M0000001.010"), "300"))
             << testing::PrintToString(a.lastRunLog());
       },
       {"/NOMSG"},
       [](Area& a) { return a.quillfenWithAFullDiskFor("pkxarc", "-v*B0000300.010"); }},
      {"DiskFullForAnUnpack",
       [](Area& a) { return keptIf(putASoundBagOnASmallDisk(a, false)); },
       [](Area& a, const ProgramResult& r) { expectDiskFull(a, r, "B0000300.010"); },
       {"/NOMSG"},
       [](Area& a) { return a.quillfenWithAFullDiskFor("pkunzip", "-o*B0000300.010*"); },
       false},
      {"DiskFullForAnArcRepack",
       [](Area& a) { return keptIf(putASoundBagOnASmallDisk(a, true)); },
       [](Area& a, const ProgramResult& r) { expectDiskFull(a, r, "B0000300.010"); },
       {"/NOMSG"},
       [](Area& a) { return a.quillfenWithAFullDiskFor("pkarc", "-mx*B0000300.010*"); },
       false,
       [](Area& a) {
         EXPECT_TRUE(a.routedTo(a.arcMember("MAILOUT/B0000300.010", "M0000001.010"), "300"))
             << testing::PrintToString(a.lastRunLog());
       }},
      {"DiskFullForTheUnpackOfAnInnerBag",
       [](Area& a) {
         if (!a.mountSmallMailout("24m")) {
           a.skip = "needs root to mount a small disk (tmpfs) for MAILOUT";
           return std::vector<std::string>{};
         }
         a.put("MAILOUT/G0000400.010",
               zipBytes({{"B0000401.010", zipBytes({{"M0000001.010", message()}}, "inner")}}, "gathering"));
         return std::vector<std::string>{};
       },
       [](Area& a, const ProgramResult& r) {
         // The inner bag is not to blame, and the gathering bag that holds it is not done.
         EXPECT_TRUE(a.logHas("   B0000401.010  <---  Disk Full, Left As It Is")) << testing::PrintToString(a.lastRunLog());
         EXPECT_EQ(r.err.find("CORRUPTED"), std::string::npos) << r.err;
         EXPECT_FALSE(a.ledgerNames("G0000400.010")) << testing::PrintToString(a.ledger());
       },
       {"/NOMSG"},
       [](Area& a) { return a.quillfenWithAFullDiskFor("pkunzip", "-o*B0000401.010*"); },
       false,
       [](Area& a) {
         EXPECT_TRUE(a.logHas("   B0000401.010 - inner")) << testing::PrintToString(a.lastRunLog());
         fs::create_directories(a.path("LOOK"));
         std::ofstream(a.path("LOOK/B.ZIP"), std::ios::binary) << a.zipMember("MAILOUT/G0000400.010", "B0000401.010");
         EXPECT_TRUE(a.routedTo(a.zipMember("LOOK/B.ZIP", "M0000001.010"), "400"));
       }},
      {"DiskFullWhileALoopingBagLeavesItsGatheringBag",
       [](Area& a) {
         if (!a.mountSmallMailout("24m")) {
           a.skip = "needs root to mount a small disk (tmpfs) for MAILOUT";
           return std::vector<std::string>{};
         }
         a.put("MAILOUT/G0000400.010",
               zipBytes({{"B0000401.010", zipBytes({{"M0000001.010", message()}}, "inner")},
                         {"B0000402.010", zipBytes({{"M0000001.010", loopingMessage("400")}}, "loop")}},
                        "gathering"));
         return std::vector<std::string>{};
       },
       [](Area& a, const ProgramResult&) {
         EXPECT_TRUE(a.logHas("B0000402.010  <---  Left In G0000400.010, Copy In LOOPING Not Confirmed"))
             << testing::PrintToString(a.lastRunLog());
         EXPECT_NE(a.zipMember("MAILOUT/G0000400.010", "B0000402.010"), "") << "still in its gathering bag";
         EXPECT_FALSE(a.exists("MAILOUT/LOOPING/B0000402.010"));
         EXPECT_FALSE(a.ledgerNames("G0000400.010")) << "not recorded: the next run traps it";
       },
       {"/NOMSG"},
       [](Area& a) {
         // The disk is full while the first looping member is extracted for LOOPING.
         const std::string filler = a.path("MAILOUT/filler-of-the-disk");
         const std::string done = a.programs() + "/filled";
         return a.quillfenWith("pkunzip", "case \"$*\" in *TRAP*) if [ ! -e '" + done + "' ]; then\n  : > '" +
                                              done + "'\n  cat /dev/zero > '" + filler + "' 2>/dev/null\n"
                                              "  \"$REAL\" \"$@\"; status=$?\n  rm -f '" + filler +
                                              "'\n  exit $status\nfi;;\nesac\nexec \"$REAL\" \"$@\"");
       },
       false,
       [](Area& a) {
         EXPECT_TRUE(a.exists("MAILOUT/LOOPING/B0000402.010")) << testing::PrintToString(a.lastRunLog());
         EXPECT_EQ(a.zipMember("MAILOUT/G0000400.010", "B0000402.010"), "");
         EXPECT_NE(a.zipMember("MAILOUT/G0000400.010", "B0000401.010"), "");
       }},
      {"ShortCopyOfALoopingBagExtractedForLooping",
       [](Area& a) {
         a.put("MAILOUT/G0000400.010",
               zipBytes({{"B0000401.010", zipBytes({{"M0000001.010", message()}}, "inner")},
                         {"B0000402.010", zipBytes({{"M0000001.010", loopingMessage("400")}}, "loop")}},
                        "gathering"));
         return std::vector<std::string>{};
       },
       [](Area& a, const ProgramResult&) {
         // The copy is not the member the archive lists: it does not go to LOOPING, and the
         // looping bag stays in its gathering bag as it came.
         EXPECT_TRUE(a.logHas("B0000402.010  <---  Left In G0000400.010, Copy In LOOPING Not Confirmed"))
             << testing::PrintToString(a.lastRunLog());
         a.put("LOOK/B.ZIP", a.zipMember("MAILOUT/G0000400.010", "B0000402.010"));
         EXPECT_EQ(a.zipMember("LOOK/B.ZIP", "M0000001.010"), loopingMessage("400"));
         EXPECT_FALSE(a.exists("MAILOUT/LOOPING/B0000402.010"));
         EXPECT_FALSE(a.ledgerNames("G0000400.010")) << "not recorded: the next run traps it";
       },
       {"/NOMSG"},
       [](Area& a) {
         // The extraction of the looping bag for LOOPING comes out short once.
         return a.quillfenWithFirstFailure("pkunzip", "*TRAP*",
                                           "\"$REAL\" \"$@\"; status=$?; f=\"$4/$3\"; head -c 100 \"$f\" > \"$f.cut\"; "
                                           "mv \"$f.cut\" \"$f\"; exit $status");
       },
       false,
       [](Area& a) {
         EXPECT_EQ(a.zipMember("MAILOUT/LOOPING/B0000402.010", "M0000001.010"), loopingMessage("400"));
         EXPECT_EQ(a.zipMember("MAILOUT/G0000400.010", "B0000402.010"), "");
         EXPECT_NE(a.zipMember("MAILOUT/G0000400.010", "B0000401.010"), "");
       }},
      {"LoopingBagWrittenJustBeforeItsRepack",
       [](Area& a) {
         // An encrypted message and a looping one: both counted while the bag is walked.
         a.put("MAILOUT/B0000300.010",
               zipBytes({{"M0000001.010", "\x01\x02 sealed\r\n"}, {"M0000002.010", loopingMessage("300")}}, "busy"));
         return std::vector<std::string>{};
       },
       [](Area& a, const ProgramResult&) {
         // Left as the mailer wrote it, not trapped: none of its counts stand, looping or encrypted.
         EXPECT_TRUE(a.logHas("B0000300.010  <---  Bag Changed During The Run, Left As It Is"))
             << testing::PrintToString(a.lastRunLog());
         EXPECT_FALSE(a.exists("MAILOUT/LOOPING/B0000300.010"));
         EXPECT_EQ(a.zipMember("MAILOUT/B0000300.010", kLateName), lateMessage());
         EXPECT_TRUE(a.statisticsHave("     Changed Route: 0  Left Route: 0     Trapped Looping Bags: 0"))
             << testing::PrintToString(a.lastRunStatistics());
         EXPECT_TRUE(a.statisticsHave(kOneZipBag)) << testing::PrintToString(a.lastRunStatistics());
         EXPECT_EQ(a.weeklyTotals(), kWeekOfTheSoundBag);
       },
       {"/NOMSG", "/STATS"},
       [](Area& a) {
         a.put("LATE/" + std::string(kLateName), lateMessage());
         return a.quillfenWithALateWrite("pkzip", "*-z*B0000300.010*", "B0000300.010", kLateName);
       },
       false,
       [](Area& a) {
         // The next run traps the bag as it now is, and counts it then.
         EXPECT_TRUE(a.exists("MAILOUT/LOOPING/B0000300.010")) << testing::PrintToString(a.lastRunLog());
         EXPECT_FALSE(a.exists("MAILOUT/B0000300.010"));
         EXPECT_TRUE(a.statisticsHave("     Changed Route: 0  Left Route: 0     Trapped Looping Bags: 1"))
             << testing::PrintToString(a.lastRunStatistics());
       }},
      {"ReadErrorPartWayThroughAMessage",
       [](Area& a) {
         a.put("MAILOUT/B0000300.010", zipBytes({{"M0000001.010", message(longText())}}, "long"));
         return std::vector<std::string>{};
       },
       [](Area& a, const ProgramResult&) {
         // What was read before the error is not the message: the message stays whole, as it came.
         EXPECT_TRUE(a.logHas("   M0000001.010 - could not be rewritten, left as it was"))
             << testing::PrintToString(a.lastRunLog());
         EXPECT_EQ(a.zipMember("MAILOUT/B0000300.010", "M0000001.010"), message(longText()));
       },
       {"/NOMSG"},
       [](Area& a) {
         // The route scanner reads the message once, in blocks (checking it against the bag's
         // listing on the way): its first read goes well, its second fails.
         return a.quillfenWithAReadError("M0000001.010", 2);
       },
       false,
       [](Area& a) {
         // The bag was left as it came and unrecorded; the next run, reading well, routes it.
         EXPECT_TRUE(a.logHas("   M0000001.010 Anna -> Ben - Updated Route")) << testing::PrintToString(a.lastRunLog());
         EXPECT_TRUE(a.routedTo(a.zipMember("MAILOUT/B0000300.010", "M0000001.010"), "300"));
       }},
      {"BagWrittenJustBeforeItsRepack",
       layABusyBag,
       checkLeftAsTheOtherProgramLeftIt,
       {"/NOMSG"},
       [](Area& a) {
         // The mailer finishes as the archiver starts, before it opens the bag.
         a.put("LATE/" + std::string(kLateName), lateMessage());
         return a.quillfenWithALateWrite("pkzip", "*-z*B0000300.010*", "B0000300.010", kLateName);
       },
       false,
       checkBothRoutedNow},
      {"BagWrittenWhileRepacked",
       layABusyBag,
       checkLeftAsTheOtherProgramLeftIt,
       {"/NOMSG"},
       [](Area& a) {
         // The mailer finishes after the archiver has read the bag, before its rewrite is in place.
         a.put("LATE/" + std::string(kLateName), lateMessage());
         return a.quillfenWithAWriteDuringTheRewrite("*-z*B0000300.010*", "B0000300.010", kLateName);
       },
       false,
       checkBothRoutedNow},
      {"BagWrittenJustAfterItsRepack",
       layABusyBag,
       [](Area& a, const ProgramResult&) {
         // Processed as it was, and not recorded: what stands there now is the mailer's.
         EXPECT_TRUE(a.routedTo(a.zipMember("MAILOUT/B0000300.010", "M0000001.010"), "300"));
         EXPECT_EQ(a.zipMember("MAILOUT/B0000300.010", kLateName), lateMessage());
         EXPECT_FALSE(a.ledgerNames("B0000300.010")) << testing::PrintToString(a.ledger());
       },
       {"/NOMSG"},
       [](Area& a) {
         // The mailer adds a message the moment the archiver has put its rewrite in place.
         a.put("LATE/" + std::string(kLateName), lateMessage());
         return a.quillfenWithALateWrite("pkzip", "*-z*B0000300.010*", "B0000300.010", kLateName, true);
       },
       false,
       checkBothRoutedNow},
      {"ArcBagWrittenJustAfterItsRepack",
       [](Area& a) {
         a.put("MAILOUT/B0000300.010", arcOf({{"M0000001.010", message()}}));
         return std::vector<std::string>{};
       },
       [](Area& a, const ProgramResult&) {
         EXPECT_FALSE(a.ledgerNames("B0000300.010")) << testing::PrintToString(a.ledger());
       },
       {"/NOMSG"},
       [](Area& a) {
         // The mailer rewrites the bag through a temporary and a rename right after the repack,
         // as it was: the same size and, most often, the same stamp.
         const std::string bag = a.path("MAILOUT/B0000300.010");
         return a.quillfenWithFirstFailure("pkarc", "*-mx*B0000300.010*",
                                           "\"$REAL\" \"$@\"; cp '" + bag + "' '" + bag + ".new'; mv '" + bag +
                                               ".new' '" + bag + "'; exit 0");
       },
       false,
       [](Area& a) {
         // Taken up again: the archive the mailer left is read as it is.
         EXPECT_FALSE(a.logHas("B0000300.010 - No Change Since Last Quillfen Run")) << testing::PrintToString(a.lastRunLog());
       }},
      {"GatheringBagWrittenJustAfterItsRepack",
       [](Area& a) {
         a.put("MAILOUT/G0000400.010",
               zipBytes({{"B0000401.010", zipBytes({{"M0000001.010", message()}}, "inner")}}, "gathering"));
         return std::vector<std::string>{};
       },
       [](Area& a, const ProgramResult&) {
         EXPECT_FALSE(a.ledgerNames("G0000400.010")) << testing::PrintToString(a.ledger());
         EXPECT_NE(a.zipMember("MAILOUT/G0000400.010", "B0000402.010"), "");
       },
       {"/NOMSG"},
       [](Area& a) {
         // A mailer puts a new inner bag in the moment the run's repack is in place.
         a.put("LATE/B0000402.010", zipBytes({{"M0000001.010", lateMessage()}}, "late inner"));
         return a.quillfenWithALateWrite("pkzip", "-m*G0000400.010*", "G0000400.010", "B0000402.010", true);
       },
       false,
       [](Area& a) {
         EXPECT_TRUE(a.logHas("   B0000402.010 - late inner")) << testing::PrintToString(a.lastRunLog());
         fs::create_directories(a.path("LOOK"));
         std::ofstream(a.path("LOOK/B.ZIP"), std::ios::binary) << a.zipMember("MAILOUT/G0000400.010", "B0000402.010");
         EXPECT_TRUE(a.routedTo(a.zipMember("LOOK/B.ZIP", "M0000001.010"), "400"));
         EXPECT_TRUE(a.ledgerNames("G0000400.010"));
       }},
      {"BagWrittenWhileUnpacked",
       layABusyBag,
       checkLeftAsTheOtherProgramLeftIt,
       {"/NOMSG"},
       [](Area& a) {
         // Right after the run has unpacked the bag's messages.
         a.put("LATE/" + std::string(kLateName), lateMessage());
         return a.quillfenWithALateWrite("pkunzip", "-o*B0000300.010*", "B0000300.010", kLateName, true);
       },
       false,
       checkBothRoutedNow},
      {"GatheringBagWrittenWhileRepacked",
       [](Area& a) {
         a.put("MAILOUT/G0000400.010",
               zipBytes({{"B0000401.010", zipBytes({{"M0000001.010", message()}}, "inner")}}, "gathering"));
         return std::vector<std::string>{};
       },
       [](Area& a, const ProgramResult&) {
         // Left as the mailer wrote it: its inner bag as it came, the late one unprocessed.
         EXPECT_TRUE(a.logHas("G0000400.010  <---  Gathering Bag Changed During The Run, Left As It Is"))
             << testing::PrintToString(a.lastRunLog());
         EXPECT_FALSE(a.ledgerNames("G0000400.010"));
         EXPECT_EQ(a.zipMember("MAILOUT/G0000400.010", "B0000401.010"), zipBytes({{"M0000001.010", message()}}, "inner"));
       },
       {"/NOMSG"},
       [](Area& a) {
         // A mailer puts a new inner bag in just as the run repacks the gathering bag.
         a.put("LATE/B0000402.010", zipBytes({{"M0000001.010", lateMessage()}}, "late inner"));
         return a.quillfenWithALateWrite("pkzip", "-m*G0000400.010*", "G0000400.010", "B0000402.010");
       },
       false,
       [](Area& a) {
         EXPECT_TRUE(a.logHas("   B0000402.010 - late inner")) << testing::PrintToString(a.lastRunLog());
         fs::create_directories(a.path("LOOK"));
         for (const char* inner : {"B0000401.010", "B0000402.010"}) {
           std::ofstream(a.path("LOOK/B.ZIP"), std::ios::binary) << a.zipMember("MAILOUT/G0000400.010", inner);
           EXPECT_TRUE(a.routedTo(a.zipMember("LOOK/B.ZIP", "M0000001.010"), "400")) << inner;
         }
         EXPECT_TRUE(a.ledgerNames("G0000400.010"));
       }},
      {"GatheringBagThatCannotBeRepacked",
       [](Area& a) {
         a.put("MAILOUT/G0000400.010",
               zipBytes({{"B0000401.010", zipBytes({{"M0000001.010", message()}}, "inner")}}, "gathering"));
         return std::vector<std::string>{"MAILOUT/G0000400.010"};
       },
       [](Area& a, const ProgramResult&) {
         // Its inner bag was processed, but could not go back: none of it is recorded.
         EXPECT_TRUE(a.logHas("G0000400.010  <---  Gathering Bag Not Repacked, Left As It Is"))
             << testing::PrintToString(a.lastRunLog());
         EXPECT_FALSE(a.ledgerNames("G0000400.010"));
         EXPECT_FALSE(a.ledgerNames("   B0000401.010"));
         EXPECT_TRUE(a.statisticsHave(kOnlyTheSoundBag)) << testing::PrintToString(a.lastRunStatistics());
         EXPECT_TRUE(a.statisticsHave(kOneZipBag));
       },
       {"/NOMSG"},
       [](Area& a) {
         // The first repack of a gathering bag fails; the archiver is whole again afterwards.
         return a.quillfenWithFirstFailure("pkzip", "*G0000400.010*", "exit 1");
       },
       false,
       [](Area& a) {
         // The next run takes it up again whole.
         EXPECT_TRUE(a.logHas("   B0000401.010 - inner")) << testing::PrintToString(a.lastRunLog());
         fs::create_directories(a.path("LOOK"));
         std::ofstream(a.path("LOOK/B.ZIP"), std::ios::binary) << a.zipMember("MAILOUT/G0000400.010", "B0000401.010");
         EXPECT_TRUE(a.routedTo(a.zipMember("LOOK/B.ZIP", "M0000001.010"), "400"));
         EXPECT_TRUE(a.ledgerNames("G0000400.010"));
         EXPECT_TRUE(a.ledgerNames("   B0000401.010"));
       }},
      {"ArchiverEndedBySignalInsideAGatheringBag",
       [](Area& a) {
         const std::string inner = zipBytes({{"B0000404.010", zipBytes({{"M0000001.010", message()}}, "deep")}}, "inner");
         a.put("MAILOUT/G0000400.010", zipBytes({{"G0000403.010", inner}}, "gathering"));
         return std::vector<std::string>{};
       },
       [](Area& a, const ProgramResult&) {
         // Its listing cut off, the sound inner bag looks corrupted; the bag that holds it is
         // not recorded as done.
         EXPECT_TRUE(a.logHas("      B0000404.010" + std::string(kCorrupted))) << testing::PrintToString(a.lastRunLog());
         EXPECT_FALSE(a.ledgerNames("G0000400.010"));
       },
       {"/NOMSG"},
       [](Area& a) {
         // The first listing of the inner bag ends by a signal, as in a kill of the whole job.
         return a.quillfenWithFirstFailure("pkunzip", "*-v*B0000404.010*", "kill -TERM $$");
       },
       false,
       [](Area& a) {
         // The next run takes the gathering bag up again, and the inner bag's message is routed.
         EXPECT_TRUE(a.logHas("      B0000404.010 - deep")) << testing::PrintToString(a.lastRunLog());
         fs::create_directories(a.path("LOOK"));
         std::ofstream(a.path("LOOK/G.ZIP"), std::ios::binary) << a.zipMember("MAILOUT/G0000400.010", "G0000403.010");
         std::ofstream(a.path("LOOK/B.ZIP"), std::ios::binary) << a.zipMember("LOOK/G.ZIP", "B0000404.010");
         EXPECT_TRUE(a.routedTo(a.zipMember("LOOK/B.ZIP", "M0000001.010"), "400"));
         EXPECT_TRUE(a.ledgerNames("G0000400.010"));
       }},
  };
  return table;
}

void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

class HostileInput : public testing::TestWithParam<Row> {};

TEST_P(HostileInput, ClearResultAndNothingLost) {
  const Row& row = GetParam();
  Area area;
  const std::vector<std::string> untouched = row.lay(area);
  if (!area.skip.empty()) GTEST_SKIP() << area.skip;
  const std::string program = row.program ? row.program(area) : std::string();
  area.put(kSoundBag, zipBytes({{"M0000001.010", message()}}, "sound"));
  std::map<std::string, std::string> kept;
  for (const std::string& bag : untouched) kept[bag] = area.read(bag);
  const std::set<std::string> before = fileNames(area.drive());

  ProgramResult result = area.quillfen(row.switches, program);
  EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
  EXPECT_FALSE(area.exists("MAILOUT/H")) << "the work directories are gone";
  for (const auto& [bag, bytes] : kept) EXPECT_TRUE(area.read(bag) == bytes) << bag << " left byte for byte";
  EXPECT_TRUE(area.routedTo(area.zipMember(kSoundBag, "M0000001.010"), "999")) << "the sound bag is processed";
  std::vector<std::string> outside;
  for (const auto& entry : fs::directory_iterator(area.root())) outside.push_back(entry.path().filename());
  EXPECT_EQ(outside, std::vector<std::string>{"C"}) << "nothing written beside the drive";
  for (const std::string& file : fileNames(area.drive()))
    EXPECT_TRUE(before.count(file) || mayAppear(file)) << file << " was written";
  row.check(area, result);

  // The second run finds the same input and comes to the same end, or, where the trouble has
  // gone, processes what the first left.
  result = area.quillfen(row.switches, program);
  EXPECT_EQ(result.exitCode, row.secondExitCode) << result.out << result.err;
  EXPECT_FALSE(area.exists("MAILOUT/H"));
  if (row.checkSecond) {
    row.checkSecond(area);
    return;
  }
  for (const auto& [bag, bytes] : kept) {
    if (row.secondRunLeavesThem) {
      EXPECT_TRUE(area.read(bag) == bytes) << bag;
    } else {
      EXPECT_TRUE(area.routedTo(area.zipMember(bag, "M0000001.010"), bag.substr(13, 3))) << bag;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, HostileInput, testing::ValuesIn(rows()),
                         [](const testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

// A bag the ledger finds unchanged, written by a mailer after the walk's search and before its
// ledger line: the line is the one the test compared, so the next run processes what was added.
// The mailer writes while the run lists bags that sort first: a corrupted bag (each run lists it)
// and a gathering bag written anew since the last run.
TEST(HostileInput, BagsWrittenBetweenTheirLedgerTestAndTheirLine) {
  Area a;
  const std::string inner = zipBytes({{"B0000101.010", zipBytes({{"M0000001.010", message()}}, "first")}}, "first");
  a.put("MAILOUT/B0000100.010", "not an archive at all");
  a.put("MAILOUT/G0000100.010", inner);
  a.put("MAILOUT/B0000300.010", zipBytes({{"M0000001.010", message()}}, "busy"));
  a.put("MAILOUT/G0000400.010",
        zipBytes({{"B0000401.010", zipBytes({{"M0000001.010", message()}}, "inner")}}, "gathering"));
  a.put("LATE/" + std::string(kLateName), lateMessage());
  a.put("LATE/B0000402.010", zipBytes({{"M0000001.010", lateMessage()}}, "late inner"));
  ASSERT_EQ(a.quillfen({"/NOMSG"}).exitCode, 0);
  ASSERT_TRUE(a.ledgerNames("B0000300.010") && a.ledgerNames("G0000400.010"));
  a.put("MAILOUT/G0000100.010", zipBytes({{"B0000101.010", zipBytes({{"M0000001.010", message()}}, "first")}}, "anew"));

  const std::string zip = "/usr/bin/zip -qj '";
  const std::string program = a.quillfenWith(
      "pkunzip", "case \"$*\" in\n  -v*B0000100.010*) " + zip + a.path("MAILOUT/B0000300.010") + "' '" +
                     a.path("LATE/" + std::string(kLateName)) + "';;\n  -v*G0000100.010) " + zip +
                     a.path("MAILOUT/G0000400.010") + "' '" + a.path("LATE/B0000402.010") +
                     "';;\nesac\nexec \"$REAL\" \"$@\"");
  ProgramResult result = a.quillfen({"/NOMSG"}, program);
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_TRUE(a.logHas("B0000300.010 - No Change Since Last Quillfen Run")) << testing::PrintToString(a.lastRunLog());
  EXPECT_TRUE(a.logHas("G0000400.010 - No Change Since Last Quillfen Run")) << testing::PrintToString(a.lastRunLog());

  result = a.quillfen({"/NOMSG"});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_TRUE(a.routedTo(a.zipMember("MAILOUT/B0000300.010", kLateName), "300")) << testing::PrintToString(a.lastRunLog());
  EXPECT_TRUE(a.logHas("   B0000402.010 - late inner")) << testing::PrintToString(a.lastRunLog());
}

}  // namespace
