// pkzip and pkunzip against independent ZIP tools, both ways: Info-ZIP zip/unzip and Python's
// zipfile.
#include <gtest/gtest.h>
#include <time.h>
#include <utime.h>

#include "tests/fixtures/zip_test_support.h"

namespace {

using ziptest::Result;
using ziptest::Scratch;

// The stored archive comment, as Python reads it, in hex.
std::string commentHex(const Scratch& scratch, const std::string& archive) {
  Result r = scratch.python("import zipfile\nprint(zipfile.ZipFile('" + archive +
                            "').comment.hex())\n");
  return r.out.substr(0, r.out.find('\n'));
}

std::string hex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

TEST(ZipInterop, OurArchivesPassUnzipAndShowTheirComment) {
  Scratch scratch;
  scratch.write("H/M0000001.010", "FROM: A\r\n  TO: B\r\n  Route: 1/1\r\n");
  scratch.write("H/M0000002.010", std::string(5000, 'q'));
  scratch.write("H/README", "not a message");
  Result zipped =
      scratch.run({"pkzip", "-z", "-m", scratch.path("B0001201.010"), scratch.path("H/m*.*")},
                  "Net mail from 1:2/3");
  ASSERT_EQ(zipped.status, 0) << zipped.err;
  // Moved: the messages are gone, the other file stays.
  EXPECT_FALSE(scratch.has("H/M0000001.010"));
  EXPECT_FALSE(scratch.has("H/M0000002.010"));
  EXPECT_TRUE(scratch.has("H/README"));

  Result tested = scratch.run({"unzip", "-t", "B0001201.010"});
  EXPECT_EQ(tested.status, 0) << tested.out;
  Result comment = scratch.run({"unzip", "-z", "B0001201.010"});
  EXPECT_NE(comment.out.find("\nNet mail from 1:2/3"), std::string::npos) << comment.out;
  EXPECT_EQ(commentHex(scratch, "B0001201.010"), hex("Net mail from 1:2/3"));

  // Deflated, with DOS attributes and the files' DOS date.
  Result details = scratch.python(R"(
import zipfile
for i in zipfile.ZipFile("B0001201.010").infolist():
    print(i.filename, i.compress_type, i.create_system, i.external_attr, i.date_time[0])
)");
  EXPECT_NE(details.out.find("M0000001.010 8 0 32 20"), std::string::npos) << details.out;
  EXPECT_NE(details.out.find("M0000002.010 8 0 32 20"), std::string::npos) << details.out;
}

// Info-ZIP and Python archives are listed, extracted and repacked with their comment intact.
TEST(ZipInterop, ForeignArchivesAreListedExtractedAndRepacked) {
  Scratch scratch;
  scratch.write("src/M0000001.010", "first message\r\n");
  scratch.write("src/M0000002.010", "second message\r\n");
  scratch.write("src/R0000001.TXT", "not a message, stays in the bag\r\n");
  ASSERT_EQ(scratch.run({"zip", "-q", "-z", "../B0000001.IZP", "M0000001.010", "M0000002.010",
                         "R0000001.TXT"},
                        "Info-ZIP comment\n", "src").status, 0);
  ASSERT_EQ(scratch.python(R"(
import zipfile
z = zipfile.ZipFile("B0000001.PYZ", "w", zipfile.ZIP_DEFLATED)
z.writestr("m0000001.010", b"first message\r\n")
z.writestr("M0000002.010", b"second message\r\n")
z.writestr("R0000001.TXT", b"not a message, stays in the bag\r\n")
z.comment = b"\xb0\xb1 Python \xdb comment"
z.close()
)").status, 0);

  const std::vector<std::pair<std::string, std::string>> bags = {
      {"B0000001.IZP", "Info-ZIP comment"}, {"B0000001.PYZ", "\xb0\xb1 Python \xdb comment"}};
  for (const auto& [bag, comment] : bags) {
    SCOPED_TRACE(bag);
    Result listed = scratch.run({"pkunzip", "-v", scratch.path(bag)});
    EXPECT_EQ(listed.status, 0);
    EXPECT_EQ(listed.out.substr(0, listed.out.find('\n')), "Searching ZIP: " + bag + " - " + comment);

    scratch.folder("work");
    Result unpacked = scratch.run({"pkunzip", "-o", scratch.path(bag), "M*.*"}, "", "work");
    EXPECT_EQ(unpacked.status, 0) << unpacked.err;
    EXPECT_EQ(scratch.read("work/M0000001.010"), "first message\r\n");
    EXPECT_EQ(scratch.read("work/M0000002.010"), "second message\r\n");
    EXPECT_FALSE(scratch.has("work/R0000001.TXT"));

    scratch.write("work/M0000001.010", "first message, route brought up to date\r\n");
    // The replaced member shows its new date to unzip too, not a time stamp of the old one.
    struct tm when = {};
    when.tm_year = 2001 - 1900, when.tm_mon = 1, when.tm_mday = 3, when.tm_hour = 4, when.tm_min = 5;
    time_t stamp = mktime(&when);
    struct utimbuf times = {stamp, stamp};
    ASSERT_EQ(utime(scratch.path("work/M0000001.010").c_str(), &times), 0);
    Result repacked = scratch.run({"pkzip", "-m", scratch.path(bag), scratch.path("work/M*.*")});
    EXPECT_EQ(repacked.status, 0) << repacked.err;
    EXPECT_EQ(commentHex(scratch, bag), hex(comment));
    Result contents = scratch.python("import zipfile\nz = zipfile.ZipFile('" + bag +
                                     "')\nprint(sorted((i.filename, z.read(i)) for i in "
                                     "z.infolist()))\n");
    EXPECT_EQ(contents.out.find("m0000001.010"), std::string::npos) << "replaced whatever its case";
    EXPECT_NE(contents.out.find("route brought up to date"), std::string::npos) << contents.out;
    EXPECT_NE(contents.out.find("stays in the bag"), std::string::npos) << contents.out;
    EXPECT_EQ(scratch.run({"unzip", "-tq", bag}).status, 0);
    Result dated = scratch.run({"unzip", "-l", bag, "M0000001.010"});
    EXPECT_NE(dated.out.find("2001-02-03 04:05"), std::string::npos) << dated.out;
  }
}

// Large members are deflated in blocks of 64 KiB side by side; each block reaches back into the
// one before it (a 30,000-byte random run repeated, so that every cut falls inside a match) and
// every size around a cut reads back whole: one byte past 256 KiB (the smallest member cut), a
// byte short of, at and a byte past a multiple of the block, a long one, and random bytes.
TEST(ZipInterop, LargeMembersDeflatedInBlocksReadBackEverywhere) {
  Scratch scratch;
  const std::vector<std::pair<std::string, int>> members = {
      {"M0000001.010", (256 << 10) + 1}, {"M0000002.010", (5 << 16) - 1},
      {"M0000003.010", 5 << 16},         {"M0000004.010", (5 << 16) + 1},
      {"M0000005.010", (3 << 20) + 17},  {"M0000006.RND", (5 << 16) + 1}};
  std::string script = "import random\nrng = random.Random(7)\nrun = rng.randbytes(30000)\n";
  for (const auto& [name, size] : members)
    script += "open('H/" + name + "', 'wb').write(" +
              (name.find("RND") != std::string::npos ? "rng.randbytes(" + std::to_string(size) + ")"
                                                      : "(run * 200)[:" + std::to_string(size) + "]") +
              ")\nopen('" + name + ".kept', 'wb').write(open('H/" + name + "', 'rb').read())\n";
  scratch.folder("H");
  ASSERT_EQ(scratch.python(script).status, 0);

  Result zipped = scratch.run({"pkzip", "-m", "B0001201.010", "H/M*.*"});
  ASSERT_EQ(zipped.status, 0) << zipped.err;
  // Another member added: the large ones are copied from the archive as it stood, in pieces of
  // every size libzip reads.
  scratch.write("H/M0000007.010", "one more message\r\n");
  ASSERT_EQ(scratch.run({"pkzip", "-m", "B0001201.010", "H/M0000007.010"}).status, 0);
  Result tested = scratch.run({"unzip", "-t", "B0001201.010"});
  EXPECT_EQ(tested.status, 0) << tested.out;
  EXPECT_NE(tested.out.find("M0000007.010"), std::string::npos) << tested.out;
  scratch.folder("work");
  ASSERT_EQ(scratch.run({"pkunzip", scratch.path("B0001201.010")}, "", "work").status, 0);
  for (const auto& [name, size] : members) {
    SCOPED_TRACE(name);
    const std::string kept = scratch.read(name + ".kept");
    ASSERT_EQ(kept.size(), static_cast<size_t>(size));
    EXPECT_TRUE(scratch.read("work/" + name) == kept) << "pkunzip";
    Result read = scratch.python("import zipfile\nz = zipfile.ZipFile('B0001201.010')\n"
                                 "i = z.getinfo('" + name + "')\n"
                                 "print(z.read(i) == open('" + name + ".kept', 'rb').read(),\n"
                                 "      i.compress_size < i.file_size)\n");
    EXPECT_EQ(read.out, name.find("RND") != std::string::npos ? "True False\n" : "True True\n")
        << read.err;
  }
}

TEST(ZipInterop, CommentBytesReachTheArchiveAsTheyAre) {
  Scratch scratch;
  scratch.write("M0000001.010", "text");
  const std::string comment = "a|b <c> d&e; 100% $(rm -rf x) `touch PWNED` \x80\xfe\x01 end";
  Result zipped = scratch.run({"pkzip", "-z", "B0000001.010", "M0000001.010"}, comment);
  ASSERT_EQ(zipped.status, 0) << zipped.err;
  EXPECT_EQ(commentHex(scratch, "B0000001.010"), hex(comment));
  EXPECT_FALSE(scratch.has("PWNED"));

  // The whole input is the comment, every line and line end of it; pkunzip -z gives it back as it
  // is, and the listing shows it on one line.
  const std::string lines = "Netmail for 10/1\r\nPacked by FooMail 2.1\r\nCall 555-0100\r\n";
  scratch.run({"pkzip", "-z", "B0000001.010"}, lines);
  EXPECT_EQ(commentHex(scratch, "B0000001.010"), hex(lines));
  EXPECT_EQ(scratch.run({"pkunzip", "-z", "B0000001.010"}).out, lines);
  EXPECT_EQ(scratch.run({"pkunzip", "-v", "B0000001.010"}).out.rfind(
                "Searching ZIP: B0000001.010 - Netmail for 10/1??Packed by FooMail 2.1??Call 555-0100??\n\n", 0),
            0u);
  // A comment is kept up to its first NUL.
  scratch.run({"pkzip", "-z", "B0000001.010"}, std::string("kept\0dropped", 12));
  EXPECT_EQ(scratch.run({"pkunzip", "-z", "B0000001.010"}).out, "kept");
  EXPECT_EQ(scratch.run({"pkunzip", "-v", "B0000001.010"}).out.rfind("Searching ZIP: B0000001.010 - kept\n", 0), 0u);
  // More than a ZIP comment holds is refused, and the archive keeps the comment it had.
  EXPECT_NE(scratch.run({"pkzip", "-z", "B0000001.010"}, std::string(65536, 'c')).status, 0);
  EXPECT_EQ(scratch.run({"pkunzip", "-z", "B0000001.010"}).out, "kept");
  // An empty input removes it.
  scratch.run({"pkzip", "-z", "B0000001.010"}, "");
  EXPECT_EQ(commentHex(scratch, "B0000001.010"), "");
  EXPECT_EQ(scratch.run({"pkunzip", "-z", "B0000001.010"}).out, "");
  EXPECT_EQ(scratch.run({"unzip", "-tq", "B0000001.010"}).status, 0);
}

TEST(ZipInterop, DeletingMembersKeepsTheRestAndTheLastLeavesAnEmptyArchive) {
  Scratch scratch;
  for (const char* name : {"B0000001.010", "B0000002.010", "G0000003.010", "NOTE.TXT"})
    scratch.write(name, std::string("contents of ") + name);
  ASSERT_EQ(scratch.run({"pkzip", "-z", "G0000009.010", "*.*"}, "gathering").status, 0);

  EXPECT_EQ(scratch.run({"pkzip", "-d", "G0000009.010", "b0000002.010"}).status, 0);
  Result left = scratch.run({"unzip", "-Z1", "G0000009.010"});
  EXPECT_EQ(left.out, "B0000001.010\nG0000003.010\nNOTE.TXT\n");
  EXPECT_NE(scratch.run({"pkzip", "-d", "G0000009.010", "X*.*"}).status, 0) << "nothing matched";

  EXPECT_EQ(scratch.run({"pkzip", "-d", "G0000009.010", "*.*"}).status, 0);
  ASSERT_TRUE(scratch.has("G0000009.010"));
  EXPECT_EQ(commentHex(scratch, "G0000009.010"), hex("gathering"));
  Result listed = scratch.run({"pkunzip", "-v", "G0000009.010"});
  EXPECT_EQ(listed.status, 0);
  EXPECT_EQ(listed.out.substr(0, listed.out.find('\n')), "Searching ZIP: G0000009.010 - gathering");
  // And an empty archive takes members again.
  EXPECT_EQ(scratch.run({"pkzip", "G0000009.010", "NOTE.TXT"}).status, 0);
  EXPECT_EQ(scratch.run({"unzip", "-Z1", "G0000009.010"}).out, "NOTE.TXT\n");
  EXPECT_EQ(commentHex(scratch, "G0000009.010"), hex("gathering"));
}

}  // namespace
