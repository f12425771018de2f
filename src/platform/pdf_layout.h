#pragma once
// A small page-layout engine for the program's PDF reports, painted with QPdfWriter + QPainter:
// a flow of paragraphs (with a little inline markup), vertical spaces, tables (column widths,
// alignment, backgrounds, grid lines, a header row repeated on every page the table runs over)
// and page breaks, laid out on pages of one size with fixed margins and a footer callback that
// draws on every page. Qt Gui only; no widgets. Needs a QGuiApplication for the fonts.
#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QString>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace velkora::platform::pdf {

// The two faces a document writes with. `bold_weight` false means the regular face also serves
// as bold (no bold file was found), so bold text is written in the regular face.
struct Fonts {
  QString body_family = QStringLiteral("Helvetica");
  QString bold_family = QStringLiteral("Helvetica");
  bool bold_weight = true;

  QFont body(double size_pt, bool italic = false) const;
  QFont bold(double size_pt, bool italic = false) const;
};

// One TrueType font to try: a regular file and an optional bold file at fixed paths.
struct FontCandidate {
  std::string name;
  std::filesystem::path regular;
  std::filesystem::path bold;
};

// Adds a TrueType file to the application's font database (once per path for the process) and
// returns its family name; empty when the file cannot be registered.
QString register_font_file(const std::filesystem::path& file);

// The first candidate whose regular file exists and registers becomes the body face; its bold
// file, when it exists and registers, the bold face, else the regular face serves as bold. A
// candidate whose registration fails is passed over (the body face of a candidate whose bold file
// failed stays unless a later candidate succeeds). Without any, Helvetica and its bold weight.
Fonts choose_fonts(const std::vector<FontCandidate>& candidates);

// `text` escaped for paragraph markup: "&", "<", ">" become "&amp;", "&lt;", "&gt;".
QString escape_markup(const QString& text);

// Look of a paragraph. Paragraph text takes a little markup: <b>..</b>, <i>..</i>, <br/>,
// <font color="#rrggbb">..</font>, and the entities &amp; &lt; &gt; &quot; &#39; &nbsp; &#N; /
// &#xH;. Anything else shows as written.
struct ParagraphStyle {
  double size_pt = 10;
  double leading_pt = 12;
  QColor color = QColor(0, 0, 0);
  bool bold = false;
  bool italic = false;
  Qt::Alignment align = Qt::AlignLeft;
  double space_before_pt = 0;  // dropped at the top of a page
  double space_after_pt = 0;
  bool keep_with_next = false;  // moves to the next page rather than stand alone at a page's foot
};

// Overrides for one cell; unset members keep what the row or the column gives.
struct CellStyle {
  std::optional<QColor> background;
  std::optional<QColor> color;
  std::optional<bool> bold;
  std::optional<double> size_pt;
  std::optional<Qt::Alignment> align;  // horizontal part only
};

struct TableStyle {
  double size_pt = 10;           // body and header text; line height 1.2 x the size
  bool header_bold = true;
  QColor header_color = QColor(255, 255, 255);
  std::optional<QColor> header_background;
  QColor body_color = QColor(0, 0, 0);
  std::vector<QColor> row_backgrounds;  // cycled over the body rows; empty: none
  double pad_left_pt = 6, pad_right_pt = 6, pad_top_pt = 3, pad_bottom_pt = 3;
  double inner_width_pt = 0;     // lines between cells; 0: none
  QColor inner_color = QColor(0, 0, 0);
  double outline_width_pt = 0;   // the frame around each page's part of the table; 0: none
  QColor outline_color = QColor(0, 0, 0);
  bool valign_middle = true;     // false: texts at the top of their cells
  bool wrap = true;              // long cell texts wrap inside their column; false: a body text
                                 // too wide for its column is cut and ends in "…" (headers wrap)
};

struct TableColumn {
  double width_mm = 20;
  Qt::Alignment align = Qt::AlignLeft;  // body cells
  Qt::Alignment header_align = Qt::AlignLeft;
  CellStyle body;  // applies to the column's body cells
};

// A table of plain texts. Placed centred in the frame between the margins.
struct Table {
  std::vector<TableColumn> columns;
  std::vector<QString> header;  // empty: no header row
  bool repeat_header = true;    // the header heads every page the table runs over
  std::vector<std::vector<QString>> rows;
  TableStyle style;
  // Optional per-cell overrides of body cells (row index from 0, without the header).
  std::function<CellStyle(std::size_t row, std::size_t column)> cell_style;
};

// Page size and margins in millimetres (A4 portrait by default).
struct PageSetup {
  double width_mm = 210, height_mm = 297;
  double left_mm = 15, right_mm = 15, top_mm = 15, bottom_mm = 18;
};

// What a footer callback may draw with, in millimetres from the page's top-left corner.
class PageCanvas {
 public:
  virtual ~PageCanvas() = default;
  virtual int page_number() const = 0;  // from 1
  virtual const PageSetup& page() const = 0;
  virtual const Fonts& fonts() const = 0;
  // Text on a baseline `baseline_mm` from the top edge; `align` left: starts at x_mm; right: ends
  // at x_mm; centre: centred on x_mm.
  virtual void text(const QString& text, const QFont& font, const QColor& color, double x_mm,
                    double baseline_mm, Qt::Alignment align) = 0;
  virtual void line(double x1_mm, double y1_mm, double x2_mm, double y2_mm, double width_pt,
                    const QColor& color) = 0;
};

using Footer = std::function<void(PageCanvas&)>;

// A document under construction: add the flow, then render it once.
class Document {
 public:
  Document(Fonts fonts, PageSetup page = {});

  void set_title(const QString& title) { title_ = title; }
  void set_footer(Footer footer) { footer_ = std::move(footer); }
  const Fonts& fonts() const { return fonts_; }

  void paragraph(const QString& markup, const ParagraphStyle& style);
  void space(double mm);  // dropped at the top of a page
  void table(Table table);
  void page_break();

  // Lays the flow out and returns the PDF bytes; throws std::runtime_error when the PDF cannot be
  // painted. `pages`, when given, receives the number of pages.
  QByteArray render(int* pages = nullptr) const;

 private:
  struct Paragraph { QString markup; ParagraphStyle style; };
  struct Space { double mm; };
  struct PageBreak {};
  using Item = std::variant<Paragraph, Space, Table, PageBreak>;

  Fonts fonts_;
  PageSetup page_;
  QString title_;
  Footer footer_;
  std::vector<Item> flow_;

  friend class Renderer;
};

// Writes PDF bytes to `out`: creates the folder with its parents when missing and replaces the file
// atomically, so a failure never leaves half a PDF. Throws std::runtime_error (Turkish message).
void save_pdf(const std::filesystem::path& out, const QByteArray& bytes);

}  // namespace velkora::platform::pdf
