#pragma once
// The code pages a pre-2007 DXF file may name in $DWGCODEPAGE.
#include <string_view>

namespace velkora::dxf {

struct CodePage {
  std::string_view python_name;  // "cp1254": the name the document reports
  std::string_view icu_name;     // converter name for ICU
};

// The code page of a $DWGCODEPAGE value ("ANSI_1254", "ansi_1254", "DOS857"): ANSI_1252 for a
// value it does not know.
CodePage codepage_from_dwgcodepage(std::string_view value);
// The code page of a \M+n escape's n (1 Japanese, 2 Traditional Chinese, 3 Korean, 4 Johab,
// 5 Simplified Chinese); empty names when unknown.
CodePage codepage_for_mbcs_index(int n);

}  // namespace velkora::dxf
