#pragma once
// Crash-safe replacement of a file's whole content.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string_view>

namespace velkora::platform {

// Replaces the content of `target` with `bytes` so that a reader sees either the old file or the
// new one, never a mix. The bytes go to a new file `.<name>.<random>.tmp` in the target's folder
// (exclusive create, links never followed), are flushed to disk, and the file is renamed over the
// target; the folder is flushed afterwards. On any failure a std::runtime_error with a Turkish
// message naming the file is thrown, the temporary file is gone and the old target is untouched.
// `tmp_prefix`, when not empty, begins the temporary name in place of `.<name>.`.
// Temporary files of the same target that an earlier writer left behind (a killed save) go first:
// see remove_stale_temporaries.
void write_file_atomic(const std::filesystem::path& target, std::string_view bytes,
                       std::string_view tmp_prefix = {});

// The name prefix of `target`'s temporary files: `tmp_prefix`, or `.<name>.` when that is empty.
std::string temporary_prefix(const std::filesystem::path& target, std::string_view tmp_prefix = {});
// A new, unused temporary path for `target` in its folder: the prefix, twelve random letters and
// digits, ".tmp". Nothing is created.
std::filesystem::path temporary_path(const std::filesystem::path& target, std::string_view tmp_prefix = {});
// Removes the temporary files of `target` (named as temporary_path names them) that no writer
// holds any more: a writer keeps an exclusive lock on its temporary file while it writes, so one
// that is unlocked and was last changed before `older_than` is a leftover of a writer that was
// killed or lost its power. The age guard covers the moment between another writer's create and
// its lock. Returns the number removed; failures are passed over (the next write tries again).
std::size_t remove_stale_temporaries(const std::filesystem::path& target, std::string_view tmp_prefix,
                                     std::filesystem::file_time_type older_than);

// The same replacement for content written piece by piece: the pieces go to the temporary file,
// commit() flushes it to disk and renames it over the target. Until commit() succeeds the target
// is untouched; a writer destroyed without commit (or after a failure, which throws as above)
// removes its temporary file.
class AtomicFileWriter {
 public:
  // Removes stale temporary files of the target, then creates its own (named as
  // temporary_path names it, and locked until the writer ends); throws std::runtime_error when it
  // cannot.
  explicit AtomicFileWriter(const std::filesystem::path& target, std::string_view tmp_prefix = {});
  ~AtomicFileWriter();
  AtomicFileWriter(const AtomicFileWriter&) = delete;
  AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

  // Appends `bytes`; throws (and removes the temporary file) when the write fails.
  void write(std::string_view bytes);
  // Leaves room for `n` bytes after what was written, for write_at to fill, and gives the offset
  // where the room begins; appends go after it.
  std::uint64_t reserve(std::uint64_t n);
  // Writes `bytes` from `offset` on, over bytes written or into reserved room (a header whose sizes
  // are known only after the data behind it, data written beside later appends); `offset +
  // bytes.size()` must not pass size(). May run on another thread than write() and reserve(), for
  // a range no other call writes meanwhile; every such call must have returned before commit().
  // Throws std::runtime_error when the write fails or the range is wrong; the temporary file goes
  // with the writer.
  void write_at(std::uint64_t offset, std::string_view bytes);
  // Bytes written or reserved so far.
  std::uint64_t size() const { return written_; }
  // Flushes and puts the file in place; throws (temporary file removed) on failure.
  void commit();

 private:
  void discard() noexcept;
  [[noreturn]] void abandon(const char* what);
  void check_open() const;

  std::filesystem::path target_;
  std::filesystem::path folder_;
  std::filesystem::path tmp_;
  int fd_ = -1;
  bool existed_ = false;
  unsigned mode_ = 0666;
  std::atomic<std::uint64_t> written_{0};
  std::atomic<bool> finished_{false};  // a write failed: nothing more is written
};

// Keeps a copy of a store that could not be parsed as `NAME.bad-<YYYYmmdd-HHMMSS>` (local time)
// beside it, before the program writes the store anew. Returns the copy's path; an existing copy
// with that name gets a numeric suffix rather than being replaced. Throws std::runtime_error when
// the copy cannot be made, so that the caller does not go on and overwrite the only copy.
std::filesystem::path keep_bad_copy(const std::filesystem::path& p);

}  // namespace velkora::platform
