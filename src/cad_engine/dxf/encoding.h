#pragma once
// Text of a DXF file to UTF-8: AC1021 and later files are UTF-8, older ones use the code page of
// $DWGCODEPAGE. The \U+XXXX and \M+nXXXX escapes are decoded in every string, bytes that do not
// decode become U+FFFD, and every result is valid UTF-8.
#include <memory>
#include <string>
#include <string_view>

#include "cad_engine/dxf/codepages.h"

namespace velkora::dxf {

class TextDecoder {
 public:
  // UTF-8 decoding.
  TextDecoder();
  // Decoding by a code page.
  explicit TextDecoder(const CodePage& page);
  TextDecoder(TextDecoder&&) noexcept;
  TextDecoder& operator=(TextDecoder&&) noexcept;
  ~TextDecoder();

  // The decoder for a file of this version and $DWGCODEPAGE value.
  static TextDecoder for_file(std::string_view dxfversion, std::string_view dwgcodepage);

  std::string decode(std::string_view raw) const;
  void decode_into(std::string_view raw, std::string& out) const;
  // "utf-8" or the code page's name ("cp1254").
  std::string_view name() const;

 private:
  struct Converters;
  std::unique_ptr<Converters> conv_;  // null for UTF-8
};

// Decodes the \U+XXXX and \M+nXXXX escapes of UTF-8 text (a pair of backslashes is kept as it
// is, so MTEXT's escaped backslash stays intact).
std::string decode_unicode_escapes(std::string_view utf8);

}  // namespace velkora::dxf
