#pragma once
// The CRC-32 of ZIP members (the value zlib's crc32 gives), about twice as fast where the
// processor multiplies without carries: the archives of a large drawing checksum over a gigabyte
// on every save and load.
#include <cstddef>
#include <cstdint>

namespace velkora::npy {

// The CRC-32 of `n` bytes at `p` continued from `crc` (0 to start), as crc32_z(crc, p, n).
std::uint32_t zip_crc32(std::uint32_t crc, const unsigned char* p, std::size_t n);

}  // namespace velkora::npy
