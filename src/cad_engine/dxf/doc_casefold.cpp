#include "cad_engine/dxf/doc_casefold.h"

#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace velkora::dxf {

std::string fold_key(std::string_view s) {
  bool ascii = true;
  for (unsigned char c : s) {
    if (c >= 0x80) {
      ascii = false;
      break;
    }
  }
  if (ascii) {
    std::string out(s);
    for (char& c : out) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
  }
  // Not the Turkish mapping: "I" folds to "i" whatever the drawing's language, so the same key
  // always finds the same entry.
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
  u.foldCase(U_FOLD_CASE_DEFAULT);
  std::string out;
  u.toUTF8String(out);
  return out;
}

}  // namespace velkora::dxf
