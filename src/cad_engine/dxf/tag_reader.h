#pragma once
// The tag stream of a DXF file held in memory: ASCII (LF, CRLF or lone CR line ends, a UTF-8
// byte-order mark and 999 comments skipped) or binary ("AutoCAD Binary DXF" sentinel, one- or
// two-byte group codes). Tags are views into the data, which must outlive the reader.
#include <cstddef>
#include <string_view>

#include "cad_engine/dxf/doc_audit.h"
#include "cad_engine/dxf/tags.h"

namespace velkora::dxf {

inline constexpr std::string_view kBinarySentinel{"AutoCAD Binary DXF\r\n\x1a\0", 22};

class TagReader {
 public:
  TagReader(std::string_view data, AuditLog& log);

  // The next tag; false at the end of the data. A bad group code or a cut-off pair is a
  // StructureError in strict mode; when recovering it is logged and skipped.
  bool next(Tag& t);
  // Gives one tag back: the next call of next() returns it again.
  void push_back(const Tag& t) {
    pushed_ = t;
    has_pushed_ = true;
  }
  bool binary() const { return binary_; }
  // Current line (ASCII) or byte offset (binary), for messages.
  std::size_t position() const { return binary_ ? pos_ : line_; }
  std::size_t bytes_consumed() const { return pos_; }
  // Called now and then with the offset below which the reader needs no data any more, so a
  // mapped file can hand those pages back while a large file is read.
  void set_release_hook(void (*hook)(void* user, std::size_t offset), void* user) {
    release_hook_ = hook;
    release_user_ = user;
  }

 private:
  enum class Eol : unsigned char { Lf, Cr };
  bool next_ascii(Tag& t);
  bool next_binary(Tag& t);
  bool read_line(std::string_view& out);

  std::string_view data_;
  std::size_t pos_ = 0;
  std::size_t line_ = 0;  // lines read so far
  Eol eol_ = Eol::Lf;
  bool binary_ = false;
  bool two_byte_codes_ = true;
  bool has_pushed_ = false;
  Tag pushed_;
  AuditLog& log_;
  void (*release_hook_)(void*, std::size_t) = nullptr;
  void* release_user_ = nullptr;
  std::size_t released_ = 0;
  void maybe_release();
};

}  // namespace velkora::dxf
