#include "platform/atomic_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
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

// A save killed half way leaves its temporary file; the next save of the same target clears it,
// and nothing else: not the file of a writer still at work, nor another target's, nor a name that
// only looks alike.
TEST(AtomicFile, LeftoversOfAKilledSaveGoWithTheNextWriteOfTheSameTarget) {
  TempDir dir;
  const fs::path target = dir / "p.qelm";
  write_file(target, "old");
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    vp::AtomicFileWriter w(target);
    w.write(std::string(1 << 20, 'p'));
    ::kill(::getpid(), SIGKILL);
    ::_exit(1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  std::vector<std::string> names = entry_names(dir.path());
  ASSERT_EQ(names.size(), 2u);
  const std::string leftover = names[0];
  EXPECT_TRUE(std::regex_match(leftover, std::regex(R"(\.p\.qelm\.[a-z0-9]{12}\.tmp)"))) << leftover;

  write_file(dir / ".p.qelm.notrandom.tmp", "x");        // not a name of ours
  write_file(dir / ".other.qelm.abcdefghijkl.tmp", "x"); // another target's
  vp::AtomicFileWriter busy(target);                      // a writer at work
  busy.write("busy");
  // The leftovers are from an earlier session, the busy writer's file would be too by its age.
  const auto long_ago = fs::file_time_type::clock::now() - std::chrono::hours(1);
  for (const auto& e : fs::directory_iterator(dir.path())) fs::last_write_time(e.path(), long_ago);

  vp::write_file_atomic(target, "new");
  EXPECT_EQ(read_file(target), "new");
  names = entry_names(dir.path());
  EXPECT_EQ(std::count(names.begin(), names.end(), leftover), 0);
  EXPECT_EQ(names.size(), 4u) << "the busy writer's file and the two strangers stay";
  busy.commit();
  EXPECT_EQ(read_file(target), "busy");
  EXPECT_EQ(entry_names(dir.path()), (std::vector<std::string>{".other.qelm.abcdefghijkl.tmp", ".p.qelm.notrandom.tmp", "p.qelm"}));

  // A temporary file that is not locked but was made a moment ago may belong to a writer between
  // its create and its lock: it stays.
  write_file(dir / ".p.qelm.abcdefghijkl.tmp", "young");
  vp::write_file_atomic(target, "again");
  EXPECT_TRUE(fs::exists(dir / ".p.qelm.abcdefghijkl.tmp"));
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
