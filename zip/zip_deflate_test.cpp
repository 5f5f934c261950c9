// pkzip compresses every member at its one level, whether the member is new or replaces one of
// the same name, and whether the file is deflated whole, as it is read or in blocks side by side.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include "tests/fixtures/zip_test_support.h"

namespace {

using ziptest::Result;
using ziptest::Scratch;

// Writes H/M0000001.010 with `size` bytes of wordy text that compresses differently at each
// level (seed picks the words).
void writeMessage(const Scratch& scratch, int size, int seed) {
  Result made = scratch.python(
      "import random\n"
      "rng = random.Random(" + std::to_string(seed) + ")\n"
      "words = 'mail bag route node net sysop echo area reply origin hub point zone'.split()\n"
      "out = []\n"
      "total = 0\n"
      "while total < " + std::to_string(size) + ":\n"
      "    line = ' '.join(rng.choice(words) for _ in range(rng.randint(6, 12))) + '\\r\\n'\n"
      "    out.append(line)\n"
      "    total += len(line)\n"
      "open('H/M0000001.010', 'wb').write(''.join(out).encode())\n");
  ASSERT_EQ(made.status, 0) << made.err;
}

// "size level6 level9 blocks6 processors same": the member's compressed size; what zlib makes of
// its data at levels 6 and 9 with Info-ZIP's settings in one stream, and at level 6 cut into
// blocks of 64 KiB, each with the 32 KiB before it as its dictionary and ended by a sync flush
// but the last; how many processors this test may run on; whether the member holds the file's
// data.
std::string sizes(const Scratch& scratch, const std::string& archive) {
  return scratch
      .python("import os, zipfile, zlib\n"
              "def deflated(data, level):\n"
              "    z = zlib.compressobj(level, zlib.DEFLATED, -15, 8)\n"
              "    return len(z.compress(data) + z.flush())\n"
              "def blocks(data, size=64 << 10):\n"
              "    out = 0\n"
              "    for at in range(0, len(data) + 1, size):\n"
              "        before = {'zdict': data[at - 32768:at]} if at else {}\n"
              "        z = zlib.compressobj(6, zlib.DEFLATED, -15, 8, **before)\n"
              "        last = at + size > len(data)\n"
              "        out += len(z.compress(data[at:at + size]) +\n"
              "                   z.flush(zlib.Z_FINISH if last else zlib.Z_SYNC_FLUSH))\n"
              "    return out\n"
              "z = zipfile.ZipFile('" + archive + "')\n"
              "i = z.getinfo('M0000001.010')\n"
              "data = z.read(i)\n"
              "print(i.compress_size, deflated(data, 6), deflated(data, 9), blocks(data),\n"
              "      len(os.sched_getaffinity(0)),\n"
              "      data == open('M0000001.010.kept', 'rb').read())\n")
      .out;
}

// A member larger than 256 KiB is cut into blocks deflated side by side when there is more than
// one processor to run on, and deflated in one stream when there is one.
TEST(ZipDeflate, NewAndReplacedMembersComeOutAtLevelSix) {
  struct Case {
    int size;
    bool oneProcessor;
  };
  for (Case c : {Case{40 << 10, false}, Case{1500 << 10, false}, Case{1500 << 10, true}}) {
    SCOPED_TRACE(std::to_string(c.size) + (c.oneProcessor ? " on one processor" : ""));
    Scratch scratch;
    scratch.folder("H");
    for (int round = 0; round < 2; ++round) {  // the first adds the member, the second replaces it
      SCOPED_TRACE(round);
      writeMessage(scratch, c.size, round + 1);
      scratch.write("M0000001.010.kept", scratch.read("H/M0000001.010"));
      std::vector<std::string> command = {"pkzip", "-m", "B0001201.010", "H/M0000001.010"};
      if (c.oneProcessor) command = {"taskset", "-c", "0", ziptest::program("pkzip"), "-m",
                                     "B0001201.010", "H/M0000001.010"};
      Result zipped = scratch.run(command);
      ASSERT_EQ(zipped.status, 0) << zipped.err;
      std::string figures = sizes(scratch, "B0001201.010");
      int actual = 0, level6 = 0, level9 = 0, blocks6 = 0, processors = 0;
      char same[8] = {};
      ASSERT_EQ(std::sscanf(figures.c_str(), "%d %d %d %d %d %7s", &actual, &level6, &level9,
                            &blocks6, &processors, same), 6)
          << figures;
      EXPECT_NE(level6, level9) << "the text does not tell the levels apart";
      bool cut = c.size > (256 << 10) && processors > 1 && !c.oneProcessor;
      if (c.size > (256 << 10)) {
        EXPECT_NE(blocks6, level6) << "the blocks do not show";
      }
      EXPECT_EQ(actual, cut ? blocks6 : level6) << figures;
      EXPECT_STREQ(same, "True");
    }
    EXPECT_EQ(scratch.run({"unzip", "-tqq", "B0001201.010"}).status, 0);
  }
}

}  // namespace

// The blocks of a large member and their workers' memory go once the member is written: libzip
// keeps every member's source until the archive is done, and eight large members cost what one
// does. (Release build only: AddressSanitizer keeps freed memory aside rather than reuse it.)
TEST(ZipDeflate, ManyLargeMembersTakeTheMemoryOfOne) {
  Scratch scratch;
  scratch.folder("H");
  ASSERT_EQ(scratch.python("import random\n"
                           "rng = random.Random(3)\n"
                           "words = 'mail bag route node net echo area reply hub zone'.split()\n"
                           "for i in range(8):\n"
                           "    text = ' '.join(rng.choice(words) for _ in range(150000))\n"
                           "    open('H/M%07d.010' % i, 'w').write(text[:700000])\n")
                .status,
            0);
  // The peak of one run, in KiB.
  auto peak = [&scratch](const std::string& archive, const std::string& files) {
    pid_t child = scratch.start({"pkzip", archive, files});
    int status = 0;
    struct rusage usage {};
    if (child <= 0 || wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0)
      return -1L;
    return static_cast<long>(usage.ru_maxrss);
  };
  long one = peak("ONE.ZIP", "H/M0000000.010");
  long all = peak("ALL.ZIP", "H/M*.*");
  ASSERT_GT(one, 0);
  EXPECT_LT(all, one + 512) << "KiB, eight members against one (" << one << ")";
  EXPECT_EQ(scratch.run({"unzip", "-tqq", "ALL.ZIP"}).status, 0);
}
