#include "arc/arc_codec.h"

#include <gtest/gtest.h>

#include <random>

#include "tests/fixtures/arc_test_util.h"

namespace {

using arctest::Bytes;
using arctest::bytesOf;

// Decodes `data` as the one member of an archive, stored as `method` and said to hold `size`
// bytes whose CRC is that of `original`.
int decodeRaw(uint8_t method, const Bytes& data, const Bytes& original, size_t size, Bytes* out) {
  arctest::RawMember raw{"X.TXT", method, data, tools::crc16(original), static_cast<uint32_t>(size)};
  Bytes archive = arctest::buildArchive({raw});
  tools::ArcArchive read;
  int status = tools::readArchive(archive, &read);
  return status == tools::ARC_OK ? tools::extractMember(archive, read.entries[0], out) : status;
}

TEST(ArcCodec, Crc16IsTheArcCheck) {
  EXPECT_EQ(tools::crc16(bytesOf("123456789")), 0xBB3D);
  EXPECT_EQ(tools::crc16(Bytes{}), 0);
}

// The CRC goes eight bytes at a time with a byte-wise tail: every length and every split of the
// data into two calls agrees with the CRC taken bit by bit.
TEST(ArcCodec, Crc16InSlicesAgreesWithTheBitwiseDefinition) {
  auto bitwise = [](const uint8_t* data, size_t size) {
    uint16_t crc = 0;
    for (size_t i = 0; i < size; ++i) {
      crc ^= data[i];
      for (int bit = 0; bit < 8; ++bit) crc = static_cast<uint16_t>((crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1);
    }
    return crc;
  };
  std::mt19937 random(28);
  Bytes data(70);
  for (uint8_t& b : data) b = static_cast<uint8_t>(random());
  for (size_t size = 0; size <= data.size(); ++size) {
    uint16_t expected = bitwise(data.data(), size);
    ASSERT_EQ(tools::crc16(data.data(), size), expected) << size;
    for (size_t split = 0; split <= size; ++split) {
      ASSERT_EQ(tools::crc16(data.data() + split, size - split, tools::crc16(data.data(), split)), expected)
          << size << " split at " << split;
    }
  }
}

TEST(ArcCodec, RunCodingEdgeCases) {
  struct Case {
    Bytes input;
    Bytes packed;
  } cases[] = {
      {{}, {}},
      {{'A'}, {'A'}},
      {{'A', 'A'}, {'A', 'A'}},
      {{'A', 'A', 'A'}, {'A', 0x90, 3}},
      {{0x90}, {0x90, 0}},
      {{0x90, 0x90, 0x90}, {0x90, 0, 0x90, 0, 0x90, 0}},  // a literal 0x90 is never repeated
      {{'A', 0x90, 'A'}, {'A', 0x90, 0, 'A'}},
      {Bytes(255, 'x'), {'x', 0x90, 255}},
      {Bytes(256, 'x'), {'x', 0x90, 255, 'x'}},
      {Bytes(300, 'x'), {'x', 0x90, 255, 'x', 0x90, 45}},
      {Bytes(510, 0), {0, 0x90, 255, 0, 0x90, 255}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(tools::packRuns(c.input), c.packed);
    Bytes back;
    ASSERT_EQ(tools::unpackRuns(c.packed.data(), c.packed.size(), c.input.size(), &back), tools::ARC_OK);
    EXPECT_EQ(back, c.input);
  }
}

// Text goes through the run coder eight bytes at a time: runs and literal 0x90 bytes at every
// place of such a stretch, and at the very end, come out as the byte-by-byte coding has them.
TEST(ArcCodec, RunCodingOfTextAgreesWithTheByteByByteRule) {
  auto byteByByte = [](const Bytes& data) {
    Bytes out;
    for (size_t i = 0; i < data.size();) {
      uint8_t c = data[i];
      if (c == 0x90) {
        out.insert(out.end(), {0x90, 0});
        ++i;
        continue;
      }
      size_t run = 1;
      while (i + run < data.size() && run < 255 && data[i + run] == c) ++run;
      out.push_back(c);
      if (run == 2) out.push_back(c);
      if (run > 2) out.insert(out.end(), {0x90, static_cast<uint8_t>(run)});
      i += run;
    }
    return out;
  };
  std::mt19937 random(90);
  for (int round = 0; round < 2000; ++round) {
    Bytes data(random() % 40);
    for (uint8_t& b : data) b = static_cast<uint8_t>('a' + random() % 20);
    // A run of 3 to 4 or of 250 to 260, or a literal 0x90, somewhere.
    if (!data.empty()) {
      size_t at = random() % data.size();
      uint8_t what = random() % 4 == 0 ? 0x90 : static_cast<uint8_t>('a' + random() % 20);
      size_t length = random() % 8 == 0 ? 250 + random() % 11 : 1 + random() % 4;
      data.insert(data.begin() + static_cast<long>(at), length, what);
    }
    ASSERT_EQ(tools::packRuns(data), byteByByte(data)) << round;
  }
}

TEST(ArcCodec, RunDecodingRefusesBadData) {
  Bytes out;
  Bytes dangling = {'A', 0x90};
  EXPECT_EQ(tools::unpackRuns(dangling.data(), dangling.size(), 100, &out), tools::ARC_BAD_DATA);
  Bytes noPrevious = {0x90, 5};
  EXPECT_EQ(tools::unpackRuns(noPrevious.data(), noPrevious.size(), 100, &out), tools::ARC_BAD_DATA);
  // Decoding stops at the stated length: arc's squeezer leaves a stray run behind the data.
  Bytes tooLong = {'A', 0x90, 200, 'B'};
  ASSERT_EQ(tools::unpackRuns(tooLong.data(), tooLong.size(), 100, &out), tools::ARC_OK);
  EXPECT_EQ(out, Bytes(100, 'A'));
  // A run after a literal 0x90 repeats the byte before the literal, as the format's readers do.
  Bytes afterLiteral = {'A', 0x90, 0, 0x90, 4};
  ASSERT_EQ(tools::unpackRuns(afterLiteral.data(), afterLiteral.size(), 100, &out), tools::ARC_OK);
  EXPECT_EQ(out, (Bytes{'A', 0x90, 'A', 'A', 'A'}));
}

// An archive of members written by the codec, read back.
Bytes archiveOf(const std::vector<std::pair<std::string, Bytes>>& files, const std::string& comment) {
  Bytes archive;
  for (const auto& [name, data] : files) {
    tools::NewMember m;
    m.name = name;
    m.date = 0x5D95;
    m.time = 0x7060;
    m.data = &data;
    tools::appendNewMember(m, &archive);
  }
  tools::appendEnd(comment, &archive);
  return archive;
}

TEST(ArcCodec, WrittenMembersReadBack) {
  Bytes text = arctest::sampleData(20000, 1);
  Bytes noise(1000);
  std::mt19937 random(2);
  for (uint8_t& b : noise) b = static_cast<uint8_t>(random());
  Bytes empty;
  Bytes archive = archiveOf({{"M1.TXT", text}, {"NOISE.BIN", noise}, {"EMPTY", empty}}, "");
  tools::ArcArchive read;
  ASSERT_EQ(tools::readArchive(archive, &read), tools::ARC_OK);
  ASSERT_EQ(read.entries.size(), 3u);
  EXPECT_FALSE(read.hasComment);
  EXPECT_TRUE(read.entries[0].method == 8 || read.entries[0].method == 9);  // LZW beats packing
  EXPECT_LT(read.entries[0].packedSize, tools::packRuns(text).size());
  EXPECT_EQ(read.entries[1].method, 2);  // stored: nothing makes it smaller
  EXPECT_EQ(read.entries[1].packedSize, noise.size());
  EXPECT_EQ(read.entries[2].name, "EMPTY");
  EXPECT_EQ(read.entries[0].date, 0x5D95);
  EXPECT_EQ(read.entries[0].time, 0x7060);
  const Bytes* originals[] = {&text, &noise, &empty};
  for (size_t i = 0; i < 3; ++i) {
    Bytes out;
    EXPECT_EQ(tools::extractMember(archive, read.entries[i], &out), tools::ARC_OK);
    EXPECT_EQ(out, *originals[i]);
  }
}

TEST(ArcCodec, CommentTrailer) {
  std::string comment = "| < > & ; % $( ) `x` \x80\xFF";
  Bytes data = bytesOf("hello");
  Bytes archive = archiveOf({{"A.TXT", data}}, comment);
  tools::ArcArchive read;
  ASSERT_EQ(tools::readArchive(archive, &read), tools::ARC_OK);
  EXPECT_TRUE(read.hasComment);
  EXPECT_EQ(read.comment, comment);
  // Trailer: 32-byte field, 8-byte descriptor, signature, offset of the descriptor.
  size_t n = archive.size();
  ASSERT_GE(n, 48u);
  EXPECT_EQ(Bytes(archive.end() - 8, archive.end() - 4), (Bytes{0x50, 0x4B, 0xAA, 0x55}));
  uint32_t descriptor = archive[n - 4] | archive[n - 3] << 8 | archive[n - 2] << 16 | archive[n - 1] << 24;
  EXPECT_EQ(descriptor, n - 16);
  EXPECT_EQ(archive[descriptor - 34], 0x1A);  // the end marker stands before the comment field
  EXPECT_EQ(archive[descriptor - 33], 0x00);

  // At most 32 bytes are kept.
  Bytes longer = archiveOf({{"A.TXT", data}}, std::string(40, 'c'));
  ASSERT_EQ(tools::readArchive(longer, &read), tools::ARC_OK);
  EXPECT_EQ(read.comment, std::string(32, 'c'));

  // A damaged descriptor means no comment, not a damaged archive.
  Bytes damaged = archive;
  damaged[descriptor + 3] ^= 1;  // the length no longer matches the CRC
  ASSERT_EQ(tools::readArchive(damaged, &read), tools::ARC_OK);
  EXPECT_FALSE(read.hasComment);
}

TEST(ArcCodec, DamagedDirectories) {
  Bytes data = bytesOf("some message text");
  Bytes archive = archiveOf({{"A.TXT", data}, {"B.TXT", data}}, "");
  tools::ArcArchive read;
  for (size_t cut = 1; cut < archive.size(); ++cut) {
    Bytes truncated(archive.begin(), archive.begin() + cut);
    int status = tools::readArchive(truncated, &read);
    EXPECT_TRUE(status == tools::ARC_TRUNCATED || status == tools::ARC_NOT_ARCHIVE) << cut;
  }
  Bytes misplaced = archive;
  misplaced[29 + data.size()] = 'X';  // where the second header should begin
  EXPECT_EQ(tools::readArchive(misplaced, &read), tools::ARC_BAD_HEADER);
  EXPECT_EQ(read.entries.size(), 1u);
  EXPECT_EQ(tools::readArchive(bytesOf("PK\3\4 not an arc"), &read), tools::ARC_NOT_ARCHIVE);
  EXPECT_EQ(tools::readArchive(Bytes{}, &read), tools::ARC_NOT_ARCHIVE);
}

// Members of the methods the codec only reads, made by the tests' own encoders.
TEST(ArcCodec, SqueezedAndHashedCrunchDecode) {
  for (size_t size : {size_t{0}, size_t{1}, size_t{700}, size_t{60000}}) {
    Bytes original = arctest::sampleData(size, static_cast<unsigned>(size));
    Bytes packed = tools::packRuns(original);
    struct Method {
      uint8_t method;
      Bytes data;
    } methods[] = {{4, arctest::squeeze(packed)},
                   {5, arctest::crunchHashed(original)},
                   {6, arctest::crunchHashed(packed)}};
    for (const Method& m : methods) {
      Bytes out;
      EXPECT_EQ(decodeRaw(m.method, m.data, original, original.size(), &out), tools::ARC_OK)
          << "method " << int(m.method) << " size " << size;
      EXPECT_EQ(out, original) << "method " << int(m.method) << " size " << size;
    }
  }
}

// The decoders hand their output on in blocks: bytes behind a member's complete data are leftover
// and never damage, wherever they fall in a block; the same data asked for more is damaged.
TEST(ArcCodec, LeftoverBehindTheDataIsNoDamageAndShortDataIs) {
  for (size_t size : {size_t{1}, size_t{2000}, size_t{40000}}) {
    Bytes original = arctest::sampleData(size, static_cast<unsigned>(size));
    Bytes packed = tools::packRuns(original);
    Bytes crunched = tools::crunchDynamic(packed.data(), packed.size(), 12);
    crunched.insert(crunched.begin(), 12);
    struct Method {
      uint8_t method;
      Bytes data;
    } methods[] = {{3, packed},
                   {4, arctest::squeeze(packed)},
                   {5, arctest::crunchHashed(original)},
                   {6, arctest::crunchHashed(packed)},
                   {8, crunched},
                   {9, tools::crunchDynamic(original.data(), original.size(), 13)}};
    for (const Method& m : methods) {
      for (uint8_t junk : {0x00, 0x90, 0xFF}) {
        Bytes data = m.data;
        data.insert(data.end(), 9, junk);
        Bytes out;
        EXPECT_EQ(decodeRaw(m.method, data, original, original.size(), &out), tools::ARC_OK)
            << "method " << int(m.method) << " size " << size << " junk " << int(junk);
        EXPECT_EQ(out, original);
      }
      Bytes out;
      EXPECT_NE(decodeRaw(m.method, m.data, original, original.size() + 100, &out), tools::ARC_OK) << int(m.method);
      EXPECT_EQ(out, original) << "what came before the end is handed on whole, method " << int(m.method);
    }
  }
}

// Garbage in any method decodes to an error or to some bytes, never past the stated length.
TEST(ArcCodec, GarbageNeverCrashes) {
  std::mt19937 random(3);
  for (int round = 0; round < 300; ++round) {
    Bytes junk(random() % 600);
    for (uint8_t& b : junk) b = static_cast<uint8_t>(random());
    if (!junk.empty() && round % 3 == 0) junk[0] = 12;  // a plausible width byte for method 8
    for (uint8_t method : {3, 4, 5, 6, 8, 9}) {
      arctest::RawMember raw{"J.BIN", method, junk, 0, static_cast<uint32_t>(random() % 5000)};
      Bytes archive = arctest::buildArchive({raw});
      tools::ArcArchive read;
      ASSERT_EQ(tools::readArchive(archive, &read), tools::ARC_OK);
      Bytes out;
      int status = tools::extractMember(archive, read.entries[0], &out);
      EXPECT_LE(out.size(), raw.originalSize);
      if (status == tools::ARC_OK) {
        EXPECT_EQ(tools::crc16(out), 0);
      }
    }
  }
}

TEST(ArcCodec, HeadersAskingForTooMuchAreRefused) {
  arctest::RawMember raw{"HUGE.BIN", 8, {12, 0, 0}, 0, 0xFFFFFFF0u};
  Bytes archive = arctest::buildArchive({raw});
  tools::ArcArchive read;
  ASSERT_EQ(tools::readArchive(archive, &read), tools::ARC_OK);
  Bytes out;
  EXPECT_EQ(tools::extractMember(archive, read.entries[0], &out), tools::ARC_TOO_LARGE);
}

}  // namespace
