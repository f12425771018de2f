#include "cad_engine/drawing/cache/zip_crc.h"

#include <zlib.h>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace velkora::npy {
namespace {

#if defined(__x86_64__)
// The bytes are folded 64 at a time into four 128-bit lanes by carry-less multiplication with
// x^(512±32) mod P, the lanes into one with x^(128±32) mod P (bit-reflected, as the ZIP CRC is),
// and the 16 bytes left have the CRC register of the whole: zlib finishes them and the tail.
__attribute__((target("pclmul"))) inline __m128i fold(__m128i x, __m128i k) {
  return _mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11));
}

__attribute__((target("pclmul"))) inline __m128i load(const unsigned char* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// `n` at least 64.
__attribute__((target("pclmul"))) std::uint32_t folded_crc32(std::uint32_t crc, const unsigned char* p,
                                                             std::size_t n) {
  const __m128i by4 = _mm_set_epi64x(0x1c6e41596, 0x154442bd4);
  const __m128i by1 = _mm_set_epi64x(0x0ccaa009e, 0x1751997d0);
  __m128i x0 = _mm_xor_si128(load(p), _mm_cvtsi32_si128(static_cast<int>(~crc)));
  __m128i x1 = load(p + 16), x2 = load(p + 32), x3 = load(p + 48);
  p += 64;
  n -= 64;
  for (; n >= 64; p += 64, n -= 64) {
    x0 = _mm_xor_si128(fold(x0, by4), load(p));
    x1 = _mm_xor_si128(fold(x1, by4), load(p + 16));
    x2 = _mm_xor_si128(fold(x2, by4), load(p + 32));
    x3 = _mm_xor_si128(fold(x3, by4), load(p + 48));
  }
  __m128i x = _mm_xor_si128(fold(x0, by1), x1);
  x = _mm_xor_si128(fold(x, by1), x2);
  x = _mm_xor_si128(fold(x, by1), x3);
  for (; n >= 16; p += 16, n -= 16) x = _mm_xor_si128(fold(x, by1), load(p));
  alignas(16) unsigned char last[16];
  _mm_store_si128(reinterpret_cast<__m128i*>(last), x);
  // From a register of zero (zlib inverts on the way in and out).
  const uLong folded = crc32_z(0xFFFFFFFFul, last, sizeof last);
  return static_cast<std::uint32_t>(crc32_z(folded, p, n));
}

bool can_fold() {
  static const bool yes = __builtin_cpu_supports("pclmul");
  return yes;
}
#endif

}  // namespace

std::uint32_t zip_crc32(std::uint32_t crc, const unsigned char* p, std::size_t n) {
#if defined(__x86_64__)
  if (n >= 256 && can_fold()) return folded_crc32(crc, p, n);
#endif
  if (n == 0) return crc;  // zlib answers a null buffer with the initial value instead
  return static_cast<std::uint32_t>(crc32_z(crc, p, n));
}

}  // namespace velkora::npy
