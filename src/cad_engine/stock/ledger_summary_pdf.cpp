/*
 * Builds the one-table PDF summary of the stock ledger from values the caller has already read; it
 * neither queries the store nor writes a file. The heading, date range and totals are laid out
 * first, then the rows pass through the shared row formatting into a fixed six-column table. The
 * fonts are chosen separately and passed in, and the path helper only settles the file name.
 */
#include "cad_engine/stock/ledger_summary_pdf.h"

#include <algorithm>

#include "cad_engine/stock/ledger_row_format.h"
#include "cad_engine/stock/project_names.h"
#include "cad_engine/stock/stock_pdf_frame.h"

namespace velkora::stock {

namespace pdf = platform::pdf;

namespace {

// Millimetres per point, for spacings thought of in points: 10 pt becomes about 3.53 mm.
constexpr double kPointMm = 25.4 / 72.0;

QString q(const std::string& s) { return QString::fromStdString(s); }

QString date_or_dash(const std::string& d) { return d.empty() ? QStringLiteral("—") : q(d); }

}  // namespace

pdf::Fonts ledger_summary_fonts() { return pdf::choose_fonts(stock_pdf_font_candidates()); }

std::filesystem::path with_pdf_suffix(const std::filesystem::path& path) {
  std::string s = path.string();
  // A name shorter than four characters is compared whole, which keeps the subtraction from
  // wrapping below zero. "a.PDF" comes back unchanged, "a.txt" becomes "a.txt.pdf".
  std::string tail = s.size() >= 4 ? s.substr(s.size() - 4) : s;
  std::transform(tail.begin(), tail.end(), tail.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  if (tail == ".pdf") return path;
  return std::filesystem::path(s + ".pdf");
}

pdf::Document ledger_summary_document(const LedgerFilter& filter, const LedgerKpis& kpis,
                                      const std::vector<StockMovementRow>& rows,
                                      const pdf::Fonts& fonts) {
  pdf::PageSetup page;
  page.left_mm = page.right_mm = page.top_mm = page.bottom_mm = 14;
  pdf::Document doc(fonts, page);
  doc.set_title(QStringLiteral("Stok hareketleri — özet"));

  pdf::ParagraphStyle title;
  title.size_pt = 16;
  title.leading_pt = 20;
  title.bold = true;
  title.align = Qt::AlignHCenter;
  doc.paragraph(QStringLiteral("Stok hareketleri — özet"), title);
  doc.space(10 * kPointMm);

  pdf::ParagraphStyle meta;
  meta.size_pt = 9;
  meta.leading_pt = 12;
  // Both dates go into one arg call, so a "%2" inside the first value is not taken for a
  // placeholder. Escaping comes last and so covers the filter's text too.
  doc.paragraph(pdf::escape_markup(QStringLiteral("Tarih aralığı (filtre): %1 … %2")
                                       .arg(date_or_dash(filter.date_from), date_or_dash(filter.date_to))),
                meta);
  // The 30 days are fixed wording: the caller must pass figures computed for that span. They cover
  // the whole ledger, not the filter above.
  doc.paragraph(pdf::escape_markup(QStringLiteral("Son 30 gün giriş toplamı: %1 ₺ — çıkış toplamı: %2 ₺")
                                       .arg(q(ledger_money_text(kpis.in_total_value)),
                                            q(ledger_money_text(kpis.out_total_value)))),
                meta);
  doc.space(14 * kPointMm);

  pdf::Table t;
  // Millimetres, 180 in total, which fits the 182 left on a 210 mm wide page between two 14 mm
  // margins. Entries match the header texts by position.
  const double widths[] = {28, 52, 22, 18, 22, 38};
  for (int i = 0; i < 6; ++i) {
    pdf::TableColumn c;
    c.width_mm = widths[i];
    c.align = (i == 3 || i == 4) ? Qt::AlignRight : Qt::AlignLeft;
    t.columns.push_back(c);
  }
  t.header = {"Tarih", "Ürün", "Tür", "Miktar", "Tutar", "Proje"};
  t.repeat_header = true;
  t.style.size_pt = 8.5;
  t.style.header_bold = true;
  t.style.header_background = QColor("#1e1b4b");
  t.style.header_color = QColor("#e0e7ff");
  t.style.body_color = QColor(0, 0, 0);
  t.style.row_backgrounds = {QColor(255, 255, 255), QColor("#f8fafc")};
  t.style.inner_width_pt = 0.25;
  t.style.inner_color = QColor("#475569");
  t.style.outline_width_pt = 0.25;
  t.style.outline_color = QColor("#475569");
  t.style.valign_middle = true;
  t.style.wrap = false;

  // Rows are taken from the front in the order given, so the newest are kept only if the caller
  // passes them newest first, as the store's page query does.
  const std::size_t n = std::min<std::size_t>(rows.size(), kLedgerSummaryRows);
  for (std::size_t i = 0; i < n; ++i) {
    const StockMovementRow& r = rows[i];
    const std::string& name = r.product_name_snapshot.empty() ? r.product_id : r.product_name_snapshot;
    // Cells follow the header's order. Sixteen characters cut the stamp after the minutes,
    // "2024-05-01 12:00"; the limits of 40 and 32 shorten long names, since wrapping is off.
    t.rows.push_back({q(ledger_stamp_text(r.created_at, 16)), q(first_code_points(name, 40)),
                      q(ledger_type_look(r.movement_type).label), q(ledger_quantity_text(r.quantity)),
                      q(ledger_money_text(r.total_price)),
                      q(first_code_points(movement_display_project(r.project_name, r.note), 32))});
  }
  doc.table(std::move(t));
  return doc;
}

}  // namespace velkora::stock
