/*
 * Turns a takeoff payload into a styled workbook. The payload is first read into one report
 * structure, and each sheet builder takes that structure by const reference and returns a finished
 * sheet, so the builders share no changing state. Sheets on regions and stock costs are added only
 * when the report has such data. Rows and columns count from 0 in the cell calls but from 1 inside
 * formula text. The file is written in a single step after all sheets exist.
 */
#include "cad_engine/reports/export_excel.h"

#include <cmath>
#include <string>

#include "cad_engine/reports/payload_values.h"
#include "cad_engine/reports/sheet_model.h"
#include "cad_engine/reports/takeoff_report_data.h"
#include "platform/ascii_text.h"
#include "platform/text_forms.h"

namespace velkora::reports {

namespace {

using Json = nlohmann::ordered_json;
using xlsx::CellStyle;
using HAlign = CellStyle::HAlign;

constexpr std::uint32_t _BORDER_ALL = 0xCBD5E1;  // thin, on all four sides
constexpr std::uint32_t kWhite = 0xFFFFFF;
constexpr std::uint32_t kSwatchFallback = 0x888888;
constexpr std::uint32_t kEmptyGrey = 0x94A3B8;
const char* const kMetres = "0.00";
const char* const kMoney = "#,##0.00";

// Heading font: Calibri, bold.
CellStyle _h(double size = 14, std::uint32_t color = 0x0F172A) {
  CellStyle s;
  s.font = "Calibri";
  s.bold = true;
  s.size = size;
  s.color = color;
  return s;
}

// The headings of the table sheets; only the fill differs between them. The stock cost sheet
// switches the vertical centring off again on its own copy.
CellStyle header_cell(std::uint32_t fill) {
  CellStyle s;
  s.bold = true;
  s.color = kWhite;
  s.fill = fill;
  s.halign = HAlign::Center;
  s.vcenter = true;
  s.border = _BORDER_ALL;
  return s;
}

// This helper and the two after it take a style by value, set one property and return it, so they
// can be nested in any order and a shared style passed in is not changed.
CellStyle bordered(CellStyle s = {}) {
  s.border = _BORDER_ALL;
  return s;
}

CellStyle aligned(HAlign a, CellStyle s = {}) {
  s.halign = a;
  return s;
}

CellStyle with_fill(CellStyle s, std::optional<std::uint32_t> fill) {
  // No fill given means the style's own fill stays; it is not cleared. Rows without a stripe rely
  // on this.
  if (fill) s.fill = fill;
  return s;
}

CellStyle empty_note() {
  CellStyle s;
  s.italic = true;
  s.color = kEmptyGrey;
  return s;
}

// The swatch fill of a group colour: the text trimmed, leading "#" removed; exactly six
// hexadecimal digits give the colour, anything else grey.
std::uint32_t _hex_clean(const std::string& color) {
  // " #1E3A8A " gives 0x1E3A8A, and so does "1e3a8a"; the short form "#FFF" has three digits and
  // gives the grey.
  std::string t(platform::trim_ascii_space(color));
  std::size_t start = 0;
  while (start < t.size() && t[start] == '#') ++start;
  t = t.substr(start);
  // Six digits also bound the value to 24 bits, so the sum below cannot overflow.
  if (t.size() != 6) return kSwatchFallback;
  std::uint32_t v = 0;
  for (char c : t) {
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return kSwatchFallback;
    // Each digit shifts the earlier ones up by four bits: "1E" gives 1, then 1 * 16 + 14 = 30.
    v = v * 16 + static_cast<std::uint32_t>(d);
  }
  return v;
}

// Headings always go to row 0, so the data of the sheets using this starts at row 1, which their
// formulas, filters and stripes count on.
void header_row(xlsx::Sheet& ws, const std::vector<const char*>& names, std::uint32_t fill) {
  for (std::size_t c = 0; c < names.size(); ++c) ws.text(0, static_cast<std::uint16_t>(c), names[c], header_cell(fill));
}

// One key and value row of the summary.
void _kv_row(xlsx::Sheet& ws, std::uint32_t row, const std::string& key, const std::string& value) {
  CellStyle k;
  k.bold = true;
  k.color = 0x475569;
  k.fill = 0xF8FAFC;
  CellStyle v;
  v.fill = kWhite;
  ws.text(row, 0, key, bordered(k));
  ws.text(row, 1, value, bordered(v));
}

xlsx::Sheet _build_summary_sheet(const TakeoffReportData& d) {
  xlsx::Sheet ws;
  ws.name = "Özet";
  ws.widths = {26, 60};
  ws.merge(0, 0, 1, "Velkora — Metraj Raporu", _h(18, 0x0F172A));
  CellStyle brand;
  brand.font = "Calibri";
  brand.size = 10;
  brand.italic = true;
  brand.color = 0x64748B;
  ws.merge(1, 0, 1, "Velkora", brand);
  // Rows 0 and 1 hold the merged title lines and row 2 stays empty. From here on row is always the
  // next free row, since the number of particulars varies with the report.
  std::uint32_t row = 3;
  _kv_row(ws, row++, "Çıktı tarihi", d.exported_at);
  for (const auto& [key, value] : d.particulars) _kv_row(ws, row++, key, value);
  // Leaves one empty row between the particulars and the totals heading.
  ++row;
  ws.merge(row++, 0, 1, "Toplamlar", _h(12, 0x1E3A8A));
  CellStyle k;
  k.bold = true;
  k.color = 0x0F172A;
  k.fill = 0xEFF6FF;
  CellStyle v;
  v.bold = true;
  v.size = 11;
  v.color = 0x1E3A8A;
  v.fill = 0xEFF6FF;
  // The group figures are the lengths of the group lists, while the symbol and cable totals come
  // ready from the report data. All four are written as text, so the cable line can show metres
  // with two decimals followed by the report's own length text in brackets.
  const std::pair<const char*, std::string> figures[] = {
      {"Sembol grubu", platform::format_uint(d.symbols.size())},
      {"Toplam sembol", platform::format_int(d.total_symbols)},
      {"Kablo grubu", platform::format_uint(d.cables.size())},
      {"Toplam kablo", platform::format_fixed(d.total_cable.metres, 2) + " m  (" + d.total_cable.text + ")"},
  };
  for (const auto& [key, value] : figures) {
    ws.text(row, 0, key, bordered(k));
    ws.text(row, 1, value, bordered(v));
    ++row;
  }
  return ws;
}

// The "#", "Renk", "Grup adı" cells of a group row and the "Görünür" cell at `visible_col`.
void group_cells(xlsx::Sheet& ws, std::uint32_t row, std::size_t i, const ReportGroup& g,
                 std::optional<std::uint32_t> zebra, std::uint16_t visible_col) {
  // The number shown is the group's position from 1, independent of the sheet row.
  ws.number(row, 0, static_cast<double>(i + 1), with_fill(bordered(aligned(HAlign::Right)), zebra));
  CellStyle swatch;
  // The swatch keeps the group's colour on striped rows too, so it never gets the zebra fill. A
  // colour text that cannot be read still gives a filled cell.
  swatch.fill = _hex_clean(g.color);
  ws.blank(row, 1, bordered(swatch));
  ws.text(row, 2, g.name, with_fill(bordered(), zebra));
  // The column is passed in because the cable sheet has one column more before it: 4 for symbols,
  // 5 for cables.
  ws.text(row, visible_col, g.visible ? "Evet" : "Hayır", with_fill(bordered(aligned(HAlign::Center)), zebra));
}

// Even sheet rows (the first, third, ... group) carry the zebra fill.
std::optional<std::uint32_t> zebra_for(std::uint32_t row, std::uint32_t fill) {
  // Row counts from 0 here: row 1 is sheet row 2 and gets the fill, row 2 is sheet row 3 and stays
  // plain.
  return row % 2 == 1 ? std::optional<std::uint32_t>(fill) : std::nullopt;
}

xlsx::Sheet _build_symbols_sheet(const TakeoffReportData& d) {
  xlsx::Sheet ws;
  ws.name = "Semboller";
  ws.widths = {6, 12, 50, 12, 12};
  header_row(ws, {"#", "Renk", "Grup adı", "Adet", "Görünür"}, 0x1E3A8A);
  // An empty list leaves the headings and a note, and returns before a freeze or filter is set.
  if (d.symbols.empty()) {
    ws.text(1, 0, "(boş)", empty_note());
    return ws;
  }
  for (std::size_t i = 0; i < d.symbols.size(); ++i) {
    const auto row = static_cast<std::uint32_t>(i + 1);
    const auto zebra = zebra_for(row, 0xF8FAFC);
    group_cells(ws, row, i, d.symbols[i], zebra, 4);
    ws.number(row, 3, static_cast<double>(d.symbols[i].count), with_fill(bordered(aligned(HAlign::Right)), zebra));
  }
  // Data starts at row 1, so the number of groups is also the last data row: two groups fill rows
  // 1 and 2.
  const auto last = static_cast<std::uint32_t>(d.symbols.size());
  ws.freeze_rows = 1;
  ws.filter = xlsx::Range{0, 0, last, 4};
  return ws;
}

xlsx::Sheet _build_cables_sheet(const TakeoffReportData& d) {
  xlsx::Sheet ws;
  ws.name = "Kablolar";
  ws.widths = {6, 12, 40, 14, 18, 12};
  header_row(ws, {"#", "Renk", "Grup adı", "Segment", "Uzunluk (m)", "Görünür"}, 0x0E7490);
  // Returning here also avoids a total row whose formula would have no data rows to add up.
  if (d.cables.empty()) {
    ws.text(1, 0, "(boş)", empty_note());
    return ws;
  }
  CellStyle metres = bordered(aligned(HAlign::Right));
  metres.num_format = kMetres;
  double sum = 0;
  for (std::size_t i = 0; i < d.cables.size(); ++i) {
    const ReportGroup& g = d.cables[i];
    const auto row = static_cast<std::uint32_t>(i + 1);
    const auto zebra = zebra_for(row, 0xECFEFF);
    group_cells(ws, row, i, g, zebra, 5);
    ws.number(row, 3, static_cast<double>(g.segment_count), with_fill(bordered(aligned(HAlign::Right)), zebra));
    // The drawing's units decide the conversion to metres. Each length is rounded to three
    // decimals before it is added, so the stored sum matches what the formula gives from the
    // written cells; 1.2346 is written and summed as 1.235, though the cell shows two decimals.
    const double m = platform::round_to(_format_length_dxf(g.length_dxf_units, d.ins_units).metres, 3);
    ws.number(row, 4, m, with_fill(metres, zebra));
    sum += m;
  }
  const auto last = static_cast<std::uint32_t>(d.cables.size());
  // The total stands directly under the last cable, with no empty row between them.
  const std::uint32_t total_row = last + 1;
  CellStyle band;
  band.fill = 0xA5F3FC;
  band = bordered(band);
  // A cell is written in each of the six columns, since a column left out would break the coloured
  // band.
  for (std::uint16_t c = 0; c < 6; ++c) {
    if (c == 2) {
      CellStyle b = band;
      b.bold = true;
      ws.text(total_row, c, "TOPLAM", b);
    } else if (c == 4) {
      CellStyle t = band;
      t.bold = true;
      t.size = 12;
      t.color = 0x0E7490;
      t.num_format = kMetres;
      t.halign = HAlign::Right;
      // last is a zero-based row, so its sheet row is last + 1. Three cables give last = 3, the
      // total on sheet row 5 and SUM(E2:E4). The sum is passed along as the formula's stored
      // result for readers that do not recalculate.
      ws.formula(total_row, c, "=SUM(E2:E" + std::to_string(last + 1) + ")", sum, t);
    } else {
      ws.blank(total_row, c, band);
    }
  }
  ws.freeze_rows = 1;
  // The range ends at the last cable, which keeps the total row out of filtering and sorting.
  ws.filter = xlsx::Range{0, 0, last, 5};
  return ws;
}

// A quantity of the takeoff: reals for cables, whole numbers (cut towards zero) otherwise; 0 for
// a value that cannot be read as a number.
double quantity(const Json* v, bool cable) {
  if (!v) return 0;
  const auto d = read_number(*v);
  // Infinity and NaN have no form as a number in a worksheet cell, so they count as 0 as well.
  if (!d || !std::isfinite(*d)) return 0;
  // For symbols 7.9 gives 7 and -7.9 gives -7; for cables the fraction is kept.
  return cable ? *d : std::trunc(*d);
}

std::string item_text(const Json& item, const char* key, const char* fallback) {
  const Json* v = member(item, key);
  // A null counts as missing and takes the fallback; other values are turned into text whatever
  // their type.
  return v && !v->is_null() ? text_of(*v) : fallback;
}

// An optional amount in TL: none when missing or null; anything else must be a number.
std::optional<double> amount(const Json& item, const char* key) {
  const Json* v = member(item, key);
  // None is kept apart from 0, so that the caller can leave the cell blank for an unknown price
  // yet print a real price of zero.
  if (!v || v->is_null()) return std::nullopt;
  return need_number(*v, key);
}

xlsx::Sheet _build_metraj_sheet(const TakeoffReportData& d) {
  xlsx::Sheet ws;
  ws.name = "Metraj";
  ws.widths = {22, 8, 8, 36, 12, 14, 14, 10};
  std::vector<const char*> heads = {"Bölge", "Kat", "Daire", "Kalem", "Tip", "Ham", "Sonuç", "Birim"};
  if (d.stock_on) {
    // Widths and headings must grow together: stock data takes the sheet from 8 to 11 columns.
    // ncols is taken from the headings afterwards and sets how far the filler cells run.
    ws.widths.insert(ws.widths.end(), {16, 16, 18});
    heads.insert(heads.end(), {"SKU", "Br. Fiyat (TL)", "Tutar (TL)"});
  }
  const auto ncols = static_cast<std::uint16_t>(heads.size());
  header_row(ws, heads, 0x1E3A8A);
  CellStyle bold;
  bold.bold = true;
  std::uint32_t row = 1;
  for (const ReportRegion& r : d.regions) {
    // A region without items still gets one row, so that it is not lost from the list. That row
    // uses up a row number and so shifts the stripes: if it is row 1, the next region's first item
    // is on row 2 and stays plain.
    if (r.items.empty()) {
      ws.text(row, 0, r.name, bordered(bold));
      ws.number(row, 1, static_cast<double>(r.floor), bordered(aligned(HAlign::Right)));
      ws.number(row, 2, static_cast<double>(r.apartment), bordered(aligned(HAlign::Right)));
      CellStyle note = empty_note();
      ws.text(row, 3, "(boş)", bordered(note));
      for (std::uint16_t c = 4; c < ncols; ++c) ws.blank(row, c, bordered());
      ++row;
      continue;
    }
    for (const ReportEntry& item : r.items) {
      const auto zebra = zebra_for(row, 0xF8FAFC);
      // An item without a kind is treated as a symbol. The kind decides both the number format and
      // whether quantity() keeps the fraction, so the two must be taken from the same flag.
      const std::string kind = item_text(item.value, "kind", "symbol");
      const bool cable = kind == "cable";
      CellStyle qty = with_fill(bordered(aligned(HAlign::Right)), zebra);
      if (cable) qty.num_format = kMetres;
      // Copied after the number format was set, so the raw and final quantities show the same
      // decimals and differ only in weight and colour.
      CellStyle final_style = qty;
      final_style.bold = true;
      final_style.color = 0x0E7490;
      ws.text(row, 0, r.name, with_fill(bordered(bold), zebra));
      ws.number(row, 1, static_cast<double>(r.floor), with_fill(bordered(aligned(HAlign::Right)), zebra));
      ws.number(row, 2, static_cast<double>(r.apartment), with_fill(bordered(aligned(HAlign::Right)), zebra));
      ws.text(row, 3, item.name, with_fill(bordered(), zebra));
      ws.text(row, 4, kind, with_fill(bordered(aligned(HAlign::Center)), zebra));
      ws.number(row, 5, quantity(member(item.value, "raw"), cable), qty);
      ws.number(row, 6, quantity(member(item.value, "final"), cable), final_style);
      ws.text(row, 7, item_text(item.value, "unit", "adet"), with_fill(bordered(aligned(HAlign::Center)), zebra));
      // Columns 8 to 10 have headings only when stock data is on, so they must not be written
      // otherwise.
      if (d.stock_on) {
        ws.text(row, 8, item_text(item.value, "product_sku", ""), with_fill(bordered(), zebra));
        CellStyle money = with_fill(bordered(aligned(HAlign::Right)), zebra);
        money.num_format = kMoney;
        CellStyle cost = money;
        cost.bold = true;
        cost.color = 0x7C2D12;
        // An unknown amount becomes a styled empty cell, which keeps the border and stripe running
        // across the row.
        if (const auto p = amount(item.value, "unit_price")) ws.number(row, 9, *p, money);
        else ws.blank(row, 9, money);
        if (const auto t = amount(item.value, "total_cost")) ws.number(row, 10, *t, cost);
        else ws.blank(row, 10, cost);
      }
      ++row;
    }
  }
  if (!d.totals.empty()) {
    // Leaves one empty row between the items and the grand total.
    ++row;
    CellStyle band;
    band.fill = 0xA5F3FC;
    band = bordered(band);
    CellStyle title = band;
    title.bold = true;
    title.size = 12;
    title.color = 0x0E7490;
    // The title covers columns 0 to 3; the loop after it fills the rest up to ncols, so the band
    // spans 8 or 11 columns as the table does.
    ws.merge(row, 0, 3, "GENEL TOPLAM", title);
    for (std::uint16_t c = 4; c < ncols; ++c) ws.blank(row, c, band);
    ++row;
    CellStyle cell;
    cell.fill = 0xECFEFF;
    cell = bordered(cell);
    for (const ReportEntry& t : d.totals) {
      const std::string kind = item_text(t.value, "kind", "symbol");
      const bool cable = kind == "cable";
      CellStyle total = aligned(HAlign::Right, cell);
      total.bold = true;
      total.size = 12;
      total.color = 0x0E7490;
      if (cable) total.num_format = kMetres;
      // Walking all columns gives each one a cell with border and fill. The quantity goes to
      // column 6, under the final quantities, and the raw column 5 stays blank because a total
      // carries one figure only.
      for (std::uint16_t c = 0; c < ncols; ++c) {
        switch (c) {
          case 3: ws.text(row, c, t.name, [&] { CellStyle b = cell; b.bold = true; return b; }()); break;
          case 4: ws.text(row, c, kind, aligned(HAlign::Center, cell)); break;
          // Totals keep their figure under "total", where the items above use "raw" and "final"; a
          // missing one gives 0.
          case 6: ws.number(row, c, quantity(member(t.value, "total"), cable), total); break;
          case 7: ws.text(row, c, item_text(t.value, "unit", "adet"), aligned(HAlign::Center, cell)); break;
          default: ws.blank(row, c, cell); break;
        }
      }
      ++row;
    }
  }
  ws.freeze_rows = 1;
  return ws;
}

xlsx::Sheet _build_stock_cost_sheet(const TakeoffReportData& d) {
  xlsx::Sheet ws;
  ws.name = "Stok Maliyet";
  ws.widths = {36, 22};
  ws.merge(0, 0, 1, "Stok eşleşmesi & maliyet", _h(14, 0x7C2D12));
  CellStyle head = header_cell(0x7C2D12);
  head.vcenter = false;
  ws.text(2, 0, "Kalem", head);
  ws.text(2, 1, "Toplam tutar (TL)", head);
  // Row 0 is the title, row 1 stays empty and row 2 holds the headings, so costs start at row 3.
  // Being odd, that row gets the stripe.
  std::uint32_t row = 3;
  for (const ReportEntry& e : d.totals_cost) {
    const auto zebra = zebra_for(row, 0xFFF7ED);
    CellStyle money = with_fill(bordered(aligned(HAlign::Right)), zebra);
    money.num_format = kMoney;
    money.bold = true;
    money.color = 0x7C2D12;
    ws.text(row, 0, e.name, with_fill(bordered(), zebra));
    // The cable flag is set here only to keep the fraction: 12.75 must not be cut to 12. A cost
    // that cannot be read as a number shows as 0.
    ws.number(row, 1, quantity(&e.value, true), money);
    ++row;
  }
  CellStyle total;
  total.bold = true;
  total.size = 12;
  total.color = 0x7C2D12;
  total.fill = 0xFED7AA;
  total = bordered(total);
  ws.text(row, 0, "GENEL TOPLAM", total);
  CellStyle grand = aligned(HAlign::Right, total);
  grand.num_format = kMoney;
  // The grand total is taken from the report data and not added up here, so it does not follow if
  // a cost above is edited in the sheet.
  ws.number(row, 1, d.grand_total_cost, grand);
  // Moves past the total and one empty row to where the stock summary starts.
  row += 2;
  // The summary block is optional; without it the sheet ends at the grand total.
  if (!d.stock_summary.is_null()) {
    ws.merge(row++, 0, 1, "Stok özeti", [] {
      CellStyle s;
      s.bold = true;
      s.size = 12;
      s.color = 0x7C2D12;
      return s;
    }());
    const std::pair<const char*, const char*> rows[] = {
        {"Toplam kalem", "total_items"}, {"Eşleşmiş", "matched"},        {"Eşleşmemiş", "unmatched"},
        {"Stok yeterli (ok)", "ok"},     {"Stok yetersiz", "insufficient"}, {"Stokta yok", "missing"}};
    CellStyle label;
    label.bold = true;
    label.color = 0x475569;
    label.fill = 0xFFF7ED;
    CellStyle value = aligned(HAlign::Right);
    value.fill = kWhite;
    for (const auto& [text, key] : rows) {
      const Json* v = member(d.stock_summary, key);
      ws.text(row, 0, text, bordered(label));
      // A missing figure, or one that is not a whole number, is shown as 0, so the block always
      // has its six rows.
      ws.number(row, 1, v ? static_cast<double>(whole_or_none(*v).value_or(0)) : 0.0, bordered(value));
      ++row;
    }
  }
  ws.freeze_rows = 1;
  return ws;
}

}  // namespace

std::filesystem::path build_excel_report(const Json& payload, const std::filesystem::path& out_path) {
  // Reading the payload and building the sheets happen in memory before write_book() is called. If
  // any of these steps throws, out_path has not been touched.
  const TakeoffReportData d = read_takeoff_report(payload);
  xlsx::Book book;
  book.title = "Velkora — Metraj Raporu";
  book.author = "Velkora";
  book.sheets.push_back(_build_summary_sheet(d));
  book.sheets.push_back(_build_symbols_sheet(d));
  book.sheets.push_back(_build_cables_sheet(d));
  // The order of these calls is the order of the tabs. The region sheet can appear without the
  // stock cost sheet and the other way round, since each depends on its own flag.
  if (d.has_regions) book.sheets.push_back(_build_metraj_sheet(d));
  if (d.stock_on) book.sheets.push_back(_build_stock_cost_sheet(d));
  xlsx::write_book(out_path, book);
  return out_path;
}

}  // namespace velkora::reports
