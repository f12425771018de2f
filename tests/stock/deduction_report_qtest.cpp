// The deduction report PDF and its default file, read back with poppler's tools.
#include "cad_engine/stock/deduction_report.h"

#include <QProcess>
#include <QStandardPaths>
#include <cstdlib>
#include <gtest/gtest.h>
#include <regex>

#include "support/temp_dir.h"

namespace {

using namespace velkora::stock;
using velkora::test::TempDir;

// The fixture's SetUp skips on this check. It covers only pdftotext and pdfinfo; pdffonts is
// looked up on its own by the one test that uses it.
bool have_poppler() {
  return !QStandardPaths::findExecutable("pdftotext").isEmpty() &&
         !QStandardPaths::findExecutable("pdfinfo").isEmpty();
}

// Runs the tool without a shell, so paths with spaces or parentheses reach it as single arguments.
// It waits at most 30 seconds and doesn't look at the exit code: a tool that fails to start gives
// empty text, and the searches for expected words then fail.
std::string run_tool(const QString& tool, const QStringList& args) {
  QProcess p;
  p.start(tool, args);
  p.waitForFinished(30000);
  QString out = QString::fromUtf8(p.readAllStandardOutput());
  // A PDF may carry no-break spaces where the expected strings have plain blanks; turning them
  // into blanks lets one spelling match both.
  out.replace(QChar(0x00A0), QLatin1Char(' '));
  return out.toStdString();
}

// Page 0 means the whole document. A positive page is passed as both first and last page, and the
// closing "-" sends the text to standard output, where run_tool reads it.
std::string pdf_text(const std::filesystem::path& f, int page = 0) {
  QStringList args;
  if (page > 0) args << "-f" << QString::number(page) << "-l" << QString::number(page);
  return run_tool("pdftotext", args << QString::fromStdString(f.string()) << "-");
}

std::string pdf_info(const std::filesystem::path& f) {
  return run_tool("pdfinfo", {QString::fromStdString(f.string())});
}

// Each search starts where the previous hit ended, so a short part such as "7" must occur again
// later in the text and can't be satisfied by an earlier cell. A failed ASSERT leaves only this
// helper; the calling test goes on with its own checks.
void expect_in_order(const std::string& text, const std::vector<std::string>& parts) {
  std::size_t at = 0;
  for (const auto& part : parts) {
    const auto found = text.find(part, at);
    ASSERT_NE(found, std::string::npos) << "missing or out of order: " << part << "\n" << text;
    at = found + part.size();
  }
}

// Sets $HOME for one test and puts the old value back.
class HomeOverride {
 public:
  explicit HomeOverride(const std::filesystem::path& home) {
    // The value is copied before setenv runs, because the pointer from getenv may no longer hold
    // it afterwards.
    if (const char* h = std::getenv("HOME")) old_ = h, had_ = true;
    setenv("HOME", home.c_str(), 1);
  }
  ~HomeOverride() { had_ ? setenv("HOME", old_.c_str(), 1) : unsetenv("HOME"); }

 private:
  std::string old_;
  // Tells a HOME that was unset from one that was empty, so that the destructor removes the
  // variable in the first case and doesn't set it to "".
  bool had_ = false;
};

TEST(DeductionTexts, QuantitiesAndSafeNames) {
  // Cable lengths get two decimals even when whole (12 gives "12.00"), other kinds only when they
  // aren't whole: 2.0000004 is near enough to 2 and prints "2", 2.5 prints "2.50". A tiny negative
  // value prints "0" without a minus sign. 0.125 is exact in binary and rounds half to even, hence
  // "0.12".
  const struct { double v; const char* kind; const char* out; } qty[] = {
      {134.5, "cable", "134.50"}, {48, "symbol", "48"},     {7, "loose", "7"},
      {2.0000004, "symbol", "2"}, {2.5, "symbol", "2.50"},  {12, "cable", "12.00"},
      {1234567, "symbol", "1234567"}, {-0.0000001, "symbol", "0"}, {0.125, "cable", "0.12"},
  };
  for (const auto& c : qty) EXPECT_EQ(deduction_quantity_text(c.v, c.kind), c.out) << c.v << c.kind;

  // With ".dxf" this makes 64 characters; the cut at 48 leaves only letters, so the extension is
  // lost too. Replacement goes character by character: the blank and the parenthesis in "planı
  // (rev" become two underscores.
  const std::string longName(60, 'a');
  const struct { std::string in, out; } names[] = {
      {"Kat planı (rev 2).dxf", "Kat_planı__rev_2_.dxf"},
      {"", "dxf"},
      {"a/b\\c:d*e?.dxf", "a_b_c_d_e_.dxf"},
      {"Şantiye-İş_ÇÖÜ.DXF", "Şantiye-İş_ÇÖÜ.DXF"},
      {longName + ".dxf", std::string(48, 'a')},
      {std::string(47, 'b') + "ğx.dxf", std::string(47, 'b') + "ğ"},  // counts characters, not bytes
  };
  for (const auto& c : names) EXPECT_EQ(deduction_safe_name(c.in), c.out) << c.in;
}

// The steps build on each other: a bare home gives the home itself, a OneDrive desktop is then
// preferred to it, and a real Desktop folder is preferred to both.
TEST(DeductionDefaultPath, DesktopThenOneDriveThenHome) {
  TempDir home;
  HomeOverride env(home.path());
  // The file name carries the time down to the minute, so 09:07:30 becomes 0907 and the 30 seconds
  // don't show.
  const QDateTime when(QDate(2026, 3, 4), QTime(9, 7, 30));
  EXPECT_EQ(stock_default_export_dir(), home.path());
  std::filesystem::create_directories(home / "OneDrive" / "Desktop");
  EXPECT_EQ(stock_default_export_dir(), home / "OneDrive" / "Desktop");
  velkora::test::write_file(home / "Desktop", "a file, not a folder");
  EXPECT_EQ(stock_default_export_dir(), home / "OneDrive" / "Desktop");
  // The plain file has to go first, since create_directories can't make a folder under a name that
  // a file already holds.
  std::filesystem::remove(home / "Desktop");
  std::filesystem::create_directories(home / "Desktop");
  EXPECT_EQ(deduction_report_default_path("Kat planı (rev 2).dxf", when),
            home / "Desktop" / "dxf_dusum_Kat_planı__rev_2_.dxf_20260304_0907.pdf");
  // An empty drawing name goes through the same cleaning as others and comes out as "dxf", which
  // gives the doubled "dxf_dusum_dxf".
  EXPECT_EQ(deduction_report_default_path("", when), home / "Desktop" / "dxf_dusum_dxf_20260304_0907.pdf");
}

class DeductionReport : public ::testing::Test {
 protected:
  // A skip raised in SetUp keeps the test body from running, so the bodies can call the tools
  // without checking again.
  void SetUp() override {
    if (!have_poppler()) GTEST_SKIP() << "poppler-utils missing";
  }
  TempDir dir_;
};

TEST_F(DeductionReport, ListsDeductedAndSkippedTotalsInOrder) {
  // The row totals are printed as handed over, not worked out again: 7 x 0.65 would be 4.55, but
  // the report must show 4.80. The header sum adds these totals: 12000 + 340.8 + 4.8 = 12345.60.
  const std::vector<DeductionApplied> applied{
      {"Kablo NYM 3x2.5", "K-001", "NYM kablo şğı", 134.5, "m", 1234.5, 12000.0, "cable"},
      {"Priz", "P-10", "Topraklı priz İç", 48, "adet", 7.1, 340.8, "symbol"},
      {"Hat", "H-7", "Çizgi", 7, "adet", 0.65, 4.8, "loose"},
  };
  const std::vector<DeductionNoMatch> no_match{{"Anahtar ÖÜ", 12, "adet", "symbol"}};
  const std::vector<DeductionLowStock> low{{"Armatür", "A-2", "LED panel", 30, 12.5, "adet", "symbol"}};
  // Nothing in the test creates this subfolder, so the renderer has to make it before it writes.
  const auto out = dir_ / "yeni klasör" / "rapor.pdf";
  // The name holds markup characters on purpose; they must come out of the PDF as typed.
  render_dxf_deduction_pdf(out, "plan <A&B>.dxf", applied, no_match, low);

  const std::string text = pdf_text(out);
  expect_in_order(text, {
      "DXF Stok Düşüm Raporu", "DXF: plan <A&B>.dxf",
      "Not: Bu rapor depodan düşüm uygulandıktan sonra oluşturulmuştur.", "Oluşturulma: ",
      "Düşülen kalem: 3 | Toplam tutar: 12,345.60 ₺", "Düşülen Kalemler",
      "DXF Sembol/Kablo", "Stok Kodu", "Ad", "Miktar", "Birim", "Birim ₺", "Toplam ₺",
      "Kablo NYM 3x2.5", "K-001", "NYM kablo şğı", "134.50", "m", "1234.50", "12,000.00",
      "Priz", "P-10", "Topraklı priz İç", "48", "7.10", "340.80",
      "Hat", "H-7", "Çizgi", "7", "0.65", "4.80",
      "Eşleştirilmemiş Semboller (Düşülmedi)", "Aşağıdaki DXF kalemleri için depo ürünü seçilmedi",
      "Yetersiz Stok (Düşülmedi)", "mevcut stok DXF gereksiniminden az", "Sayfa 1"});
  // The skip tables row by row, as laid out on the page.
  const std::string layout =
      run_tool("pdftotext", {"-layout", QString::fromStdString(out.string()), "-"});
  // The -layout option keeps the cells of a table row on one text line, and " +" accepts whatever
  // gap the columns leave. The low-stock row shows both number forms side by side: 30 needed,
  // 12.50 available.
  for (const char* row : {R"(DXF Sembol/Kablo +Tip +Toplam +Birim)", R"(Anahtar ÖÜ +symbol +12 +adet)",
                          R"(DXF Sembol +Stok Kodu +Ad +Gereken +Mevcut +Birim)",
                          R"(Armatür +A-2 +LED panel +30 +12\.50 +adet)"})
    EXPECT_TRUE(std::regex_search(layout, std::regex(row))) << row << "\n" << layout;
  // The creation time differs on each run, so only its shape is checked.
  EXPECT_TRUE(std::regex_search(text, std::regex(R"(Oluşturulma: \d\d\.\d\d\.\d{4} \d\d:\d\d)")));
  const std::string info = pdf_info(out);
  EXPECT_NE(info.find("DXF Stok Düşüm Raporu"), std::string::npos) << info;
  // The line break in the pattern matters: without it "Pages: 1" would also match a count of 10 or
  // more.
  EXPECT_TRUE(std::regex_search(info, std::regex(R"(Pages: +1\n)"))) << info;
  if (!QStandardPaths::findExecutable("pdffonts").isEmpty()) {
    const std::string fonts = run_tool("pdffonts", {QString::fromStdString(out.string())});
    EXPECT_NE(fonts.find("DejaVuSans"), std::string::npos) << fonts;
  }
}

TEST_F(DeductionReport, WithoutDrawingNameOrSkipsThoseSectionsAreAbsent) {
  const auto out = dir_ / "r.pdf";
  render_dxf_deduction_pdf(out, "", {{"Priz", "P", "Priz", 1, "adet", 2, 2, "symbol"}}, {}, {});
  const std::string text = pdf_text(out);
  // The colon makes this search specific, because the table header also contains "DXF". The next
  // search needs only one word, since the headings of both skip tables contain "Düşülmedi".
  EXPECT_EQ(text.find("DXF:"), std::string::npos);
  EXPECT_EQ(text.find("Düşülmedi"), std::string::npos);
  expect_in_order(text, {"DXF Stok Düşüm Raporu", "Düşülen kalem: 1 | Toplam tutar: 2.00 ₺", "Priz"});
}

TEST_F(DeductionReport, LongListRunsOverPagesWithHeaderAndPageNumbers) {
  std::vector<DeductionApplied> applied;
  for (int i = 0; i < 150; ++i)
    applied.push_back({"Sembol " + std::to_string(i), "S" + std::to_string(i), "Ürün", 1, "adet", 1, 1, "symbol"});
  const auto out = dir_ / "uzun.pdf";
  render_dxf_deduction_pdf(out, "plan.dxf", applied, {}, {});
  const std::string info = pdf_info(out);
  // Skips the six characters of "Pages:"; stoi passes over the blanks and stops at the first
  // character that isn't a digit.
  const int pages = std::stoi(info.substr(info.find("Pages:") + 6));
  // Three pages or more give the loop below a middle page to check as well as the last one.
  ASSERT_GE(pages, 3);
  for (int p = 2; p <= pages; ++p) {
    const std::string page = pdf_text(out, p);
    // The "Sembol" after "Toplam ₺" can't be the one in the column heading, as the search has
    // already moved past it. Each further page must therefore repeat the header and hold at least
    // one row.
    expect_in_order(page, {"DXF Sembol/Kablo", "Stok Kodu", "Toplam ₺", "Sembol", "Sayfa " + std::to_string(p)});
  }
  const std::string last = pdf_text(out, pages);
  EXPECT_NE(last.find("Sembol 149"), std::string::npos);
}

TEST_F(DeductionReport, FallsBackToHelveticaAndFailsWithoutTouchingFiles) {
  const auto out = dir_ / "helv.pdf";
  // The last argument replaces the font choices with one whose two files don't exist, which forces
  // the fallback.
  render_dxf_deduction_pdf(out, "plan.dxf", {{"Priz", "P", "Priz", 1, "adet", 2, 2, "symbol"}}, {}, {},
                           {{"Yok", dir_ / "none.ttf", dir_ / "none-Bold.ttf"}});
  expect_in_order(pdf_text(out), {"DXF Stok Düşüm Raporu", "Priz"});

  velkora::test::write_file(dir_ / "dosya", "x");
  EXPECT_THROW(render_dxf_deduction_pdf(dir_ / "dosya" / "r.pdf", "", {}, {}, {}), std::runtime_error);
  velkora::test::write_file(dir_ / "eski.pdf", "eski");
  // Without write permission nothing new can be created in the folder, while eski.pdf itself could
  // still be overwritten in place. The expected throw therefore means the renderer has to create a
  // file beside the target before it replaces it.
  std::filesystem::permissions(dir_.path(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  const bool writable = ::access(dir_.path().c_str(), W_OK) == 0;  // root ignores permissions
  if (!writable) {
    EXPECT_THROW(render_dxf_deduction_pdf(dir_ / "eski.pdf", "", {}, {}, {}), std::runtime_error);
    EXPECT_EQ(velkora::test::read_file(dir_ / "eski.pdf"), "eski");
  }
  // Write permission has to come back before the temporary folder can be emptied and removed.
  std::filesystem::permissions(dir_.path(), std::filesystem::perms::owner_all);
}

}  // namespace
