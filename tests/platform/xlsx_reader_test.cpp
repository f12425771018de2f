// The workbook reader on workbooks zipped here from hand-written parts, the way other programs
// write them: prefixed namespaces, shared strings with rich and phonetic runs, inline strings,
// formulas with cached values, dates by number format, sparse rows and cells, escapes.
#include "platform/xlsx_reader.h"

#include <gtest/gtest.h>

#include <map>

#include "platform/zip_archive.h"
#include "support/temp_dir.h"

namespace vp = velkora::platform;
using velkora::test::TempDir;
using Kind = vp::XlsxCell::Kind;

namespace {

// Declares no part types at all, so the parts have to be found through the relationships.
const char* kContentTypes =
    R"(<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"/>)";
// This target starts with a slash and counts from the root of the package, while those in
// kWorkbookRels are relative to the xl folder.
const char* kRootRels = R"(<?xml version="1.0" encoding="UTF-8"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="/xl/workbook.xml"/>
</Relationships>)";

// Two sheets, the second one active; the workbook, its relationships and the sheets all use an
// "x:" prefix for the spreadsheet namespace.
const char* kWorkbook = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<x:workbook xmlns:x="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:rel="http://schemas.openxmlformats.org/officeDocument/2006/relationships">
<x:workbookPr date1904="false"/>
<x:bookViews><x:workbookView activeTab="1"/></x:bookViews>
<x:sheets><x:sheet name="Kapak" sheetId="1" rel:id="rId1"/><x:sheet name="Depo" sheetId="2" rel:id="rId2"/></x:sheets>
</x:workbook>)";
// The rel:id values of the workbook's sheets lead here. The target of rId2 contains "..", which
// must be resolved before the part can be found in the archive.
const char* kWorkbookRels = R"(<?xml version="1.0" encoding="UTF-8"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/>
<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/../worksheets/sheet2.xml"/>
<Relationship Id="rId3" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/>
<Relationship Id="rId4" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>
</Relationships>)";
// Cells refer to these entries by position, 0 to 3. Entry 1 mixes rich runs with a phonetic one,
// and entry 2 holds escapes: a carriage return, a line feed and an escaped underscore.
const char* kSharedStrings = R"(<?xml version="1.0" encoding="UTF-8"?>
<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" count="4" uniqueCount="4">
<si><t>Kod</t></si>
<si><r><rPr><b/></rPr><t>Malzeme </t></r><r><t xml:space="preserve">Adı</t></r><rPh sb="0" eb="1"><t>yok</t></rPh></si>
<si><t>satır_x000D__x000A_iki _x005F_x0041_</t></si>
<si><t>Çağ ışık</t></si>
</sst>)";
// Style 0 general, 1 the built-in date 14, 2 a custom date, 3 a custom money format, 4 time.
const char* kStyles = R"(<?xml version="1.0" encoding="UTF-8"?>
<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">
<numFmts count="2"><numFmt numFmtId="164" formatCode="dd\.mm\.yyyy"/><numFmt numFmtId="165" formatCode="#,##0.00\ &quot;₺&quot;"/></numFmts>
<cellXfs count="5"><xf numFmtId="0"/><xf numFmtId="14"/><xf numFmtId="164"/><xf numFmtId="165"/><xf numFmtId="21"/></cellXfs>
</styleSheet>)";
// Uses the default namespace without a prefix, so both ways of writing it are read.
const char* kSheet1 = R"(<?xml version="1.0" encoding="UTF-8"?>
<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>
<row r="1"><c r="A1" t="inlineStr"><is><t>kapak</t></is></c></row></sheetData></worksheet>)";
// Row 2 and the cells C1 and F3 are absent. The cell after D3 and the last row carry no reference,
// so their places follow from what precedes them. J3 has a formula without a cached value, and N3
// names style 99 although the table has five.
const char* kSheet2 = R"(<?xml version="1.0" encoding="UTF-8"?>
<x:worksheet xmlns:x="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><x:sheetData>
<x:row r="1"><x:c r="A1" t="s"><x:v>0</x:v></x:c><x:c r="B1" t="s"><x:v>1</x:v></x:c><x:c r="D1" t="inlineStr"><x:is><x:t>Fiyat</x:t></x:is></x:c></x:row>
<x:row r="3" spans="1:6">
  <x:c r="B3" t="s"><x:v>2</x:v></x:c>
  <x:c r="D3" s="3"><x:f>2*6.25</x:f><x:v>12.5</x:v></x:c>
  <x:c s="1"><x:v>45000.5</x:v></x:c>
  <x:c r="G3" t="str"><x:f>A1&amp;"x"</x:f><x:v>K-1x</x:v></x:c>
  <x:c r="H3" t="b"><x:v>1</x:v></x:c>
  <x:c r="I3" t="e"><x:f>1/0</x:f><x:v>#DIV/0!</x:v></x:c>
  <x:c r="J3"><x:f>SUM(Z1:Z9)</x:f></x:c>
  <x:c r="K3" s="2"><x:v>1</x:v></x:c>
  <x:c r="L3" s="4"><x:v>0.75</x:v></x:c>
  <x:c r="M3"><x:v>1250</x:v></x:c>
  <x:c r="N3" s="99"><x:v>7</x:v></x:c>
</x:row>
<x:row><x:c t="s"><x:v>3</x:v></x:c></x:row>
</x:sheetData></x:worksheet>)";

using Parts = std::map<std::string, std::string>;

// Returns a fresh map on each call, so a test can exchange one part and leave the rest valid.
Parts standard_parts() {
  return {{"[Content_Types].xml", kContentTypes}, {"_rels/.rels", kRootRels},
          {"xl/workbook.xml", kWorkbook},        {"xl/_rels/workbook.xml.rels", kWorkbookRels},
          {"xl/sharedStrings.xml", kSharedStrings}, {"xl/styles.xml", kStyles},
          {"xl/worksheets/sheet1.xml", kSheet1},  {"xl/worksheets/sheet2.xml", kSheet2}};
}

// Zips the parts and writes the file. The default name is the same each time, so a later call in
// the same folder overwrites the earlier workbook, which must have been read by then.
std::filesystem::path zip_parts(const TempDir& dir, const Parts& parts, const std::string& name = "book.xlsx") {
  vp::ZipWriter w;
  for (const auto& [n, bytes] : parts) w.add(n, bytes);
  const auto p = dir / name;
  velkora::test::write_file(p, w.finish());
  return p;
}

// Row and column count from 0, so D3 is (2, 3). The pointer leads into `s` and is valid only as
// long as the sheet lives; null means the sheet has no such cell.
const vp::XlsxCell* cell_at(const vp::XlsxSheet& s, std::uint32_t row, std::uint32_t col) {
  for (const auto& r : s.rows)
    if (r.index == row)
      for (const auto& c : r.cells)
        if (c.column == col) return &c;
  return nullptr;
}

TEST(XlsxReader, ReadsTheActiveSheetOfAWorkbookWrittenByAnotherProgram) {
  TempDir dir;
  const vp::XlsxSheet s = vp::read_xlsx_active_sheet(zip_parts(dir, standard_parts()));
  EXPECT_EQ(s.name, "Depo");
  ASSERT_EQ(s.rows.size(), 3u);
  EXPECT_EQ(s.rows[0].index, 0u);
  EXPECT_EQ(s.rows[1].index, 2u);  // row 2 is absent from the file
  EXPECT_EQ(s.rows[2].index, 3u);  // a row without "r" follows the previous one

  // A text cell is expected to have number 0, and a number cell an empty text. A date carries
  // both: 45000.5 is day 45000, 2023-03-15, plus half a day, and stays available as the raw
  // serial. Format 21 shows a time alone, so 0.75 gives 18:00:00 without a date.
  const struct {
    std::uint32_t row, col;
    Kind kind;
    const char* text;
    double number;
  } cases[] = {
      {0, 0, Kind::text, "Kod", 0},
      {0, 1, Kind::text, "Malzeme Adı", 0},  // rich runs joined, the phonetic run left out
      {0, 3, Kind::text, "Fiyat", 0},
      {2, 1, Kind::text, "satır\r\niki _x0041_", 0},
      {2, 3, Kind::number, "", 12.5},  // the cached result of the formula; a money format is no date
      {2, 4, Kind::date, "2023-03-15 12:00:00", 45000.5},  // no "r": the column after D
      {2, 6, Kind::text, "K-1x", 0},
      {2, 7, Kind::boolean, "", 1},
      {2, 8, Kind::error, "#DIV/0!", 0},
      {2, 10, Kind::date, "1900-01-01 00:00:00", 1},
      {2, 11, Kind::date, "18:00:00", 0.75},
      {2, 12, Kind::number, "", 1250},
      {2, 13, Kind::number, "", 7},  // a style outside the table: the plain number
      {3, 0, Kind::text, "Çağ ışık", 0},
  };
  for (const auto& c : cases) {
    const vp::XlsxCell* cell = cell_at(s, c.row, c.col);
    // Stops here when the cell is absent, because the checks below dereference the pointer.
    ASSERT_NE(cell, nullptr) << c.row << "," << c.col;
    EXPECT_EQ(cell->kind, c.kind) << c.row << "," << c.col;
    EXPECT_EQ(cell->text, c.text) << c.row << "," << c.col;
    EXPECT_DOUBLE_EQ(cell->number, c.number) << c.row << "," << c.col;
  }
  EXPECT_EQ(cell_at(s, 2, 9), nullptr);  // a formula never calculated has no value
  // 1250 is a whole number and 12.5 is not; both have the kind number, so this flag tells them
  // apart.
  EXPECT_TRUE(cell_at(s, 2, 12)->integral);
  EXPECT_FALSE(cell_at(s, 2, 3)->integral);
}

TEST(XlsxReader, ChoosesTheActiveSheetOrTheFirstWorksheet) {
  TempDir dir;
  const struct {
    std::string view;
    const char* sheet;
  } cases[] = {
      {R"(<x:workbookView activeTab="0"/>)", "Kapak"},
      {R"(<x:workbookView/>)", "Kapak"},
      {R"(<x:workbookView activeTab="7"/>)", "Kapak"},  // out of range
      {R"(<x:workbookView activeTab="1"/>)", "Depo"},
  };
  for (const auto& c : cases) {
    Parts parts = standard_parts();
    std::string wb = kWorkbook;
    // 31 is the length of the searched element, so the whole workbookView is exchanged.
    wb.replace(wb.find(R"(<x:workbookView activeTab="1"/>)"), 31, c.view);
    parts["xl/workbook.xml"] = wb;
    EXPECT_EQ(vp::read_xlsx_active_sheet(zip_parts(dir, parts)).name, c.sheet) << c.view;
  }
  // An active chart sheet gives way to the first worksheet.
  Parts parts = standard_parts();
  std::string rels = kWorkbookRels;
  // Only the relationship of the second sheet has "worksheets/../" in its target, so the match is
  // unique. The 9 covers the word "worksheet" at the end of its type, which turns that sheet into
  // a chart sheet while activeTab still points at it.
  rels.replace(rels.find("worksheet\" Target=\"worksheets/../"), 9, "chartsheet");
  parts["xl/_rels/workbook.xml.rels"] = rels;
  EXPECT_EQ(vp::read_xlsx_active_sheet(zip_parts(dir, parts)).name, "Kapak");
}

TEST(XlsxReader, RefusesBrokenAndOversizedWorkbooks) {
  TempDir dir;
  auto with = [](const std::string& part, const std::string& bytes) {
    Parts p = standard_parts();
    p[part] = bytes;
    return p;
  };
  const std::string bad_index = std::string(kSheet2).replace(std::string(kSheet2).find("<x:v>3</x:v>"), 12, "<x:v>4</x:v>");
  const struct {
    Parts parts;
    const char* message_part;
  } cases[] = {
      {with("xl/worksheets/sheet2.xml", bad_index), "paylaşılan metin numarası geçersiz"},
      {with("xl/worksheets/sheet2.xml", "<worksheet><sheetData><row r=\"1\">"), "sheet2.xml"},
      {with("xl/worksheets/sheet2.xml",
            "<?xml version=\"1.0\"?><!DOCTYPE w [<!ENTITY a \"aaaa\">]><worksheet/>"), "DTD"},
      {with("xl/worksheets/sheet2.xml", "<worksheet><sheetData><row r=\"0\"/></sheetData></worksheet>"),
       "satır numarası"},
      {with("xl/workbook.xml", "<workbook><sheets/></workbook>"), "çalışma sayfası yok"},
  };
  for (const auto& c : cases) {
    try {
      vp::read_xlsx_active_sheet(zip_parts(dir, c.parts));
      ADD_FAILURE() << "accepted: " << c.message_part;
    } catch (const vp::XlsxError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message_part), std::string::npos) << e.what();
    }
  }
  velkora::test::write_file(dir / "plain.xlsx", "ID;Kod\n1;2\n");
  EXPECT_THROW(vp::read_xlsx_active_sheet(dir / "plain.xlsx"), vp::XlsxError);

  // A sheet that expands to far more than it weighs is refused by its declared size, before
  // anything is inflated; so is a sheet with more cells than allowed.
  std::string huge = "<worksheet><sheetData>" + std::string(8u << 20, ' ') + "</sheetData></worksheet>";
  const auto bomb = zip_parts(dir, with("xl/worksheets/sheet2.xml", huge), "bomb.xlsx");
  EXPECT_LT(std::filesystem::file_size(bomb), 100000u);
  vp::XlsxLimits small;
  small.max_part_bytes = 1u << 20;
  EXPECT_THROW(vp::read_xlsx_active_sheet(bomb, small), vp::XlsxError);
  vp::XlsxLimits few;
  few.max_cells = 5;
  EXPECT_THROW(vp::read_xlsx_active_sheet(zip_parts(dir, standard_parts()), few), vp::XlsxError);

  // One shared string of 1 MiB under 4,000 cells: a file of a few kilobytes that would copy the
  // text into every cell (4 GiB). The texts of a sheet together may not pass the limit of the
  // other import files (256 MiB): refused with a Turkish message well before that.
  std::string sst = R"(<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><si><t>)" +
                    std::string(1u << 20, 'a') + "</t></si></sst>";
  std::string cells = R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)";
  for (int r = 1; r <= 4000; ++r)
    cells += "<row r=\"" + std::to_string(r) + "\"><c r=\"A" + std::to_string(r) + "\" t=\"s\"><v>0</v></c></row>";
  cells += "</sheetData></worksheet>";
  Parts shared = with("xl/worksheets/sheet2.xml", cells);
  shared["xl/sharedStrings.xml"] = sst;
  const auto copies = zip_parts(dir, shared, "copies.xlsx");
  EXPECT_LT(std::filesystem::file_size(copies), 100000u);
  try {
    vp::read_xlsx_active_sheet(copies);
    ADD_FAILURE() << "accepted";
  } catch (const vp::XlsxError& e) {
    EXPECT_NE(std::string(e.what()).find("metinleri toplam 268435456 baytı aşıyor"), std::string::npos) << e.what();
  }
  // Below the limit the same cells read, each with the whole text.
  vp::XlsxLimits roomy;
  roomy.max_text_bytes = 8u << 20;
  shared["xl/worksheets/sheet2.xml"] = cells.substr(0, cells.find("<row r=\"9\"")) + "</sheetData></worksheet>";
  const vp::XlsxSheet eight = vp::read_xlsx_active_sheet(zip_parts(dir, shared, "eight.xlsx"), roomy);
  ASSERT_EQ(eight.rows.size(), 8u);
  EXPECT_EQ(eight.rows[7].cells[0].text.size(), 1u << 20);
}

TEST(XlsxReader, DateSerialsAndFormats) {
  // Serial 60 stands for 29 February 1900, a day that spreadsheets count but that never existed,
  // so 59 and 61 are neighbouring real days. 0.5208333333 falls just short of 12:30, and
  // 45000.0000057870 is about 0.499997 s past midnight, so the results must be rounded and not
  // cut. Negative serials and those past the year 9999 give an empty string.
  const struct {
    double serial;
    bool date1904, time_only;
    const char* iso;
  } serials[] = {
      {1, false, false, "1900-01-01 00:00:00"},
      {59, false, false, "1900-02-28 00:00:00"},
      {61, false, false, "1900-03-01 00:00:00"},
      {45000.5, false, false, "2023-03-15 12:00:00"},
      {45000.0000057870, false, false, "2023-03-15 00:00:00.500000"},
      {0, true, false, "1904-01-01 00:00:00"},
      {0.5208333333, false, true, "12:30:00"},
      {-1, false, false, ""},
      {3e6, false, false, ""},
  };
  for (const auto& c : serials)
    EXPECT_EQ(vp::xlsx_serial_to_iso(c.serial, c.date1904, c.time_only), c.iso) << c.serial;

  // A date letter counts only outside quotes, colour names and escapes: the "d" in [Red] or in "d"
  // marks no date, nor does the E of 0.00E+00. Elapsed hours in brackets, [h], do count, and a
  // locale prefix such as [$-41F] does not get in the way.
  const struct {
    const char* code;
    bool date;
  } formats[] = {
      {"dd.mm.yyyy", true},      {"[$-41F]d mmmm yyyy", true}, {"[h]:mm:ss", true},   {"mm:ss", true},
      {"0.00", false},           {"General", false},          {"[Red]0.00", false},  {"0.0\"d\"", false},
      {"#,##0\\ \"adet\"", false}, {"_-* #,##0.00 \"₺\"_-", false}, {"0.00E+00", false}, {"@", false},
  };
  for (const auto& f : formats) EXPECT_EQ(vp::xlsx_format_is_date(f.code), f.date) << f.code;
}

TEST(XlsxReader, Escapes) {
  // An escape needs exactly four hex digits between "_x" and "_", so "_x00zz_" and "_x41_" stay as
  // they are. In "_x005F_x000D_" the first seven characters become "_" and reading goes on behind
  // them, where "x000D_" lacks its opening underscore and remains text.
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"a_x000D_b", "a\rb"},
      {"_x005F_x000D_", "_x000D_"},      // an escaped underscore starts no escape
      {"_xD83D__xDE00_", "\U0001F600"},  // a surrogate pair is one character
      {"_xD83D_x", "\uFFFD" "x"},        // a lone surrogate
      {"_x00zz_ _x41_", "_x00zz_ _x41_"},
      {"plain_text", "plain_text"},
  };
  for (const auto& c : cases) EXPECT_EQ(vp::xlsx_unescape(c.in), c.out) << c.in;
}

}  // namespace
