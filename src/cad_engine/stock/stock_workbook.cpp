/*
 * Lays out a stock report record as a two-sheet workbook, cards first and movements second. Values
 * are read through num and text and go cell by cell into the sheets of one XlsxBook, which owns
 * the workbook and its formats. Rows are written downwards, the first sheet is finished before the
 * second is added, and the commit comes last. An exception on the way skips that commit, so an
 * older file at the destination stays as it was.
 */
#include "cad_engine/stock/stock_workbook.h"

#include <stdexcept>
#include <string>
#include <vector>

#include "cad_engine/stock/stock_reports.h"
#include "cad_engine/stock/xlsx_book.h"
#include "platform/text_forms.h"

namespace velkora::stock {

namespace {

double num(const Record& rec, const char* key) { return report_number(rec, key); }
std::string text(const Record& rec, const char* key) { return report_text(rec, key); }
// A minimum of 0 or less switches the marking off. The comparison is strict: with a minimum of 5,
// a quantity of 4.5 is critical and 5 is not.
bool is_critical(double qty, long long min) { return min > 0 && qty < static_cast<double>(min); }
std::string money(double v) { return platform::format_fixed(v, 2); }
}  // namespace

void render_stock_xlsx(const std::filesystem::path& out, const Record& report) {
  // The workbook is written into a private temporary folder of its own and then put in place
  // through the atomic writer, so that a failure leaves neither half a workbook nor a damaged
  // older one.
  XlsxBook file(out);
  lxw_workbook* wb = file.book();

  lxw_format* header = workbook_add_format(wb);
  lxw_format* title = workbook_add_format(wb);
  lxw_format* critical = workbook_add_format(wb);
  if (!header || !title || !critical) throw std::runtime_error("Hücre biçimi oluşturulamadı");
  format_set_bold(header);
  format_set_font_color(header, 0xFFFFFF);
  format_set_pattern(header, LXW_PATTERN_SOLID);
  format_set_bg_color(header, 0x1E40AF);
  format_set_align(header, LXW_ALIGN_CENTER);
  format_set_align(header, LXW_ALIGN_VERTICAL_CENTER);
  format_set_border(header, LXW_BORDER_THIN);
  format_set_border_color(header, 0xCBD5E1);
  format_set_bold(title);
  format_set_font_size(title, 14);
  format_set_pattern(critical, LXW_PATTERN_SOLID);
  format_set_bg_color(critical, 0xFEE2E2);

  const std::string created = "Oluşturulma: " + text(report, "created_at");
  const Record& summary = report.at("summary");

  // Sheets come in creation order; in constant-memory mode each sheet's rows go top to bottom.
  lxw_worksheet* ws = file.add_sheet("Urunler");
  xlsx_set_widths(ws, {14, 18, 32, 10, 10, 8, 12, 14});
  xlsx_put_text(ws, 0, 0, "Stok Raporu", title);
  xlsx_put_text(ws, 1, 0, created);
  xlsx_put_text(ws, 2, 0,
           "Toplam kalem: " + platform::format_int(summary.value("total_items", 0LL)) +
               " | Kritik: " + platform::format_int(summary.value("critical", 0LL)) +
               " | Stok değeri: " + money(num(summary, "stock_value")) + " ₺");
  {
    // These heads, the widths above and the column numbers in the loop below share one order, so a
    // new column has to be added to all three and to the loop bound.
    const char* heads[] = {"Kod", "Barkod", "Ad", "Miktar", "Birim", "Min", "Birim ₺", "Toplam ₺"};
    for (lxw_col_t c = 0; c < 8; ++c) xlsx_put_text(ws, 4, c, heads[c], header);
  }
  lxw_row_t r = 5;
  for (const Record& it : report.at("items")) {
    const double qty = num(it, "qty");
    const long long min = it.value("min", 0LL);
    // A null format leaves the cells plain. On a critical row each cell gets the format, and since
    // a formatted blank is kept, an empty barcode is shaded like its neighbours.
    lxw_format* f = is_critical(qty, min) ? critical : nullptr;
    try {
      xlsx_put_text(ws, r, 0, text(it, "code"), f);
      xlsx_put_text(ws, r, 1, text(it, "barcode"), f);
      xlsx_put_text(ws, r, 2, text(it, "name"), f);
      xlsx_put_number(ws, r, 3, qty, f);
      xlsx_put_text(ws, r, 4, text(it, "unit"), f);
      xlsx_put_number(ws, r, 5, static_cast<double>(min), f);
      xlsx_put_number(ws, r, 6, num(it, "price"), f);
      xlsx_put_number(ws, r, 7, num(it, "total"), f);
    } catch (const std::runtime_error& e) {
      // Names the card whose cell failed, for instance one with a name over the cell's length
      // limit. One failed row gives up the whole workbook.
      throw std::runtime_error(xlsx_card_error(text(it, "code"), text(it, "name"), e.what()));
    }
    ++r;
  }

  ws = file.add_sheet("Hareketler");
  xlsx_set_widths(ws, {14, 14, 32, 10, 12, 12, 24});
  xlsx_put_text(ws, 0, 0, "Hareket Geçmişi", title);
  xlsx_put_text(ws, 1, 0, created);
  {
    const char* heads[] = {"Tarih", "Kod", "Ad", "Tip", "Miktar", "Birim ₺", "Açıklama"};
    for (lxw_col_t c = 0; c < 7; ++c) xlsx_put_text(ws, 3, c, heads[c], header);
  }
  r = 4;
  // A failure here passes on without the code and name, unlike in the sheet above.
  for (const Record& m : report.at("movements")) {
    xlsx_put_text(ws, r, 0, text(m, "date"));
    xlsx_put_text(ws, r, 1, text(m, "code"));
    xlsx_put_text(ws, r, 2, text(m, "name"));
    xlsx_put_text(ws, r, 3, text(m, "type"));
    xlsx_put_number(ws, r, 4, num(m, "qty"));
    xlsx_put_number(ws, r, 5, num(m, "price"));
    xlsx_put_text(ws, r, 6, text(m, "ref"));
    ++r;
  }

  file.commit();
}

}  // namespace velkora::stock
