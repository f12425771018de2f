// The PDF layout engine, read back with poppler's pdftotext / pdfinfo / pdffonts.
#include "platform/pdf_layout.h"

#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>

#include "platform/paths.h"
#include "support/temp_dir.h"

namespace {

namespace pdf = velkora::platform::pdf;
using velkora::test::TempDir;

bool have_tool(const char* name) { return !QStandardPaths::findExecutable(name).isEmpty(); }

std::string run_tool(const QString& tool, QStringList args) {
  QProcess p;
  p.start(tool, args);
  p.waitForFinished(30000);
  QString out = QString::fromUtf8(p.readAllStandardOutput());
  // No-break spaces become plain ones, so that expected texts can be written with ordinary spaces:
  // "düz&nbsp;metin" is looked for as "düz metin".
  out.replace(QChar(0x00A0), QLatin1Char(' '));
  return out.toStdString();
}

// Text of one page (from 1), or of all pages when page is 0.
std::string pdf_text(const std::filesystem::path& file, int page = 0) {
  QStringList args;
  // The same number as first and last page limits the output to that page. The closing "-" sends
  // the text to standard output instead of a file.
  if (page > 0) args << "-f" << QString::number(page) << "-l" << QString::number(page);
  args << QString::fromStdString(file.string()) << "-";
  return run_tool("pdftotext", args);
}

int pdf_pages(const std::filesystem::path& file) {
  const std::string info = run_tool("pdfinfo", {QString::fromStdString(file.string())});
  const auto at = info.find("Pages:");
  // Skips the six characters of "Pages:"; stoi then passes over the padding and stops after the
  // digits. Without that line the result is -1, which no real page count equals.
  return at == std::string::npos ? -1 : std::stoi(info.substr(at + 6));
}

// Asserts that the texts appear in `text` in this order.
void expect_in_order(const std::string& text, const std::vector<std::string>& parts) {
  // Each search starts behind the previous match, so a part listed twice must also appear twice. A
  // failing ASSERT leaves only this helper, and the calling test goes on.
  std::size_t at = 0;
  for (const auto& part : parts) {
    const auto found = text.find(part, at);
    ASSERT_NE(found, std::string::npos) << "missing or out of order: " << part << "\n" << text;
    at = found + part.size();
  }
}

std::size_t count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// Takes the fonts from the program's own assets folder, so the layout checks ask for the same
// family on each machine.
pdf::Fonts shipped_fonts() {
  const auto dir = velkora::platform::program_dir() / "assets" / "fonts";
  return pdf::choose_fonts({{"DejaVuSans", dir / "DejaVuSans.ttf", dir / "DejaVuSans-Bold.ttf"}});
}

// The footer callback draws "Sayfa n" on each page, right-aligned to a point 15 mm from the right
// edge. Tests use that line to prove that a page was finished and carries the right number.
pdf::Document numbered_document() {
  pdf::Document doc(shipped_fonts());
  doc.set_footer([](pdf::PageCanvas& c) {
    c.text(QStringLiteral("Sayfa %1").arg(c.page_number()), c.fonts().body(8), Qt::gray,
           c.page().width_mm - 15, c.page().height_mm - 12, Qt::AlignRight);
  });
  return doc;
}

// Skips its tests when pdftotext or pdfinfo is not installed, since nearly all checks read the
// saved file back through them. Each test gets its own temporary folder and page count.
class PdfLayout : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!have_tool("pdftotext") || !have_tool("pdfinfo")) GTEST_SKIP() << "poppler-utils missing";
  }
  // Renders and saves the document, and stores the number of pages in pages_ on the way. Tests
  // must therefore call this before they look at pages_, which is 0 until then.
  std::filesystem::path write(const pdf::Document& doc, const std::string& name = "out.pdf") {
    const auto out = dir_ / name;
    pdf::save_pdf(out, doc.render(&pages_));
    return out;
  }
  TempDir dir_;
  int pages_ = 0;
};

TEST_F(PdfLayout, ParagraphsWrapKeepTurkishLettersAndReadMarkup) {
  pdf::Document doc = numbered_document();
  doc.set_title(QStringLiteral("Deneme başlığı"));
  pdf::ParagraphStyle body;
  QString longText;
  for (int i = 0; i < 40; ++i) longText += QStringLiteral("şğıİçöü ŞĞÇÖÜ kelime ");
  // Known entities are decoded and <b> is taken as markup, while the unknown tag <foo>, the
  // unknown entity &bogus; and the bare "<" must come out as typed.
  doc.paragraph(QStringLiteral("<b>Kalın</b> &amp; &lt;etiket&gt; düz&nbsp;metin <foo> &bogus; 5 < 6"), body);
  doc.paragraph(longText, body);
  doc.paragraph(QStringLiteral("Son satır"), body);
  const auto out = write(doc);
  EXPECT_EQ(pages_, 1);
  EXPECT_EQ(pdf_pages(out), 1);
  const std::string text = pdf_text(out);
  expect_in_order(text, {"Kalın & <etiket> düz metin <foo> &bogus; 5 < 6", "şğıİçöü ŞĞÇÖÜ kelime",
                         "Son satır", "Sayfa 1"});
  // 40 repetitions cannot stand on one line of an A4 page: the paragraph wrapped.
  const auto first = text.find("şğıİçöü");
  const auto last = text.find("Son satır");
  const std::string wrapped = text.substr(first, last - first);
  // Forty repetitions of 21 characters are 840 characters, so at least four line ends are
  // expected. The count of "kelime" then shows that no word was lost or doubled where lines were
  // broken.
  EXPECT_GE(count(wrapped, "\n"), 4u);
  EXPECT_EQ(count(wrapped, "kelime"), 40u);
  const std::string info = run_tool("pdfinfo", {QString::fromStdString(out.string())});
  // The title is looked for in the document information that pdfinfo prints, not in the page text.
  EXPECT_NE(info.find("Deneme başlığı"), std::string::npos) << info;
  if (have_tool("pdffonts")) {
    const std::string fonts = run_tool("pdffonts", {QString::fromStdString(out.string())});
    EXPECT_NE(fonts.find("DejaVuSans"), std::string::npos) << fonts;
  }
}

// Fills several pages with one table and checks both sides of a page change: the header is drawn
// again, and each row appears once and in order between the paragraphs around the table.
TEST_F(PdfLayout, LongTableRepeatsItsHeaderAndLosesNoRow) {
  pdf::Document doc = numbered_document();
  pdf::Table t;
  t.columns = {{30, Qt::AlignLeft}, {60, Qt::AlignRight}};
  t.header = {QStringLiteral("Başlık A"), QStringLiteral("Başlık B")};
  t.style.inner_width_pt = t.style.outline_width_pt = 0.25;
  t.style.header_background = QColor("#0f766e");
  t.style.row_backgrounds = {Qt::white, QColor("#f0fdfa")};
  // Numbers are padded to three digits so that no row name is part of another: "satır-1" would
  // also be found in "satır-10", which would spoil the counts below.
  for (int i = 1; i <= 150; ++i)
    t.rows.push_back({QStringLiteral("satır-%1").arg(i, 3, 10, QLatin1Char('0')), QStringLiteral("değer")});
  doc.paragraph(QStringLiteral("Önce"), {});
  doc.table(t);
  doc.paragraph(QStringLiteral("Sonra"), {});
  const auto out = write(doc);
  ASSERT_GE(pages_, 3);
  EXPECT_EQ(pdf_pages(out), pages_);
  for (int page = 1; page <= pages_; ++page) {
    const std::string text = pdf_text(out, page);
    // Exactly one header on each page, the last included, so each page must hold a piece of the
    // table.
    EXPECT_EQ(count(text, "Başlık A"), 1u) << "page " << page;
    EXPECT_NE(text.find("Sayfa " + std::to_string(page)), std::string::npos) << "page " << page;
  }
  const std::string all = pdf_text(out);
  std::vector<std::string> order{"Önce"};
  for (int i = 1; i <= 150; ++i) {
    // The letter ı takes two bytes in UTF-8, so "satır-150" needs 7 + 3 bytes and the closing
    // zero, 11 of the 16.
    char buf[16];
    std::snprintf(buf, sizeof buf, "satır-%03d", i);
    order.push_back(buf);
    EXPECT_EQ(count(all, buf), 1u) << buf;
  }
  order.push_back("Sonra");
  expect_in_order(all, order);
}

TEST_F(PdfLayout, LongCellTextWrapsInsideItsColumn) {
  pdf::Document doc = numbered_document();
  pdf::Table t;
  t.columns = {{20}, {20}};
  // The word has no space to break at and is far wider than its 20 mm column, so it has to be
  // split between letters.
  const QString word = QStringLiteral("ÇokUzunBirKelimeBölünmedenSığmaz") + QStringLiteral("X").repeated(30);
  t.rows.push_back({word, QStringLiteral("yan")});
  doc.table(t);
  const auto out = write(doc);
  // With -layout pdftotext keeps the position of texts on the page, so overlapping columns would
  // run into each other in the output.
  QStringList args{"-layout", QString::fromStdString(out.string()), "-"};
  const std::string text = run_tool("pdftotext", args);
  // The neighbour column's text is not overdrawn: it comes out as its own word.
  EXPECT_NE(text.find("yan"), std::string::npos) << text;
  // Removing line ends and spaces joins the pieces of the split word again. Finding the whole word
  // in the result proves that no letter was dropped at a break.
  std::string joined;
  for (char c : pdf_text(out)) if (c != '\n' && c != ' ') joined += c;
  EXPECT_NE(joined.find(word.toStdString()), std::string::npos) << joined;
}

// With wrapping off, a body cell is cut to one line and ends in "…", while the header still wraps.
// The second half renders the page to an image, because text extraction says nothing about colour.
TEST_F(PdfLayout, FontTagsColourTheirTextAndHeadersWrapWhereCellsAreCut) {
  if (!have_tool("pdftoppm")) GTEST_SKIP() << "pdftoppm missing";
  pdf::Document doc = numbered_document();
  pdf::Table t;
  t.columns = {{40}, {25}};
  t.header = {QStringLiteral("Uzun başlık kelimeleri"), QStringLiteral("Yan")};
  t.style.wrap = false;
  // The first word must survive the cut and "SONU", at the far end, must not, which tells a cut
  // cell from a wrapped one.
  t.rows.push_back({QStringLiteral("Başı-görünür ") + QStringLiteral("ortası ").repeated(12) + QStringLiteral("SONU"),
                    QStringLiteral("kısa")});
  doc.table(t);
  pdf::ParagraphStyle big;
  // Solid blocks at 60 pt are about 25 pixels high at the 30 dpi used below, enough to leave many
  // pixels of pure colour inside the smoothed edges.
  big.size_pt = big.leading_pt = 60;
  big.bold = true;
  doc.paragraph(QStringLiteral("<font color=\"#dc2626\">██</font> &amp; ██"), big);
  const auto out = write(doc);
  const std::string text = pdf_text(out);
  EXPECT_NE(text.find("Başı-görünür"), std::string::npos) << text;
  EXPECT_NE(text.find("…"), std::string::npos) << text;
  EXPECT_EQ(text.find("SONU"), std::string::npos) << text;
  EXPECT_NE(text.find("kısa"), std::string::npos) << text;
  EXPECT_NE(text.find("kelimeleri"), std::string::npos) << text;  // the header wrapped, nothing cut
  // The tagged blocks are painted red, the ones after the closing tag in the paragraph's black.
  const auto png = dir_ / "page";
  run_tool("pdftoppm", {"-png", "-r", "30", "-singlefile", QString::fromStdString(out.string()),
                        QString::fromStdString(png.string())});
  // With -singlefile pdftoppm adds only ".png" to the given name and no page number.
  const QImage img(QString::fromStdString(png.string() + ".png"));
  ASSERT_FALSE(img.isNull());
  int red = 0, black = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      // The mask drops the alpha byte, so that the comparison is on red, green and blue alone.
      // Only exact matches count; blended edge pixels are left out.
      const QRgb c = img.pixel(x, y) & 0xffffff;
      red += c == 0xdc2626;
      black += c == 0x000000;
    }
  EXPECT_GT(red, 50);
  EXPECT_GT(black, 50);
}

// The middle row alone has 200 words in a 40 mm column and cannot fit on one page. Its words must
// continue in order, with the header and footer on each page, and the row after it must follow the
// last word.
TEST_F(PdfLayout, RowTallerThanAPageGoesOnOverTheNextPages) {
  pdf::Document doc = numbered_document();
  pdf::Table t;
  t.columns = {{25}, {40}};
  t.header = {QStringLiteral("Kod"), QStringLiteral("Açıklama")};
  QString tall;
  for (int i = 1; i <= 200; ++i) tall += QStringLiteral("söz%1 ").arg(i, 3, 10, QLatin1Char('0'));
  t.rows = {{QStringLiteral("önce"), QStringLiteral("kısa")}, {QStringLiteral("uzun"), tall},
            {QStringLiteral("sonra"), QStringLiteral("kısa")}};
  doc.table(t);
  const auto out = write(doc);
  ASSERT_GE(pages_, 2);
  std::vector<std::string> order{"önce", "uzun"};
  for (int i = 1; i <= 200; ++i) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "söz%03d", i);
    order.push_back(buf);
  }
  order.push_back("sonra");
  // Headers and footers that fall between the words do not disturb this check, as it asks only for
  // order and not for adjacency.
  expect_in_order(pdf_text(out), order);
  for (int page = 1; page <= pages_; ++page)
    expect_in_order(pdf_text(out, page), {"Kod", "Açıklama", "Sayfa " + std::to_string(page)});
}

// Fills a page so that a heading would still fit at its foot but the table after it would not,
// then checks that the two move together. It also covers repeated page breaks and a space at the
// top of a page.
TEST_F(PdfLayout, HeadingKeptWithItsTableAndBreaksStartPages) {
  pdf::Document doc = numbered_document();
  pdf::ParagraphStyle body;
  // 264 mm are about 748 pt, and 748 / 12 gives 62 lines. Sixty lines use 720 pt and leave 28; the
  // 16 pt heading would leave only 12 for the table. Changing the leading or the loop count undoes
  // this setup.
  body.leading_pt = 12;
  // The default frame (264 mm) holds 62 lines of 12 pt; after 60 a heading fits, its table not.
  for (int i = 0; i < 60; ++i) doc.paragraph(QStringLiteral("dolgu %1").arg(i), body);
  pdf::ParagraphStyle heading;
  heading.bold = true;
  heading.size_pt = 12;
  heading.leading_pt = 16;
  heading.keep_with_next = true;
  doc.paragraph(QStringLiteral("Bölüm Başlığı"), heading);
  pdf::Table t;
  t.columns = {{40}};
  t.header = {QStringLiteral("Kolon")};
  t.rows = {{QStringLiteral("ilk")}};
  doc.table(t);
  doc.page_break();
  doc.page_break();  // a second break in a row adds no empty page
  doc.space(50);     // a space at the top of a page is dropped
  doc.paragraph(QStringLiteral("Yeni sayfa"), body);
  const auto out = write(doc);
  // Page 1 holds the filler, page 2 the heading and table, page 3 the last paragraph. An empty
  // page from the second break would make four.
  ASSERT_EQ(pages_, 3);
  EXPECT_EQ(pdf_text(out, 1).find("Bölüm Başlığı"), std::string::npos);
  expect_in_order(pdf_text(out, 2), {"Bölüm Başlığı", "Kolon", "ilk", "Sayfa 2"});
  expect_in_order(pdf_text(out, 3), {"Yeni sayfa", "Sayfa 3"});
}

// Text is written letter by letter, never as ligature glyphs: what pdftotext gives back (and what
// a search or a copy finds) is what was typed, in paragraphs, bold runs, table cells and footers.
TEST_F(PdfLayout, TextLayerHoldsTheLettersAsTyped) {
  // The words hold the letter groups fi, ffi, fl and ffl, which fonts often join into one glyph.
  const std::vector<std::string> words = {"fixture", "fiyat", "office", "flow", "baffle", "Konum: /proje/fi_dosya"};
  pdf::Document doc(shipped_fonts());
  doc.set_footer([&](pdf::PageCanvas& c) {
    c.text(QStringLiteral("footer-fixture"), c.fonts().body(8), Qt::gray, 15, c.page().height_mm - 12, Qt::AlignLeft);
  });
  pdf::ParagraphStyle body;
  pdf::ParagraphStyle bold = body;
  bold.bold = true;
  pdf::Table table;
  pdf::TableColumn column;
  // The column has to hold "cell-Konum: /proje/fi_dosya" on one line, since a wrap would put a
  // line end inside the text looked for.
  column.width_mm = 60;
  table.columns = {column, column};
  table.header = {QStringLiteral("header-fixture"), QStringLiteral("fiyat")};
  for (const auto& w : words) {
    const QString q = QString::fromStdString(w);
    doc.paragraph(QStringLiteral("para-") + q, body);
    doc.paragraph(QStringLiteral("bold-") + q, bold);
    // The second cell sets the word in an italic run, so that this style also passes through the
    // check for presentation forms at the end.
    table.rows.push_back({QStringLiteral("cell-") + q, QStringLiteral("<i>") + q});
  }
  doc.table(std::move(table));
  const std::string text = pdf_text(write(doc));
  for (const auto& w : words)
    for (const char* where : {"para-", "bold-", "cell-"}) EXPECT_NE(text.find(where + w), std::string::npos) << where << w;
  for (const char* w : {"footer-fixture", "header-fixture"}) EXPECT_NE(text.find(w), std::string::npos) << w;
  // No presentation form (U+FB00 to U+FB06, UTF-8 EF AC 80 to EF AC 86) anywhere.
  EXPECT_EQ(text.find("\xEF\xAC"), std::string::npos) << text;
}

TEST(PdfFonts, CandidatesInOrderAndFallbacks) {
  const auto dir = velkora::platform::program_dir() / "assets" / "fonts";
  TempDir tmp;
  velkora::test::write_file(tmp / "broken.ttf", "not a font");
  // A missing candidate is passed over; a shipped regular face without its bold file serves as bold.
  pdf::Fonts f = pdf::choose_fonts({{"Yok", tmp / "none.ttf", tmp / "none-Bold.ttf"},
                                    {"DejaVuSans", dir / "DejaVuSans.ttf", dir / "DejaVuSans-Bold.ttf"}});
  // The family is the name stored inside the font file, "DejaVu Sans" with a space, not the label
  // given with the candidate.
  EXPECT_EQ(f.body_family, QStringLiteral("DejaVu Sans"));
  EXPECT_EQ(f.bold_family, f.body_family);
  // When the body family stands in for bold, no bold weight is requested either, so f.bold(10)
  // stays a regular font.
  EXPECT_FALSE(f.bold_weight);
  EXPECT_FALSE(f.bold(10).bold());
  // A file that is no font is passed over too.
  f = pdf::choose_fonts({{"Bozuk", tmp / "broken.ttf", {}}, {"DejaVuSans", dir / "DejaVuSans.ttf", {}}});
  EXPECT_EQ(f.body_family, QStringLiteral("DejaVu Sans"));
  // Without any candidate: Helvetica and its bold weight.
  f = pdf::choose_fonts({{"Yok", tmp / "none.ttf", {}}});
  EXPECT_EQ(f.body_family, QStringLiteral("Helvetica"));
  // Helvetica is named without a file, so here bold is a weight of the same family, unlike the
  // case above.
  EXPECT_TRUE(f.bold(10).bold());
  EXPECT_EQ(pdf::escape_markup(QStringLiteral("a&b<c>d")), QStringLiteral("a&amp;b&lt;c&gt;d"));
}

TEST(PdfSave, CreatesFoldersReplacesAtomicallyAndReportsFailure) {
  TempDir tmp;
  pdf::Document doc(pdf::Fonts{});
  doc.paragraph(QStringLiteral("x"), {});
  const QByteArray bytes = doc.render();
  ASSERT_TRUE(bytes.startsWith("%PDF-"));
  const auto out = tmp / "a" / "b" / "r.pdf";
  // Neither "a" nor "b" exists yet, so this save has to create both folders.
  pdf::save_pdf(out, bytes);
  EXPECT_EQ(velkora::test::read_file(out), bytes.toStdString());
  // The new content is shorter than the old; an exact match shows that nothing of the old file is
  // left behind it.
  pdf::save_pdf(out, QByteArray("%PDF-new"));
  EXPECT_EQ(velkora::test::read_file(out), "%PDF-new");
  velkora::test::write_file(tmp / "file", "x");
  // The parent of the target is a regular file, so no folder can be made there and the save must
  // throw.
  EXPECT_THROW(pdf::save_pdf(tmp / "file" / "r.pdf", bytes), std::runtime_error);
  EXPECT_THROW(pdf::save_pdf(tmp / "a", bytes), std::runtime_error);  // a folder is in the way
  // The failed save must leave the folder in its place rather than replace it.
  EXPECT_TRUE(std::filesystem::is_directory(tmp / "a"));
}

}  // namespace
