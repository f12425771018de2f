#include "platform/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <regex>
#include <thread>

#include "support/temp_dir.h"

namespace fs = std::filesystem;
namespace vp = velkora::platform;
using velkora::test::entry_names;
using velkora::test::read_file;
using velkora::test::TempDir;
using velkora::test::write_file;

namespace {

TEST(AtomicFile, ReplacesContentKeepsModeLeavesNothingBehind) {
  TempDir dir;
  const fs::path target = dir / "stok.json";
  vp::write_file_atomic(target, "first");
  EXPECT_EQ(read_file(target), "first");
  ::chmod(target.c_str(), 0640);

  const std::string big(3 << 20, 'x');  // several write() calls' worth
  vp::write_file_atomic(target, big);
  EXPECT_EQ(read_file(target), big);
  vp::write_file_atomic(target, "");
  EXPECT_EQ(read_file(target), "");
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(entry_names(dir.path()), std::vector<std::string>{"stok.json"});
}

TEST(AtomicFile, PiecewiseWriterPutsTheFileInPlaceOnlyOnCommit) {
  TempDir dir;
  const fs::path target = dir / "cache.npz";
  write_file(target, "old");
  {
    vp::AtomicFileWriter w(target);
    w.write("new ");
    w.write("content");
    EXPECT_EQ(w.size(), 11u);
    EXPECT_EQ(read_file(target), "old");
    EXPECT_EQ(entry_names(dir.path()).size(), 2u);  // the target and the temporary file
  }  // abandoned without commit
  EXPECT_EQ(read_file(target), "old");
  EXPECT_EQ(entry_names(dir.path()), std::vector<std::string>{"cache.npz"});

  vp::AtomicFileWriter w(target);
  w.write("new ");
  w.write("content");
  w.commit();
  EXPECT_EQ(read_file(target), "new content");
  EXPECT_EQ(entry_names(dir.path()), std::vector<std::string>{"cache.npz"});
  EXPECT_THROW(w.write("more"), std::runtime_error);
}

// A header patched after the data behind it, and room left for data written beside later
// appends (on another thread): the bytes land where they belong, and a range past what was
// written or reserved is refused without a file left behind.
TEST(AtomicFile, PositionalWritesPatchAndFillWhatWasWrittenOrReserved) {
  TempDir dir;
  const fs::path target = dir / "cache.npz";
  const std::string data(40 << 20, 'd');  // more than one slice of write-back
  {
    vp::AtomicFileWriter w(target);
    w.write("head????");
    const std::uint64_t room = w.reserve(data.size());
    EXPECT_EQ(room, 8u);
    std::thread filler([&] { w.write_at(room, data); });
    w.write("tail");
    w.write_at(4, "1234");
    w.write_at(0, "");
    filler.join();
    w.write_at(w.size() - 2, "IL");
    EXPECT_EQ(w.size(), 8u + data.size() + 4u);
    w.commit();
  }
  EXPECT_EQ(read_file(target), "head1234" + data + "taIL");

  {
    vp::AtomicFileWriter w(target);
    w.write("abc");
    EXPECT_THROW(w.write_at(2, "xy"), std::runtime_error);
    w.reserve(1);
    EXPECT_THROW(w.write_at(3, "xy"), std::runtime_error);
  }
  EXPECT_EQ(entry_names(dir.path()), std::vector<std::string>{"cache.npz"});
  EXPECT_EQ(read_file(target), "head1234" + data + "taIL");
}

TEST(AtomicFile, ALinkAtTheTargetIsReplacedNotFollowed) {
  TempDir dir;
  write_file(dir / "elsewhere.txt", "keep me");
  fs::create_symlink(dir / "elsewhere.txt", dir / "store.ini");
  vp::write_file_atomic(dir / "store.ini", "new");
  EXPECT_FALSE(fs::is_symlink(dir / "store.ini"));
  EXPECT_EQ(read_file(dir / "store.ini"), "new");
  EXPECT_EQ(read_file(dir / "elsewhere.txt"), "keep me");
}

TEST(AtomicFile, FailuresLeaveTheOldFileAndNoTemporary) {
  TempDir dir;
  // Missing folder: nothing is made.
  EXPECT_THROW(vp::write_file_atomic(dir / "missing" / "a.json", "x"), std::runtime_error);
  EXPECT_FALSE(fs::exists(dir / "missing"));

  // A folder in the way: the rename fails after the data was written.
  fs::create_directory(dir / "busy");
  write_file(dir / "busy" / "inner", "inner");
  EXPECT_THROW(vp::write_file_atomic(dir / "busy", "x"), std::runtime_error);
  EXPECT_EQ(read_file(dir / "busy" / "inner"), "inner");

  // The disk "fills up" half way through the write: the file size limit makes write() fail.
  const fs::path target = dir / "ledger.json";
  const std::string old = "old content, byte for byte";
  write_file(target, old);
  const auto error =
      velkora::test::error_of_write_with_file_limit(4096, [&] { vp::write_file_atomic(target, std::string(100000, 'n')); });
  ASSERT_TRUE(error);
  EXPECT_NE(error->find("ledger.json"), std::string::npos) << *error;
  EXPECT_EQ(read_file(target), old);
  EXPECT_EQ(entry_names(dir.path()), (std::vector<std::string>{"busy", "ledger.json"}));
}

TEST(AtomicFile, BadCopiesAreKeptBesideTheStoreAndNeverReplaced) {
  TempDir dir;
  const fs::path store = dir / "items.json";
  write_file(store, "{broken");
  const fs::path a = vp::keep_bad_copy(store);
  const fs::path b = vp::keep_bad_copy(store);
  EXPECT_NE(a, b);
  EXPECT_EQ(a.parent_path(), dir.path());
  EXPECT_TRUE(std::regex_match(a.filename().string(),
                               std::regex(R"(items\.json\.bad-\d{8}-\d{6}(-\d+)?)")))
      << a;
  EXPECT_EQ(read_file(a), "{broken");
  EXPECT_EQ(read_file(b), "{broken");
  EXPECT_EQ(read_file(store), "{broken");
  EXPECT_THROW(vp::keep_bad_copy(dir / "absent.json"), std::runtime_error);
}

}  // namespace
