// The batch workbook: one row per drawing ("Dosyalar"), the block-reference counts of every
// drawing side by side ("Bloklar"), and the drawings that could not be read ("Hatalar").
#include <algorithm>
#include <map>
#include <string>
#include <unordered_map>

#include "cad_engine/reports/batch_processor.h"
#include "cad_engine/stock/xlsx_book.h"
#include "platform/text_forms.h"
#include "platform/unicode.h"

namespace velkora::reports {

namespace {

namespace fs = std::filesystem;
using stock::XlsxBook;
using stock::XlsxStyle;
using stock::xlsx_put_formula;
using stock::xlsx_put_number;
using stock::xlsx_put_text;

constexpr std::uint32_t kBorder = 0xCBD5E1;
constexpr std::uint32_t kWhite = 0xFFFFFF;

std::string folder_of(const std::string& file) { return fs::path(file).parent_path().string(); }

// The base of the cell styles here: a thin-coloured border and, when given, a fill. Without a fill
// the cell keeps the sheet's own background.
XlsxStyle cell(std::optional<std::uint32_t> fill = std::nullopt) {
  XlsxStyle s;
  s.border_color = kBorder;
  s.fill = fill;
  return s;
}

XlsxStyle header(std::uint32_t fill, bool vcenter, bool wrap = false) {
  XlsxStyle s = cell(fill);
  s.bold = true;
  s.font_color = kWhite;
  s.align = LXW_ALIGN_CENTER;
  if (vcenter) s.valign = LXW_ALIGN_VERTICAL_CENTER;
  s.wrap = wrap;
  return s;
}

// Works on its own copy, so one row's base style can be turned into several number styles without
// changing the text cells. A call without a format also clears any number format the style had.
XlsxStyle right(XlsxStyle s, std::string num_format = {}) {
  s.align = LXW_ALIGN_RIGHT;
  s.num_format = std::move(num_format);
  return s;
}

void write_headers(XlsxBook& book, lxw_worksheet* ws, const std::vector<std::string>& heads, const XlsxStyle& style) {
  lxw_format* f = book.format(style);
  for (std::size_t c = 0; c < heads.size(); ++c) xlsx_put_text(ws, 0, static_cast<lxw_col_t>(c), heads[c], f);
}

void fill_files_sheet(XlsxBook& book, lxw_worksheet* ws, const std::vector<BatchFileRecord>& records) {
  stock::xlsx_set_widths(ws, {40, 50, 12, 20, 14, 15, 10, 10, 18, 14, 14, 30});
  write_headers(book, ws,
                {"Dosya", "Klasör", "Boyut (KB)", "Son değişiklik", "DXF sürümü", "Çizim birimi", "Katman", "Blok",
                 "Modelspace öğe", "INSERT toplam", "Yükleme (sn)", "Hata"},
                header(0x1E3A8A, true));
  XlsxStyle error_style = cell(0xFEE2E2);
  error_style.font_color = 0x991B1B;
  lxw_format* error_cell = book.format(error_style);

  lxw_row_t row = 1;
  for (const BatchFileRecord& rec : records) {
    // Sheet rows count from 1: the even ones are the second, fourth ... data rows.
    const bool stripe = (row + 1) % 2 == 0 && !rec.failed();
    // The first data row has row == 1, so it is sheet row 2 and gets the stripe. Failed records
    // stay unstriped, which leaves the red error cell as the only fill in their row.
    const XlsxStyle base = stripe ? cell(0xF8FAFC) : cell();
    lxw_format* text = book.format(base);
    lxw_format* count = book.format(right(base));
    // An unknown size (-1) is shown as 0.0; 1536 bytes become 1.5.
    const double kb = rec.size_bytes < 0 ? 0.0 : platform::round_to(static_cast<double>(rec.size_bytes) / 1024.0, 1);
    xlsx_put_text(ws, row, 0, rec.name, text);
    xlsx_put_text(ws, row, 1, folder_of(rec.file), text);
    xlsx_put_number(ws, row, 2, kb, book.format(right(base, "0.0")));
    xlsx_put_text(ws, row, 3, rec.modified_at, text);
    xlsx_put_text(ws, row, 4, rec.dxf_version, text);
    xlsx_put_text(ws, row, 5, rec.ins_units, text);
    // Unlike the size, counts are written as they stand, so a drawing whose layers were not
    // counted shows -1 and not 0.
    xlsx_put_number(ws, row, 6, static_cast<double>(rec.layer_count), count);
    xlsx_put_number(ws, row, 7, static_cast<double>(rec.block_count), count);
    xlsx_put_number(ws, row, 8, static_cast<double>(rec.modelspace_entities), count);
    xlsx_put_number(ws, row, 9, static_cast<double>(rec.insert_count), count);
    xlsx_put_number(ws, row, 10, rec.load_seconds, book.format(right(base, "0.000")));
    xlsx_put_text(ws, row, 11, rec.error, rec.failed() ? error_cell : text);
    ++row;
  }
  // After the loop row is one past the last record: three records leave it at 4, and the filter
  // covers rows 0 to 3. The freeze keeps the headings and the drawing names in view. With no
  // records there is nothing to filter, so both are left out.
  if (!records.empty()) {
    worksheet_freeze_panes(ws, 1, 1);
    stock::xlsx_check(worksheet_autofilter(ws, 0, 0, row - 1, 11), "Filtre eklenemedi");
  }
}

// Block names sorted by their lower-case form; names equal in that form stand next to each other,
// in code-point order of their own spelling.
std::vector<std::string> block_columns(const std::vector<BatchFileRecord>& records) {
  // The key pair both sorts and removes duplicates; the mapped bool is not used. "Door", "arc",
  // "DOOR" and a second "Door" give arc, DOOR, Door.
  std::map<std::pair<std::string, std::string>, bool> names;
  for (const BatchFileRecord& rec : records)
    for (const auto& [name, count] : rec.block_histogram) names.try_emplace({platform::casefold(name), name}, true);
  std::vector<std::string> out;
  out.reserve(names.size());
  for (const auto& [key, unused] : names) out.push_back(key.second);
  return out;
}

void fill_blocks_sheet(XlsxBook& book, lxw_worksheet* ws, const std::vector<BatchFileRecord>& records) {
  const std::vector<std::string> blocks = block_columns(records);
  // Column 0 holds the drawing, columns 1 to n the blocks and n + 1 the row total. The widths,
  // headings and sums below must all follow this layout.
  const lxw_col_t total_col = static_cast<lxw_col_t>(blocks.size() + 1);
  std::vector<double> widths{40};
  widths.insert(widths.end(), blocks.size(), 14);
  widths.push_back(12);
  stock::xlsx_set_widths(ws, widths);
  std::vector<std::string> heads{"Dosya"};
  heads.insert(heads.end(), blocks.begin(), blocks.end());
  heads.push_back("Toplam");
  write_headers(book, ws, heads, header(0x0E7490, true, true));

  std::unordered_map<std::string, lxw_col_t> column_of;
  for (std::size_t i = 0; i < blocks.size(); ++i) column_of.emplace(blocks[i], static_cast<lxw_col_t>(i + 1));
  // Indexed by sheet column, so two slots more than there are blocks: slot 0 stays unused and the
  // last one gathers the row totals.
  std::vector<double> column_sums(blocks.size() + 2, 0.0);

  lxw_row_t row = 1;
  for (const BatchFileRecord& rec : records) {
    const bool stripe = (row + 1) % 2 == 0;
    const XlsxStyle base = stripe ? cell(0xECFEFF) : cell();
    XlsxStyle total_style = right(base);
    total_style.bold = true;
    total_style.font_color = 0x0E7490;
    std::vector<double> counts(blocks.size() + 1, 0.0);
    // at() always finds the name, since the columns were built from these same records. Adding
    // instead of assigning keeps the total right if a histogram lists a name twice.
    for (const auto& [name, count] : rec.block_histogram) counts[column_of.at(name)] += static_cast<double>(count);
    xlsx_put_text(ws, row, 0, rec.name, book.format(base));
    lxw_format* count_cell = book.format(right(base));
    double row_total = 0.0;
    for (lxw_col_t c = 1; c < total_col; ++c) {
      // A zero is written as an empty text so that the cell keeps its border and stripe while the
      // grid stays readable. SUM skips text cells, so the total row is not affected.
      if (counts[c] == 0.0) xlsx_put_text(ws, row, c, "", count_cell);
      else xlsx_put_number(ws, row, c, counts[c], count_cell);
      row_total += counts[c];
      column_sums[c] += counts[c];
    }
    xlsx_put_number(ws, row, total_col, row_total, book.format(total_style));
    column_sums[total_col] += row_total;
    ++row;
  }

  // The total row sums each column with a formula that carries its computed value, so that a
  // reader of cached values sees the sums without recalculating.
  XlsxStyle band = cell(0xA5F3FC);
  band.bold = true;
  XlsxStyle band_number = right(band);
  band_number.font_color = 0x0E7490;
  xlsx_put_text(ws, row, 0, "TOPLAM", book.format(band));
  for (lxw_col_t c = 1; c <= total_col; ++c) {
    // Without records the total row is sheet row 2, and a formula would read SUM(B2:B1), a range
    // holding its own cell. A plain 0 avoids that circular reference.
    if (records.empty()) {
      xlsx_put_number(ws, row, c, 0.0, book.format(band_number));
      continue;
    }
    const std::string col = stock::xlsx_column_name(c);
    // row is the zero-based total row, which equals the one-based number of the last data row.
    // Three records put the totals on sheet row 5 with row == 4, giving SUM(B2:B4) for the first
    // block.
    const std::string formula = "=SUM(" + col + "2:" + col + platform::format_uint(row) + ")";
    xlsx_put_formula(ws, row, c, formula, column_sums[c], book.format(band_number));
  }
  if (!records.empty()) worksheet_freeze_panes(ws, 1, 1);
}

// Called only when at least one record failed, so the sheet never consists of headings alone.
void fill_errors_sheet(XlsxBook& book, lxw_worksheet* ws, const std::vector<BatchFileRecord>& records) {
  stock::xlsx_set_widths(ws, {40, 50, 80});
  write_headers(book, ws, {"Dosya", "Klasör", "Hata"}, header(0x991B1B, false));
  lxw_format* text = book.format(cell());
  lxw_row_t row = 1;
  for (const BatchFileRecord& rec : records) {
    // Skipped records do not advance row, so the failures stand without gaps and in record order.
    if (!rec.failed()) continue;
    xlsx_put_text(ws, row, 0, rec.name, text);
    xlsx_put_text(ws, row, 1, folder_of(rec.file), text);
    xlsx_put_text(ws, row, 2, rec.error, text);
    ++row;
  }
}

}  // namespace

fs::path build_batch_excel_report(const std::vector<BatchFileRecord>& records, const fs::path& out_path) {
  // The book is bound to the output path from the start, but the sheets must all be filled before
  // commit() at the end. The drawings sheet is kept in a variable because it is activated last,
  // which makes it the one shown when the workbook opens.
  XlsxBook book(out_path);
  lxw_worksheet* files = book.add_sheet("Dosyalar");
  fill_files_sheet(book, files, records);
  fill_blocks_sheet(book, book.add_sheet("Bloklar"), records);
  if (std::any_of(records.begin(), records.end(), [](const BatchFileRecord& r) { return r.failed(); }))
    fill_errors_sheet(book, book.add_sheet("Hatalar"), records);
  worksheet_activate(files);
  book.commit();
  return out_path;
}

}  // namespace velkora::reports
