#include "cad_engine/drawing/cache/npy_format.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <future>
#include <limits>
#include <optional>
#include <system_error>
#include <thread>

#include <zip.h>
#include <zlib.h>

#include "platform/big_pages.h"
#include "platform/zip_archive.h"

namespace velkora::npy {
namespace {

// The data is written and read as the machine holds it; every platform we build for is
// little-endian, which is what the "<f8" header promises.
static_assert(std::endian::native == std::endian::little, "NPY data is written little-endian");

constexpr std::string_view kMagic = "\x93NUMPY";
constexpr std::size_t kPreamble = 10;  // magic, two version bytes, two header-length bytes
constexpr std::size_t kAlign = 64;
constexpr std::uint64_t kMaxDeflateRatio = 1100;

std::string make_header(std::string_view descr, std::size_t n) {
  char digits[24];
  auto res = std::to_chars(digits, digits + sizeof digits, n);
  std::string dict = "{'descr': '";
  dict += descr;
  dict += "', 'fortran_order': False, 'shape': (";
  dict.append(digits, res.ptr);
  dict += ",), }";
  // Pad with blanks so that preamble + dict + line feed ends on a 64-byte boundary.
  const std::size_t unpadded = kPreamble + dict.size() + 1;
  dict.append((kAlign - unpadded % kAlign) % kAlign, ' ');
  dict += '\n';
  std::string out(kMagic);
  out += '\x01';
  out += '\x00';
  const auto len = static_cast<std::uint16_t>(dict.size());
  out += static_cast<char>(len & 0xff);
  out += static_cast<char>(len >> 8);
  out += dict;
  return out;
}

template <typename T>
std::string encode(std::string_view descr, std::span<const T> values) {
  std::string out = make_header(descr, values.size());
  const std::size_t head = out.size();
  out.resize(head + values.size_bytes());
  if (!values.empty()) std::memcpy(out.data() + head, values.data(), values.size_bytes());
  return out;
}

[[noreturn]] void fail(const std::string& what) { throw NpyFormatError("NPY: " + what); }

// A cursor over the header dict, which is a Python literal of a fixed, small form:
// {'descr': '<f8', 'fortran_order': False, 'shape': (N,), }
class HeaderParser {
 public:
  explicit HeaderParser(std::string_view s) : s_(s) {}

  void skip_ws() {
    while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\n' || s_[i_] == '\r'))
      ++i_;
  }
  bool eat(char c) {
    skip_ws();
    if (i_ < s_.size() && s_[i_] == c) {
      ++i_;
      return true;
    }
    return false;
  }
  void expect(char c) {
    if (!eat(c)) fail(std::string("başlıkta beklenen karakter yok: ") + c);
  }
  std::string_view quoted() {
    skip_ws();
    if (i_ >= s_.size() || s_[i_] != '\'') fail("başlıkta metin bekleniyordu");
    const std::size_t end = s_.find('\'', i_ + 1);
    if (end == std::string_view::npos) fail("başlıkta kapanmayan metin");
    std::string_view out = s_.substr(i_ + 1, end - i_ - 1);
    i_ = end + 1;
    return out;
  }
  bool boolean() {
    skip_ws();
    if (s_.substr(i_, 5) == "False") {
      i_ += 5;
      return false;
    }
    if (s_.substr(i_, 4) == "True") {
      i_ += 4;
      return true;
    }
    fail("başlıkta True/False bekleniyordu");
  }
  std::vector<std::uint64_t> shape() {
    expect('(');
    std::vector<std::uint64_t> dims;
    while (!eat(')')) {
      skip_ws();
      std::uint64_t v = 0;
      auto res = std::from_chars(s_.data() + i_, s_.data() + s_.size(), v);
      if (res.ec != std::errc() || res.ptr == s_.data() + i_) fail("başlıkta geçersiz boyut");
      i_ = static_cast<std::size_t>(res.ptr - s_.data());
      dims.push_back(v);
      if (!eat(',')) {
        expect(')');
        break;
      }
    }
    return dims;
  }
  bool at_end() {
    skip_ws();
    return i_ == s_.size();
  }

 private:
  std::string_view s_;
  std::size_t i_ = 0;
};

// Length of the header dict that follows the preamble at the start of `file`.
std::size_t header_length(std::string_view file) {
  if (file.size() < kPreamble || file.substr(0, kMagic.size()) != kMagic)
    fail("dosya NPY değil");
  if (file[6] != '\x01' || file[7] != '\x00') fail("desteklenmeyen NPY sürümü");
  return static_cast<unsigned char>(file[8]) |
         (static_cast<std::size_t>(static_cast<unsigned char>(file[9])) << 8);
}

// Checks the header dict (preamble and dict, `head`) and returns its element count, which must
// fill exactly `data_len` bytes with elements of `item_size` bytes.
std::size_t checked_count(std::string_view head, std::string_view want_descr,
                          std::size_t item_size, std::uint64_t data_len) {
  HeaderParser p(head.substr(kPreamble));
  std::optional<std::string_view> descr;
  std::optional<bool> fortran;
  std::optional<std::vector<std::uint64_t>> shape;
  p.expect('{');
  while (!p.eat('}')) {
    const std::string_view key = p.quoted();
    p.expect(':');
    if (key == "descr" && !descr) {
      descr = p.quoted();
    } else if (key == "fortran_order" && !fortran) {
      fortran = p.boolean();
    } else if (key == "shape" && !shape) {
      shape = p.shape();
    } else {
      fail("başlıkta bilinmeyen ya da tekrarlanan anahtar");
    }
    if (!p.eat(',')) {
      p.expect('}');
      break;
    }
  }
  if (!p.at_end()) fail("başlığın sonunda fazlalık");
  if (!descr || !fortran || !shape) fail("başlıkta eksik anahtar");
  if (*descr != want_descr) fail("beklenmeyen veri türü");
  if (*fortran) fail("Fortran sırası desteklenmiyor");
  if (shape->size() != 1) fail("tek boyutlu dizi bekleniyordu");
  const std::uint64_t n = (*shape)[0];
  if (n > std::numeric_limits<std::size_t>::max() / item_size || n * item_size != data_len)
    fail("boyut ile veri uzunluğu uyuşmuyor");
  return static_cast<std::size_t>(n);
}

template <typename T>
std::vector<T> decode(std::string_view file, std::string_view descr) {
  const std::size_t hlen = header_length(file);
  if (file.size() < kPreamble + hlen) fail("başlık kesik");
  const std::string_view data = file.substr(kPreamble + hlen);
  const std::size_t n = checked_count(file.substr(0, kPreamble + hlen), descr, sizeof(T), data.size());
  std::vector<T> out(n);
  if (n) std::memcpy(out.data(), data.data(), data.size());
  return out;
}

std::string member_name(const std::string& key) { return key + ".npy"; }

}  // namespace

std::string npy_header(std::string_view descr, std::size_t n) { return make_header(descr, n); }

NpyLayout npy_layout(std::string_view head, std::uint64_t file_size, std::string_view descr,
                     std::size_t item_size) {
  if (file_size < kPreamble || head.size() < kPreamble) fail("dosya NPY değil");
  const std::size_t hlen = header_length(head);
  if (file_size < kPreamble + hlen || head.size() < kPreamble + hlen) fail("başlık kesik");
  NpyLayout out;
  out.data_offset = kPreamble + hlen;
  out.count = checked_count(head.substr(0, out.data_offset), descr, item_size,
                            file_size - out.data_offset);
  return out;
}

std::string encode_npy(std::span<const double> values) { return encode("<f8", values); }
std::string encode_npy(std::span<const std::uint8_t> values) { return encode("|u1", values); }

std::vector<double> decode_npy_f64(std::string_view file) { return decode<double>(file, "<f8"); }
std::vector<std::uint8_t> decode_npy_u8(std::string_view file) {
  return decode<std::uint8_t>(file, "|u1");
}

struct NpzWriter::Impl {
  platform::ZipWriter zip;
};

NpzWriter::NpzWriter() : impl_(std::make_unique<Impl>()) {}
NpzWriter::~NpzWriter() = default;

void NpzWriter::add(const std::string& key, std::span<const double> values, int level) {
  impl_->zip.add(member_name(key), encode_npy(values), level);
}
void NpzWriter::add(const std::string& key, std::span<const std::uint8_t> values, int level) {
  impl_->zip.add(member_name(key), encode_npy(values), level);
}
std::string NpzWriter::finish() { return impl_->zip.finish(); }

// The reader works on libzip directly rather than through the byte-string reader of the archive
// layer: it reads a member's NPY header first, checks it against the member's size, and only then
// makes the array and inflates the data straight into it. A line buffer of hundreds of megabytes
// is thus allocated once and copied once.
struct NpzReader::Impl {
  zip_t* archive = nullptr;
  std::filesystem::path path;  // the archive's file, when opened from one
  std::string bytes;  // the archive, when opened from memory; libzip reads it in place
  ~Impl() {
    if (archive) zip_discard(archive);
  }
};

namespace {

// An open member; closed when it goes out of scope.
class Member {
 public:
  Member(zip_t* archive, const std::string& name) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat(archive, name.c_str(), 0, &st) != 0 || (st.valid & ZIP_STAT_SIZE) == 0)
      throw platform::ZipError("NPZ üyesi yok: " + name);
    // Deflate cannot expand data by more than about 1032:1: a member that claims more than that
    // is a forgery, and refusing it keeps a tiny file from asking for a huge array.
    if ((st.valid & ZIP_STAT_COMP_SIZE) == 0 || st.size / kMaxDeflateRatio > st.comp_size)
      throw platform::ZipError("NPZ üyesinin boyutu inandırıcı değil: " + name);
    size_ = st.size;
    stored_ = st.comp_method == ZIP_CM_STORE && (st.valid & ZIP_STAT_COMP_METHOD) != 0;
    if (st.valid & ZIP_STAT_CRC) crc_ = st.crc;
    file_ = zip_fopen(archive, name.c_str(), 0);
    if (!file_) throw platform::ZipError("NPZ üyesi açılamadı: " + name);
  }
  ~Member() { zip_fclose(file_); }
  Member(const Member&) = delete;
  Member& operator=(const Member&) = delete;

  std::uint64_t size() const { return size_; }
  bool stored() const { return stored_; }
  std::optional<std::uint32_t> crc() const { return crc_; }
  // Only stored members can be positioned; libzip then leaves the checksum to the caller.
  void seek(std::uint64_t offset) {
    if (zip_fseek(file_, static_cast<zip_int64_t>(offset), SEEK_SET) != 0)
      throw platform::ZipError("NPZ üyesinde konumlanamadı");
  }

  // Reads exactly n bytes.
  void read(void* out, std::size_t n) {
    auto* p = static_cast<char*>(out);
    std::size_t got = 0;
    while (got < n) {
      const zip_int64_t r = zip_fread(file_, p + got, n - got);
      if (r <= 0) throw platform::ZipError("NPZ üyesi okunamadı ya da kesik");
      got += static_cast<std::size_t>(r);
    }
  }
  // After the last byte: one more read must find the end, which also makes libzip compare the
  // member's checksum.
  void expect_end() {
    char extra;
    if (zip_fread(file_, &extra, 1) != 0) throw platform::ZipError("NPZ üyesi bozuk ya da uzun");
  }

 private:
  zip_file_t* file_ = nullptr;
  std::uint64_t size_ = 0;
  bool stored_ = false;
  std::optional<std::uint32_t> crc_;
};

// A large stored member is read in slices by several threads, each with its own handle on the
// archive, straight into the array; the slices' checksums are combined and compared with the
// member's. One thread copying and checksumming a line buffer of several hundred megabytes is
// the slowest step of a cache hit otherwise.
constexpr std::size_t kSliceMinBytes = 32u << 20;

void read_slices(const std::filesystem::path& archive_path, const std::string& name,
                 std::string_view head, char* out, std::size_t len, std::uint32_t want_crc) {
  const std::size_t threads = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 8);
  const std::size_t count = std::min(threads, std::max<std::size_t>(1, len / kSliceMinBytes));
  const std::size_t step = (len + count - 1) / count;
  std::vector<std::future<uLong>> parts;
  for (std::size_t begin = 0; begin < len; begin += step) {
    const std::size_t n = std::min(step, len - begin);
    parts.push_back(std::async(std::launch::async, [&, begin, n] {
      int code = 0;
      zip_t* za = zip_open(archive_path.c_str(), ZIP_RDONLY, &code);
      if (!za) throw platform::ZipError("NPZ dosyası açılamadı");
      try {
        Member m(za, name);
        m.seek(head.size() + begin);
        m.read(out + begin, n);
      } catch (...) {
        zip_discard(za);
        throw;
      }
      zip_discard(za);
      return crc32_z(0, reinterpret_cast<const Bytef*>(out + begin), n);
    }));
  }
  uLong crc = crc32_z(0, reinterpret_cast<const Bytef*>(head.data()), head.size());
  std::size_t begin = 0;
  for (auto& part : parts) {
    const std::size_t n = std::min(step, len - begin);
    crc = crc32_combine(crc, part.get(), static_cast<z_off_t>(n));
    begin += n;
  }
  if (crc != want_crc) throw platform::ZipError("NPZ üyesinin sağlama toplamı tutmuyor: " + name);
}

// `Out` is std::vector<T> or, for bytes, std::string.
template <typename Out>
Out read_member(zip_t* archive, const std::filesystem::path& archive_path,
                const std::string& name, std::string_view descr) {
  using T = typename Out::value_type;
  Member m(archive, name);
  if (m.size() < kPreamble) fail("dosya NPY değil");
  std::string head(kPreamble, '\0');
  m.read(head.data(), kPreamble);
  const std::size_t hlen = header_length(head);
  if (m.size() < kPreamble + hlen) fail("başlık kesik");
  head.resize(kPreamble + hlen);
  m.read(head.data() + kPreamble, hlen);
  // The member's size, from the archive's directory, must agree with the declared count before
  // an array of that size is made; the read then checks that the data is really that long.
  const std::size_t n = checked_count(head, descr, sizeof(T), m.size() - kPreamble - hlen);
  Out out = platform::big_page_output<Out>(n);
  const std::size_t len = n * sizeof(T);
  if (len >= 2 * kSliceMinBytes && m.stored() && m.crc() && !archive_path.empty()) {
    read_slices(archive_path, name, head, reinterpret_cast<char*>(out.data()), len, *m.crc());
    return out;
  }
  if (n) m.read(out.data(), len);
  m.expect_end();
  return out;
}

}  // namespace

NpzReader::NpzReader(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
NpzReader::~NpzReader() = default;
NpzReader::NpzReader(NpzReader&&) noexcept = default;
NpzReader& NpzReader::operator=(NpzReader&&) noexcept = default;

NpzReader NpzReader::open_file(const std::filesystem::path& p) {
  auto impl = std::make_unique<Impl>();
  int code = 0;
  impl->archive = zip_open(p.c_str(), ZIP_RDONLY, &code);
  if (!impl->archive) throw platform::ZipError("NPZ dosyası açılamadı: " + p.string());
  impl->path = p;
  return NpzReader(std::move(impl));
}

NpzReader NpzReader::open_memory(std::string bytes) {
  auto impl = std::make_unique<Impl>();
  impl->bytes = std::move(bytes);
  zip_error_t err;
  zip_error_init(&err);
  zip_source_t* src = zip_source_buffer_create(impl->bytes.data(), impl->bytes.size(), 0, &err);
  if (src) impl->archive = zip_open_from_source(src, ZIP_RDONLY, &err);
  if (!impl->archive) {
    if (src) zip_source_free(src);
    zip_error_fini(&err);
    throw platform::ZipError("NPZ verisi açılamadı");
  }
  zip_error_fini(&err);
  return NpzReader(std::move(impl));
}

bool NpzReader::contains(const std::string& key) const {
  return zip_name_locate(impl_->archive, member_name(key).c_str(), 0) >= 0;
}

std::vector<double> NpzReader::read_f64(const std::string& key) const {
  return read_member<std::vector<double>>(impl_->archive, impl_->path, member_name(key), "<f8");
}
std::vector<std::uint8_t> NpzReader::read_u8(const std::string& key) const {
  return read_member<std::vector<std::uint8_t>>(impl_->archive, impl_->path, member_name(key),
                                                "|u1");
}
std::string NpzReader::read_bytes(const std::string& key) const {
  return read_member<std::string>(impl_->archive, impl_->path, member_name(key), "|u1");
}

}  // namespace velkora::npy
