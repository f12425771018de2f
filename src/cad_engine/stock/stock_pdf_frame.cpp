/*
 * Supplies the common frame of the stock PDFs. A report starts with make_stock_document, which
 * picks the fonts, sets the page and installs the footer, then adds paragraphs in the styles built
 * here and tables from stock_table. Each call returns a fresh value, so a caller can alter its
 * style, table or document without touching another report.
 */
#include "cad_engine/stock/stock_pdf_frame.h"

#include <system_error>

#include "platform/paths.h"
#include "platform/text_forms.h"

namespace velkora::stock {

namespace pdf = platform::pdf;

std::filesystem::path stock_default_export_dir() {
  const std::filesystem::path home = platform::home_dir();
  for (const auto& candidate : {home / "Desktop", home / "OneDrive" / "Desktop"}) {
    // With an error_code the check reports failure instead of throwing, so an unreadable candidate
    // just leads on to the next one.
    std::error_code ec;
    if (std::filesystem::is_directory(candidate, ec) && !ec) return candidate;
  }
  return home;
}

std::vector<pdf::FontCandidate> stock_pdf_font_candidates() {
  const std::filesystem::path shipped = platform::program_dir() / "assets" / "fonts";
  return {
      {"Arial", "C:/Windows/Fonts/arial.ttf", "C:/Windows/Fonts/arialbd.ttf"},
      {"DejaVuSans", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
       "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"},
      {"DejaVuSans", shipped / "DejaVuSans.ttf", shipped / "DejaVuSans-Bold.ttf"},
  };
}

pdf::ParagraphStyle stock_title_style() {
  pdf::ParagraphStyle s;
  s.bold = true;
  s.size_pt = 18;
  s.leading_pt = 22;
  s.color = QColor(0x0f, 0x17, 0x2a);
  s.align = Qt::AlignHCenter;
  return s;
}

pdf::ParagraphStyle stock_heading_style() {
  pdf::ParagraphStyle s;
  s.bold = true;
  s.size_pt = 12;
  s.leading_pt = 16;
  s.color = QColor(0x1e, 0x3a, 0x8a);
  s.space_before_pt = 8;
  s.space_after_pt = 4;
  // A heading left alone at the foot of a page, its table on the next, helps no reader.
  s.keep_with_next = true;
  return s;
}

pdf::ParagraphStyle stock_meta_style(const QColor& color) {
  pdf::ParagraphStyle s;
  s.size_pt = 9;
  s.leading_pt = 12;
  s.color = color;
  return s;
}

pdf::Document make_stock_document(const QString& title,
                                  const std::vector<pdf::FontCandidate>& fonts) {
  pdf::PageSetup page;  // A4 portrait
  page.left_mm = 15;
  page.right_mm = 15;
  page.top_mm = 15;
  page.bottom_mm = 18;
  pdf::Document doc(pdf::choose_fonts(fonts), page);
  doc.set_title(title);
  doc.set_footer([](pdf::PageCanvas& c) {
    // Positions come from the page size: on A4 (210 x 297 mm) the text is placed at 285 mm and the
    // rule at 283 mm, both below the flow, which ends at 279 mm. The 15 repeats the side margins
    // set above, so change them together.
    const double w = c.page().width_mm, h = c.page().height_mm;
    QString text = QStringLiteral("Sayfa ");
    text += QString::fromStdString(platform::format_int(c.page_number()));
    c.text(text, c.fonts().body(8), QColor(0x94, 0xa3, 0xb8), w - 15, h - 12, Qt::AlignRight);
    c.line(15, h - 14, w - 15, h - 14, 0.5, QColor(0xcb, 0xd5, 0xe1));
  });
  return doc;
}

pdf::Table stock_table(std::vector<pdf::TableColumn> columns, std::vector<QString> header,
                       const QColor& header_background, std::optional<QColor> tint) {
  pdf::Table t;
  t.columns = std::move(columns);
  t.header = std::move(header);
  t.repeat_header = true;
  pdf::TableStyle& s = t.style;
  s.size_pt = 8.5;
  s.header_bold = true;
  s.header_color = QColor(255, 255, 255);
  s.header_background = header_background;
  s.valign_middle = true;
  s.inner_width_pt = s.outline_width_pt = 0.25;
  s.inner_color = s.outline_color = QColor(0xcb, 0xd5, 0xe1);
  // Without a tint the row backgrounds and paddings stay as TableStyle sets them.
  if (tint) {
    s.row_backgrounds = {QColor(255, 255, 255), *tint};
    s.pad_left_pt = s.pad_right_pt = 4;
    s.pad_top_pt = s.pad_bottom_pt = 3;
  }
  return t;
}

}  // namespace velkora::stock
