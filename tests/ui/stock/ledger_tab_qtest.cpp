// The ledger browser tab over a ledger file of its own: table, filters, paging, the 30-day
// figures, the CSV and PDF exports (read back), and a damaged ledger.
#include "cad_engine/ui/stock/ledger_tab.h"

#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTableWidget>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "cad_engine/ui/prompts.h"
#include "stock_fixture.h"
#include "support/temp_dir.h"

namespace {

using velkora::stock::StockMovementStore;
using velkora::test::TempDir;
using velkora::test::text_of_cell;
using velkora::ui::StockMovementsTab;

// Texts are kept as std::string so that gtest prints them readably when a comparison fails.
struct Shown {
  std::string kind, title, text;
};

// Records every box; answers nothing else (the tab asks no questions).
class RecordingPrompts : public velkora::ui::Prompts {
 public:
  std::vector<Shown> shown;
  void information(QWidget*, const QString& t, const QString& x) override { add("information", t, x); }
  void warning(QWidget*, const QString& t, const QString& x) override { add("warning", t, x); }
  void critical(QWidget*, const QString& t, const QString& x) override { add("critical", t, x); }
  bool question(QWidget*, const QString&, const QString&, const QString&, const QString&,
                const QString&) override {
    // This and the overrides below answer as a user who refuses or cancels: false, an empty path,
    // no text, an invalid colour, a rejected dialog.
    return false;
  }
  QString open_file(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
  QString save_file(QWidget*, const QString&, const QString&, const QString&, const QString&) override {
    return {};
  }
  QString existing_directory(QWidget*, const QString&, const QString&) override { return {}; }
  std::optional<QString> get_text(QWidget*, const QString&, const QString&, const QString&) override {
    return std::nullopt;
  }
  QColor get_color(QWidget*, const QString&, const QColor&) override { return {}; }
  int exec_dialog(QDialog&) override { return 0; }

 private:
  void add(const char* k, const QString& t, const QString& x) {
    shown.push_back({k, t.toStdString(), x.toStdString()});
  }
};

// Rows "P0000" .. "P{n-1}" of one IN unit each, booked now, in one transaction.
void bulk_rows(const std::filesystem::path& db, int n) {
  // Writes through its own SQLite connection instead of the store, since a thousand separate
  // bookings would each pay for a commit. The table must exist already, otherwise the prepare
  // below fails. A failed ASSERT leaves this helper alone, and the calling test goes on.
  sqlite3* conn = nullptr;
  ASSERT_EQ(sqlite3_open(db.string().c_str(), &conn), SQLITE_OK);
  sqlite3_exec(conn, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* st = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(conn,
                               "INSERT INTO stock_movements (product_id, product_name_snapshot, "
                               "movement_type, quantity, unit_price_snapshot, total_price, project_name, "
                               "note, created_at) VALUES (?, ?, 'IN', 1, 1, 1, '', '', "
                               "strftime('%Y-%m-%dT%H:%M:%SZ','now'))",
                               -1, &st, nullptr),
            SQLITE_OK);
  for (int i = 0; i < n; ++i) {
    char name[16];
    // Four digits of padding give P0000 to P0999 and then P1000, so a name tells the row's
    // position in insertion order. The stamps have a resolution of one second and many rows share
    // one, so the tests that expect P1000 first also fix the order among equal stamps.
    std::snprintf(name, sizeof name, "P%04d", i);
    // SQLITE_TRANSIENT makes SQLite copy the text; the buffer is local to this loop turn.
    sqlite3_bind_text(st, 1, name, -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 2, name, -1, SQLITE_TRANSIENT);
    ASSERT_EQ(sqlite3_step(st), SQLITE_DONE);
    // A statement that has been stepped must be reset before new values can be bound to it.
    sqlite3_reset(st);
  }
  // The statement has to be finalized before the close, because sqlite3_close refuses a connection
  // that still has open statements.
  sqlite3_finalize(st);
  ASSERT_EQ(sqlite3_exec(conn, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(conn);
}

// pdftotext may be absent on a machine; the tests that read a PDF back ask here first and skip
// that part.
bool have_tool(const char* name) { return !QStandardPaths::findExecutable(name).isEmpty(); }

std::string pdf_text(const std::filesystem::path& file) {
  QProcess p;
  // The final "-" sends the text to standard output, and -layout keeps the cells of a table row on
  // one line, which the order checks rely on.
  p.start("pdftotext", {"-layout", QString::fromStdString(file.string()), "-"});
  p.waitForFinished(30000);
  // The layout engine lets Qt form ligatures; read them back as their letters.
  return QString::fromUtf8(p.readAllStandardOutput()).replace(QChar(0xFB01), "fi").toStdString();
}

// Each search starts where the previous match ended, so a part that occurs only earlier in the
// text does not count. The first miss ends the helper and prints the whole text.
void expect_in_order(const std::string& text, const std::vector<std::string>& parts) {
  std::size_t at = 0;
  for (const auto& part : parts) {
    const auto found = text.find(part, at);
    ASSERT_NE(found, std::string::npos) << "missing or out of order: " << part << "\n" << text;
    at = found + part.size();
  }
}

class LedgerTabTest : public ::testing::Test {
 protected:
  // The order of these members matters: the path is built from the directory and the store opens
  // that path, and in reverse the store closes before the directory goes.
  TempDir dir;
  std::filesystem::path db = dir / "stock_movements.sqlite";
  std::unique_ptr<StockMovementStore> store = std::make_unique<StockMovementStore>(db);
  std::shared_ptr<RecordingPrompts> prompts = std::make_shared<RecordingPrompts>();
  QString save_answer;
  std::vector<std::string> save_titles;

  // The callbacks refer to the fixture, so a tab must not outlive its test. The default has no
  // stock tab behind it, in which case a reload comes from the tab's own actions.
  std::unique_ptr<StockMovementsTab> make_tab(velkora::ui::DepoTab* depo = nullptr) {
    auto tab = std::make_unique<StockMovementsTab>(
        depo, nullptr, prompts, [this]() -> StockMovementStore& { return *store; });
    // Replaces the file dialog. It reads save_answer when called, so a test can change the answer
    // after the tab is built; an empty answer means cancel.
    tab->set_save_file_chooser([this](QWidget*, const QString& title, const QString&, const QString&) {
      save_titles.push_back(title.toStdString());
      return save_answer;
    });
    // Bookings are stamped in UTC; a day's margin keeps a test run near midnight valid.
    tab->to_date()->setDate(QDate::currentDate().addDays(1));
    return tab;
  }
};

TEST_F(LedgerTabTest, PagesThroughTheLedgerNewestFirstAndKeepsTheOffsetUnderNewFilters) {
  // 1001 rows at 500 a page give two full pages and a third with a single row.
  bulk_rows(db, 1001);
  auto tab = make_tab();
  tab->on_apply();
  QTableWidget* t = tab->table();
  EXPECT_EQ(tab->page_label()->text().toStdString(), "Sayfa 1/3 (toplam 1001)");
  EXPECT_EQ(t->rowCount(), 500);
  EXPECT_EQ(text_of_cell(t, 0, 1), "P1000");
  EXPECT_FALSE(tab->prev_button()->isEnabled());
  EXPECT_TRUE(tab->next_button()->isEnabled());

  tab->next_button()->click();
  // Offset 500 in newest-first order: P1000 minus 500 is P0500.
  EXPECT_EQ(text_of_cell(t, 0, 1), "P0500");
  tab->next_button()->click();
  EXPECT_EQ(tab->page_label()->text().toStdString(), "Sayfa 3/3 (toplam 1001)");
  ASSERT_EQ(t->rowCount(), 1);
  EXPECT_EQ(text_of_cell(t, 0, 1), "P0000");
  EXPECT_TRUE(tab->prev_button()->isEnabled());
  EXPECT_FALSE(tab->next_button()->isEnabled());

  // The PDF summary takes the newest matching rows, whatever page is on screen.
  if (have_tool("pdftotext")) {
    // The answer has no extension; the export adds .pdf, as the path read back shows.
    save_answer = QString::fromStdString((dir / "sayfa").string());
    tab->_export_pdf();
    const std::string text = pdf_text(dir / "sayfa.pdf");
    EXPECT_NE(text.find("P1000"), std::string::npos);
    // The summary is limited to 200 rows: P1000 down to P0801 are exactly 200, so P0800 must be
    // missing although the third page is on screen.
    EXPECT_NE(text.find("P0801"), std::string::npos);
    EXPECT_EQ(text.find("P0800"), std::string::npos) << "more than 200 rows";
  }

  // Narrowing the filters keeps the offset: an empty third page of one.
  tab->product_edit()->setText("  p00 ");
  // The filter is trimmed and ignores case; "p00" matches P0000 to P0099, which is 100 rows.
  tab->apply_button()->click();
  // The offset is still 1000, hence page 3, while 100 rows make one page. The previous button has
  // to stay enabled, as it is the way back to the rows.
  EXPECT_EQ(tab->page_label()->text().toStdString(), "Sayfa 3/1 (toplam 100)");
  EXPECT_EQ(t->rowCount(), 0);
  EXPECT_TRUE(tab->prev_button()->isEnabled());
  // Two steps of 500 bring the offset from 1000 to 0.
  tab->prev_button()->click();
  tab->prev_button()->click();
  EXPECT_EQ(tab->page_label()->text().toStdString(), "Sayfa 1/1 (toplam 100)");
  EXPECT_EQ(t->rowCount(), 100);
  EXPECT_FALSE(tab->prev_button()->isEnabled());
  EXPECT_FALSE(tab->next_button()->isEnabled());
  // click() on a disabled button does nothing, so the offset cannot fall below zero.
  tab->prev_button()->click();
  EXPECT_EQ(tab->page_offset(), 0);
  if (have_tool("pdftotext")) {
    ASSERT_EQ(prompts->shown.size(), 1u);
    EXPECT_EQ(prompts->shown[0].title, "PDF");
  }
}

TEST_F(LedgerTabTest, RowsShowLabelsColoursNumbersAndProjects) {
  // The values probe the number texts: 3.00000001 is close enough to whole to show as "3", and
  // 3.00000001 * 12.5 rounds to 37.50.
  store->append("C1", "Kablo NYM 3x2,5", "IN", 3.00000001, 12.5, "Okul");
  // An empty name shows the product id instead. The amount is shown without the sign of the
  // quantity: -2.5 at 4 gives 10.00. This note is no drawing reference, so the project stays a
  // dash.
  store->append("S7", "", "ADJUST", -2.5, 4, "", "Yeni kart (başlangıç miktarı)");
  // With no project given, a note starting with "dxf:" supplies one: the file name without folder
  // and extension, "Plan A".
  store->append("S8", "Şalter", "OUT", 2, 7.25, "", "dxf:C:\\proj\\Plan A.dxf");
  auto tab = make_tab();
  QTableWidget* t = tab->table();
  ASSERT_EQ(t->rowCount(), 3);

  // Newest first: the OUT row, the ADJUST row, the IN row.
  const std::vector<std::vector<std::string>> want = {
      {"Şalter", "Çıkış (OUT)", "2", "7.25", "14.50", "Plan A"},
      {"S7", "Düzeltme (ADJ)", "-2.50", "4.00", "10.00", "—"},
      {"Kablo NYM 3x2,5", "Giriş (IN)", "3", "12.50", "37.50", "Okul"},
  };
  const char* colours[] = {"#fb923c", "#facc15", "#4ade80"};
  for (int r = 0; r < 3; ++r) {
    // Column 0 holds the time, which changes with every run, so the expected texts start at column
    // 1.
    for (int c = 0; c < 6; ++c) EXPECT_EQ(text_of_cell(t, r, c + 1), want[r][c]) << r << "," << c;
    EXPECT_EQ(t->item(r, 2)->foreground().color().name().toStdString(), colours[r]);
    EXPECT_EQ(t->item(r, 3)->foreground().color().name().toStdString(), "#e2e8f0");
    const std::string stamp = text_of_cell(t, r, 0);
    // 19 characters is the length of "yyyy-MM-dd HH:mm:ss": the T of the stored stamp has become a
    // space and the trailing Z is gone.
    ASSERT_EQ(stamp.size(), 19u) << stamp;
    EXPECT_EQ(stamp[10], ' ');
    EXPECT_EQ(stamp.find('Z'), std::string::npos);
  }
  EXPECT_FALSE(t->item(0, 0)->flags() & Qt::ItemIsEditable);

  // The project filter looks into notes; the type filter narrows to one type.
  struct Case {
    const char* product;
    const char* project;
    const char* type;
    std::vector<std::string> names;
  };
  // "c1" finds its row through the product id, in any letter case, as the name does not contain
  // it. The filters combine, so "okul" with ADJUST finds nothing: the Okul row is of type IN.
  // "(tümü)" leaves the type open.
  const std::vector<Case> cases = {
      {"", "yeni", "(tümü)", {"S7"}},
      {"", "", "OUT", {"Şalter"}},
      {"c1", "", "(tümü)", {"Kablo NYM 3x2,5"}},
      {"", "okul", "ADJUST", {}},
  };
  for (const Case& c : cases) {
    tab->product_edit()->setText(QString::fromUtf8(c.product));
    tab->project_edit()->setText(QString::fromUtf8(c.project));
    tab->type_combo()->setCurrentText(QString::fromUtf8(c.type));
    tab->on_apply();
    std::vector<std::string> got;
    for (int r = 0; r < t->rowCount(); ++r) got.push_back(text_of_cell(t, r, 1));
    EXPECT_EQ(got, c.names) << c.product << "|" << c.project << "|" << c.type;
  }
}

TEST_F(LedgerTabTest, FiguresLineOfTheLastThirtyDays) {
  {
    // The first tab lives in its own block and is gone before rows are booked, so the second one
    // starts from a fresh read.
    auto tab = make_tab();
    EXPECT_EQ(tab->kpi_label()->text().toStdString(),
              "Son 30 gün — Giriş tutarı: <b>0.00 ₺</b> · Çıkış tutarı: <b>0.00 ₺</b>");
    // An empty ledger counts as one page, not zero.
    EXPECT_EQ(tab->page_label()->text().toStdString(), "Sayfa 1/1 (toplam 0)");
    EXPECT_FALSE(tab->prev_button()->isEnabled());
    EXPECT_FALSE(tab->next_button()->isEnabled());
  }
  // The OUT amounts are 10, 7.50, 1 and 0.50, together 19.00; the single IN row gives 2 * 100.125
  // = 200.25.
  store->append("A", "Priz <beyaz>", "OUT", 5, 2);
  store->append("B", "Kablo", "OUT", 7.5, 1);
  store->append("C", "Duy", "OUT", 1, 1);
  store->append("D", "Sigorta", "OUT", 0.5, 1);
  store->append("E", "Pano", "IN", 2, 100.125);
  auto tab = make_tab();
  // The products named are the three with the largest OUT quantity, not amount: Kablo with 7.5
  // leads Priz with 5, although Priz is worth more. Sigorta comes fourth and is left out. The name
  // is escaped because the label takes markup.
  EXPECT_EQ(tab->kpi_label()->text().toStdString(),
            "Son 30 gün — Giriş tutarı: <b>200.25 ₺</b> · Çıkış tutarı: <b>19.00 ₺</b>"
            " · Kablo: 7.50 · Priz &lt;beyaz&gt;: 5 · Duy: 1");
}

TEST_F(LedgerTabTest, CsvExportWritesEveryFilteredRowToTheChosenPath) {
  // More rows than fit on one page of 500, so an export limited to the visible page would be
  // noticed.
  bulk_rows(db, 600);
  store->append("X", "Kablo, \"NYM\"", "OUT", 2, 3, "Okul");
  auto tab = make_tab();

  save_answer.clear();
  tab->csv_button()->click();
  EXPECT_TRUE(prompts->shown.empty()) << "a cancelled dialog writes nothing";

  const std::filesystem::path out = dir / "hareketler";  // no extension is added
  save_answer = QString::fromStdString(out.string());
  tab->_export_csv();
  ASSERT_EQ(save_titles.back(), "CSV kaydet");
  const std::string csv = velkora::test::read_file(out);
  ASSERT_GE(csv.size(), 3u);
  // The byte order mark lets spreadsheet programs recognise the file as UTF-8, which the Turkish
  // letters need.
  EXPECT_EQ(csv.substr(0, 3), "\xEF\xBB\xBF");
  std::size_t lines = 0;
  // Counts line ends, so the last line must have one as well: a header, 600 bulk rows and the one
  // booked above make 602.
  for (std::size_t at = csv.find("\r\n"); at != std::string::npos; at = csv.find("\r\n", at + 2)) ++lines;
  EXPECT_EQ(lines, 602u) << "header and every row, not only the page shown";
  // A field with a comma or a quote is put in quotes and its inner quotes are doubled. Numbers
  // keep a decimal point with at least one digit after it, unlike the table, which shows a whole
  // quantity bare.
  EXPECT_NE(csv.find("\"Kablo, \"\"NYM\"\"\",OUT,2.0,3.0,6.0,Okul\r\n"), std::string::npos) << csv.substr(0, 300);
  ASSERT_EQ(prompts->shown.size(), 1u);
  EXPECT_EQ(prompts->shown[0].title, "CSV");
  // The box counts data rows without the header, hence 601 against 602 lines.
  EXPECT_EQ(prompts->shown[0].text, "601 satır yazıldı:\n" + out.string());

  // No apply click here: the export reads the filters as they stand in the widgets. It writes to
  // the same path, so the missing P0001 also shows that the old contents were replaced.
  tab->type_combo()->setCurrentText("OUT");
  tab->_export_csv();
  const std::string only_out = velkora::test::read_file(out);
  EXPECT_EQ(only_out.find("P0001"), std::string::npos);
  EXPECT_EQ(prompts->shown.back().text, "1 satır yazıldı:\n" + out.string());
}

TEST_F(LedgerTabTest, PdfSummaryReadsBackInOrderWithTurkishLetters) {
  if (!have_tool("pdftotext")) GTEST_SKIP() << "poppler-utils missing";
  store->append("K1", "Kablo NYM 3x2,5", "IN", 10, 4.5, "Okul");
  store->append("S1", "Şalter ığüşöç ĞÜŞİÖÇ", "OUT", 2.5, 10, "", "Yeni kart (başlangıç miktarı)");
  auto tab = make_tab();

  struct Case {
    std::string answer, written;
  };
  // The extension is added when missing and recognised in any letter case, so "RAPOR.PDF" does not
  // become "RAPOR.PDF.pdf".
  for (const Case& c : {Case{"özet", "özet.pdf"}, Case{"RAPOR.PDF", "RAPOR.PDF"}}) {
    save_answer = QString::fromStdString((dir / c.answer).string());
    tab->pdf_button()->click();
    ASSERT_TRUE(std::filesystem::exists(dir / c.written)) << c.written;
    EXPECT_EQ(save_titles.back(), "PDF özet kaydet");
    ASSERT_FALSE(prompts->shown.empty());
    EXPECT_EQ(prompts->shown.back().title, "PDF");
    EXPECT_EQ(prompts->shown.back().text, "Kaydedildi:\n" + (dir / c.written).string());
  }
  const std::string text = pdf_text(dir / "özet.pdf");
  // The dates are taken from the widgets, because the default range moves with the day and the
  // fixture sets the end to tomorrow.
  const std::string from = tab->from_date()->date().toString("yyyy-MM-dd").toStdString();
  const std::string to = tab->to_date()->date().toString("yyyy-MM-dd").toStdString();
  // The later booking comes first in the table. The totals are 10 * 4.5 = 45.00 in and 2.5 * 10 =
  // 25.00 out.
  expect_in_order(text, {"Stok hareketleri — özet", "Tarih aralığı (filtre): " + from + " … " + to,
                         "Son 30 gün giriş toplamı: 45.00 ₺ — çıkış toplamı: 25.00 ₺", "Tarih", "Ürün",
                         "Tür", "Miktar", "Tutar", "Proje", "Şalter ığüşöç ĞÜŞİÖÇ", "Çıkış (OUT)", "2.50",
                         "25.00", "Kablo NYM 3x2,5", "Giriş (IN)", "10", "45.00", "Okul"});
  // The search starts at the "Proje" heading because the title and the totals line contain dashes
  // of their own. On screen a missing project is a dash, in the PDF an empty cell.
  EXPECT_EQ(text.find("—", text.find("Proje")), std::string::npos) << "no dash for a missing project";
}

TEST_F(LedgerTabTest, ReloadsOnStockChangesWhileHiddenWithTheTypedFilters) {
  // Declared before the tab, so the stock tab it holds is still alive when the ledger tab that
  // refers to it is destroyed.
  velkora::test::DepoFixture fx;
  velkora::ui::DepoTab& depo = fx.make({});
  auto tab = make_tab(&depo);
  EXPECT_EQ(tab->table()->rowCount(), 0);
  store->append("A", "Priz", "IN", 1, 1, "Hastane");
  store->append("B", "Duy", "IN", 1, 1, "Okul");
  // Typed but not applied: the reload triggered by the signal must pick it up by itself. The tab
  // is not shown at any point in this test.
  tab->project_edit()->setText("hast");
  depo.store().emit_stock_changed();
  ASSERT_EQ(tab->table()->rowCount(), 1);
  EXPECT_EQ(text_of_cell(tab->table(), 0, 1), "Priz");
  // Both rows count, 1 + 1 = 2.00, so the 30-day figures ignore the project filter that narrows
  // the table.
  EXPECT_NE(tab->kpi_label()->text().indexOf("2.00 ₺"), -1);
}

TEST_F(LedgerTabTest, DamagedLedgerLeavesAnEmptyTabAndActionsSayWhy) {
  const std::filesystem::path bad = dir / "bozuk.sqlite";
  // A page full of x has no SQLite header, so the file cannot be read as a database.
  velkora::test::write_file(bad, std::string(4096, 'x'));
  std::unique_ptr<StockMovementStore> held;
  auto tab = std::make_unique<StockMovementsTab>(nullptr, nullptr, prompts,
                                                 [&]() -> StockMovementStore& {
                                                   // Opens the store at first use and keeps it. If the
                                                   // constructor throws, held stays empty and the next
                                                   // action tries again, so each one can report the
                                                   // failure itself.
                                                   if (!held) held = std::make_unique<StockMovementStore>(bad);
                                                   return *held;
                                                 });
  tab->set_save_file_chooser([&](QWidget*, const QString&, const QString&, const QString&) {
    return QString::fromStdString((dir / "x.csv").string());
  });
  EXPECT_EQ(tab->kpi_label()->text().toStdString(), "—");
  EXPECT_EQ(tab->table()->rowCount(), 0);
  EXPECT_TRUE(tab->page_label()->text().isEmpty());

  tab->show();  // the refresh on show fails silently
  EXPECT_TRUE(prompts->shown.empty());
  EXPECT_EQ(tab->kpi_label()->text().toStdString(), "—");

  tab->apply_button()->click();
  tab->csv_button()->click();
  // One box for each of the two clicks. The chooser offers a path, so the CSV export ends in the
  // error and not in a cancel, and still leaves no file behind.
  ASSERT_EQ(prompts->shown.size(), 2u);
  for (const Shown& s : prompts->shown) {
    EXPECT_EQ(s.kind, "critical");
    EXPECT_EQ(s.title, "Stok hareket");
    // The message has to name the ledger file, so the user can tell which one is damaged.
    EXPECT_NE(s.text.find("bozuk"), std::string::npos) << s.text;
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "x.csv"));
  EXPECT_EQ(velkora::test::read_file(bad), std::string(4096, 'x')) << "the damaged file is left alone";
}

}  // namespace

namespace {

// The extent is in PDF points, 72 to the inch, measured from the left edge of the page.
struct PdfWord {
  double x_min, x_max;
  std::string text;
};

// The words of a PDF with their horizontal extent in points, read back by pdftotext -bbox.
std::vector<PdfWord> pdf_words(const std::filesystem::path& file) {
  QProcess p;
  p.start("pdftotext", {"-bbox", QString::fromStdString(file.string()), "-"});
  p.waitForFinished(30000);
  const QString html = QString::fromUtf8(p.readAllStandardOutput());
  std::vector<PdfWord> out;
  // The raw string has its own delimiter "re" because the pattern contains a bracket followed by a
  // quote, which would end a plain one. Three groups are captured: left edge, right edge and text;
  // yMin is matched but not kept.
  const char* pattern = R"re(<word xMin="([\d.]+)" yMin="[\d.]+" xMax="([\d.]+)"[^>]*>([^<]*)</word>)re";
  const QRegularExpression word(QString::fromLatin1(pattern));
  for (auto it = word.globalMatch(html); it.hasNext();) {
    const auto m = it.next();
    out.push_back({m.captured(1).toDouble(), m.captured(2).toDouble(), m.captured(3).toStdString()});
  }
  return out;
}

}  // namespace

TEST_F(LedgerTabTest, PdfSummaryCellsEndAtTheirColumn) {
  if (!have_tool("pdftotext")) GTEST_SKIP() << "poppler-utils missing";
  // Texts at their longest (40 and 32 characters) in the widest letter.
  store->append("W1", std::string(40, 'W'), "OUT", 1, 1, std::string(32, 'W'));
  auto tab = make_tab();
  save_answer = QString::fromStdString((dir / "genis.pdf").string());
  tab->_export_pdf();
  ASSERT_TRUE(std::filesystem::exists(dir / "genis.pdf"));

  // Column edges: 28, 52, 22, 18, 22 and 38 mm, centred between 14 mm margins on A4.
  const double mm = 72.0 / 25.4;
  // The widths add up to 180 mm. A4 is 210 mm wide, so centring leaves 15 mm on each side, and
  // that is the first edge.
  std::vector<double> edges{15 * mm};
  for (double w : {28, 52, 22, 18, 22, 38}) edges.push_back(edges.back() + w * mm);
  int cut = 0;
  for (const PdfWord& w : pdf_words(dir / "genis.pdf")) {
    if (w.text.find("WWW") == std::string::npos) continue;
    ++cut;
    // Finds the column in which the word starts: at 44 mm the edges 15, 43 and 95 give column 1. A
    // word starting beyond the last edge runs past the list and is caught by the assertion that
    // follows.
    std::size_t col = 0;
    while (col + 1 < edges.size() && edges[col + 1] <= w.x_min) ++col;
    ASSERT_LT(col + 1, edges.size()) << w.text;
    // Half a point is allowed for rounding in the reported coordinates.
    EXPECT_LE(w.x_max, edges[col + 1] + 0.5) << "column " << col << ": " << w.text;
    // A text that had to be shortened must show it with an ellipsis instead of just stopping.
    EXPECT_NE(w.text.find("…"), std::string::npos) << w.text;
  }
  // Guards the loop: without this count the test would also pass if no wide word were found in the
  // PDF.
  EXPECT_EQ(cut, 2) << "the name and the project";
}

TEST_F(LedgerTabTest, ActionsEndInABoxWhateverFails) {
  store->append("K1", "Kablo", "IN", 1, 1, "Okul");
  auto tab = make_tab();
  // An over-long filter is no SQLite error any more: it simply finds nothing.
  tab->product_edit()->setText(QString(60000, QLatin1Char('k')));
  // 60000 characters exceed SQLite's default limit of 50000 bytes for a LIKE pattern, so passing
  // the text on as one would raise an error and open a box.
  tab->apply_button()->click();
  EXPECT_TRUE(prompts->shown.empty());
  EXPECT_EQ(tab->page_label()->text().toStdString(), "Sayfa 1/1 (toplam 0)");

  // Failures that are no ledger or file errors: a box each, nothing leaves the slot.
  int round = 0;
  // The first call throws a standard exception and the second a plain int, which a handler for
  // std::exception does not catch. The two clicks below therefore take different paths.
  tab->set_save_file_chooser([&](QWidget*, const QString&, const QString&, const QString&) -> QString {
    if (round++ == 0) throw std::logic_error("seçici bozuk");
    throw 42;
  });
  // An exception must not pass out of a slot into Qt's event handling, so the tab has to turn it
  // into a box itself.
  EXPECT_NO_THROW(tab->csv_button()->click());
  EXPECT_NO_THROW(tab->pdf_button()->click());
  ASSERT_EQ(prompts->shown.size(), 2u);
  EXPECT_EQ(prompts->shown[0].kind, "critical");
  EXPECT_EQ(prompts->shown[0].title, "Stok hareket");
  // A standard exception contributes its own text; for the int there is none, and the fixed
  // sentence checked next is shown.
  EXPECT_EQ(prompts->shown[0].text, "İşlem tamamlanamadı:\nseçici bozuk");
  EXPECT_EQ(prompts->shown[1].text, "İşlem tamamlanamadı: beklenmeyen bir hata oluştu.");
}
