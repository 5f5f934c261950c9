#include "bags/archive_crc.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define QF_CRC_CARRYLESS 1
#endif

namespace {

// Eight bytes a step: each of a step's bytes looks up what it adds to the register after the
// bytes that follow it in the step, so the eight lookups do not wait on each other as a byte at a
// time does. entry[k][b] is the register after byte b and k zero bytes, from a register of 0.
template <typename Word, Word kPolynomial>
struct SlicedTable {
  Word entry[8][256];
  constexpr SlicedTable() : entry() {
    for (unsigned byte = 0; byte < 256; ++byte) {
      Word crc = static_cast<Word>(byte);
      for (int bit = 0; bit < 8; ++bit) crc = static_cast<Word>((crc >> 1) ^ ((crc & 1u) ? kPolynomial : 0u));
      entry[0][byte] = crc;
    }
    for (int k = 1; k < 8; ++k) {
      for (unsigned byte = 0; byte < 256; ++byte) {
        const Word before = entry[k - 1][byte];
        entry[k][byte] = static_cast<Word>((before >> 8) ^ entry[0][before & 0xFFu]);
      }
    }
  }
};

constexpr SlicedTable<uint32_t, 0xEDB88320u> kCrc32;
constexpr SlicedTable<uint16_t, 0xA001u> kCrc16;

// The register (not inverted) after `data`. A register of W bytes is the same as a register of 0
// with its bytes added to the first W bytes that follow.
template <typename Word, Word kPolynomial>
Word sliced(const SlicedTable<Word, kPolynomial>& table, Word crc, const uint8_t* data, size_t length) {
  for (; length >= 8; data += 8, length -= 8) {
    Word next = 0;
    for (unsigned i = 0; i < 8; ++i) {
      unsigned byte = data[i];
      if (i < sizeof(Word)) byte ^= (crc >> (8 * i)) & 0xFFu;
      next = static_cast<Word>(next ^ table.entry[7 - i][byte]);
    }
    crc = next;
  }
  for (; length > 0; ++data, --length)
    crc = static_cast<Word>((crc >> 8) ^ table.entry[0][(crc ^ *data) & 0xFFu]);
  return crc;
}

#ifdef QF_CRC_CARRYLESS

// CRC-32 by carry-less multiplication (the processor's PCLMULQDQ): four 16-byte lanes are folded
// forward 64 bytes at a time, then into one, then reduced to 32 bits (Barrett). The constants are
// powers of x modulo the polynomial, bit-reflected: x^(4*128+32), x^(4*128-32) for the 64-byte
// fold, x^(128+32), x^(128-32) for the 16-byte one, x^64 for 128 to 64 bits, then the polynomial
// and its Barrett quotient. `length` is at least 64 and a multiple of 16; the register is not
// inverted on the way in or out.
#define QF_CARRYLESS_TARGET __attribute__((target("pclmul,sse4.1")))

QF_CARRYLESS_TARGET inline __m128i load(const uint8_t* at) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

// a * k (low halves) + a * k (high halves) + b: one lane folded 128 bits on, onto b.
QF_CARRYLESS_TARGET inline __m128i fold(__m128i a, __m128i k, __m128i b) {
  return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(a, k, 0x00), _mm_clmulepi64_si128(a, k, 0x11)), b);
}

QF_CARRYLESS_TARGET uint32_t carryless(uint32_t crc, const uint8_t* data, size_t length) {
  alignas(16) static const uint64_t k1k2[] = {0x0154442bd4, 0x01c6e41596};
  alignas(16) static const uint64_t k3k4[] = {0x01751997d0, 0x00ccaa009e};
  alignas(16) static const uint64_t k5k0[] = {0x0163cd6124, 0x0000000000};
  alignas(16) static const uint64_t poly[] = {0x01db710641, 0x01f7011641};

  __m128i x1 = _mm_xor_si128(load(data), _mm_cvtsi32_si128(static_cast<int>(crc)));
  __m128i x2 = load(data + 16), x3 = load(data + 32), x4 = load(data + 48);
  data += 64;
  length -= 64;
  __m128i k = _mm_load_si128(reinterpret_cast<const __m128i*>(k1k2));
  for (; length >= 64; data += 64, length -= 64) {
    x1 = fold(x1, k, load(data));
    x2 = fold(x2, k, load(data + 16));
    x3 = fold(x3, k, load(data + 32));
    x4 = fold(x4, k, load(data + 48));
  }
  k = _mm_load_si128(reinterpret_cast<const __m128i*>(k3k4));
  x1 = fold(x1, k, x2);
  x1 = fold(x1, k, x3);
  x1 = fold(x1, k, x4);
  for (; length >= 16; data += 16, length -= 16) x1 = fold(x1, k, load(data));

  // 128 bits to 64.
  const __m128i low32 = _mm_setr_epi32(~0, 0, ~0, 0);
  x2 = _mm_clmulepi64_si128(x1, k, 0x10);
  x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), x2);
  k = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(k5k0));
  x2 = _mm_srli_si128(x1, 4);
  x1 = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x1, low32), k, 0x00), x2);
  // Barrett reduction to 32 bits.
  k = _mm_load_si128(reinterpret_cast<const __m128i*>(poly));
  x2 = _mm_clmulepi64_si128(_mm_and_si128(x1, low32), k, 0x10);
  x2 = _mm_clmulepi64_si128(_mm_and_si128(x2, low32), k, 0x00);
  x1 = _mm_xor_si128(x1, x2);
  return static_cast<uint32_t>(_mm_extract_epi32(x1, 1));
}

bool hasCarryless() {
  static const bool has = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
  return has;
}

#endif

}  // namespace

uint32_t updateCrc32(uint32_t crc, const uint8_t* data, size_t length) {
  crc = ~crc;
#ifdef QF_CRC_CARRYLESS
  if (length >= 64 && hasCarryless()) {
    const size_t folded = length & ~static_cast<size_t>(15);
    crc = carryless(crc, data, folded);
    data += folded;
    length -= folded;
  }
#endif
  return ~sliced(kCrc32, crc, data, length);
}

uint16_t updateCrc16(uint16_t crc, const uint8_t* data, size_t length) {
  return sliced(kCrc16, crc, data, length);
}
