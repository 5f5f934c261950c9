// The Huffman decoder of squeezed members (method 4).
//
// The data begins with the number of tree nodes (16 bits, at most 256), then each node as two
// 16-bit children, the branch for bit 0 first. A child of 0 or more is another node; a negative
// child -(v + 1) is a leaf for the value v, where 256 marks the end of the data. Node 0 is the
// root. The bits follow, low bit of each byte first. The decoded bytes are run-coded.
#include "tools/arc_codec.h"

namespace tools {

namespace {

constexpr int kEndValue = 256;
constexpr int kMaxNodes = 256;

}  // namespace

int unsqueeze(const uint8_t* data, size_t size, size_t limit, std::vector<uint8_t>* out) {
  out->clear();
  if (size < 2) return ARC_BAD_DATA;
  int nodes = static_cast<int16_t>(data[0] | data[1] << 8);
  if (nodes < 0 || nodes > kMaxNodes) return ARC_BAD_DATA;
  if (nodes == 0) return ARC_OK;  // nothing but the end
  size_t treeEnd = 2 + static_cast<size_t>(nodes) * 4;
  if (treeEnd > size) return ARC_BAD_DATA;
  std::vector<int> child(static_cast<size_t>(nodes) * 2);
  for (size_t i = 0; i < child.size(); ++i) {
    int v = static_cast<int16_t>(data[2 + 2 * i] | data[3 + 2 * i] << 8);
    if (v >= nodes || v < -(kEndValue + 1)) return ARC_BAD_DATA;
    child[i] = v;
  }
  int node = 0;
  for (size_t pos = treeEnd; pos < size; ++pos) {
    for (int bit = 0; bit < 8; ++bit) {
      node = child[static_cast<size_t>(node) * 2 + ((data[pos] >> bit) & 1)];
      if (node >= 0) continue;
      int value = -(node + 1);
      if (value == kEndValue) return ARC_OK;
      if (out->size() >= limit) return ARC_OK;  // leftover behind the data
      out->push_back(static_cast<uint8_t>(value));
      node = 0;
    }
  }
  // Data that ends without the end value is taken as ending there; the length check decides.
  return ARC_OK;
}

}  // namespace tools
