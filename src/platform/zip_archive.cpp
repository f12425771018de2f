/*
 * Builds ZIP archives in memory and reads members back by name, turning libzip's error codes into
 * ZipError with Turkish messages. On the writing side, add queues private copies of the data, and
 * finish has libzip compress and write them into a buffer source, which is then read out as a
 * string. On the reading side, both open functions hand a filled Impl to the private constructor,
 * and the lookups work on that one open archive handle. In both classes the Impl owns the libzip
 * handles, so they are released when it is destroyed, including when an exception leaves an open
 * function early.
 */
#include "platform/zip_archive.h"

#include <zip.h>

#include "platform/text_forms.h"

#include <cstdlib>
#include <cstring>
#include <limits>

namespace velkora::platform {

namespace fs = std::filesystem;

namespace {

// Serves zip_open, which reports failure as a bare integer. The message belongs to the error
// object, so it is copied into a string before zip_error_fini releases it.
std::string error_text(int code) {
  zip_error_t e;
  zip_error_init_with_code(&e, code);
  std::string s = zip_error_strerror(&e);
  zip_error_fini(&e);
  return s;
}

// The text belongs to the archive handle and is copied on return, so callers must fetch it before
// zip_discard destroys that handle.
std::string archive_error(zip_t* za) { return zip_error_strerror(zip_get_error(za)); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Writer: the archive lives in a libzip buffer source that outlives zip_close, so the finished
// bytes can be read back from it.

struct ZipWriter::Impl {
  zip_source_t* buffer = nullptr;
  zip_t* archive = nullptr;
  // Counts only the members that add completed; finish uses zero to choose its empty-archive path.
  std::size_t members = 0;

  ~Impl() {
    // Reached with a live handle only when finish never ran: pending members are dropped and
    // nothing is written. The buffer is reference-counted, so the next line gives up just the
    // writer's own reference.
    if (archive != nullptr) zip_discard(archive);
    if (buffer != nullptr) zip_source_free(buffer);
  }
};

ZipWriter::ZipWriter() : impl_(std::make_unique<Impl>()) {
  zip_error_t err;
  zip_error_init(&err);
  impl_->buffer = zip_source_buffer_create(nullptr, 0, 0, &err);
  if (impl_->buffer == nullptr) {
    std::string why = zip_error_strerror(&err);
    zip_error_fini(&err);
    throw ZipError("ZIP arşivi oluşturulamadı: " + why);
  }
  zip_source_keep(impl_->buffer);  // our reference survives zip_close
  impl_->archive = zip_open_from_source(impl_->buffer, ZIP_TRUNCATE, &err);
  if (impl_->archive == nullptr) {
    std::string why = zip_error_strerror(&err);
    zip_error_fini(&err);
    throw ZipError("ZIP arşivi oluşturulamadı: " + why);
  }
  zip_error_fini(&err);
}

// Defaulted here rather than in the header because unique_ptr needs the complete Impl to destroy
// it.
ZipWriter::~ZipWriter() = default;
ZipWriter::ZipWriter(ZipWriter&&) noexcept = default;
ZipWriter& ZipWriter::operator=(ZipWriter&&) noexcept = default;

void ZipWriter::add(const std::string& name, std::string_view data, int level) {
  // impl_ is null after a move and archive is null after finish, so both states end in the same
  // exception.
  if (!impl_ || impl_->archive == nullptr) throw ZipError("ZIP arşivi zaten kapatıldı");
  if (level < 0 || level > 9) throw ZipError("Geçersiz sıkıştırma düzeyi: " + format_int(level));
  if (name.empty()) throw ZipError("ZIP üyesinin adı boş olamaz");
  // libzip frees the copy with free() once the archive is written.
  void* copy = std::malloc(data.empty() ? 1 : data.size());
  // An empty member still allocates one byte, because malloc(0) may return null and would look
  // like exhausted memory here.
  if (copy == nullptr) throw std::bad_alloc();
  if (!data.empty()) std::memcpy(copy, data.data(), data.size());
  // The final 1 gives the copy to the source. libzip reads it only at zip_close, long after the
  // caller's view may have expired, hence the copy.
  zip_source_t* src = zip_source_buffer(impl_->archive, copy, data.size(), 1);
  if (src == nullptr) {
    std::free(copy);
    throw ZipError("ZIP üyesi eklenemedi: " + name + ": " + archive_error(impl_->archive));
  }
  // Without the overwrite flag, a name already present gives a negative index, which is how
  // duplicates are refused. On success the archive owns src; on failure it is still ours, and
  // freeing it frees the copy too.
  const zip_int64_t idx = zip_file_add(impl_->archive, name.c_str(), src, ZIP_FL_ENC_UTF_8);
  if (idx < 0) {
    std::string why = archive_error(impl_->archive);
    zip_source_free(src);
    throw ZipError("ZIP üyesi eklenemedi: " + name + ": " + why);
  }
  // Level 0 has to switch the method, since libzip takes 0 under deflate as its default level, not
  // as no compression.
  const zip_int32_t method = level == 0 ? ZIP_CM_STORE : ZIP_CM_DEFLATE;
  if (zip_set_file_compression(impl_->archive, static_cast<zip_uint64_t>(idx), method,
                               static_cast<zip_uint32_t>(level)) != 0) {
    throw ZipError("ZIP sıkıştırması ayarlanamadı: " + name + ": " + archive_error(impl_->archive));
  }
  ++impl_->members;
}

std::string ZipWriter::finish() {
  if (!impl_ || impl_->archive == nullptr) throw ZipError("ZIP arşivi zaten kapatıldı");
  if (impl_->members == 0) {
    // libzip removes an archive without members instead of writing one; an empty archive is
    // just the end-of-central-directory record.
    zip_discard(impl_->archive);
    impl_->archive = nullptr;
    // The record is 22 bytes: the 4-byte signature plus 18 zero bytes for the counts, sizes,
    // offset and comment length. The explicit lengths matter because the zeros would end a C
    // string.
    return std::string("PK\x05\x06", 4) + std::string(18, '\0');
  }
  // Compression and writing happen here. A failed zip_close leaves the handle open, so it must be
  // discarded, after its message has been copied.
  if (zip_close(impl_->archive) != 0) {
    std::string why = archive_error(impl_->archive);
    zip_discard(impl_->archive);
    impl_->archive = nullptr;
    throw ZipError("ZIP arşivi yazılamadı: " + why);
  }
  impl_->archive = nullptr;

  zip_source_t* src = impl_->buffer;
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_source_stat(src, &st) != 0 || (st.valid & ZIP_STAT_SIZE) == 0 ||
      zip_source_open(src) != 0) {
    throw ZipError("ZIP arşivi okunamadı: " + std::string(zip_error_strerror(zip_source_error(src))));
  }
  std::string out(static_cast<std::size_t>(st.size), '\0');
  std::size_t got = 0;
  while (got < out.size()) {
    const zip_int64_t n = zip_source_read(src, out.data() + got, out.size() - got);
    // An error and an early end both leave the loop; the size comparison below reports either one
    // as missing data.
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  zip_source_close(src);
  if (got != out.size()) throw ZipError("ZIP arşivi okunamadı: eksik veri");
  return out;
}

// ---------------------------------------------------------------------------------------------
// Reader

struct ZipReader::Impl {
  std::string bytes;  // the archive, when opened from memory; libzip reads from it in place
  zip_t* archive = nullptr;

  // The body runs before the members are destroyed, so libzip lets go of the archive while bytes
  // still exists.
  ~Impl() {
    if (archive != nullptr) zip_discard(archive);
  }
};

ZipReader::ZipReader(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
ZipReader::~ZipReader() = default;
ZipReader::ZipReader(ZipReader&&) noexcept = default;
ZipReader& ZipReader::operator=(ZipReader&&) noexcept = default;

ZipReader ZipReader::open_file(const fs::path& p) {
  auto impl = std::make_unique<Impl>();
  int code = 0;
  impl->archive = zip_open(p.c_str(), ZIP_RDONLY, &code);
  if (impl->archive == nullptr) {
    throw ZipError("ZIP arşivi açılamadı: " + p.string() + ": " + error_text(code));
  }
  return ZipReader(std::move(impl));
}

ZipReader ZipReader::open_memory(std::string bytes) {
  auto impl = std::make_unique<Impl>();
  impl->bytes = std::move(bytes);
  zip_error_t err;
  zip_error_init(&err);
  // The 0 means libzip neither copies nor frees the buffer. The string is moved into the
  // heap-allocated Impl first, so its address stays the same when the ZipReader itself is moved,
  // even for short strings stored inside the object.
  zip_source_t* src = zip_source_buffer_create(impl->bytes.data(), impl->bytes.size(), 0, &err);
  if (src == nullptr) {
    std::string why = zip_error_strerror(&err);
    zip_error_fini(&err);
    throw ZipError("ZIP arşivi açılamadı: " + why);
  }
  impl->archive = zip_open_from_source(src, ZIP_RDONLY, &err);
  if (impl->archive == nullptr) {
    std::string why = zip_error_strerror(&err);
    zip_error_fini(&err);
    // A failed open does not take over the source, so it is freed here; after success the archive
    // owns it.
    zip_source_free(src);
    throw ZipError("ZIP arşivi açılamadı: " + why);
  }
  zip_error_fini(&err);
  return ZipReader(std::move(impl));
}

std::vector<std::string> ZipReader::names() const {
  std::vector<std::string> out;
  const zip_int64_t n = zip_get_num_entries(impl_->archive, 0);
  for (zip_int64_t i = 0; i < n; ++i) {
    const char* name = zip_get_name(impl_->archive, static_cast<zip_uint64_t>(i), 0);
    // Entries without a retrievable name are skipped, so a position in the result need not equal
    // the libzip index.
    if (name != nullptr) out.emplace_back(name);
  }
  return out;
}

bool ZipReader::contains(const std::string& name) const {
  return zip_name_locate(impl_->archive, name.c_str(), 0) >= 0;
}

std::uint64_t ZipReader::size_of(const std::string& name) const {
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat(impl_->archive, name.c_str(), 0, &st) != 0) {
    throw ZipError("ZIP arşivinde üye yok: " + name);
  }
  // zip_stat can succeed without knowing every field; size is meaningful only when its valid bit
  // is set.
  if ((st.valid & ZIP_STAT_SIZE) == 0) throw ZipError("ZIP üyesinin boyutu bilinmiyor: " + name);
  return st.size;
}

std::string ZipReader::read(const std::string& name, std::uint64_t max_bytes) const {
  const std::uint64_t declared = size_of(name);
  // The limit is checked against the directory's word before a single byte is allocated, so a
  // member that claims to be huge costs nothing.
  if (declared > max_bytes) {
    throw ZipError("ZIP üyesi izin verilenden büyük: " + name + " (" + format_uint(declared) +
                   " bayt, en çok " + format_uint(max_bytes) + ")");
  }
  // Keeps the cast to size_t below from truncating: with a 32-bit size_t the cap is 2147483647
  // bytes, whatever max_bytes allows.
  if (declared > std::numeric_limits<std::size_t>::max() / 2) {
    throw ZipError("ZIP üyesi çok büyük: " + name);
  }
  zip_file_t* f = zip_fopen(impl_->archive, name.c_str(), 0);
  if (f == nullptr) {
    throw ZipError("ZIP üyesi açılamadı: " + name + ": " + archive_error(impl_->archive));
  }
  std::string out(static_cast<std::size_t>(declared), '\0');
  std::size_t got = 0;
  bool failed = false;
  while (got < out.size()) {
    const zip_int64_t n = zip_fread(f, out.data() + got, out.size() - got);
    if (n < 0) {
      failed = true;
      break;
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  // One more read must find the end: it also makes libzip compare the checksum.
  char extra = 0;
  zip_int64_t tail = 0;
  // Runs for an empty member too, where the loop above reads nothing and this is the only read.
  if (!failed) tail = zip_fread(f, &extra, 1);
  // The message belongs to the open member, so it is copied before zip_fclose.
  std::string why = failed || tail < 0 ? zip_error_strerror(zip_file_get_error(f)) : "";
  zip_fclose(f);
  // Read errors are tested first, because a failed read also leaves got short and would otherwise
  // be reported as a length mismatch.
  if (failed || tail < 0) throw ZipError("ZIP üyesi okunamadı: " + name + ": " + why);
  if (got != out.size()) throw ZipError("ZIP üyesi bildirilenden kısa: " + name);
  if (tail > 0) throw ZipError("ZIP üyesi bildirilenden uzun: " + name);
  return out;
}

}  // namespace velkora::platform
