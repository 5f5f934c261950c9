// pkzip compresses every member at its one level, whether the member is new or replaces one of
// the same name, and whether the file is deflated whole or as it is read.
#include <gtest/gtest.h>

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

// "size level6 level9 same": the member's compressed size, what zlib makes of its data at levels
// 6 and 9 with Info-ZIP's settings, and whether the member holds the file's data.
std::string sizes(const Scratch& scratch, const std::string& archive) {
  return scratch
      .python("import zipfile, zlib\n"
              "def deflated(data, level):\n"
              "    z = zlib.compressobj(level, zlib.DEFLATED, -15, 8)\n"
              "    return len(z.compress(data) + z.flush())\n"
              "z = zipfile.ZipFile('" + archive + "')\n"
              "i = z.getinfo('M0000001.010')\n"
              "data = z.read(i)\n"
              "print(i.compress_size, deflated(data, 6), deflated(data, 9),\n"
              "      data == open('M0000001.010.kept', 'rb').read())\n")
      .out;
}

TEST(ZipDeflate, NewAndReplacedMembersComeOutAtLevelSix) {
  // Below and above the size that is deflated whole.
  for (int size : {40 << 10, 1500 << 10}) {
    SCOPED_TRACE(size);
    Scratch scratch;
    scratch.folder("H");
    for (int round = 0; round < 2; ++round) {  // the first adds the member, the second replaces it
      SCOPED_TRACE(round);
      writeMessage(scratch, size, round + 1);
      scratch.write("M0000001.010.kept", scratch.read("H/M0000001.010"));
      Result zipped = scratch.run({"pkzip", "-m", "B0001201.010", "H/M0000001.010"});
      ASSERT_EQ(zipped.status, 0) << zipped.err;
      std::string figures = sizes(scratch, "B0001201.010");
      int actual = 0, level6 = 0, level9 = 0;
      char same[8] = {};
      ASSERT_EQ(std::sscanf(figures.c_str(), "%d %d %d %7s", &actual, &level6, &level9, same), 4)
          << figures;
      EXPECT_NE(level6, level9) << "the text does not tell the levels apart";
      EXPECT_EQ(actual, level6) << figures;
      EXPECT_STREQ(same, "True");
    }
    EXPECT_EQ(scratch.run({"unzip", "-tqq", "B0001201.010"}).status, 0);
  }
}

}  // namespace
