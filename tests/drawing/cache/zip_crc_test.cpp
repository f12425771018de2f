#include "cad_engine/drawing/cache/zip_crc.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <random>
#include <vector>

namespace velkora {
namespace {

// The folded checksum is zlib's, for every length about the fold's 16- and 64-byte steps and the
// size where folding starts, any alignment, any checksum continued, and continued in parts.
TEST(ZipCrc, GivesZlibsChecksumForAnyLengthAlignmentAndStart) {
  std::mt19937_64 rng(3);
  std::vector<unsigned char> bytes((3u << 20) + 64);
  for (auto& b : bytes) b = static_cast<unsigned char>(rng() >> 56);
  const auto zlib = [](std::uint32_t crc, const unsigned char* p, std::size_t n) {
    return static_cast<std::uint32_t>(crc32_z(crc, p, n));
  };
  EXPECT_EQ(npy::zip_crc32(0, bytes.data(), 0), 0u);
  EXPECT_EQ(npy::zip_crc32(0x1234u, nullptr, 0), 0x1234u);
  for (std::size_t n = 1; n < 700; ++n) {
    for (const std::size_t at : {0, 1, 7}) {
      for (const std::uint32_t start : {0u, 0xCBF43926u, 0xFFFFFFFFu}) {
        ASSERT_EQ(npy::zip_crc32(start, bytes.data() + at, n), zlib(start, bytes.data() + at, n))
            << n << " bytes at " << at << " from " << start;
      }
    }
  }
  for (const std::size_t n : {std::size_t{4095}, std::size_t{65536 + 17}, bytes.size() - 3}) {
    EXPECT_EQ(npy::zip_crc32(0, bytes.data() + 3, n), zlib(0, bytes.data() + 3, n)) << n;
    const std::uint32_t head = npy::zip_crc32(0, bytes.data(), n / 3);
    EXPECT_EQ(npy::zip_crc32(head, bytes.data() + n / 3, n - n / 3), zlib(0, bytes.data(), n)) << n;
  }
}

}  // namespace
}  // namespace velkora
