// The 8.3 name and pattern rules the drive and the archiver programs share.
#include "platform/dos_names.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(DosNames, TellsDosFileNames) {
  // "QUILLFEN.DAT" stands at both length limits, eight and three.
  for (const char* good : {"QUILLFEN.DAT", "QUILLFEN.$$$", "A", "a.b", "B0001201.010",
                           "ABC-_~!.#@(", "Q'{}^%&.`"})
    EXPECT_TRUE(isDosFileName(good)) << good;
  // "A.B.C" passes the length checks, its extension being the three characters "B.C", and fails on
  // the inner point. "LPT1.DAT" fails because the device check looks at the base alone.
  for (const char* bad : {"", "LONGNAME1.TXT", "A.TXTX", "A B.TXT", ".HIDDEN", "A.", "A.B.C",
                          "A*.TXT", "A?", "A\\B", "A/B", "A+B", "A;B", "A|B", "A\"B",
                          "\xC3\xA9.TXT", "CON", "nul.txt", "LPT1.DAT", "..", "."})
    EXPECT_FALSE(isDosFileName(bad)) << bad;
}

// "*" without a point leaves the extension blank, so it takes "README" but not "README.TXT".
// "M1234567.001" fails because the pattern's base has only six places and its seventh column is a
// blank.
TEST(DosNames, MatchesDosPatterns) {
  struct Case {
    const char* pattern;
    const char* name;
    bool matches;
  } cases[] = {
      {"*.*", "README", true},         {"*.*", "A.B", true},
      {"*", "README", true},           {"*", "README.TXT", false},
      {"B*.*", "B0001.ZIP", true},     {"b*.*", "B0001.ZIP", true},
      {"B*.*", "G0001.ZIP", false},    {"M?????.0??", "M12345.001", true},
      {"M?????.0??", "M1.0", true},    {"M?????.0??", "M1234567.001", false},
      {"?", "Q", true},                {"?", "QQ", false},
      {"B*X.ZIP", "BABC.ZIP", true},  // DOS ignores what follows a "*"
      {"*.ZIP", "A.ZI", false},        {"G0*.*", "G1.ZIP", false},
      {"QUILLFEN.DAT", "quillfen.dat", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(matchesDosPattern(c.pattern, c.name), c.matches) << c.pattern << " " << c.name;
}

}  // namespace
}  // namespace platform
