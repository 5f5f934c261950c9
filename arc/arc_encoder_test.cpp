// The encoders of the written methods against the codec's decoders: LZW of methods 8 and 9, the
// squeezer, and the choice of the smallest method.
#include <gtest/gtest.h>

#include <random>

#include "arc/arc_codec.h"
#include "tests/fixtures/arc_test_util.h"

namespace {

using arctest::Bytes;

// Decodes `data` as a member of `method` holding `original`, through the codec's member reader.
Bytes decodeMember(uint8_t method, const Bytes& data, const Bytes& original, int* status) {
  arctest::RawMember raw{"X.BIN", method, data, tools::crc16(original),
                         static_cast<uint32_t>(original.size())};
  Bytes archive = arctest::buildArchive({raw});
  tools::ArcArchive read;
  Bytes out;
  *status = tools::readArchive(archive, &read);
  if (*status == tools::ARC_OK) *status = tools::extractMember(archive, read.entries[0], &out);
  return out;
}

// Inputs at the edges of the LZW coding: nothing, one byte, a string that is coded by the code
// being defined (aaa...), the first width changes (after 255 and 767 new codes of noise), a full
// table followed by different data (ratio checks, clear codes), and a megabyte of mixed data.
std::vector<Bytes> lzwInputs() {
  std::vector<Bytes> inputs = {{}, {'a'}, {'a', 'b'}, Bytes(1000, 'a'), arctest::bytesOf("abababababababab")};
  for (size_t size : {255, 256, 257, 511, 512, 513, 767, 768, 769, 1279, 1280, 4096, 8192})
    inputs.push_back(arctest::noise(size, static_cast<unsigned>(size)));
  Bytes changing = arctest::sampleData(30000, 1);
  Bytes more = arctest::noise(30000, 2);
  changing.insert(changing.end(), more.begin(), more.end());
  Bytes again = arctest::sampleData(30000, 3);
  changing.insert(changing.end(), again.begin(), again.end());
  inputs.push_back(changing);
  inputs.push_back(arctest::sampleData(1 << 20, 4));
  return inputs;
}

// Method 8 codes run-packed data with 12 bits after its width byte, method 9 the data itself with
// 13; both through the one encoder.
TEST(ArcEncoder, LzwRoundTripsAtBothWidths) {
  for (const Bytes& input : lzwInputs()) {
    Bytes packed = tools::packRuns(input);
    Bytes crunched = {12};
    Bytes lzw = tools::crunchDynamic(packed.data(), packed.size(), 12);
    crunched.insert(crunched.end(), lzw.begin(), lzw.end());
    Bytes squashed = tools::crunchDynamic(input.data(), input.size(), 13);
    for (auto [method, data] : {std::pair<uint8_t, const Bytes*>{8, &crunched}, {9, &squashed}}) {
      int status = -1;
      Bytes back = decodeMember(method, *data, input, &status);
      EXPECT_EQ(status, tools::ARC_OK) << "method " << int(method) << " size " << input.size();
      EXPECT_TRUE(back == input) << "method " << int(method) << " size " << input.size();
    }
  }
}

// Until the table outgrows 12-bit codes, both widths make the same codes: the writer relies on it
// to code a message once where packing leaves it as it is.
TEST(ArcEncoder, LzwWidthsAgreeUntilTwelveBitsAreFull) {
  Bytes text = arctest::sampleData(4000, 12);
  EXPECT_EQ(tools::crunchDynamic(text.data(), text.size(), 12),
            tools::crunchDynamic(text.data(), text.size(), 13));
  Bytes longer = arctest::sampleData(40000, 13);
  EXPECT_NE(tools::crunchDynamic(longer.data(), longer.size(), 12),
            tools::crunchDynamic(longer.data(), longer.size(), 13));
}

TEST(ArcEncoder, LzwShrinksRepetitionsAndKeepsNoiseNearItsSize) {
  Bytes text = arctest::sampleData(100000, 5);
  EXPECT_LT(tools::crunchDynamic(text.data(), text.size(), 13).size(), text.size() / 2);
  // Noise costs 9 to 13 bits a byte at first; the ratio checks keep it from growing further.
  Bytes random = arctest::noise(200000, 6);
  EXPECT_LT(tools::crunchDynamic(random.data(), random.size(), 12).size(), random.size() * 3 / 2);
}

// The deepest leaf of a squeezed member's tree (nodes from byte 2, root 0).
int treeDepth(const Bytes& squeezed) {
  int nodes = squeezed[0] | squeezed[1] << 8;
  std::vector<std::pair<int, int>> frontier = {{0, 0}};
  int deepest = 0;
  while (!frontier.empty()) {
    auto [node, depth] = frontier.back();
    frontier.pop_back();
    for (int side = 0; side < 2; ++side) {
      size_t at = 2 + 4 * static_cast<size_t>(node) + 2 * static_cast<size_t>(side);
      int child = static_cast<int16_t>(squeezed[at] | squeezed[at + 1] << 8);
      if (child >= 0 && child < nodes) {
        frontier.push_back({child, depth + 1});
      } else {
        deepest = std::max(deepest, depth + 1);
      }
    }
  }
  return deepest;
}

TEST(ArcEncoder, SqueezeRoundTripsWithCodesOfAtMostSixteenBits) {
  // Counts doubling from byte to byte make the Huffman tree a chain: 20 levels unlimited. The
  // commonest byte stands between all the others, so packing finds no runs to change the counts.
  Bytes others;
  for (int value = 0; value < 18; ++value)
    others.insert(others.end(), size_t{1} << value, static_cast<uint8_t>(value + 1));
  Bytes doubling;
  for (uint8_t b : others) doubling.insert(doubling.end(), {0x40, b});
  doubling.push_back(0x40);
  Bytes everyByte;
  for (int i = 0; i < 2560; ++i) everyByte.push_back(static_cast<uint8_t>(i));
  for (const Bytes& input :
       {Bytes{}, Bytes{'z'}, Bytes(300, 'q'), everyByte, doubling, arctest::sampleData(50000, 7)}) {
    // Squeezed members hold run-packed data; the tree is over the packed bytes.
    Bytes squeezed = tools::squeeze(tools::packRuns(input));
    EXPECT_LE(treeDepth(squeezed), 16) << input.size();
    int status = -1;
    Bytes back = decodeMember(4, squeezed, input, &status);
    EXPECT_EQ(status, tools::ARC_OK) << input.size();
    EXPECT_TRUE(back == input) << input.size();
  }
}

TEST(ArcEncoder, SmallestMethodIsChosenAndDecodes) {
  Bytes skewed = arctest::unevenBytes(20000, 8);
  Bytes runsInNoise = arctest::noise(3000, 9);
  runsInNoise.insert(runsInNoise.end(), 500, 0);
  struct Case {
    Bytes data;
    uint8_t method;
  } cases[] = {
      {{}, 2},
      {{'x'}, 2},
      {arctest::noise(3000, 10), 2},
      {runsInNoise, 3},
      {Bytes(5000, 'A'), 8},
      {arctest::bytesOf(std::string(2000, ' ') + "a short line of mail text, then the end\r\n"), 8},
      {arctest::sampleData(100000, 11), 8},
      {skewed, 4},
  };
  for (const Case& c : cases) {
    tools::EncodedData encoded = tools::encodeSmallest(c.data);
    EXPECT_EQ(encoded.method, c.method) << c.data.size();
    EXPECT_LE(encoded.bytes.size(), c.data.size());
    Bytes archive;
    tools::NewMember m;
    m.name = "X.BIN";
    m.data = &c.data;
    tools::appendNewMember(m, &archive);
    tools::appendEnd("", &archive);
    tools::ArcArchive read;
    ASSERT_EQ(tools::readArchive(archive, &read), tools::ARC_OK);
    Bytes out;
    EXPECT_EQ(tools::extractMember(archive, read.entries[0], &out), tools::ARC_OK) << c.data.size();
    EXPECT_TRUE(out == c.data) << c.data.size();
  }
}

}  // namespace

namespace {

// The squeezer skips building a tree that cannot beat its limit by a bound of the entropy that
// must never lie above the true size: over bytes whose counts halve from value to value (where
// the Huffman code meets the entropy exactly) and over mail text and uneven bytes, a limit one
// byte above the real size always gets the squeezed data.
TEST(ArcEncoder, SqueezeNeverSkipsADataThatWouldWin) {
  Bytes halving;
  for (int value = 0; value < 12; ++value) {
    for (size_t i = 0; i < (size_t{4096} >> value); ++i) halving.insert(halving.end(), {static_cast<uint8_t>(value), 0x7F});
  }
  for (const Bytes& input : {halving, arctest::unevenBytes(20000, 8), arctest::sampleData(30000, 5), Bytes{'a', 'b'}}) {
    Bytes packed = tools::packRuns(input);
    size_t size = tools::squeeze(packed).size();
    EXPECT_EQ(tools::squeeze(packed, size + 1).size(), size) << input.size();
    EXPECT_TRUE(tools::squeeze(packed, size).empty()) << input.size();
  }
}

}  // namespace

namespace {

// A member is tried squashed and crunched at once, their common beginning coded once: the codes
// are those of the two codings made apart, wherever the first run falls (at the start, before and
// after the codes reach 11 and 12 bits, never) and when the tables fill.
TEST(ArcEncoder, BothCodingsAtOnceAreTheCodingsMadeApart) {
  // Text of words and noise of bytes below 0x90, neither with a run of three: packing changes
  // them only where a run is put in.
  std::mt19937 random(12);
  const char* words[] = {"mail", "bag", "route", "node", "net", "sysop", "echo", "area", "reply", "hub"};
  Bytes text;
  while (text.size() < 60000) {
    for (const char* c = words[random() % 10]; *c; ++c) text.push_back(static_cast<uint8_t>(*c));
    text.push_back(random() % 9 == 0 ? '\n' : ' ');
  }
  Bytes noise;
  while (noise.size() < 60000) {
    uint8_t b = static_cast<uint8_t>(random() % 0x90);
    if (noise.size() < 2 || b != noise.back() || b != noise[noise.size() - 2]) noise.push_back(b);
  }
  std::vector<Bytes> inputs = {{'a', 'a', 'a'}, {0x90}};
  for (const Bytes* source : {&text, &noise}) {
    for (size_t runAt : {size_t{0}, size_t{1}, size_t{100}, size_t{3000}, size_t{6000}, size_t{20000}}) {
      for (size_t size : {size_t{2000}, size_t{9000}, size_t{60000}}) {
        if (runAt >= size) continue;
        Bytes input(source->begin(), source->begin() + static_cast<long>(size));
        input.insert(input.begin() + static_cast<long>(runAt), {'-', '-', '-', '-', 0x90});
        inputs.push_back(input);
      }
    }
  }
  for (const Bytes& input : inputs) {
    Bytes packed = tools::packRuns(input);
    ASSERT_NE(packed, input);
    Bytes squashed, crunched;
    tools::crunchBoth(input, packed, &squashed, &crunched);
    EXPECT_EQ(squashed, tools::crunchDynamic(input.data(), input.size(), 13)) << input.size();
    EXPECT_EQ(crunched, tools::crunchDynamic(packed.data(), packed.size(), 12)) << input.size();
  }
}

}  // namespace
