// The Huffman decoder of squeezed members (method 4).
//
// The data begins with the number of tree nodes (16 bits, at most 256), then each node as two
// 16-bit children, the branch for bit 0 first. A child of 0 or more is another node; a negative
// child -(v + 1) is a leaf for the value v, where 256 marks the end of the data. Node 0 is the
// root. The bits follow, low bit of each byte first. The decoded bytes are run-coded.
#include "arc/arc_codec.h"

namespace tools {

namespace {

constexpr int kEndValue = 256;
constexpr int kMaxNodes = 256;

int read16(ByteSource* in) {
  int lo = in->next();
  if (lo < 0) return -0x10000;
  int hi = in->next();
  if (hi < 0) return -0x10000;
  return static_cast<int16_t>(lo | hi << 8);
}

}  // namespace

int unsqueeze(ByteSource* in, ByteSink* out) {
  int nodes = read16(in);
  if (nodes < 0 || nodes > kMaxNodes) return ARC_BAD_DATA;
  if (nodes == 0) return ARC_OK;  // nothing but the end
  std::vector<int> child(static_cast<size_t>(nodes) * 2);
  for (int& v : child) {
    v = read16(in);
    if (v >= nodes || v < -(kEndValue + 1)) return ARC_BAD_DATA;
  }
  BlockedOutput block(out);
  int node = 0;
  bool ended = false;
  for (int byte; !ended && (byte = in->next()) >= 0;) {
    for (int bit = 0; bit < 8; ++bit) {
      node = child[static_cast<size_t>(node) * 2 + ((byte >> bit) & 1)];
      if (node >= 0) continue;
      int value = -(node + 1);
      if (value == kEndValue) {
        ended = true;
        break;
      }
      uint8_t decoded = static_cast<uint8_t>(value);
      if (!block.put(&decoded, 1)) return ARC_OK;  // leftover behind the data
      node = 0;
    }
  }
  // Data that ends without the end value is taken as ending there; the length check decides.
  block.flush();
  return ARC_OK;
}

}  // namespace tools
