/*
 * Checks the ZIP writer and reader against each other, against Python's zipfile and against
 * archives damaged on purpose. One fixed archive of four members, built in memory, feeds the round
 * trip, the Python check and the damage cases. Those cases edit its finished bytes, either a size
 * in the central directory or one byte of data, and expect the reader to throw ZipError. The last
 * test covers the writer's own refusals and the rule that finish() ends its use.
 */
#include "platform/zip_archive.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "python_oracle.h"
#include "support/temp_dir.h"

namespace vp = velkora::platform;
using velkora::test::TempDir;

namespace {

// The fixed seed makes two calls with the same n return the same text, so a test can rebuild the
// expected content for comparison.
std::string sample_bytes(std::size_t n) {
  std::mt19937 rng(3);
  std::string s(n, '\0');
  for (auto& c : s) c = static_cast<char>("ABCD \n"[rng() % 6]);  // compressible, not trivially
  return s;
}

std::string two_member_archive() {
  vp::ZipWriter w;
  w.add("manifest.json", "{\"v\": 1}");
  w.add("data/lines.bin", sample_bytes(200000), 9);
  w.add("ham.txt", "stored as is", 0);
  w.add("\u015Fema/\u00F6l\u00E7\u00FC.txt", "T\u00FCrk\u00E7e");
  return w.finish();
}

TEST(ZipArchive, WritesAndReadsMembersInOrder) {
  const std::string bytes = two_member_archive();
  auto r = vp::ZipReader::open_memory(bytes);
  EXPECT_EQ(r.names(), (std::vector<std::string>{"manifest.json", "data/lines.bin", "ham.txt",
                                                 "\u015Fema/\u00F6l\u00E7\u00FC.txt"}));
  EXPECT_TRUE(r.contains("ham.txt"));
  EXPECT_FALSE(r.contains("HAM.TXT"));
  EXPECT_EQ(r.size_of("data/lines.bin"), 200000u);
  EXPECT_EQ(r.read("data/lines.bin", 200000), sample_bytes(200000));
  EXPECT_EQ(r.read("manifest.json", 1 << 20), "{\"v\": 1}");
  EXPECT_EQ(r.read("\u015Fema/\u00F6l\u00E7\u00FC.txt", 100), "T\u00FCrk\u00E7e");
  // Six equally likely characters need about 2.6 bits each, so 200000 of them pack to roughly 65
  // KB.
  EXPECT_LT(bytes.size(), 100000u);  // deflate did its work

  TempDir dir;
  velkora::test::write_file(dir / "a.zip", bytes);
  auto f = vp::ZipReader::open_file(dir / "a.zip");
  // The limit is inclusive: 12 is exactly the size of this member.
  EXPECT_EQ(f.read("ham.txt", 12), "stored as is");

  // An archive without members is still an archive.
  auto empty = vp::ZipReader::open_memory(vp::ZipWriter().finish());
  EXPECT_TRUE(empty.names().empty());
}

TEST(ZipArchive, PythonZipfileReadsWhatWeWrite) {
  if (!velkora::test::python_available()) GTEST_SKIP() << "python3 missing";
  const std::string script = R"(import sys, zipfile, io
z = zipfile.ZipFile(io.BytesIO(sys.stdin.buffer.read()))
assert z.testzip() is None
for i in z.infolist():
    print(i.filename, i.compress_type, i.file_size, len(z.read(i.filename)))
)";
  auto out = velkora::test::run_python(script, two_member_archive());
  ASSERT_TRUE(out.has_value());
  // Sizes are UTF-8 bytes, so the six letters of the last member count as 8. Level 0 shows up as
  // method 0 (stored), the other levels as 8 (deflate).
  EXPECT_EQ(*out,
            "manifest.json 8 8 8\n"
            "data/lines.bin 8 200000 200000\n"
            "ham.txt 0 12 12\n"
            "\u015Fema/\u00F6l\u00E7\u00FC.txt 8 8 8\n");
}

// Puts `size` into the uncompressed-size field of the central directory entry of `name`.
std::string with_declared_size(std::string zip, const std::string& name, std::uint32_t size) {
  for (std::size_t p = zip.find("PK\x01\x02"); p != std::string::npos; p = zip.find("PK\x01\x02", p + 4)) {
    std::uint16_t name_len = 0;
    // In a central directory entry the name length is at offset 28, the uncompressed size at 24
    // and the name itself at 46. The local header keeps the true size.
    std::memcpy(&name_len, zip.data() + p + 28, 2);
    if (zip.compare(p + 46, name_len, name) == 0) {
      std::memcpy(zip.data() + p + 24, &size, 4);
      return zip;
    }
  }
  ADD_FAILURE() << "member not found";
  return zip;
}

TEST(ZipArchive, SizeLimitAndLyingOrDamagedMembers) {
  const std::string bytes = two_member_archive();
  auto r = vp::ZipReader::open_memory(bytes);
  EXPECT_THROW(r.read("data/lines.bin", 199999), vp::ZipError);
  EXPECT_THROW(r.read("missing", 100), vp::ZipError);
  EXPECT_THROW(r.size_of("missing"), vp::ZipError);

  // A member that claims 4 GB is refused by the limit before anything is allocated.
  auto bomb = vp::ZipReader::open_memory(with_declared_size(bytes, "data/lines.bin", 0xFFFFFFF0u));
  EXPECT_EQ(bomb.size_of("data/lines.bin"), 0xFFFFFFF0u);
  EXPECT_THROW(bomb.read("data/lines.bin", 1 << 20), vp::ZipError);

  // Declared smaller or larger than the data really is: refused, never more than declared.
  for (std::uint32_t lie : {100u, 300000u}) {
    auto liar = vp::ZipReader::open_memory(with_declared_size(bytes, "data/lines.bin", lie));
    EXPECT_THROW(liar.read("data/lines.bin", 1 << 20), vp::ZipError) << lie;
  }

  // Flipped bytes inside the stored member: the checksum catches them.
  std::string damaged = bytes;
  const std::size_t at = damaged.find("stored as is");
  ASSERT_NE(at, std::string::npos);
  // One letter replaces another, so every offset and size in the archive stays valid.
  damaged[at] = 'S';
  auto d = vp::ZipReader::open_memory(damaged);
  EXPECT_THROW(d.read("ham.txt", 100), vp::ZipError);

  EXPECT_THROW(vp::ZipReader::open_memory("not a zip at all"), vp::ZipError);
  // The end record of a ZIP is at its tail, so the first half has none.
  EXPECT_THROW(vp::ZipReader::open_memory(bytes.substr(0, bytes.size() / 2)), vp::ZipError);
  TempDir dir;
  EXPECT_THROW(vp::ZipReader::open_file(dir / "none.zip"), vp::ZipError);
}

TEST(ZipArchive, WriterRefusesBadInput) {
  vp::ZipWriter w;
  w.add("a", "1");
  EXPECT_THROW(w.add("a", "2"), vp::ZipError);
  EXPECT_THROW(w.add("b", "2", 10), vp::ZipError);
  EXPECT_THROW(w.add("", "2"), vp::ZipError);
  const std::string done = w.finish();
  // The three refused calls left the writer usable, and "a" keeps its first content.
  EXPECT_EQ(vp::ZipReader::open_memory(done).read("a", 1), "1");
  EXPECT_THROW(w.add("c", "3"), vp::ZipError);
  EXPECT_THROW(w.finish(), vp::ZipError);
}

}  // namespace
