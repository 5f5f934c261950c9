// What each archiver program costs before it does anything: the mail program starts one for every
// listing, unpack and repack of a bag, and every shared library the loader must find, map and
// relocate costs about as much as a small listing. Each loads the C library, and the ZIP pair the
// system's zlib, and nothing else (in the Release build: the sanitizer build adds its runtimes).
#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "tests/fixtures/arc_test_util.h"

namespace {

// The libraries the program at `path` names to the loader (DT_NEEDED), as readelf shows them.
std::set<std::string> neededLibraries(const std::string& path) {
  arctest::RunResult r = arctest::run({"readelf", "-d", "-W", path});
  EXPECT_EQ(r.status, 0) << r.err;
  std::set<std::string> needed;
  std::istringstream lines(r.out);
  for (std::string line; std::getline(lines, line);) {
    size_t at = line.find("(NEEDED)");
    size_t open = line.find('[', at), close = line.find(']', open);
    if (at == std::string::npos || open == std::string::npos || close == std::string::npos) continue;
    std::string name = line.substr(open + 1, close - open - 1);
    if (name.compare(0, 3, "ld-") != 0) needed.insert(name);  // the loader itself, of this machine's kind
  }
  return needed;
}

TEST(ArchiverStart, EachLoadsTheCLibraryAndTheZipPairZlibAndNothingElse) {
  if (!arctest::onPath("readelf")) GTEST_SKIP() << "readelf is not installed";
  const std::set<std::string> arcPair = {"libc.so.6"};
  std::set<std::string> zipPair = arcPair;
  zipPair.insert("libz.so.1");
  for (const char* program : {"pkzip", "pkunzip"}) EXPECT_EQ(neededLibraries(arctest::tool(program)), zipPair) << program;
  for (const char* program : {"pkarc", "pkxarc"}) EXPECT_EQ(neededLibraries(arctest::tool(program)), arcPair) << program;
}

}  // namespace
