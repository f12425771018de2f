/*
 * Maps the code page names and indexes found in drawings to converter names. A header value is
 * first normalised, then matched by prefix or as a whole word, and its number is looked up in the
 * Windows or the DOS table. Whatever matches nothing there ends at the Windows Western page,
 * whereas an unknown escape index gives empty names.
 */
#include "cad_engine/dxf/codepages.h"

#include <string>
#include <string_view>

namespace velkora::dxf {

namespace {

struct Entry {
  int number;
  CodePage page;
};

// The rows 932, 936, 949 and 950 must stay: lookups below dereference their result without a null
// check.
constexpr Entry kPages[] = {
    {874, {"cp874", "windows-874-2000"}},
    {932, {"cp932", "ibm-943_P15A-2003"}},
    {936, {"cp936", "windows-936-2000"}},
    {949, {"cp949", "windows-949-2000"}},
    {950, {"cp950", "windows-950-2000"}},
    {1250, {"cp1250", "windows-1250"}},
    {1251, {"cp1251", "windows-1251"}},
    {1252, {"cp1252", "windows-1252"}},
    {1253, {"cp1253", "windows-1253"}},
    {1254, {"cp1254", "windows-1254"}},
    {1255, {"cp1255", "windows-1255"}},
    {1256, {"cp1256", "windows-1256"}},
    {1257, {"cp1257", "windows-1257"}},
    {1258, {"cp1258", "windows-1258"}},
};

// DOS code pages of R12-era files ("DOS850").
constexpr Entry kDosPages[] = {
    {437, {"cp437", "ibm-437"}}, {850, {"cp850", "ibm-850"}}, {852, {"cp852", "ibm-852"}},
    {855, {"cp855", "ibm-855"}}, {857, {"cp857", "ibm-857"}}, {860, {"cp860", "ibm-860"}},
    {861, {"cp861", "ibm-861"}}, {863, {"cp863", "ibm-863"}}, {864, {"cp864", "ibm-864"}},
    {865, {"cp865", "ibm-865"}}, {866, {"cp866", "ibm-866"}}, {869, {"cp869", "ibm-869"}},
    {932, {"cp932", "ibm-943_P15A-2003"}},
};

constexpr CodePage kDefault{"cp1252", "windows-1252"};

// Gives -1 unless digits run from `from` to the end of the string: "1254" gives 1254, while "" and
// "1254X" give -1. The bound on n stops long digit runs before the int can overflow.
int trailing_number(const std::string& v, std::size_t from) {
  int n = 0;
  std::size_t i = from;
  for (; i < v.size() && v[i] >= '0' && v[i] <= '9' && n < 100000; ++i) n = n * 10 + (v[i] - '0');
  return (i == v.size() && i > from) ? n : -1;
}

const CodePage* by_number(int n) {
  for (const auto& e : kPages) {
    if (e.number == n) return &e.page;
  }
  return nullptr;
}

}  // namespace

CodePage codepage_from_dwgcodepage(std::string_view value) {
  // "ANSI_1254" in any case; the digits after the last underscore name the page. Other
  // spellings (DOS code pages, "UTF8") fall back to the Windows Western page.
  std::string v;
  // Drops blanks and tabs and raises ASCII letters without regard to locale, so " ansi_1254 "
  // becomes "ANSI_1254".
  for (char c : value) {
    if (c != ' ' && c != '\t') v += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
  }
  if (v.rfind("ANSI_", 0) == 0) {
    // An ANSI number without a row, or -1, falls through to the default page.
    if (const CodePage* p = by_number(trailing_number(v, 5))) return *p;
  } else if (v.rfind("DOS", 0) == 0) {
    const int n = trailing_number(v, 3);
    for (const auto& e : kDosPages) {
      if (e.number == n) return e.page;
    }
  } else if (v == "GB2312") {
    return *by_number(936);
  } else if (v == "BIG5") {
    return *by_number(950);
  } else if (v == "KSC5601") {
    return *by_number(949);
  }
  return kDefault;
}

CodePage codepage_for_mbcs_index(int n) {
  switch (n) {
    case 1: return *by_number(932);
    case 2: return *by_number(950);
    case 3: return *by_number(949);
    case 5: return *by_number(936);
    default: return {"", ""};  // Johab (4) has no converter here
  }
}

}  // namespace velkora::dxf
