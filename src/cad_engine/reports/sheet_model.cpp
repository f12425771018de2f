/*
 * Collects sheets as plain data and then writes them out as a workbook. The adders of Sheet clean,
 * cut or refuse values as they are stored, so bad numbers are reported before write_book() opens
 * its output. write_book() then sets the document properties, writes the sheets in order and
 * commits last. Within a sheet, widths come first, then cells, merges, frozen rows and the filter.
 */
#include "cad_engine/reports/sheet_model.h"

#include <cmath>
#include <stdexcept>

#include "cad_engine/stock/xlsx_book.h"
#include "platform/unicode.h"

namespace velkora::reports::xlsx {

namespace {

// The most bytes a cell's text may hold; the cut never splits a UTF-8 sequence.
constexpr std::size_t kMaxCellBytes = 32767;

// A two-byte letter starting at offset 32766 would end one byte past the limit, so the text is cut
// to 32766 bytes and the letter dropped whole.
std::string clipped(const std::string& s) { return s.substr(0, platform::utf8_cut_bytes(s, kMaxCellBytes)); }

double finite(double v) {
  if (!std::isfinite(v)) throw std::invalid_argument("Hücreye sonlu olmayan sayı yazılamaz.");
  return v;
}

// The workbook's format of a look; null for the plain look, which needs none.
lxw_format* format_of(stock::XlsxBook& file, const CellStyle& s) {
  // The defaulted comparison covers every field, so a style with a single field changed already
  // gets a format of its own.
  if (s == CellStyle{}) return nullptr;
  stock::XlsxStyle x;
  x.bold = s.bold;
  x.italic = s.italic;
  x.font_size = s.size;
  x.font_name = s.font;
  x.font_color = s.color;
  x.fill = s.fill;
  switch (s.halign) {
    case CellStyle::HAlign::Left: x.align = LXW_ALIGN_LEFT; break;
    case CellStyle::HAlign::Center: x.align = LXW_ALIGN_CENTER; break;
    case CellStyle::HAlign::Right: x.align = LXW_ALIGN_RIGHT; break;
    case CellStyle::HAlign::None: break;
  }
  if (s.vcenter) x.valign = LXW_ALIGN_VERTICAL_CENTER;
  x.border_color = s.border;
  x.num_format = s.num_format;
  return file.format(x);
}

void write_sheet(stock::XlsxBook& file, const Sheet& sheet) {
  using stock::xlsx_check;
  lxw_worksheet* ws = file.add_sheet(sheet.name.c_str());
  stock::xlsx_set_widths(ws, sheet.widths);
  for (const Cell& cell : sheet.cells) {
    lxw_format* f = format_of(file, cell.style);
    switch (cell.kind) {
      // libxlsxwriter ignores a blank cell without a format, so a Blank entry has an effect only
      // when its style is not the plain one.
      case Cell::Kind::Blank: xlsx_check(worksheet_write_blank(ws, cell.row, cell.col, f), "Hücre yazılamadı"); break;
      case Cell::Kind::Text: stock::xlsx_put_text(ws, cell.row, cell.col, cell.text, f); break;
      case Cell::Kind::Number: stock::xlsx_put_number(ws, cell.row, cell.col, cell.number, f); break;
      // libxlsxwriter does not calculate formulas, so the computed result is passed along with the
      // text.
      case Cell::Kind::Formula: stock::xlsx_put_formula(ws, cell.row, cell.col, cell.text, cell.number, f); break;
    }
  }
  // Merging writes the text into the first cell and blanks into the rest, replacing what the cell
  // loop put there. The library rejects a merge of one cell, so first and last must differ.
  for (const Merge& m : sheet.merges)
    xlsx_check(worksheet_merge_range(ws, m.row, m.first, m.row, m.last, m.text.c_str(), format_of(file, m.style)),
               "Hücreler birleştirilemedi");
  // The value is a count: 1 keeps row 0 in view. No columns are frozen.
  if (sheet.freeze_rows) worksheet_freeze_panes(ws, *sheet.freeze_rows, 0);
  if (sheet.filter)
    xlsx_check(worksheet_autofilter(ws, sheet.filter->first_row, sheet.filter->first_col, sheet.filter->last_row,
                                    sheet.filter->last_col),
               "Süzgeç eklenemedi");
}

}  // namespace

void Sheet::text(std::uint32_t row, std::uint16_t col, const std::string& s, const CellStyle& st) {
  // Cleaning comes before cutting because it can lengthen the text: one invalid byte becomes
  // U+FFFD, which takes three bytes in UTF-8.
  cells.push_back({row, col, Cell::Kind::Text, clipped(stock::xlsx_cell_text(s)), 0, st});
}
void Sheet::number(std::uint32_t row, std::uint16_t col, double v, const CellStyle& st) {
  cells.push_back({row, col, Cell::Kind::Number, {}, finite(v), st});
}
void Sheet::formula(std::uint32_t row, std::uint16_t col, const std::string& f, double result, const CellStyle& st) {
  // Only the result is checked; the formula text is stored as given, neither cleaned nor cut.
  cells.push_back({row, col, Cell::Kind::Formula, f, finite(result), st});
}
void Sheet::blank(std::uint32_t row, std::uint16_t col, const CellStyle& st) {
  cells.push_back({row, col, Cell::Kind::Blank, {}, 0, st});
}
void Sheet::merge(std::uint32_t row, std::uint16_t first, std::uint16_t last, const std::string& s, const CellStyle& st) {
  merges.push_back({row, first, last, clipped(stock::xlsx_cell_text(s)), st});
}

void write_book(const std::filesystem::path& out, const Book& book) {
  // Cells are written in the model's order and merges after them, so the rows stay in memory.
  stock::XlsxBook file(out, /*constant_memory=*/false);
  lxw_doc_properties props{};
  // The library's struct takes non-const pointers but only reads the texts. Properties left null
  // by the empty initialiser are not set.
  props.title = const_cast<char*>(book.title.c_str());
  props.author = const_cast<char*>(book.author.c_str());
  stock::xlsx_check(workbook_set_properties(file.book(), &props), "Belge özellikleri yazılamadı");
  for (const Sheet& sheet : book.sheets) write_sheet(file, sheet);
  // An exception from any step above skips this call, so `out` is replaced only after every sheet
  // has been written.
  file.commit();
}

}  // namespace velkora::reports::xlsx
