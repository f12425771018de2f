/*
 * Checks the NPY encoder and decoder, and the NPZ archives that hold such arrays as members.
 * Expected files are put together by hand from a header dict and raw bytes, so the encoder is held
 * to the format itself and not merely to its own decoder. The same helper makes malformed files,
 * which the decoder must refuse with NpyFormatError, both alone and as archive members. The last
 * test does a round trip through a file on disk with one large array, then damages a byte of it.
 */
#include "cad_engine/drawing/cache/npy_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "platform/zip_archive.h"
#include "support/temp_dir.h"

namespace velkora::npy {
namespace {

// An NPY 1.0 file with the given header dict, padded as the format asks, followed by `data`.
std::string npy_file(const std::string& dict, const std::string& data, char major = '\x01') {
  std::string header = dict;
  // Ten bytes come before the dict: six of magic, two of version and two of header length. The one
  // added is the closing newline.
  const std::size_t unpadded = 10 + header.size() + 1;
  // The outer modulo gives no padding when the length already fits. For the three-element '<f8'
  // dict of 57 characters, unpadded is 68, so 60 spaces are added and the data starts at byte 128.
  header.append((64 - unpadded % 64) % 64, ' ');
  header += '\n';
  std::string out = "\x93NUMPY";
  out += major;
  // Appended as a char, because a string literal holding only a zero byte would add nothing.
  out += '\x00';
  // The length is stored low byte first and counts the padding and the newline: 118 in the example
  // above, so 0x76 and then 0x00.
  out += static_cast<char>(header.size() & 0xff);
  out += static_cast<char>(header.size() >> 8);
  return out + header + data;
}

// Copies the doubles in the machine's own byte order, which agrees with '<f8' on a little-endian
// machine.
std::string raw(const std::vector<double>& v) {
  return std::string(reinterpret_cast<const char*>(v.data()), v.size() * sizeof(double));
}

TEST(NpyFormatTest, WritesNumpysOwnLayout) {
  const std::vector<double> v = {1.5, -2.0, 3.25};
  const std::string file = encode_npy(std::span<const double>(v));
  EXPECT_EQ(file, npy_file("{'descr': '<f8', 'fortran_order': False, 'shape': (3,), }", raw(v)));
  // The three doubles take 24 bytes; what is left is the header part.
  EXPECT_EQ((file.size() - 24) % 64, 0u);  // data starts on a 64-byte boundary

  const std::vector<std::uint8_t> bytes = {0, 7, 255};
  // Single bytes have no byte order, hence the '|' in the type. The expected string needs its
  // explicit length because it begins with a zero byte.
  EXPECT_EQ(encode_npy(std::span<const std::uint8_t>(bytes)),
            npy_file("{'descr': '|u1', 'fortran_order': False, 'shape': (3,), }",
                     std::string("\x00\x07\xff", 3)));
  EXPECT_EQ(encode_npy(std::span<const double>()),
            npy_file("{'descr': '<f8', 'fortran_order': False, 'shape': (0,), }", ""));
}

TEST(NpyFormatTest, RoundTripKeepsEveryBit) {
  const std::vector<double> v = {0.0, -0.0, 1e-310, std::numeric_limits<double>::quiet_NaN(),
                                 -std::numeric_limits<double>::infinity(), 123456789.125};
  const std::vector<double> back = decode_npy_f64(encode_npy(std::span<const double>(v)));
  ASSERT_EQ(back.size(), v.size());
  // Compared as bytes, since NaN is unequal to itself and -0.0 equals 0.0; a comparison by value
  // would fail on the one and overlook a lost sign on the other.
  EXPECT_EQ(std::memcmp(back.data(), v.data(), v.size() * sizeof(double)), 0);

  std::vector<std::uint8_t> bytes(1000);
  // 31 is odd, so the products modulo 256 run through all byte values within the first 256
  // elements.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 31);
  EXPECT_EQ(decode_npy_u8(encode_npy(std::span<const std::uint8_t>(bytes))), bytes);
  EXPECT_TRUE(decode_npy_u8(encode_npy(std::span<const std::uint8_t>())).empty());
}

// The dict has to be parsed, not matched against the encoder's own text: here the keys are
// reversed, and the spaces and the last comma are gone.
TEST(NpyFormatTest, AcceptsOtherKeyOrderAndSpacing) {
  const std::vector<double> v = {4.0, 5.0};
  EXPECT_EQ(decode_npy_f64(npy_file("{'shape':(2,),'fortran_order':False,'descr':'<f8'}", raw(v))),
            v);
}

TEST(NpyFormatTest, RefusesAnythingButTheExpectedArray) {
  // Eight bytes are exactly one double, or two float32 or eight single bytes. The cases with a
  // wrong type therefore declare a shape that fits the data, so that a check of the size alone
  // would let them pass.
  const std::string eight(8, '\0');
  // The overflowing shape is 2^61 + 1: times eight bytes it wraps around in 64 bits to 8, just the
  // size of the data, so the product must be checked before it is compared.
  const struct {
    const char* why;
    std::string file;
  } cases[] = {
      {"not NPY", "PK\x03\x04 not an array file"},
      {"too short", "\x93NUMPY\x01"},
      {"version 2", npy_file("{'descr': '<f8', 'fortran_order': False, 'shape': (1,), }", eight, '\x02')},
      {"header cut", npy_file("{'descr': '<f8', 'fortran_order': False, 'shape': (1,), }", "").substr(0, 40)},
      {"float32", npy_file("{'descr': '<f4', 'fortran_order': False, 'shape': (2,), }", eight)},
      {"big-endian", npy_file("{'descr': '>f8', 'fortran_order': False, 'shape': (1,), }", eight)},
      {"bytes as floats", npy_file("{'descr': '|u1', 'fortran_order': False, 'shape': (8,), }", eight)},
      {"object array", npy_file("{'descr': '|O', 'fortran_order': False, 'shape': (1,), }", eight)},
      {"fortran order", npy_file("{'descr': '<f8', 'fortran_order': True, 'shape': (1,), }", eight)},
      {"two dimensions", npy_file("{'descr': '<f8', 'fortran_order': False, 'shape': (1, 1), }", eight)},
      {"scalar", npy_file("{'descr': '<f8', 'fortran_order': False, 'shape': (), }", eight)},
      {"shape longer than data", npy_file("{'descr': '<f8', 'fortran_order': False, 'shape': (2,), }", eight)},
      {"shape shorter than data", npy_file("{'descr': '<f8', 'fortran_order': False, 'shape': (0,), }", eight)},
      {"shape overflows", npy_file("{'descr': '<f8', 'fortran_order': False, 'shape': (2305843009213693953,), }", eight)},
      {"negative shape", npy_file("{'descr': '<f8', 'fortran_order': False, 'shape': (-1,), }", eight)},
      {"missing key", npy_file("{'descr': '<f8', 'shape': (1,), }", eight)},
      {"repeated key", npy_file("{'descr': '<f8', 'descr': '<f8', 'fortran_order': False, 'shape': (1,), }", eight)},
      {"unknown key", npy_file("{'descr': '<f8', 'fortran_order': False, 'shape': (1,), 'x': 1}", eight)},
      {"text after dict", npy_file("{'descr': '<f8', 'fortran_order': False, 'shape': (1,), } x", eight)},
  };
  for (const auto& c : cases) {
    EXPECT_THROW(decode_npy_f64(c.file), NpyFormatError) << c.why;
  }
}

TEST(NpyFormatTest, NpzRoundTripAndFailures) {
  const std::vector<double> buf = {1, 2, 3, 4, 5, 6, 7};
  const std::vector<std::uint8_t> ids = {3, 1, 4};
  NpzWriter w;
  w.add("buf", std::span<const double>(buf));
  w.add("ids", std::span<const std::uint8_t>(ids), 6);
  // A repeated key is refused at once, and the writer stays usable: the archive finished below
  // still holds the first buf.
  EXPECT_ANY_THROW(w.add("buf", std::span<const double>(buf)));
  std::string bytes = w.finish();

  const NpzReader r = NpzReader::open_memory(bytes);
  EXPECT_TRUE(r.contains("buf"));
  // Keys are given without the .npy ending that the members carry inside the archive.
  EXPECT_FALSE(r.contains("buf.npy"));
  EXPECT_FALSE(r.contains("fill_buf"));
  EXPECT_EQ(r.read_f64("buf"), buf);
  EXPECT_EQ(r.read_u8("ids"), ids);
  // A member of another type and a member that is absent are told apart by the exception.
  EXPECT_THROW(r.read_f64("ids"), NpyFormatError);
  EXPECT_THROW(r.read_u8("fill_buf"), platform::ZipError);

  // Members are checked as strictly as files: header against the member's size, type, magic.
  platform::ZipWriter raw_zip;
  // Written with the plain ZIP writer, to get members whose header and size disagree: this one
  // declares 16 bytes and holds 8, the next declares 8 and holds 16.
  raw_zip.add("short.npy", npy_file("{'descr': '<f8', 'fortran_order': False, 'shape': (2,), }",
                                    std::string(8, '\0')));
  raw_zip.add("long.npy", npy_file("{'descr': '<f8', 'fortran_order': False, 'shape': (1,), }",
                                   std::string(16, '\0')), 0);
  raw_zip.add("text.npy", "not an array at all");
  raw_zip.add("tiny.npy", "\x93NU");
  // Opening succeeds, as the archive itself is well formed; the members are refused only when they
  // are read.
  const NpzReader bad = NpzReader::open_memory(raw_zip.finish());
  for (const char* key : {"short", "long", "text", "tiny"}) {
    EXPECT_THROW(bad.read_f64(key), NpyFormatError) << key;
  }

  // A ZIP archive has its directory at the end, so the first half has lost it.
  EXPECT_ANY_THROW(NpzReader::open_memory(bytes.substr(0, bytes.size() / 2)));
  EXPECT_ANY_THROW(NpzReader::open_memory("not a zip"));
}

// Large stored members are read in slices on several threads; the checksum must still catch a
// damaged byte anywhere in them.
TEST(NpyFormatTest, LargeStoredMemberIsReadWholeAndChecked) {
  // Nine million doubles are 72 MB of data.
  std::vector<double> big(9'000'000);
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<double>(i) * 0.5 - 7.0;
  NpzWriter w;
  w.add("buf", std::span<const double>(big), 0);
  const std::string bytes = w.finish();
  test::TempDir dir;
  const auto path = dir / "big.npz";
  test::write_file(path, bytes);
  EXPECT_TRUE(NpzReader::open_file(path).read_f64("buf") == big);

  std::string damaged = bytes;
  // The headers and the directory are tiny beside the data, so the middle byte belongs to a
  // coordinate. With one bit flipped the array still has a valid form, and only the checksum can
  // tell.
  damaged[damaged.size() / 2] ^= 0x01;
  test::write_file(path, damaged);
  EXPECT_ANY_THROW(NpzReader::open_file(path).read_f64("buf"));
}

}  // namespace
}  // namespace velkora::npy
