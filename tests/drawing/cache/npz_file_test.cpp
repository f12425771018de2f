#include "cad_engine/drawing/cache/npz_file.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "cad_engine/drawing/cache/npy_format.h"
#include "platform/json_text.h"
#include "platform/zip_archive.h"
#include "support/temp_dir.h"

namespace velkora {
namespace {

namespace fs = std::filesystem;

// Content in three sizes: coordinates that do not compress, a byte column that compresses very
// well, and a text large enough to be deflated in several independent pieces (over 16 MB).
struct Content {
  std::vector<double> coords;
  std::vector<std::uint8_t> column;
  std::string text;
  std::vector<std::uint8_t> noise;  // bytes that deflate cannot shrink
};

Content make_content() {
  Content c;
  std::mt19937_64 rng(11);
  std::uniform_real_distribution<double> d(-5e4, 5e4);
  for (int i = 0; i < 7 * 1000; ++i) c.coords.push_back(d(rng));
  c.column.resize(100000);
  for (std::size_t i = 0; i < c.column.size(); ++i) c.column[i] = static_cast<std::uint8_t>((i / 777) % 5);
  c.text.reserve(40u << 20);
  c.text = "[";
  for (int i = 0; c.text.size() < (40u << 20); ++i) {
    c.text += "\"KAT-" + std::to_string(i % 97) + "-Aydınlatma\", ";
    if (i % 1000 == 0) c.text += std::to_string(rng()) + ", ";
  }
  c.text += "\"son\"]";
  c.noise.resize(3u << 20);
  for (auto& b : c.noise) b = static_cast<std::uint8_t>(rng() >> 56);
  return c;
}

const Content& content() {
  static const Content c = make_content();
  return c;
}

std::span<const std::uint8_t> bytes_of(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

void write_archive(const fs::path& file, bool zip64) {
  const Content& c = content();
  npy::NpzFileWriter w(zip64);
  w.add_stored("buf", c.coords);
  w.add_deflated("column", c.column);
  w.add_deflated("text", bytes_of(c.text));
  w.add_stored("empty", std::span<const double>());
  w.add_deflated("noise", c.noise);
  w.write_atomic(file);
}

class NpzFileTest : public ::testing::TestWithParam<bool> {
 protected:
  test::TempDir tmp_;
};

TEST_P(NpzFileTest, RoundTripWithAlignedStoredDataUsedInPlace) {
  const fs::path file = tmp_ / "a.npz";
  write_archive(file, GetParam());
  const npy::MappedNpz z = npy::MappedNpz::open(file);
  const Content& c = content();
  for (const char* key : {"buf", "column", "text", "empty"}) EXPECT_TRUE(z.contains(key)) << key;
  EXPECT_FALSE(z.contains("meta"));

  const F64Array buf = z.f64("buf");
  EXPECT_EQ(buf, c.coords);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(buf.data()) % 64, 0u);
  EXPECT_EQ(z.u8("column"), c.column);
  EXPECT_EQ(z.bytes("text"), c.text);
  EXPECT_TRUE(z.f64("empty").empty());
  EXPECT_EQ(z.u8("noise"), c.noise);

  // The stored data lies in the file on a 64-byte boundary, right after its NPY header.
  const std::string raw = test::read_file(file);
  const std::string head = npy::npy_header("<f8", c.coords.size());
  const std::size_t at = raw.find(head);
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ((at + head.size()) % 64, 0u);

  // Arrays keep the mapping alive after the reader is gone.
  F64Array kept;
  {
    const npy::MappedNpz again = npy::MappedNpz::open(file);
    kept = again.f64("buf");
  }
  fs::remove(file);
  EXPECT_EQ(kept, c.coords);
}

TEST_P(NpzFileTest, WrongTypeOrMissingMemberThrows) {
  const fs::path file = tmp_ / "a.npz";
  write_archive(file, GetParam());
  const npy::MappedNpz z = npy::MappedNpz::open(file);
  EXPECT_THROW(z.u8("buf"), npy::NpyFormatError);
  EXPECT_THROW(z.f64("column"), npy::NpyFormatError);
  EXPECT_THROW(z.bytes("nothing"), platform::ZipError);
}

// numpy (through Python's zipfile) reads the archive, the deflate stream made of independently
// compressed pieces and the ZIP64 form included.
TEST_P(NpzFileTest, NumpyReadsIt) {
  if (std::system("/usr/bin/python3 -c 'import numpy' >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "NumPy is not installed";
  const fs::path file = tmp_ / "a.npz";
  write_archive(file, GetParam());
  const fs::path out = tmp_ / "out.json";
  const std::string script =
      "import sys, json, hashlib, numpy\n"
      "z = numpy.load(sys.argv[1])\n"
      "res = {k: [z[k].dtype.str, len(z[k]), hashlib.sha256(z[k].tobytes()).hexdigest()]"
      " for k in z.files}\n"
      "open(sys.argv[2], 'w').write(json.dumps(res))\n";
  test::write_file(tmp_ / "check.py", script);
  const std::string cmd = "/usr/bin/python3 '" + (tmp_ / "check.py").string() + "' '" +
                          file.string() + "' '" + out.string() + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  const auto res = platform::json_parse(test::read_file(out));
  const Content& c = content();
  EXPECT_EQ(res["buf"][0], "<f8");
  EXPECT_EQ(res["buf"][1], c.coords.size());
  EXPECT_EQ(res["column"][0], "|u1");
  EXPECT_EQ(res["column"][1], c.column.size());
  EXPECT_EQ(res["text"][1], c.text.size());
  EXPECT_EQ(res["empty"][1], 0);
}

// A member written piece by piece while the archive is written reads back as the whole text
// did, for numpy as for the reader (several batches of pieces, an empty one, one byte).
TEST_P(NpzFileTest, MembersWrittenPieceByPieceReadBackWhole) {
  const fs::path file = tmp_ / "p.npz";
  const std::string& text = content().text;
  std::size_t calls = 0, at = 0;
  npy::NpzFileWriter w(GetParam());
  w.add_deflated("text", text.size(), [&](std::span<char> out) {
    ++calls;
    std::copy_n(text.data() + at, out.size(), out.data());
    at += out.size();
  });
  w.add_deflated("empty", 0, [](std::span<char>) { ADD_FAILURE() << "asked for a piece of nothing"; });
  w.add_deflated("one", 1, [](std::span<char> out) { out[0] = 'x'; });
  w.write_atomic(file);
  EXPECT_GT(calls, 2u);
  const npy::MappedNpz z = npy::MappedNpz::open(file);
  EXPECT_EQ(z.bytes("text"), text);
  EXPECT_EQ(z.bytes("empty"), "");
  EXPECT_EQ(z.bytes("one"), "x");
  // Byte for byte the archive of the same members added whole.
  {
    npy::NpzFileWriter whole(GetParam());
    whole.add_deflated("text", bytes_of(text));
    whole.add_deflated("empty", std::span<const std::uint8_t>());
    const std::string x = "x";
    whole.add_deflated("one", bytes_of(x));
    whole.write_atomic(tmp_ / "w.npz");
    EXPECT_TRUE(test::read_file(tmp_ / "w.npz") == test::read_file(file));
  }
  if (std::system("/usr/bin/python3 -c 'import numpy' >/dev/null 2>&1") != 0) return;
  const std::string cmd = "/usr/bin/python3 -c \"import sys, numpy; z = numpy.load(sys.argv[1]); "
                          "sys.exit(0 if z['text'].tobytes() == open(sys.argv[2], 'rb').read() and "
                          "len(z['empty']) == 0 and z['one'].tobytes() == b'x' else 1)\" '" +
                          file.string() + "' '" + (tmp_ / "text").string() + "'";
  test::write_file(tmp_ / "text", text);
  EXPECT_EQ(std::system(cmd.c_str()), 0);
}

INSTANTIATE_TEST_SUITE_P(ClassicAndZip64, NpzFileTest, ::testing::Bool());

// Any damage is refused with an exception or, where it hits bytes that carry no data (dates,
// attributes, padding), leaves the values exactly as written: never a crash, never other values.
TEST(NpzFileDamage, TruncatedOrFlippedArchiveNeverGivesOtherValues) {
  test::TempDir tmp;
  std::vector<double> coords(7 * 50);
  for (std::size_t i = 0; i < coords.size(); ++i) coords[i] = 0.25 * static_cast<double>(i);
  const std::string text = "[\"a\", \"b\", \"ç\"]";
  npy::NpzFileWriter w;
  w.add_stored("buf", coords);
  w.add_deflated("text", bytes_of(text));
  const fs::path good = tmp / "good.npz";
  w.write_atomic(good);
  const std::string raw = test::read_file(good);

  const auto check = [&](const std::string& bytes, const std::string& what) {
    const fs::path f = tmp / "bad.npz";
    test::write_file(f, bytes);
    try {
      const npy::MappedNpz z = npy::MappedNpz::open(f);
      try {
        EXPECT_EQ(z.f64("buf"), coords) << what;
      } catch (const std::runtime_error&) {
      }
      try {
        EXPECT_EQ(z.bytes("text"), text) << what;
      } catch (const std::runtime_error&) {
      }
    } catch (const std::runtime_error&) {
    }
  };
  for (std::size_t n = 0; n < raw.size(); n += 7) check(raw.substr(0, n), "cut at " + std::to_string(n));
  for (std::size_t i = 0; i < raw.size(); ++i) {
    std::string bad = raw;
    bad[i] = static_cast<char>(bad[i] ^ 0x5A);
    check(bad, "byte " + std::to_string(i));
  }
}

// A large deflated member lists its pieces for side-by-side inflation; a damaged list is either
// ignored (the member is inflated as one stream) or refused, never trusted into other values.
TEST(NpzFileDamage, DamagedPieceIndexNeverGivesOtherValues) {
  test::TempDir tmp;
  const fs::path good = tmp / "good.npz";
  write_archive(good, false);
  const std::string raw = test::read_file(good);
  const std::size_t name_at = raw.find("text.npy");
  ASSERT_NE(name_at, std::string::npos);
  const std::size_t index_at = name_at + 8;
  ASSERT_EQ(raw.substr(index_at, 2), std::string("\x56\x4B"));
  const std::size_t index_len = 4 + static_cast<unsigned char>(raw[index_at + 2]) +
                                256u * static_cast<unsigned char>(raw[index_at + 3]);
  const fs::path f = tmp / "bad.npz";
  for (std::size_t i = index_at; i < index_at + index_len; ++i) {
    std::string bad = raw;
    bad[i] = static_cast<char>(bad[i] ^ 0x21);
    test::write_file(f, bad);
    try {
      EXPECT_EQ(npy::MappedNpz::open(f).bytes("text"), content().text) << "byte " << i;
    } catch (const std::runtime_error&) {
    }
  }
}

// The archive's bytes are fixed for given members: a cache file written by one build is the file
// any other build writes, and files compare equal byte for byte. The digests were taken from the
// writer that compressed every member whole before writing any of it.
TEST(NpzFileWriter, ArchiveBytesStayTheSame) {
  test::TempDir tmp;
  const Content& c = content();
  std::vector<double> fill(9 * 333);
  for (std::size_t i = 0; i < fill.size(); ++i) fill[i] = 1.0 / static_cast<double>(i + 3);
  const std::string meta = "{\"version\": 7, \"name\": \"Kat planı\"}";
  // A produced text of five 16 MB pieces and a part (more than one batch of pieces).
  const std::size_t produced_size = (70u << 20) + 12345;
  const auto produce = [&](std::size_t& at) {
    return [&c, &at](std::span<char> out) {
      for (char& ch : out) ch = c.text[at++ % c.text.size()];
    };
  };
  enum Kind { kStoredOnly, kWhole, kProduced, kMixed };
  const auto build = [&](Kind kind, bool zip64, bool compress_first, const fs::path& file) {
    std::size_t at = 0, at2 = 0;
    npy::NpzFileWriter w(zip64);
    w.set_compress_first(compress_first);
    switch (kind) {
      case kStoredOnly:
        w.add_stored("buf", c.coords);
        w.add_stored("empty", std::span<const double>());
        w.add_stored("fill_buf", fill);
        break;
      case kWhole:
        w.add_deflated("meta", bytes_of(meta));
        w.add_deflated("column", c.column);
        w.add_deflated("text", bytes_of(c.text));
        w.add_deflated("empty", std::span<const std::uint8_t>());
        w.add_deflated("meta9", bytes_of(meta), 9);
        break;
      case kProduced:
        w.add_deflated("text", produced_size, produce(at));
        w.add_deflated("empty", 0, [](std::span<char>) {});
        w.add_deflated("one", 1, [](std::span<char> out) { out[0] = 'x'; });
        break;
      case kMixed:
        w.add_deflated("meta", bytes_of(meta));
        w.add_stored("buf", c.coords);
        w.add_deflated("tags", (20u << 20) + 7, produce(at2), 3);
        w.add_stored("fill_buf", fill);
        w.add_deflated("column", c.column);
        break;
    }
    w.write_atomic(file);
  };
  struct Case {
    Kind kind;
    bool zip64;
    const char* sha256;
  };
  const Case cases[] = {
      {kStoredOnly, false, "cc30a36c8f060f0ee9ecf1be0743f79fbcba1223b3a4db6c75fb2f362a15acf3"},
      {kStoredOnly, true, "06c30234a018372be038e621fa4f55fd37a0d847c3f43db35015a1b39df4e801"},
      {kWhole, false, "48a61b7426502be99687b25931a95057acbf79cc0e265ab334219b29a0d0801c"},
      {kWhole, true, "70cbb205552d6baebd22ebe781bbc50c5b565e519f52e195c404d312aacab2c0"},
      {kProduced, false, "ace65d3998b24355dd83222d58da67a499cee3597690b4cf1e4e0fe137f2d04a"},
      {kProduced, true, "a2df8810f8c8a98981e4e16e40e7c6c85d5338b082b4b8b41e0a33f88d96d83f"},
      {kMixed, false, "8a30b87de5b51b1d7017d233e0cbce9f53b154f6cb2de1eea03eb3d2a4b1b68b"},
      {kMixed, true, "6852e60ef59684a320e36f45aba96a829672c3deb1a701eebec1f1b1aaae09f8"},
  };
  // Members written as they are compressed, and members compressed whole before they are written.
  for (const Case& k : cases) {
    for (const bool compress_first : {false, true}) {
      const fs::path file = tmp / "d.npz";
      build(k.kind, k.zip64, compress_first, file);
      const std::string raw = test::read_file(file);
      const std::string digest =
          QCryptographicHash::hash(QByteArray::fromRawData(raw.data(), static_cast<int>(raw.size())),
                                   QCryptographicHash::Sha256)
              .toHex()
              .toStdString();
      EXPECT_EQ(digest, k.sha256) << "archive " << k.kind << (k.zip64 ? " (ZIP64)" : "")
                                  << (compress_first ? ", compressed first" : "");
    }
  }
}

// Members already in the file when a later one fails leave nothing behind: the old archive stays
// whole and no temporary file remains.
TEST(NpzFileWriter, AMemberFailingHalfWayLeavesTheOldArchive) {
  test::TempDir tmp;
  const fs::path file = tmp / "x.npz";
  write_archive(file, false);
  const std::string old = test::read_file(file);
  npy::NpzFileWriter w;
  w.add_stored("buf", content().coords);
  std::size_t asked = 0;
  w.add_deflated("text", 200u << 20, [&](std::span<char> out) {
    if (++asked > 6) throw std::runtime_error("kaynak bitti");
    std::fill(out.begin(), out.end(), 'a');
  });
  EXPECT_THROW(w.write_atomic(file), std::runtime_error);
  EXPECT_TRUE(test::read_file(file) == old);
  EXPECT_EQ(test::entry_names(tmp.path()), std::vector<std::string>{"x.npz"});

  // The disk fills up while stored data is written beside the members after it, or while those are.
  for (const std::size_t limit : {std::size_t{4096}, std::size_t{2} << 20}) {
    npy::NpzFileWriter full;
    std::vector<double> coords(1u << 20, 0.5);
    full.add_stored("buf", coords);
    full.add_deflated("text", bytes_of(content().text));
    const std::optional<std::string> error =
        test::error_of_write_with_file_limit(limit, [&] { full.write_atomic(file); });
    EXPECT_TRUE(error.has_value()) << limit;
    EXPECT_TRUE(test::read_file(file) == old) << limit;
    EXPECT_EQ(test::entry_names(tmp.path()), std::vector<std::string>{"x.npz"}) << limit;
  }
}

TEST(NpzFileWriter, MembersMadeLaterAreMadeInTurnWithTheSameBytes) {
  // A member made only when the archive reaches it: made after the members before it are
  // written and before those after it, let go before the next one, and written byte for byte as
  // the same text added whole. A maker that throws fails the archive and leaves the old one.
  test::TempDir tmp;
  const std::string& text = content().text;
  std::vector<std::string> order;
  npy::NpzFileWriter later;
  later.add_deflated("first", 3, [&](std::span<char> out) {
    order.push_back("first piece");
    std::fill(out.begin(), out.end(), 'a');
  });
  std::weak_ptr<const std::string> watch;
  later.add_deflated_later("text", [&] {
    order.push_back("make text");
    auto made = std::make_shared<const std::string>(text);
    watch = made;
    return npy::NpzFileWriter::Produced{made->size(), [made, at = std::size_t{0}](std::span<char> out) mutable {
                                          std::copy_n(made->data() + at, out.size(), out.data());
                                          at += out.size();
                                        }};
  });
  later.add_deflated("last", 1, [&](std::span<char> out) {
    order.push_back(watch.expired() ? "last piece" : "last piece, text still held");
    out[0] = 'z';
  });
  later.add_deflated_later("nothing", [&] { return npy::NpzFileWriter::Produced{}; });
  later.write_atomic(tmp / "later.npz");
  EXPECT_EQ(order, (std::vector<std::string>{"first piece", "make text", "last piece"}));

  npy::NpzFileWriter whole;
  const std::string a = "aaa", z = "z";
  whole.add_deflated("first", bytes_of(a));
  whole.add_deflated("text", bytes_of(text));
  whole.add_deflated("last", bytes_of(z));
  whole.add_deflated("nothing", std::span<const std::uint8_t>());
  whole.write_atomic(tmp / "whole.npz");
  EXPECT_TRUE(test::read_file(tmp / "later.npz") == test::read_file(tmp / "whole.npz"));

  const std::string old = test::read_file(tmp / "whole.npz");
  npy::NpzFileWriter failing;
  failing.add_deflated("first", bytes_of(a));
  failing.add_deflated_later("text", []() -> npy::NpzFileWriter::Produced { throw std::runtime_error("yapılamadı"); });
  EXPECT_THROW(failing.write_atomic(tmp / "whole.npz"), std::runtime_error);
  EXPECT_TRUE(test::read_file(tmp / "whole.npz") == old);
}

TEST(NpzFileWriter, RepeatedKeyWritesNothing) {
  test::TempDir tmp;
  const std::vector<double> v(7, 1.0);
  npy::NpzFileWriter w;
  w.add_stored("buf", v);
  w.add_stored("buf", v);
  EXPECT_THROW(w.write_atomic(tmp / "x.npz"), platform::ZipError);
  EXPECT_TRUE(fs::is_empty(tmp.path()));
}

}  // namespace
}  // namespace velkora
