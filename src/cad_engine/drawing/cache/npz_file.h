#pragma once
// NPZ archives on disk for arrays of hundreds of megabytes, written and read without copies.
//
// The writer streams each member straight from the caller's memory into the file: stored members
// are checksummed and written on threads of their own while the members after them are prepared,
// deflated members are compressed in independent pieces side by side (the pieces join into one
// valid deflate stream) and written piece by piece as they are done, their headers' sizes and
// checksums filled in afterwards, so that no member is held compressed in memory. The data of
// every stored member starts on a 64-byte boundary of the file (the local header's extra field
// pads it), so that a reader can use it in place. The archive is a plain ZIP (ZIP64 records when sizes or
// offsets need them) that numpy.load and libzip read like any other.
//
// The reader maps the file read-only and finds the members from the archive's central directory.
// A stored array whose data is aligned is handed out as a view into the mapping, which lives as
// long as any array refers to it; everything else is inflated or copied into memory of its own.
// Every member's checksum, declared sizes and NPY header are checked before its data is used.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cad_engine/drawing/load_result.h"

namespace velkora::npy {

// Collects members that refer to the caller's memory (which must stay valid and unchanged until
// write_atomic returns) and writes the archive in one go.
class NpzFileWriter {
 public:
  // With `force_zip64`, the ZIP64 records are written even where sizes and offsets would fit the
  // classic fields (readers must accept both forms; very large archives need them).
  explicit NpzFileWriter(bool force_zip64 = false) : force_zip64_(force_zip64) {}

  // Member "<key>.npy" holding the values, stored (not compressed).
  void add_stored(std::string key, std::span<const double> values);
  // Member "<key>.npy" holding the bytes as a "|u1" array, deflated at `level` (1..9).
  void add_deflated(std::string key, std::span<const std::uint8_t> bytes, int level = 1);

  // Writes the next out.size() bytes of a member's data; the pieces asked for, in order, add up
  // to the size the member was added with.
  using PieceWriter = std::function<void(std::span<char> out)>;
  // The same for `size` bytes that `write` produces piece by piece while the archive is written,
  // so that a text of hundreds of megabytes never exists whole; `write` must stay callable until
  // write_atomic returns.
  void add_deflated(std::string key, std::size_t size, PieceWriter write, int level = 1);
  // A produced member whose size and pieces are only asked for when the archive reaches it, and
  // let go once it is written: what it needs to be made (a whole text, say) is then held while
  // that member is written, not for the whole archive. A maker that throws fails the archive.
  struct Produced {
    std::size_t size = 0;
    PieceWriter write;
  };
  void add_deflated_later(std::string key, std::function<Produced()> make, int level = 1);

  // A deflated member's header is written before its data where the most its compressed form
  // can take already settles the header's form; otherwise (members near 4 GiB) the member is
  // compressed whole first and held until it is written. `compress_first` holds every deflated
  // member that way: the same bytes, for a test to compare both ways.
  void set_compress_first(bool compress_first) { compress_first_ = compress_first; }

  // Writes the archive to `target` through platform::AtomicFileWriter: the old file or the whole
  // new one, never a part. Throws std::runtime_error (platform::ZipError for a repeated key or a
  // compression failure) and leaves no temporary file behind.
  void write_atomic(const std::filesystem::path& target) const;

 private:
  struct Member {
    std::string key;
    const void* data = nullptr;
    std::size_t bytes = 0;
    bool is_f64 = false;
    int level = 0;  // 0: stored
    PieceWriter write;  // set: the data comes from here instead of `data`
    std::function<Produced()> make;  // set: `bytes` and `write` come from here, when written
  };
  std::vector<Member> members_;
  bool force_zip64_ = false;
  bool compress_first_ = false;
};

// A read-only view of an archive file. Throws platform::ZipError when the file cannot be read or
// is not a well-formed archive, and from the accessors when a member is missing or damaged;
// npy::NpyFormatError when a member is not an NPY array of the expected type and length.
class MappedNpz {
 public:
  static MappedNpz open(const std::filesystem::path& p);

  bool contains(const std::string& key) const;
  // The "<f8" array of member "<key>.npy"; a view into the file when it is stored and aligned.
  F64Array f64(const std::string& key) const;
  // The "|u1" array of member "<key>.npy".
  U8Array u8(const std::string& key) const;
  // A "|u1" array as the bytes of a text.
  std::string bytes(const std::string& key) const;

  struct Impl;

 private:
  explicit MappedNpz(std::shared_ptr<const Impl> impl) : impl_(std::move(impl)) {}
  std::shared_ptr<const Impl> impl_;
};

}  // namespace velkora::npy
