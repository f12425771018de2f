/*
 * Lays out the PDF report of a finished deduction and builds the default path it is offered under.
 * The renderer takes the three result lists as they are, sums the applied values for the header,
 * and adds one table per list, the two skipped ones only when they have entries. Quantities in all
 * tables go through one formatter that depends on the item's kind. The document is built up in
 * memory, and the output file is written only in the last step.
 */
#include "cad_engine/stock/deduction_report.h"

#include <cmath>

#include "platform/text_forms.h"

namespace velkora::stock {

namespace pdf = platform::pdf;

namespace {

// The length is passed along because a string_view need not end in a NUL.
QString q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<int>(s.size())); }
QString q(const std::string& s) { return QString::fromStdString(s); }

std::string plain_money(double v) { return platform::format_fixed(v, 2); }
std::string grouped_money(double v) { return platform::group_thousands(platform::format_fixed(v, 2)); }

pdf::TableColumn column(double width_mm, Qt::Alignment align = Qt::AlignLeft) {
  pdf::TableColumn c;
  c.width_mm = width_mm;
  c.align = align;
  return c;
}

}  // namespace

// For example, a cable of 12 gives "12.00", a symbol count of 3.0000004 gives "3" and a symbol
// count of 2.5 gives "2.50". An infinite or NaN value skips the whole-number test and goes
// straight to the two-decimal form.
std::string deduction_quantity_text(double value, std::string_view kind) {
  if (kind != "cable" && std::isfinite(value)) {
    const double whole = std::round(value);
    // "+ 0.0" turns a negative zero from a tiny negative value into a plain "0".
    if (std::fabs(value - whole) <= 1e-6) return platform::format_fixed(whole + 0.0, 0);
  }
  return platform::format_fixed(value, 2);
}

std::string deduction_safe_name(std::string_view dxf_filename) {
  const QString name = dxf_filename.empty() ? QStringLiteral("dxf") : q(dxf_filename);
  // Code points rather than UTF-16 units, so the cut at 48 cannot split a surrogate pair and a
  // letter outside the basic plane is tested as one character.
  QVector<uint> cps = name.toUcs4();
  if (cps.size() > 48) cps.resize(48);
  for (uint& c : cps) {
    // The dot is kept, so a drawing's extension stays in the name unless the cut removes it: "Kat
    // 1/A.dxf" becomes "Kat_1_A.dxf".
    const bool keep = QChar::isLetterOrNumber(c) || c == '-' || c == '_' || c == '.';
    if (!keep) c = '_';
  }
  return QString::fromUcs4(cps.constData(), cps.size()).toStdString();
}

std::filesystem::path deduction_report_default_path(std::string_view dxf_filename,
                                                    const QDateTime& now) {
  // Year first, so the reports of one drawing sort by time when sorted by name.
  const std::string stamp = now.toString(QStringLiteral("yyyyMMdd_HHmm")).toStdString();
  return stock_default_export_dir() /
         ("dxf_dusum_" + deduction_safe_name(dxf_filename) + "_" + stamp + ".pdf");
}

void render_dxf_deduction_pdf(const std::filesystem::path& out, std::string_view dxf_filename,
                              const std::vector<DeductionApplied>& applied,
                              const std::vector<DeductionNoMatch>& skipped_no_match,
                              const std::vector<DeductionLowStock>& skipped_low_stock,
                              const std::vector<pdf::FontCandidate>& fonts) {
  const QString title = QStringLiteral("DXF Stok Düşüm Raporu");
  pdf::Document doc = make_stock_document(title, fonts);
  const pdf::ParagraphStyle meta = stock_meta_style();
  const pdf::ParagraphStyle heading = stock_heading_style();

  doc.paragraph(title, stock_title_style());
  // Paragraph text is read as markup (see the <b> tags below), so the drawing name is escaped; a
  // "<" or "&" in it would otherwise be taken as part of a tag or entity.
  if (!dxf_filename.empty())
    doc.paragraph(QStringLiteral("DXF: ") + pdf::escape_markup(q(dxf_filename)), meta);
  doc.paragraph(QStringLiteral("<b>Not:</b> Bu rapor <b>depodan düşüm uygulandıktan sonra</b> "
                               "oluşturulmuştur. Aşağıdaki eşleşmiş kalemler stoktan düşülmüştür."),
                stock_meta_style(QColor(0x04, 0x78, 0x57)));
  // The clock is read again here, so this time can differ from the one in the default file name,
  // which is fixed when the path is built.
  doc.paragraph(QStringLiteral("Oluşturulma: ") +
                    QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy HH:mm")),
                meta);
  // Adds up the line values as given. plan_deduction has already rounded each to 2 decimals, so
  // the sum agrees with the printed rows: three lines of 0.333 count as 0.33 each and give 0.99,
  // not 1.00.
  double grand = 0;
  for (const auto& a : applied) grand += a.total_value;
  doc.paragraph(QStringLiteral("Düşülen kalem: <b>") + q(platform::format_int(static_cast<std::int64_t>(applied.size()))) +
                    QStringLiteral("</b> &nbsp;|&nbsp; Toplam tutar: <b>") + q(grouped_money(grand)) +
                    QStringLiteral(" ₺</b>"),
                meta);

  doc.space(6);
  doc.paragraph(QStringLiteral("Düşülen Kalemler"), heading);
  {
    // Added even when nothing was applied, unlike the two tables below. The unit price is printed
    // without thousands separators, the line total with them. The seven widths add up to 182 mm,
    // so widening one column means taking from another to keep the table's width.
    pdf::Table t = stock_table(
        {column(38), column(22), column(45), column(18, Qt::AlignRight), column(14, Qt::AlignHCenter),
         column(20, Qt::AlignRight), column(25, Qt::AlignRight)},
        {QStringLiteral("DXF Sembol/Kablo"), QStringLiteral("Stok Kodu"), QStringLiteral("Ad"),
         QStringLiteral("Miktar"), QStringLiteral("Birim"), QStringLiteral("Birim ₺"),
         QStringLiteral("Toplam ₺")},
        QColor(0x0f, 0x76, 0x6e), QColor(0xf0, 0xfd, 0xfa));
    t.rows.reserve(applied.size());
    for (const auto& a : applied)
      t.rows.push_back({q(a.dxf_name), q(a.stock_code), q(a.stock_name),
                        q(deduction_quantity_text(a.qty, a.kind)), q(a.unit), q(plain_money(a.price)),
                        q(grouped_money(a.total_value))});
    doc.table(std::move(t));
  }

  if (!skipped_no_match.empty()) {
    doc.space(5);
    doc.paragraph(QStringLiteral("Eşleştirilmemiş Semboller (Düşülmedi)"), heading);
    doc.paragraph(QStringLiteral("Aşağıdaki DXF kalemleri için depo ürünü seçilmedi; tekrar "
                                 "'Depodan düş'ten eşleştirebilirsiniz."),
                  meta);
    pdf::Table t = stock_table(
        {column(60), column(25), column(25, Qt::AlignRight), column(20)},
        {QStringLiteral("DXF Sembol/Kablo"), QStringLiteral("Tip"), QStringLiteral("Toplam"),
         QStringLiteral("Birim")},
        QColor(0x92, 0x40, 0x0e));
    // The kind is shown as stored and also decides how the quantity is written.
    for (const auto& s : skipped_no_match)
      t.rows.push_back({q(s.dxf_name), q(s.kind), q(deduction_quantity_text(s.qty, s.kind)), q(s.unit)});
    doc.table(std::move(t));
  }

  if (!skipped_low_stock.empty()) {
    doc.space(5);
    doc.paragraph(QStringLiteral("Yetersiz Stok (Düşülmedi)"), heading);
    doc.paragraph(QStringLiteral("Aşağıdaki kalemlerde mevcut stok DXF gereksiniminden az; önce "
                                 "stok girişi yapın."),
                  stock_meta_style(QColor(0xb9, 0x1c, 0x1c)));
    pdf::Table t = stock_table(
        {column(38), column(22), column(45), column(22, Qt::AlignRight), column(22, Qt::AlignRight),
         column(14)},
        {QStringLiteral("DXF Sembol"), QStringLiteral("Stok Kodu"), QStringLiteral("Ad"),
         QStringLiteral("Gereken"), QStringLiteral("Mevcut"), QStringLiteral("Birim")},
        QColor(0xb9, 0x1c, 0x1c));
    // Both quantities are formatted by the takeoff item's kind, so a cable shows two decimals on
    // each side ("52.50" needed, "40.00" available), while a symbol may show "5" against "4.50".
    for (const auto& s : skipped_low_stock)
      t.rows.push_back({q(s.dxf_name), q(s.stock_code), q(s.stock_name),
                        q(deduction_quantity_text(s.needed, s.kind)),
                        q(deduction_quantity_text(s.available, s.kind)), q(s.unit)});
    doc.table(std::move(t));
  }

  // Rendering finishes before save_pdf is entered, so an exception while the document is being
  // built leaves an existing file at `out` untouched.
  pdf::save_pdf(out, doc.render());
}

}  // namespace velkora::stock
