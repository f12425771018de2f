#pragma once
// Thin RAII layer over libzip: whole archives built in memory, members read by name with a limit.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace velkora::platform {

// Every failure of the archive layer: unreadable or damaged archive, missing member, a member
// larger than the caller allows, a write that libzip refuses.
class ZipError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Collects members and produces the archive bytes. Members keep the order in which they were added.
class ZipWriter {
 public:
  ZipWriter();
  ~ZipWriter();
  ZipWriter(ZipWriter&&) noexcept;
  ZipWriter& operator=(ZipWriter&&) noexcept;
  ZipWriter(const ZipWriter&) = delete;
  ZipWriter& operator=(const ZipWriter&) = delete;

  // Adds member `name` with a copy of `data`, deflated at `level` (1..9), or stored when level is 0.
  // A second member with the same name throws ZipError.
  void add(const std::string& name, std::string_view data, int level = 6);
  // Closes the archive and returns its bytes. The writer is spent afterwards (add/finish throw).
  std::string finish();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Read access to an existing archive, from a file or from bytes in memory.
class ZipReader {
 public:
  ~ZipReader();
  ZipReader(ZipReader&&) noexcept;
  ZipReader& operator=(ZipReader&&) noexcept;
  ZipReader(const ZipReader&) = delete;
  ZipReader& operator=(const ZipReader&) = delete;

  // Opens an archive file; throws ZipError when it is missing or not a valid archive.
  static ZipReader open_file(const std::filesystem::path& p);
  // Opens an archive held in `bytes` (the reader keeps them); throws ZipError when invalid.
  static ZipReader open_memory(std::string bytes);

  // Member names in archive order (folders included, as they are stored).
  std::vector<std::string> names() const;
  bool contains(const std::string& name) const;
  // Declared uncompressed size of a member; throws ZipError when it does not exist.
  std::uint64_t size_of(const std::string& name) const;
  // The member's bytes. Throws ZipError when the member is missing, when its declared size is
  // above `max_bytes` (checked before any buffer is made), when it holds more or fewer bytes than
  // declared, or when its data is damaged (checksum).
  std::string read(const std::string& name, std::uint64_t max_bytes) const;

 private:
  struct Impl;
  explicit ZipReader(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace velkora::platform
