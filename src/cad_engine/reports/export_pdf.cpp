/*
 * Lays the takeoff out as paragraphs and tables and saves the result as a PDF. build_pdf_report
 * gets the fonts, lets takeoff_pdf_document turn the payload into plain report data and then into
 * a document, renders that to bytes and saves them. The section functions each fill one table and
 * move it into the document, so the order of calls is the order on the page. They share a few
 * small builders for colours, columns, cell styles and headers. The fonts sit in one state for the
 * whole process, filled at its first use.
 */
#include "cad_engine/reports/export_pdf.h"

#include <cmath>
#include <optional>

#include "cad_engine/reports/payload_values.h"
#include "cad_engine/reports/takeoff_report_data.h"
#include "platform/ascii_text.h"
#include "platform/paths.h"
#include "platform/text_forms.h"

namespace velkora::reports {

namespace pdf = platform::pdf;
using Json = nlohmann::ordered_json;

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }
// Splits 0xRRGGBB into its three bytes: 0x1e3a8a gives red 30, green 58, blue 138.
QColor hex(unsigned rgb) { return QColor((rgb >> 16) & 0xff, (rgb >> 8) & 0xff, rgb & 0xff); }
// A point is 1/72 inch and an inch 25.4 mm, so 4 mm come to about 11.34 pt.
double mm_to_pt(double mm) { return mm * 72.0 / 25.4; }

const QColor kWhite(255, 255, 255);

// The colour of a group swatch: "#rrggbb" gives that colour; anything else the fallback.
QColor _hex_to_color(const std::string& text, const QColor& fallback = hex(0x888888)) {
  const std::string_view t = platform::trim_ascii_space(text);
  // Only the six-digit form passes once the outer spaces are gone: "#fff" and an eight-digit
  // colour with alpha both get the fallback.
  if (t.size() != 7 || t[0] != '#') return fallback;
  for (char c : t.substr(1))
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return fallback;
  // The length is passed along because a string_view need not end in a null character.
  return QColor(QString::fromLatin1(t.data(), static_cast<int>(t.size())));
}

// Money in Turkish form without a sign: "1.234,56".
std::string _fmt_tl(double v) { return platform::format_tr(v, 2); }

// A takeoff quantity: cables with two decimals ("1.234,50"), others whole with "." between
// thousands ("1.234"), cut towards zero.
std::string quantity_text(double v, bool cable) {
  // Cutting first makes 7.9 read "7" whatever rounding the formatter applies to a number without
  // decimals.
  return cable ? platform::format_tr(v, 2) : platform::format_tr(std::trunc(v), 0);
}

// A quantity field: 0 when missing or null; a value that is not a number is refused.
double quantity(const Json& rec, const char* key) {
  const Json* v = member(rec, key);
  return v && !v->is_null() ? need_number(*v, key) : 0.0;
}

// An optional money field: "—" when missing or null.
std::string money_or_dash(const Json& rec, const char* key) {
  const Json* v = member(rec, key);
  return v && !v->is_null() ? _fmt_tl(need_number(*v, key)) : "—";
}

// A missing field, a null and an empty text all give the fallback. For "kind" the callers pass
// "symbol", so an item without a kind is shown as a whole number.
std::string field_text(const Json& rec, const char* key, const char* fallback) {
  const Json* v = member(rec, key);
  if (!v || v->is_null()) return fallback;
  const std::string t = text_of(*v);
  return t.empty() ? fallback : t;
}

pdf::ParagraphStyle h1() {
  pdf::ParagraphStyle s;
  s.bold = true;
  s.size_pt = 18;
  s.leading_pt = 22;
  s.color = hex(0x0f172a);
  s.space_after_pt = mm_to_pt(4);
  return s;
}
pdf::ParagraphStyle h2() {
  pdf::ParagraphStyle s;
  s.bold = true;
  s.size_pt = 12;
  s.leading_pt = 15;
  s.color = hex(0x1e3a8a);
  s.space_before_pt = mm_to_pt(4);
  s.space_after_pt = mm_to_pt(2);
  s.keep_with_next = true;  // a heading never stands alone at the foot of a page
  return s;
}
pdf::ParagraphStyle body() {
  pdf::ParagraphStyle s;
  s.size_pt = 10;
  s.leading_pt = 13;
  s.color = hex(0x0f172a);
  return s;
}
// Only the size and colour differ from body; the 13 pt leading is kept, so changing body's leading
// moves these lines too.
pdf::ParagraphStyle small() {
  pdf::ParagraphStyle s = body();
  s.size_pt = 8;
  s.color = hex(0x475569);
  return s;
}

// One alignment serves both the heading and the cells below it, so a column of figures and its
// title share the same edge.
pdf::TableColumn col(double width_mm, Qt::Alignment align = Qt::AlignLeft, pdf::CellStyle body_style = {}) {
  pdf::TableColumn c;
  c.width_mm = width_mm;
  c.align = c.header_align = align;
  c.body = body_style;
  return c;
}

pdf::CellStyle bold_cell(double size, std::optional<QColor> color = std::nullopt) {
  pdf::CellStyle s;
  s.bold = true;
  s.size_pt = size;
  s.color = color;
  return s;
}

// The look shared by the tables: one-line cells (long names end in "…"), padding, grid.
pdf::Table table(double size, std::vector<pdf::TableColumn> columns, double pad_lr, double pad_tb,
                 double inner, unsigned inner_rgb, double outline, unsigned outline_rgb) {
  // Column widths are in millimetres, while the text size, padding and rule widths are in points.
  // The last four arguments are two pairs, the inner rules' width and colour, then the outline's.
  pdf::Table t;
  t.columns = std::move(columns);
  t.repeat_header = true;
  pdf::TableStyle& s = t.style;
  s.size_pt = size;
  s.wrap = false;
  s.body_color = hex(0x0f172a);
  s.pad_left_pt = s.pad_right_pt = pad_lr;
  s.pad_top_pt = s.pad_bottom_pt = pad_tb;
  s.inner_width_pt = inner;
  s.inner_color = hex(inner_rgb);
  s.outline_width_pt = outline;
  s.outline_color = hex(outline_rgb);
  s.valign_middle = true;
  return t;
}

// The names follow the table's columns one for one. A column added to a table needs a name here
// and a cell in each of its rows as well.
void header(pdf::Table& t, std::vector<QString> names, unsigned background) {
  t.header = std::move(names);
  t.style.header_bold = true;
  t.style.header_color = kWhite;
  t.style.header_background = hex(background);
}

void particulars_table(pdf::Document& doc, const TakeoffReportData& d) {
  // The two widths add up to 170 mm, which fits the 174 mm left on A4 (210 mm wide) between side
  // margins of 18 mm.
  pdf::Table t = table(9, {col(40, Qt::AlignLeft, bold_cell(9, hex(0x475569))), col(130)}, 4, 3, 0.25, 0xe2e8f0,
                       0.4, 0xcbd5e1);
  t.style.row_backgrounds = {hex(0xf8fafc)};
  t.style.valign_middle = false;
  for (const auto& [key, value] : d.particulars) t.rows.push_back({q(key), q(value)});
  doc.table(std::move(t));
}

void summary_table(pdf::Document& doc, const TakeoffReportData& d) {
  pdf::Table t = table(10, {col(40, Qt::AlignLeft, bold_cell(10)), col(130, Qt::AlignLeft, bold_cell(11, hex(0x1e3a8a)))},
                       6, 4, 0.25, 0xbfdbfe, 0.5, 0x93c5fd);
  t.style.row_backgrounds = {hex(0xeff6ff)};
  // The group counts are the sizes of the two lists; the totals arrive ready in the report data,
  // the cable one as text, and are not added up again here.
  t.rows = {{"Sembol grubu", q(platform::format_uint(d.symbols.size()))},
            {"Toplam sembol", q(platform::format_int(d.total_symbols))},
            {"Kablo grubu", q(platform::format_uint(d.cables.size()))},
            {"Toplam kablo", q(d.total_cable.text)}};
  doc.table(std::move(t));
}

// Each data row's colour cell (column 1) takes its group's colour over the row background.
void colour_cells(pdf::Table& t, const std::vector<ReportGroup>& groups) {
  // The colours are copied into the function that styles the cells. It cannot refer to the groups,
  // since they belong to a local of takeoff_pdf_document that is gone by the time the returned
  // document is rendered.
  std::vector<QColor> colours;
  colours.reserve(groups.size());
  for (const ReportGroup& g : groups) colours.push_back(_hex_to_color(g.color));
  t.cell_style = [colours = std::move(colours)](std::size_t row, std::size_t column) {
    pdf::CellStyle s;
    // Row 0 is the first data row, not the header, so row and group share an index. A row beyond
    // the groups keeps the plain style.
    if (column == 1 && row < colours.size()) s.background = colours[row];
    return s;
  };
}

void symbol_table(pdf::Document& doc, const std::vector<ReportGroup>& groups) {
  pdf::Table t = table(9, {col(10, Qt::AlignRight), col(8), col(90), col(25, Qt::AlignRight), col(25, Qt::AlignHCenter)},
                       4, 3, 0.25, 0xe2e8f0, 0.4, 0xcbd5e1);
  header(t, {"#", "", "Grup adı", "Adet", "Görünür"}, 0x1e3a8a);
  t.style.row_backgrounds = {hex(0xf8fafc), kWhite};
  for (std::size_t i = 0; i < groups.size(); ++i) {
    const ReportGroup& g = groups[i];
    // The second cell is left empty on purpose: colour_cells paints it as the group's swatch.
    // Moving that column means changing the column number tested there.
    t.rows.push_back({q(platform::format_uint(i + 1)), QString(), q(g.name), q(platform::format_int(g.count)),
                      g.visible ? QStringLiteral("Evet") : QStringLiteral("Hayır")});
  }
  // This has to come before the next line, which moves the table into the document.
  colour_cells(t, groups);
  doc.table(std::move(t));
}

// Same build as symbol_table, with the segment count and length in place of the symbol count. The
// length is turned into text by _format_length_dxf from the drawing's unit, so the cell carries
// whatever that function makes of it.
void cable_table(pdf::Document& doc, const std::vector<ReportGroup>& groups, const std::string& unit) {
  pdf::Table t = table(9, {col(10, Qt::AlignRight), col(8), col(70), col(22, Qt::AlignRight),
                           col(28, Qt::AlignRight, bold_cell(10)), col(22, Qt::AlignHCenter)},
                       4, 3, 0.25, 0xa5f3fc, 0.4, 0x67e8f9);
  header(t, {"#", "", "Grup adı", "Segment", "Uzunluk", "Görünür"}, 0x0e7490);
  t.style.row_backgrounds = {hex(0xecfeff), kWhite};
  for (std::size_t i = 0; i < groups.size(); ++i) {
    const ReportGroup& g = groups[i];
    t.rows.push_back({q(platform::format_uint(i + 1)), QString(), q(g.name), q(platform::format_int(g.segment_count)),
                      q(_format_length_dxf(g.length_dxf_units, unit).text),
                      g.visible ? QStringLiteral("Evet") : QStringLiteral("Hayır")});
  }
  colour_cells(t, groups);
  doc.table(std::move(t));
}

void region_part(pdf::Document& doc, const ReportRegion& r, bool stock_on) {
  // Paragraph text is read as markup, so the region's name is escaped: a name such as "A<B" would
  // otherwise be taken for the start of a tag. The tags around it are the report's own.
  doc.paragraph(QStringLiteral("<b>") + pdf::escape_markup(q(r.name)) + QStringLiteral("</b> &nbsp;<font color=\"#64748b\">(") +
                    q(platform::format_int(r.floor)) + QStringLiteral(" kat × ") + q(platform::format_int(r.apartment)) +
                    QStringLiteral(" daire)</font>"),
                h2());
  // A region without items still gets its heading, followed by a note instead of a table that
  // would have only a header.
  if (r.items.empty()) {
    pdf::ParagraphStyle note = small();
    note.italic = true;
    doc.paragraph(QStringLiteral("Bu bölgede hesaba katılan seçim yok."), note);
    doc.space(2);
    return;
  }
  const pdf::CellStyle result = bold_cell(10, hex(0x0e7490));
  std::vector<pdf::TableColumn> columns;
  // Three places branch on stock_on and have to stay in step: the columns here (nine with stock,
  // six without), the header names, and the cells of each row.
  if (stock_on) {
    columns = {col(46),
               col(16, Qt::AlignRight),
               col(12, Qt::AlignRight),
               col(14, Qt::AlignRight),
               col(18, Qt::AlignRight, result),
               col(14),
               col(22),
               col(22, Qt::AlignRight),
               col(22, Qt::AlignRight, bold_cell(10, hex(0x7c2d12)))};
  } else {
    columns = {col(58), col(22, Qt::AlignRight), col(18, Qt::AlignRight), col(22, Qt::AlignRight),
               col(26, Qt::AlignRight, result), col(20)};
  }
  pdf::Table t = table(9, std::move(columns), 4, 3, 0.25, 0xe2e8f0, 0.4, 0xcbd5e1);
  std::vector<QString> names = {"Kalem", "Ham", "× Kat", "× Daire", "Sonuç", "Birim"};
  if (stock_on) names.insert(names.end(), {"SKU", "Br. Fiyat (TL)", "Tutar (TL)"});
  header(t, std::move(names), 0x1e3a8a);
  t.style.row_backgrounds = {hex(0xf8fafc), kWhite};
  for (const ReportEntry& item : r.items) {
    // The kind decides the decimals of both quantities: 12.5 is shown as "12,50" for a cable and
    // as "12" for anything else.
    const bool cable = field_text(item.value, "kind", "symbol") == "cable";
    // The two multipliers come from the region, and "final" is printed as the payload gives it.
    // With raw 12, 3 floors and 4 apartments the row reads 144 only because the calculation stored
    // 144; nothing is multiplied here.
    std::vector<QString> row = {q(item.name),
                                q(quantity_text(quantity(item.value, "raw"), cable)),
                                q(platform::format_int(r.floor)),
                                q(platform::format_int(r.apartment)),
                                q(quantity_text(quantity(item.value, "final"), cable)),
                                q(field_text(item.value, "unit", "adet"))};
    if (stock_on) {
      // An item without these fields shows "—" rather than an empty cell or a zero price that
      // would read as free of charge.
      row.push_back(q(field_text(item.value, "product_sku", "—")));
      row.push_back(q(money_or_dash(item.value, "unit_price")));
      row.push_back(q(money_or_dash(item.value, "total_cost")));
    }
    t.rows.push_back(std::move(row));
  }
  doc.table(std::move(t));
  doc.space(4);
}

// One row per item name, with "total" as stored. There is no sum below them, since the rows may be
// in different units. A "total" that is not a number throws, as the region quantities do.
void totals_table(pdf::Document& doc, const std::vector<ReportEntry>& totals) {
  const pdf::CellStyle bold = bold_cell(10);
  pdf::Table t = table(10, {col(80, Qt::AlignLeft, bold), col(50, Qt::AlignRight, bold), col(30, Qt::AlignLeft, bold)},
                       6, 5, 0.25, 0xa5f3fc, 0.5, 0x67e8f9);
  header(t, {"Kalem", "Toplam", "Birim"}, 0x0e7490);
  t.style.row_backgrounds = {hex(0xecfeff)};
  for (const ReportEntry& e : totals) {
    const bool cable = field_text(e.value, "kind", "symbol") == "cable";
    t.rows.push_back({q(e.name), q(quantity_text(quantity(e.value, "total"), cable)), q(field_text(e.value, "unit", "adet"))});
  }
  doc.table(std::move(t));
}

// The costs and the matching summary are independent: either table is left out when its data is
// absent, and the heading stands in both cases.
void stock_section(pdf::Document& doc, const TakeoffReportData& d) {
  doc.space(4);
  doc.paragraph(QStringLiteral("Stok eşleşmesi ve maliyet"), h2());
  if (!d.totals_cost.empty()) {
    pdf::Table t = table(10, {col(100), col(60, Qt::AlignRight)}, 6, 4, 0.25, 0xfdba74, 0.5, 0xfb923c);
    header(t, {"Kalem", "Toplam tutar (TL)"}, 0x7c2d12);
    t.style.row_backgrounds = {hex(0xfff7ed), kWhite};
    for (const ReportEntry& e : d.totals_cost) {
      // Unlike the quantities, a cost that does not read as a finite number is shown as zero
      // instead of stopping the report.
      const auto amount = read_number(e.value);
      t.rows.push_back({q(e.name), q(_fmt_tl(amount && std::isfinite(*amount) ? *amount : 0.0))});
    }
    // The grand total is the figure held in the report data, not a sum of the rows above.
    t.rows.push_back({QStringLiteral("GENEL TOPLAM"), q(_fmt_tl(d.grand_total_cost))});
    // Taken after the total row is added: three cost rows make four rows in all, so last is 3. It
    // is captured by value because the table is moved into the document and styled later.
    const std::size_t last = t.rows.size() - 1;
    t.cell_style = [last](std::size_t row, std::size_t column) {
      pdf::CellStyle s;
      // An empty style leaves the other rows with the table's own alternating backgrounds.
      if (row != last) return s;
      s.background = hex(0xfed7aa);
      s.bold = true;
      s.size_pt = 11;
      if (column == 1) s.color = hex(0x7c2d12);
      return s;
    };
    doc.table(std::move(t));
  }
  if (!d.stock_summary.is_null()) {
    doc.space(3);
    pdf::Table t = table(9, {col(60, Qt::AlignLeft, bold_cell(9, hex(0x475569))), col(40, Qt::AlignRight)}, 6, 3, 0.25,
                         0xfed7aa, 0.4, 0xfdba74);
    t.style.row_backgrounds = {hex(0xfff7ed)};
    const std::pair<const char*, const char*> rows[] = {
        {"Toplam kalem", "total_items"}, {"Eşleşmiş", "matched"},          {"Eşleşmemiş", "unmatched"},
        {"Stok yeterli (ok)", "ok"},     {"Stok yetersiz", "insufficient"}, {"Stokta yok", "missing"}};
    for (const auto& [label, key] : rows) {
      // The figures are shown as text without a number check; a missing key counts as "0".
      const Json* v = member(d.stock_summary, key);
      t.rows.push_back({QString::fromUtf8(label), v ? q(text_of(*v)) : QStringLiteral("0")});
    }
    doc.table(std::move(t));
  }
}

// Drawn on every page: "Velkora" and "Sayfa n" above a thin rule.
void _on_page(pdf::PageCanvas& c) {
  // The marks keep 15 mm from the sides and 12 to 14 mm from the page's edge. That is less than
  // the top and bottom margins set in takeoff_pdf_document (18 and 22 mm), so they stay clear of
  // the body; a smaller margin there needs a look here.
  const double w = c.page().width_mm, h = c.page().height_mm;
  const QColor grey = hex(0x94a3b8);
  c.text(QStringLiteral("Velkora"), c.fonts().body(8), grey, 15, h - 12, Qt::AlignLeft);
  c.text(QStringLiteral("Sayfa ") + q(platform::format_int(c.page_number())), c.fonts().body(8), grey, w - 15, h - 12,
         Qt::AlignRight);
  c.line(15, h - 14, w - 15, h - 14, 0.5, hex(0xcbd5e1));
}

}  // namespace

namespace detail {

// The returned reference points into `state`, which must therefore outlive every use of the fonts.
// The candidates matter only on the first call; later calls ignore them.
const pdf::Fonts& _register_unicode_fonts(ReportFontState& state, const std::vector<pdf::FontCandidate>& candidates) {
  if (state.registered) return state.fonts;
  state.registered = true;
  state.fonts = pdf::choose_fonts(candidates);
  return state.fonts;
}

std::vector<pdf::FontCandidate> takeoff_pdf_font_candidates() {
  // Found from the program's own folder, not the working directory, so the shipped face is there
  // however the program was started.
  const std::filesystem::path shipped = platform::program_dir() / "assets" / "fonts";
  return {
      {"DejaVuSans", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
       "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"},
      {"Arial", "C:/Windows/Fonts/arial.ttf", "C:/Windows/Fonts/arialbd.ttf"},
      {"SegoeUI", "C:/Windows/Fonts/segoeui.ttf", "C:/Windows/Fonts/segoeuib.ttf"},
      // Without any of the system fonts the shipped face keeps Turkish letters readable.
      {"DejaVuSans", shipped / "DejaVuSans.ttf", shipped / "DejaVuSans-Bold.ttf"},
  };
}

pdf::Document takeoff_pdf_document(const Json& payload, const QString& title, const pdf::Fonts& fonts) {
  // The whole payload is turned into typed data first. Item quantities and prices are still
  // checked later, while the rows are built, but that too is over before anything is rendered or
  // saved.
  const TakeoffReportData d = read_takeoff_report(payload);
  pdf::PageSetup page;  // A4 portrait
  page.left_mm = page.right_mm = page.top_mm = 18;
  page.bottom_mm = 22;
  pdf::Document doc(fonts, page);
  const QString heading = title.isEmpty() ? QStringLiteral("Velkora — Metraj Raporu") : title;
  doc.set_title(heading);
  doc.set_footer(_on_page);

  // The title may come from the caller, so it is escaped here; set_title above gets it as plain
  // text.
  doc.paragraph(pdf::escape_markup(heading), h1());
  doc.paragraph(QStringLiteral("Çıktı tarihi: ") + pdf::escape_markup(q(d.exported_at)), small());
  doc.space(3);
  doc.paragraph(QStringLiteral("Dosya bilgileri"), h2());
  particulars_table(doc, d);
  doc.space(4);
  doc.paragraph(QStringLiteral("Özet"), h2());
  summary_table(doc, d);
  if (!d.symbols.empty()) {
    doc.space(4);
    doc.paragraph(QStringLiteral("Sembol grupları"), h2());
    symbol_table(doc, d.symbols);
  }
  if (!d.cables.empty()) {
    doc.space(4);
    doc.paragraph(QStringLiteral("Kablo grupları"), h2());
    cable_table(doc, d.cables, d.ins_units);
  }
  // Without either table the first part would end after the summary, so a note tells the user how
  // to make groups.
  if (d.symbols.empty() && d.cables.empty()) {
    doc.space(4);
    pdf::ParagraphStyle note = body();
    note.italic = true;
    doc.paragraph(QStringLiteral("Henüz seçim grubu yok. Sihirli seçim, kutu eşleşme veya kablo metrajı ile gruplar "
                                 "oluşturup tekrar dışa aktarın."),
                  note);
  }
  // Everything that depends on a calculation is inside this branch, the stock section included:
  // stock data without regions is not printed.
  if (d.has_regions) {
    doc.page_break();
    doc.paragraph(QStringLiteral("Metraj raporu (region × kat × daire)"), h1());
    QString intro = QStringLiteral(
        "Her bölge için ham seçim sayısı, kullanıcının girdiği kat ve daire çarpanlarıyla çoğaltılarak gerçek "
        "metraj bulunur.");
    if (d.stock_on)
      intro += QStringLiteral(" Stok eşleşmesi yapılmış kalemler için ek olarak SKU, birim fiyat ve toplam tutar gösterilir.");
    doc.paragraph(intro, small());
    doc.space(3);
    for (const ReportRegion& r : d.regions) region_part(doc, r, d.stock_on);
    if (!d.totals.empty()) {
      doc.space(2);
      doc.paragraph(QStringLiteral("Genel toplam"), h2());
      totals_table(doc, d.totals);
    }
    if (d.stock_on) stock_section(doc, d);
  }
  return doc;
}

}  // namespace detail

namespace {

// The process-wide fonts: looked up and registered with the first report.
const pdf::Fonts& report_fonts() {
  // One state for the whole process. The static keeps it alive for good, which the reference
  // handed out by _register_unicode_fonts needs.
  static detail::ReportFontState state;
  return detail::_register_unicode_fonts(state, detail::takeoff_pdf_font_candidates());
}

}  // namespace

void prepare_pdf_report_fonts() { report_fonts(); }

// The report is laid out and rendered in memory first, so a value that is refused or a failed
// layout leaves `out_path` untouched, with any earlier report still in place.
std::filesystem::path build_pdf_report(const Json& payload, const std::filesystem::path& out_path, const QString& title) {
  const QByteArray bytes = detail::takeoff_pdf_document(payload, title, report_fonts()).render();
  pdf::save_pdf(out_path, bytes);
  return out_path;
}

}  // namespace velkora::reports
