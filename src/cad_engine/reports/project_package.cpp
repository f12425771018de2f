#include "cad_engine/reports/project_package.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QCryptographicHash>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <limits>
#include <system_error>
#include <vector>

#include "cad_engine/reports/json_value_forms.h"
#include "platform/ascii_text.h"
#include "platform/atomic_file.h"
#include "platform/json_text.h"
#include "platform/log_ignored.h"
#include "platform/text_forms.h"
#include "platform/unicode.h"
#include "platform/zip_archive.h"

namespace velkora::reports {

namespace fs = std::filesystem;
using nlohmann::ordered_json;
using platform::ZipError;
using platform::ZipReader;

namespace {

// Closes a POSIX descriptor on every path out of a function.
struct Fd {
  int fd = -1;
  explicit Fd(int f) : fd(f) {}
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
};

[[noreturn]] void fs_error(const char* what, const fs::path& p, int err) {
  throw fs::filesystem_error(what, p, std::error_code(err, std::generic_category()));
}

int open_for_reading(const fs::path& p, const char* what) {
  const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) fs_error(what, p, errno);
  return fd;
}

// Reads up to `want` bytes; fewer only at the end of the file.
std::size_t read_some(int fd, char* buf, std::size_t want, const fs::path& p) {
  std::size_t got = 0;
  while (got < want) {
    const ssize_t n = ::read(fd, buf + got, want - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      fs_error("Dosya okunamadı", p, errno);
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return got;
}

std::string hex_digest(QCryptographicHash& h) { return h.result().toHex().toStdString(); }

std::string grouped(std::uint64_t v) { return platform::group_thousands(platform::format_uint(v)); }

[[noreturn]] void embed_too_large(std::uint64_t size, std::uint64_t limit) {
  throw ProjectSizeError("DXF dosyası " + grouped(size) + " bayt, limit " + grouped(limit) +
                         " bayt. Lite modu kullanın veya limiti yükseltin.");
}

// The whole drawing, refused before any buffer is made when the file says it is above the limit,
// and again should it grow past the limit while it is read.
std::string read_drawing(const fs::path& p, std::uint64_t limit) {
  Fd f(open_for_reading(p, "DXF dosyası okunamadı"));
  struct stat st {};
  if (::fstat(f.fd, &st) != 0) fs_error("DXF dosyası okunamadı", p, errno);
  const auto declared = static_cast<std::uint64_t>(st.st_size);
  if (declared > limit) embed_too_large(declared, limit);
  std::string out(static_cast<std::size_t>(declared), '\0');
  out.resize(read_some(f.fd, out.data(), out.size(), p));
  // Anything beyond the size seen at the start: take it, within the limit.
  char buf[65536];
  for (;;) {
    const std::size_t n = read_some(f.fd, buf, sizeof buf, p);
    if (n == 0) break;
    if (out.size() + n > limit) embed_too_large(out.size() + n, limit);
    out.append(buf, n);
  }
  return out;
}

#ifdef _WIN32
constexpr bool kWindowsNames = true;
#else
constexpr bool kWindowsNames = false;
#endif

// True for a C0 control, DEL, or a C1 control (U+0080..U+009F, two bytes in UTF-8).
bool has_control_character(std::string_view s) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x20 || c == 0x7F) return true;
    if (c == 0xC2 && i + 1 < s.size()) {
      const auto next = static_cast<unsigned char>(s[i + 1]);
      if (next >= 0x80 && next <= 0x9F) return true;
    }
  }
  return false;
}

// Windows opens the device rather than a file for these names, whatever extension follows and
// with blanks before the extension ("CON.dxf", "nul .txt", "COM¹").
bool is_windows_device_name(std::string_view name) {
  std::string stem(name.substr(0, name.find('.')));
  while (!stem.empty() && stem.back() == ' ') stem.pop_back();
  stem = platform::to_upper_ascii(stem);
  for (const char* dev : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"})
    if (stem == dev) return true;
  if (stem.size() < 4 || (stem.compare(0, 3, "COM") != 0 && stem.compare(0, 3, "LPT") != 0)) return false;
  const std::string digit = stem.substr(3);
  if (digit.size() == 1) return digit[0] >= '1' && digit[0] <= '9';
  return digit == "\xC2\xB9" || digit == "\xC2\xB2" || digit == "\xC2\xB3";  // ¹ ² ³
}

// Throws unless `dir` is a real folder (created when missing): extracting through a link planted
// at the folder's name would write wherever the link points.
void require_plain_folder(const fs::path& dir) {
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(dir, ec))) fs::create_directories(dir);
  const fs::file_status st = fs::symlink_status(dir, ec);
  if (ec || fs::is_symlink(st) || !fs::is_directory(st)) {
    throw ProjectIOError("Çıkarma klasörü kullanılamıyor (bağlantı ya da klasör olmayan bir öğe): " +
                         dir.string());
  }
}

// True when `p` is a regular file (not a link) holding exactly `bytes`. Compared byte for byte,
// which is stricter than comparing digests and reads the file once without hashing anything.
bool holds_same_bytes(const fs::path& p, std::string_view bytes) {
  std::error_code ec;
  const fs::file_status st = fs::symlink_status(p, ec);
  if (ec || !fs::is_regular_file(st)) return false;
  const auto size = fs::file_size(p, ec);
  if (ec || size != bytes.size()) return false;
  const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  Fd f(fd);
  std::vector<char> buf(std::size_t{1} << 20);
  std::size_t at = 0;
  try {
    for (;;) {
      const std::size_t n = read_some(f.fd, buf.data(), buf.size(), p);
      if (n == 0) return at == bytes.size();
      if (at + n > bytes.size() || bytes.compare(at, n, std::string_view(buf.data(), n)) != 0) return false;
      at += n;
    }
  } catch (const std::exception& error) {
    // Read as different: the drawing is written out again.
    platform::log_ignored("project package: compare the extracted drawing", error);
    return false;
  }
}

std::int64_t now_unix_seconds() {
  using namespace std::chrono;
  return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

// The JSON text of a member; the reader's limit is checked here so that we never write a package
// that we would refuse to open.
std::string member_text(const ordered_json& v, std::string_view name, std::uint64_t limit) {
  std::string text = platform::json_dump(v, 2, true);
  if (text.size() > limit) {
    throw ProjectIOError(std::string(name) + " " + grouped(text.size()) + " bayt, okunabilecek en çok " +
                         grouped(limit) + " bayt.");
  }
  return text;
}

// ---------------------------------------------------------------------------------------------
// Reading

// An integer part of a version: white space around it, an optional sign, decimal digits. A value
// beyond 64 bits is clamped: it only has to compare as "far above" or "far below" 1.
std::optional<std::int64_t> version_part(std::string_view s) {
  s = platform::trim_ascii_space(s);
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return std::nullopt;
  for (char c : s)
    if (c < '0' || c > '9') return std::nullopt;
  std::uint64_t v = 0;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  if (r.ec == std::errc::result_out_of_range || v > kMax) v = kMax;
  const auto signed_v = static_cast<std::int64_t>(v);
  return negative ? -signed_v : signed_v;
}

// The manifest's version in text form; a value that is neither text nor number is invalid.
std::string manifest_version_text(const ordered_json& manifest) {
  const auto it = manifest.find("schema_version");
  if (it == manifest.end()) return "";
  if (it->is_string() || it->is_number()) return text_form(*it);
  throw ProjectVersionError("Geçersiz schema_version: " + literal_form(*it));
}

// The archive, member lookups and member reads with the family's texts.
class PackageArchive {
 public:
  explicit PackageArchive(const fs::path& src) {
    std::error_code ec;
    if (!fs::is_regular_file(src, ec)) throw ProjectIOError("Proje dosyası bulunamadı: " + src.string());
    // A file we may not read is a file-system matter, not a damaged package.
    Fd probe(open_for_reading(src, "Proje dosyası okunamadı"));
    try {
      zip_.emplace(ZipReader::open_file(src));
      names_ = zip_->names();
    } catch (const ZipError& e) {
      throw ProjectFormatError(std::string("Geçersiz .qelm dosyası: ") + e.what());
    }
  }

  // True when exactly one member has this name. Two members of one name would let different
  // readers see different packages, so that is refused as damage.
  bool has(const std::string& name) const {
    if (name.find('\0') != std::string::npos) return false;
    std::size_t n = 0;
    for (const auto& m : names_) n += m == name ? 1 : 0;
    if (n > 1) throw ProjectFormatError("Geçersiz .qelm dosyası: aynı adlı birden çok üye: " + name);
    return n == 1;
  }

  std::uint64_t size_of(const std::string& name) const {
    try {
      return zip_->size_of(name);
    } catch (const ZipError& e) {
      throw ProjectFormatError(std::string("Geçersiz .qelm dosyası: ") + e.what());
    }
  }

  // The member's bytes; damaged data or a size above `limit` fails with "<prefix><detail>".
  std::string read(const std::string& name, std::uint64_t limit, const std::string& prefix) const {
    try {
      return zip_->read(name, limit);
    } catch (const ZipError& e) {
      throw ProjectFormatError(prefix + e.what());
    }
  }

  // A JSON member that must be an object.
  ordered_json read_object(const std::string& name, std::uint64_t limit) const {
    const std::string prefix = name + " okunamadı: ";
    const std::string bytes = read(name, limit, prefix);
    if (!platform::is_valid_utf8(bytes)) throw ProjectFormatError(prefix + "geçerli UTF-8 değil");
    ordered_json v;
    try {
      platform::JsonReadOptions opts;
      opts.skip_bom = false;  // the members are written without one
      v = platform::json_parse(bytes, opts);
    } catch (const platform::JsonParseError& e) {
      throw ProjectFormatError(prefix + e.what());
    }
    if (!v.is_object()) throw ProjectFormatError(name + " bir nesne olmalı.");
    return v;
  }

 private:
  std::optional<ZipReader> zip_;
  std::vector<std::string> names_;
};

ordered_json read_manifest(const PackageArchive& a, const UnpackLimits& limits) {
  const std::string name(MANIFEST_NAME);
  if (!a.has(name)) throw ProjectFormatError("Pakette manifest.json yok.");
  return a.read_object(name, limits.max_manifest_bytes);
}

}  // namespace

// ---------------------------------------------------------------------------------------------

fs::path package_target_path(const fs::path& out_path) {
  fs::path p = out_path;
  if (platform::to_lower_ascii(p.extension().string()) == PACKAGE_EXTENSION) return p;
  p.replace_extension(fs::path(std::string(PACKAGE_EXTENSION)));
  return p;
}

std::optional<std::string> usable_embedded_name(std::string_view name, bool windows_rules) {
  const std::size_t cut = name.find_last_of("/\\:");
  if (cut != std::string_view::npos) name.remove_prefix(cut + 1);
  if (name.empty() || name == "." || name == ".." || has_control_character(name)) return std::nullopt;
  if (windows_rules && (name.back() == '.' || name.back() == ' ' || is_windows_device_name(name))) {
    return std::nullopt;
  }
  return std::string(name);
}

std::string _compute_bytes_sha256(std::string_view bytes) {
  QCryptographicHash h(QCryptographicHash::Sha256);
  // addData takes an int length; feed large buffers in slices.
  constexpr std::size_t kSlice = std::size_t{1} << 30;
  for (std::size_t at = 0; at < bytes.size(); at += kSlice) {
    const std::size_t n = std::min(kSlice, bytes.size() - at);
    h.addData(bytes.data() + at, static_cast<int>(n));
  }
  return hex_digest(h);
}

std::string compute_file_sha256(const fs::path& path, std::size_t chunk) {
  if (chunk == 0) throw std::invalid_argument("compute_file_sha256: chunk must be positive");
  chunk = std::min<std::size_t>(chunk, std::size_t{1} << 30);
  Fd f(open_for_reading(path, "Dosya okunamadı"));
  QCryptographicHash h(QCryptographicHash::Sha256);
  std::vector<char> buf(chunk);
  for (;;) {
    const std::size_t n = read_some(f.fd, buf.data(), buf.size(), path);
    if (n == 0) break;
    h.addData(buf.data(), static_cast<int>(n));
  }
  return hex_digest(h);
}

std::pair<std::int64_t, std::int64_t> _parse_version(std::string_view text) {
  std::vector<std::string_view> parts;
  for (std::size_t start = 0;;) {
    const std::size_t dot = text.find('.', start);
    parts.push_back(text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  parts.push_back("0");
  parts.push_back("0");
  const auto major = version_part(parts[0]);
  const auto minor = version_part(parts[1]);
  if (!major || !minor) return {0, 0};
  return {*major, *minor};
}

void _check_version_compatible(std::string_view text) {
  const std::int64_t major = _parse_version(text).first;
  constexpr std::int64_t kOurMajor = 1;  // major of PACKAGE_SCHEMA_VERSION
  const std::string v(text);
  const std::string ours(PACKAGE_SCHEMA_VERSION);
  if (major == 0) throw ProjectVersionError("Geçersiz schema_version: " + quoted_literal(v));
  if (major > kOurMajor) {
    throw ProjectVersionError("Paket şema sürümü " + v + ", uygulama " + ours +
                              ". Lütfen yeni sürüme güncelleyin.");
  }
  if (major < kOurMajor) {
    throw ProjectVersionError("Paket şema sürümü " + v + " eski, uygulama " + ours +
                              ". Bu sürüm geriye uyumlu okuma için migrasyon gerektirir.");
  }
}

// ---------------------------------------------------------------------------------------------

std::string ProjectPackage::schema_version() const {
  if (!manifest.is_object()) return "";
  const auto it = manifest.find("schema_version");
  return it == manifest.end() ? "" : text_form(*it);
}

bool ProjectPackage::has_embedded_dxf() const { return dxf_bytes.has_value() && !dxf_bytes->empty(); }

fs::path ProjectPackage::write_dxf_to(const fs::path& target_dir) const {
  if (!has_embedded_dxf() || !dxf_filename) throw ProjectFormatError("Pakete gömülü DXF yok.");
  // Only the last component of the stored name is used, whatever separator a foreign writer
  // used, so that no name can point outside the target folder.
  const std::optional<std::string> base = usable_embedded_name(*dxf_filename, kWindowsNames);
  if (!base) throw ProjectFormatError("Pakete gömülü DXF yok.");
  require_plain_folder(target_dir);
  const fs::path out = target_dir / *base;
  // Reopening a package finds its earlier copy: kept untouched, the caches still recognise it by
  // its modification time and the drawing loads at once.
  if (holds_same_bytes(out, *dxf_bytes)) return out;
  // The atomic write renames a new file over the name: an earlier copy is replaced, and a link
  // placed at the name is replaced rather than written through.
  platform::write_file_atomic(out, *dxf_bytes);
  return out;
}

fs::path pack_project(const fs::path& out_path, const ordered_json& state, const PackOptions& opts) {
  const fs::path target = package_target_path(out_path);
  if (target.has_parent_path()) fs::create_directories(target.parent_path());
  if (!state.is_object()) throw ProjectIOError("state bir Mapping olmalı (JSON-uyumlu dict).");

  ordered_json dxf = {{"embedded", false}, {"filename", nullptr}, {"size", 0},
                      {"sha256", nullptr}, {"source_path", nullptr}};
  std::string dxf_member;
  std::string dxf_bytes;
  if (opts.dxf_path) {
    const fs::path& src = *opts.dxf_path;
    std::error_code ec;
    if (!fs::is_regular_file(src, ec)) throw ProjectIOError("DXF dosyası bulunamadı: " + src.string());
    // The member name and the manifest's name must be the same text after the JSON writer has
    // had its say, so a name that is not UTF-8 is repaired once, here, for both.
    const std::string filename = platform::sanitize_utf8(src.filename().string());
    std::uint64_t size = 0;
    std::string sha;
    if (opts.embed_dxf) {
      // The digest is taken from the very bytes that go into the package: a drawing that changes
      // while it is saved cannot leave a package that fails its own integrity check.
      dxf_bytes = read_drawing(src, opts.max_dxf_bytes);
      size = dxf_bytes.size();
      sha = _compute_bytes_sha256(dxf_bytes);
      dxf_member = std::string(DXF_DIR) + "/" + filename;
    } else {
      const auto st = fs::file_size(src);
      size = static_cast<std::uint64_t>(st);
      sha = compute_file_sha256(src);
    }
    dxf["embedded"] = opts.embed_dxf;
    dxf["filename"] = filename;
    dxf["size"] = size;
    dxf["sha256"] = sha;
    dxf["source_path"] = src.string();
  }

  const UnpackLimits read_limits;
  if (opts.thumbnail.size() > read_limits.max_thumbnail_bytes) {
    throw ProjectIOError(std::string(THUMBNAIL_NAME) + " " + grouped(opts.thumbnail.size()) +
                         " bayt, okunabilecek en çok " + grouped(read_limits.max_thumbnail_bytes) +
                         " bayt.");
  }
  ordered_json manifest = ordered_json::object();
  manifest["schema_version"] = PACKAGE_SCHEMA_VERSION;
  manifest["format"] = "qelm";
  manifest["created_at"] = now_unix_seconds();
  manifest["app_version"] = opts.app_version;
  manifest["dxf"] = std::move(dxf);
  manifest["has_thumbnail"] = !opts.thumbnail.empty();

  platform::ZipWriter zw;
  zw.add(std::string(MANIFEST_NAME), member_text(manifest, MANIFEST_NAME, read_limits.max_manifest_bytes),
         PACKAGE_COMPRESSION_LEVEL);
  zw.add(std::string(STATE_NAME), member_text(state, STATE_NAME, read_limits.max_state_bytes),
         PACKAGE_COMPRESSION_LEVEL);
  if (!dxf_member.empty()) {
    zw.add(dxf_member, dxf_bytes, PACKAGE_COMPRESSION_LEVEL);
    std::string().swap(dxf_bytes);  // the writer holds its own copy; do not keep two
  }
  if (!opts.thumbnail.empty()) {
    zw.add(std::string(THUMBNAIL_NAME), opts.thumbnail, PACKAGE_COMPRESSION_LEVEL);
  }
  const std::string archive = zw.finish();
  platform::write_file_atomic(target, archive);
  return target;
}

ProjectPackage unpack_project(const fs::path& src_path, const UnpackLimits& limits) {
  const PackageArchive a(src_path);
  const std::string state_name(STATE_NAME);
  // Both members are looked for before either is read.
  if (!a.has(std::string(MANIFEST_NAME))) throw ProjectFormatError("Pakette manifest.json yok.");
  if (!a.has(state_name)) throw ProjectFormatError("Pakette state.json yok.");

  ProjectPackage pkg;
  pkg.manifest = read_manifest(a, limits);
  _check_version_compatible(manifest_version_text(pkg.manifest));
  pkg.state = a.read_object(state_name, limits.max_state_bytes);

  const auto dxf_it = pkg.manifest.find("dxf");
  if (dxf_it != pkg.manifest.end() && dxf_it->is_object()) {
    const ordered_json& dxf = *dxf_it;
    const auto embedded = dxf.find("embedded");
    if (embedded != dxf.end() && is_truthy(*embedded)) {
      const auto fn = dxf.find("filename");
      const std::string fname = fn != dxf.end() && is_truthy(*fn) ? text_form(*fn) : "";
      if (fname.empty()) throw ProjectFormatError("manifest.dxf.filename eksik.");
      const std::string arc_name = std::string(DXF_DIR) + "/" + fname;
      if (!a.has(arc_name)) throw ProjectFormatError("Pakete gömülü DXF bulunamadı: " + arc_name);
      const std::uint64_t size = a.size_of(arc_name);
      if (size > limits.max_dxf_bytes) {
        throw ProjectSizeError("Pakete gömülü DXF " + grouped(size) + " bayt, limit " +
                               grouped(limits.max_dxf_bytes) + " bayt.");
      }
      std::string bytes = a.read(arc_name, limits.max_dxf_bytes, "Pakete gömülü DXF okunamadı: ");
      const auto sh = dxf.find("sha256");
      const std::string expected = sh != dxf.end() && is_truthy(*sh) ? text_form(*sh) : "";
      // Compared exactly: the writer stores lower-case digits, anything else is not ours.
      if (!expected.empty() && expected != _compute_bytes_sha256(bytes)) {
        throw ProjectIntegrityError("Gömülü DXF SHA-256 manifest ile eşleşmiyor: " + fname);
      }
      pkg.dxf_filename = fname;
      pkg.dxf_bytes = std::move(bytes);
    }
  }

  const auto thumb = pkg.manifest.find("has_thumbnail");
  const std::string thumb_name(THUMBNAIL_NAME);
  if (thumb != pkg.manifest.end() && is_truthy(*thumb) && a.has(thumb_name)) {
    pkg.thumbnail_bytes = a.read(thumb_name, limits.max_thumbnail_bytes, thumb_name + " okunamadı: ");
  }
  return pkg;
}

ordered_json validate_package(const fs::path& src_path, const UnpackLimits& limits) {
  const PackageArchive a(src_path);
  ordered_json manifest = read_manifest(a, limits);
  _check_version_compatible(manifest_version_text(manifest));
  return manifest;
}

}  // namespace velkora::reports
