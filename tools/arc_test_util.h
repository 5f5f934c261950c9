// Helpers of the ARC tests: temporary folders, running programs without a shell, building archives
// by hand, and test-only encoders for the methods the codec reads but never writes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace arctest {

using Bytes = std::vector<uint8_t>;

// A temporary folder, removed with everything in it at the end of the test.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

struct RunResult {
  int status = -1;  // exit status, or 128 + signal
  std::string out;
  std::string err;
  long peakMemoryKb = 0;  // the largest resident size the program reached
};

// Runs `argv` (argv[0] a path, or a name looked up on PATH) in `folder` with `input` on standard
// input (an empty input is /dev/null) and waits for it.
RunResult run(const std::vector<std::string>& argv, const std::string& folder = ".",
              const std::string& input = "");

// The same in two steps: start the program, then wait for it and collect what it wrote.
struct Started {
  int pid = -1;
  int inFd = -1, outFd = -1, errFd = -1;
};
Started start(const std::vector<std::string>& argv, const std::string& folder = ".",
              const std::string& input = "");
RunResult finish(const Started& started);
// The path of one of our programs in the build.
std::string tool(const std::string& name);
// Whether a program is on PATH.
bool onPath(const std::string& name);

void writeFile(const std::string& path, const Bytes& data);
void writeFile(const std::string& path, const std::string& text);
Bytes readFile(const std::string& path);
bool exists(const std::string& path);
// The names in a folder, sorted, without "." and "..".
std::vector<std::string> listFolder(const std::string& path);

Bytes bytesOf(const std::string& text);
// Sample data: text with repetitions, runs of 0x90 and other bytes, and noise, `size` bytes long.
Bytes sampleData(size_t size, unsigned seed);
// Bytes that nothing compresses.
Bytes noise(size_t size, unsigned seed);
// Bytes unevenly spread, with few repeated strings: Huffman coding gains, LZW hardly.
Bytes unevenBytes(size_t size, unsigned seed);

// A member built by hand: any name (13 bytes at most, NUL added when shorter), method and data;
// the CRC and original size given explicitly so that tests can falsify them.
struct RawMember {
  std::string name;
  uint8_t method = 2;
  Bytes data;
  uint16_t crc = 0;
  uint32_t originalSize = 0;
};
RawMember storedMember(const std::string& name, const Bytes& content);
// Header plus data of the members, then the end marker (no comment).
Bytes buildArchive(const std::vector<RawMember>& members);

// Test-only encoders: squeezing (method 4 data from run-coded input) and the early hashed crunch
// (method 5 data; method 6 is the same over run-coded input).
Bytes squeeze(const Bytes& packed);
Bytes crunchHashed(const Bytes& input);

}  // namespace arctest
