// The Huffman encoder of squeezed members (method 4), in the layout arc_squeeze.cpp reads.
//
// Squeezing wins on data whose bytes are unevenly spread but seldom repeat as strings (tables of
// small numbers, sampled values), where LZW finds little. No code is longer than 16 bits, as the
// format's readers have always been able to assume: when the tree would be deeper, the counts are
// halved (a byte that occurs keeps a count of at least one) and the tree built again.
#include <algorithm>
#include <bit>
#include <cstring>
#include <queue>

#include "arc/arc_codec.h"

namespace tools {

namespace {

constexpr int kEndValue = 256;
constexpr int kValues = 257;
constexpr int kMaxCodeLength = 16;

struct Tree {
  // Children of the internal nodes in build order (the root last); a child is another node by
  // its build index, or a leaf -(value + 1).
  std::vector<std::pair<int, int>> nodes;
  uint32_t code[kValues] = {};
  int length[kValues] = {};
  int depth = 0;
};

Tree buildTree(const uint64_t* counts) {
  Tree tree;
  using Item = std::pair<uint64_t, int>;  // weight, child reference
  std::priority_queue<Item, std::vector<Item>, std::greater<Item>> queue;
  for (int v = 0; v < kValues; ++v) {
    if (counts[v]) queue.push({counts[v], -(v + 1)});
  }
  if (queue.size() == 1) {
    int only = queue.top().second;
    tree.nodes.push_back({only, only});
  }
  while (queue.size() > 1) {
    Item a = queue.top();
    queue.pop();
    Item b = queue.top();
    queue.pop();
    tree.nodes.push_back({a.second, b.second});
    queue.push({a.first + b.first, static_cast<int>(tree.nodes.size()) - 1});
  }
  // Codes from the root down; a node's children were built before it, so the walk needs no stack
  // beyond the nodes' own order.
  int n = static_cast<int>(tree.nodes.size());
  std::vector<uint32_t> nodeCode(static_cast<size_t>(n));
  std::vector<int> nodeLength(static_cast<size_t>(n));
  for (int i = n - 1; i >= 0; --i) {
    const auto [zero, one] = tree.nodes[static_cast<size_t>(i)];
    for (int bit = 0; bit < 2; ++bit) {
      int child = bit == 0 ? zero : one;
      uint32_t code = nodeCode[static_cast<size_t>(i)] | static_cast<uint32_t>(bit)
                                                             << nodeLength[static_cast<size_t>(i)];
      int length = nodeLength[static_cast<size_t>(i)] + 1;
      tree.depth = std::max(tree.depth, length);
      if (length > 31) continue;  // the counts get halved in any case
      if (child >= 0) {
        nodeCode[static_cast<size_t>(child)] = code;
        nodeLength[static_cast<size_t>(child)] = length;
      } else {
        tree.code[-(child + 1)] = code;
        tree.length[-(child + 1)] = length;
      }
    }
  }
  return tree;
}

// log2(1 + k/16) for k = 0..16, rounded down.
constexpr double kLog2Steps[17] = {0.000000000000, 0.087462841250, 0.169925001442, 0.247927513443, 0.321928094887,
                                   0.392317422778, 0.459431618637, 0.523561956057, 0.584962500721, 0.643856189774,
                                   0.700439718141, 0.754887502163, 0.807354922057, 0.857980995127, 0.906890595608,
                                   0.954196310386, 1.000000000000};

// A lower bound of log2(x) for x >= 1, within 0.0004 of it: the exponent, then the chord of log2
// between the two steps around the mantissa, which lies below the curve. The programs that carry
// the codec need no math library for it, one shared library fewer to load at every start.
double log2Below(double x) {
  uint64_t bits = std::bit_cast<uint64_t>(x);
  int exponent = static_cast<int>((bits >> 52) & 0x7FF) - 1023;
  double mantissa = std::bit_cast<double>((bits & ((uint64_t{1} << 52) - 1)) | (uint64_t{1023} << 52));
  double step = (mantissa - 1) * 16;
  int k = static_cast<int>(step);
  return exponent + kLog2Steps[k] + (step - k) * (kLog2Steps[k + 1] - kLog2Steps[k]);
}

void put16(std::vector<uint8_t>* out, int v) {
  out->push_back(static_cast<uint8_t>(v));
  out->push_back(static_cast<uint8_t>(static_cast<unsigned>(v) >> 8));
}

}  // namespace

std::vector<uint8_t> squeeze(const std::vector<uint8_t>& packed, size_t limit) {
  uint64_t counts[kValues] = {};
  for (uint8_t b : packed) ++counts[b];
  counts[kEndValue] = 1;
  // No code takes fewer bits than the entropy of the bytes, and the tree has a node for every
  // value but one: when even that cannot beat `limit` (text, as a rule), the tree is never built.
  // (A bound of the entropy from below: it may build a tree that loses, never skip one that wins.)
  double total = static_cast<double>(packed.size() + 1), entropyBits = 0;
  size_t values = 0;
  for (uint64_t c : counts) {
    if (c == 0) continue;
    ++values;
    entropyBits += static_cast<double>(c) * log2Below(total / static_cast<double>(c));
  }
  size_t fewest = 2 + 4 * std::max<size_t>(1, values - 1) + static_cast<size_t>(entropyBits * (1 - 1e-9) / 8);
  if (fewest >= limit) return {};
  uint64_t scaled[kValues];
  std::copy(counts, counts + kValues, scaled);
  Tree tree = buildTree(scaled);
  while (tree.depth > kMaxCodeLength) {
    for (uint64_t& c : scaled) {
      if (c) c = std::max<uint64_t>(1, c / 2);
    }
    tree = buildTree(scaled);
  }
  uint64_t bits = 0;
  for (int v = 0; v < kValues; ++v) bits += counts[v] * static_cast<uint64_t>(tree.length[v]);
  size_t size = 2 + 4 * tree.nodes.size() + static_cast<size_t>((bits + 7) / 8);
  if (size >= limit) return {};

  // The root must be node 0: the nodes go out from the last built.
  int n = static_cast<int>(tree.nodes.size());
  auto number = [n](int ref) { return ref < 0 ? ref : n - 1 - ref; };
  std::vector<uint8_t> out;
  out.reserve(size);
  put16(&out, n);
  for (int i = n - 1; i >= 0; --i) {
    put16(&out, number(tree.nodes[static_cast<size_t>(i)].first));
    put16(&out, number(tree.nodes[static_cast<size_t>(i)].second));
  }
  uint64_t pending = 0;
  int held = 0;
  auto emit = [&](int value) {
    pending |= static_cast<uint64_t>(tree.code[value]) << held;
    held += tree.length[value];
    while (held >= 8) {
      out.push_back(static_cast<uint8_t>(pending));
      pending >>= 8;
      held -= 8;
    }
  };
  for (uint8_t b : packed) emit(b);
  emit(kEndValue);
  if (held > 0) out.push_back(static_cast<uint8_t>(pending));
  return out;
}

}  // namespace tools
