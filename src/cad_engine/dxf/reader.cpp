// The read itself: the file mapped into memory, its sections dispatched to their parsers, the
// document assembled. The strict and the recovering read share all of it; they differ only in
// what the audit log does with a problem.
#include "cad_engine/dxf/reader.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <new>

#include "cad_engine/dxf/parse_context.h"
#include "cad_engine/dxf/recover.h"

namespace velkora::dxf {

namespace {

// Fixed English texts for the common failures: the load-error classifier looks for these
// words, and strerror would answer in the user's language.
std::string errno_text(int err) {
  switch (err) {
    case ENOENT:
    case ENOTDIR: return "No such file or directory";
    case EACCES:
    case EPERM: return "Permission denied";
    case EISDIR: return "Is a directory";
    case ENOMEM: return "out of memory";
    default: {
      char buf[16];
      auto r = std::to_chars(buf, buf + sizeof buf, err);
      return "I/O error (errno " + std::string(buf, r.ptr) + ")";
    }
  }
}

IoError io_error(const std::filesystem::path& path, int err) {
  char buf[16];
  auto r = std::to_chars(buf, buf + sizeof buf, err);
  return IoError("[Errno " + std::string(buf, r.ptr) + "] " + errno_text(err) + ": '" + path.string() + "'");
}

// A read-only private mapping of a whole file.
class MappedFile {
 public:
  explicit MappedFile(const std::filesystem::path& path) {
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) throw io_error(path, errno);
    struct stat st{};
    if (::fstat(fd_, &st) != 0) {
      const int err = errno;
      ::close(fd_);
      throw io_error(path, err);
    }
    if (S_ISDIR(st.st_mode)) {
      ::close(fd_);
      throw io_error(path, EISDIR);
    }
    size_ = static_cast<std::size_t>(st.st_size);
    if (size_ == 0) return;
    void* p = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd_, 0);
    if (p == MAP_FAILED) {
      const int err = errno;
      ::close(fd_);
      throw io_error(path, err);
    }
    data_ = static_cast<const char*>(p);
    ::madvise(p, size_, MADV_SEQUENTIAL);
  }
  ~MappedFile() {
    if (data_) ::munmap(const_cast<char*>(data_), size_);
    if (fd_ >= 0) ::close(fd_);
  }
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  std::string_view view() const { return {data_, size_}; }

  // Pages behind the reader are given back: a 200 MB drawing then does not stay resident as
  // a whole next to its document. They come back from the file if touched again.
  static void release(void* self, std::size_t offset) {
    auto* f = static_cast<MappedFile*>(self);
    const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    const std::size_t end = offset / page * page;
    if (end > f->released_) {
      ::madvise(const_cast<char*>(f->data_) + f->released_, end - f->released_, MADV_DONTNEED);
      f->released_ = end;
    }
  }

 private:
  int fd_ = -1;
  const char* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t released_ = 0;
};

bool is_dwg(std::string_view data) {
  // DWG files start with their version code ("AC1032") followed by binary data, where a DXF
  // file starts with a group code line.
  if (data.size() < 8 || data.substr(0, 4) != "AC10") return false;
  for (std::size_t i = 4; i < 6; ++i) {
    if (data[i] < '0' || data[i] > '9') return false;
  }
  return data[6] != '\r' && data[6] != '\n';
}

void skip_section(ParseContext& ctx) {
  Tag t;
  while (ctx.tags.next(t)) {
    if (t.code == 0) {
      const std::string_view v = trim_view(t.value);
      if (v == "ENDSEC" || v == "SECTION" || v == "EOF") {
        ctx.tags.push_back(t);
        return;
      }
    }
  }
}

void parse_sections(ParseContext& ctx) {
  bool found_section = false;
  Tag t;
  while (ctx.tags.next(t)) {
    const std::string_view v = trim_view(t.value);
    if (t.code == 0 && v == "EOF") break;  // anything after EOF is not read
    if (t.code == 0 && v == "SECTION") {
      found_section = true;
      const std::size_t section_line = t.line;
      std::string_view name;
      if (ctx.tags.next(t)) {
        if (t.code == 2) name = trim_view(t.value);
        else ctx.tags.push_back(t);
      }
      if (name == "HEADER") {
        parse_header_section(ctx);
      } else if (name == "TABLES") {
        parse_tables_section(ctx);
      } else if (name == "BLOCKS") {
        parse_blocks_section(ctx);
      } else if (name == "ENTITIES") {
        parse_entities_section(ctx);
      } else if (name == "OBJECTS") {
        parse_objects_section(ctx);
      } else {
        if (name.empty()) ctx.log.error("section without a name", section_line);
        skip_section(ctx);
      }
      if (!ctx.tags.next(t)) {
        ctx.log.error("section " + std::string(name) + " without ENDSEC: the file is cut off", section_line);
        break;
      }
      if (t.code == 0 && trim_view(t.value) == "ENDSEC") continue;
      ctx.log.error("section " + std::string(name) + " without ENDSEC", section_line);
      ctx.tags.push_back(t);
      continue;
    }
    if (t.code == 0 && !v.empty() && v != "ENDSEC") {
      // An entity outside any section: recovering keeps it in model space.
      ctx.log.error(std::string(v.substr(0, 40)) + " outside a section", t.line);
      read_entity_with_followers(ctx, t, ctx.section_entities);
      continue;
    }
    if (!found_section && t.code != 0) {
      // Nothing DXF-like so far: no point in reading megabytes of another format.
      ctx.log.error("tag before the first section", t.line);
      continue;
    }
    char code[16];
    auto r = std::to_chars(code, code + sizeof code, t.code);
    ctx.log.error("group code " + std::string(code, r.ptr) + " outside a section", t.line);
  }
  if (!found_section) throw invalid_dxf("file: no SECTION found, this is not a DXF file", 0);
}

template <class F>
auto guarded(F&& f) {
  try {
    return f();
  } catch (const std::bad_alloc&) {
    throw OutOfMemoryError("out of memory while reading the DXF file");
  }
}

}  // namespace


namespace detail {

// One read of `data`; `fixes` receives what a recovering read repaired.
RecoverResult read_impl(std::string_view data, bool recover, void (*release)(void*, std::size_t),
                        void* release_user) {
  if (data.empty()) throw invalid_dxf("file: the file is empty", 0);
  if (is_dwg(data)) {
    throw invalid_dxf("file: this is a DWG drawing (" + std::string(data.substr(0, 6)) +
                          "), not a DXF file; save it as DXF first",
                      0);
  }
  ParseContext ctx(data, recover);
  if (release) ctx.tags.set_release_hook(release, release_user);
  parse_sections(ctx);
  if (ctx.doc.encoding.empty()) ctx.doc.encoding = std::string(ctx.decoder.name());
  ctx.doc.binary = ctx.tags.binary();
  if (recover) repair_document(ctx);
  assemble_document(ctx);
  RecoverResult out{std::move(ctx.doc), ctx.log.take_errors(), ctx.log.take_fixes()};
  return out;
}

}  // namespace detail

Document read_bytes(std::string_view data) {
  return guarded([&] { return detail::read_impl(data, false, nullptr, nullptr).document; });
}

RecoverResult recover_read_bytes(std::string_view data) {
  return guarded([&] { return detail::read_impl(data, true, nullptr, nullptr); });
}

Document read_file(const std::filesystem::path& path) {
  return guarded([&] {
    MappedFile f(path);
    return detail::read_impl(f.view(), false, &MappedFile::release, &f).document;
  });
}

RecoverResult recover_read_file(const std::filesystem::path& path) {
  return guarded([&] {
    MappedFile f(path);
    return detail::read_impl(f.view(), true, &MappedFile::release, &f);
  });
}

}  // namespace velkora::dxf
