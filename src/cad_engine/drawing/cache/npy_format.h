#pragma once
// NumPy's array file formats for one-dimensional arrays of 64-bit floats and of bytes: the NPY
// 1.0 file of one array, and the NPZ archive (a ZIP of NPY files named "<key>.npy") that
// numpy.load opens without unpickling anything.
//
// The reader accepts only what the writer produces (little-endian "<f8" or "|u1", C order, one
// dimension) and checks that the declared length matches the bytes that follow before it makes
// the array, so a damaged or foreign file is refused instead of misread.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace velkora::npy {

// A member or file that is not an NPY 1.0 array of the expected type and length.
class NpyFormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The whole NPY 1.0 file of `values`: magic, version, header dict padded to a multiple of 64
// bytes ending in a line feed, then the raw little-endian data.
std::string encode_npy(std::span<const double> values);
std::string encode_npy(std::span<const std::uint8_t> values);

// The values of an NPY file; throws NpyFormatError when it is not an NPY 1.0 file of a
// one-dimensional "<f8" (resp. "|u1") array whose data is exactly as long as its shape says.
std::vector<double> decode_npy_f64(std::string_view file);
std::vector<std::uint8_t> decode_npy_u8(std::string_view file);

// The NPY 1.0 preamble and header of a one-dimensional array of `n` elements of type `descr`
// ("<f8" or "|u1"), padded to a multiple of 64 bytes.
std::string npy_header(std::string_view descr, std::size_t n);

// Where the data of an NPY file of `file_size` bytes starts, and how many elements it holds, from
// the file's first bytes `head` (at least the whole header). Throws NpyFormatError unless the
// header is NPY 1.0 for a one-dimensional C-order array of `descr` whose data is exactly
// count × item_size bytes long.
struct NpyLayout {
  std::size_t data_offset = 0;
  std::size_t count = 0;
};
NpyLayout npy_layout(std::string_view head, std::uint64_t file_size, std::string_view descr,
                     std::size_t item_size);
// Upper bound on the header length, so that a reader knows how many leading bytes to hand over.
inline constexpr std::size_t kNpyMaxHeaderBytes = 10 + 65535;

// Builds an NPZ archive in memory; members are deflated (level 1..9) or stored (level 0).
class NpzWriter {
 public:
  NpzWriter();
  ~NpzWriter();
  NpzWriter(const NpzWriter&) = delete;
  NpzWriter& operator=(const NpzWriter&) = delete;

  // Adds the array under `key` (member "<key>.npy"). A repeated key throws.
  void add(const std::string& key, std::span<const double> values, int level = 1);
  void add(const std::string& key, std::span<const std::uint8_t> values, int level = 1);
  // The archive's bytes; the writer is spent afterwards.
  std::string finish();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Reads arrays from an NPZ archive. Every failure (not an archive, missing member, damaged data,
// wrong type or length) throws: platform::ZipError from the archive layer, NpyFormatError here.
class NpzReader {
 public:
  ~NpzReader();
  NpzReader(NpzReader&&) noexcept;
  NpzReader& operator=(NpzReader&&) noexcept;

  static NpzReader open_file(const std::filesystem::path& p);
  static NpzReader open_memory(std::string bytes);

  bool contains(const std::string& key) const;
  std::vector<double> read_f64(const std::string& key) const;
  std::vector<std::uint8_t> read_u8(const std::string& key) const;
  // A "|u1" array as the bytes of a text (for members that hold UTF-8 text).
  std::string read_bytes(const std::string& key) const;

 private:
  struct Impl;
  explicit NpzReader(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace velkora::npy
