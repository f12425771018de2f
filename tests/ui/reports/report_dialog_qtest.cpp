// The report dialog: its head line, filter, rows and number texts as plain functions, and the
// dialog itself saving the payload in three forms through scripted dialogs.
#include "cad_engine/ui/reports/report_dialog.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <gtest/gtest.h>

#include "app/scripted_prompts.h"
#include "cad_engine/reports/export_payload.h"
#include "platform/json_text.h"
#include "reports/payload_fixture.h"
#include "support/temp_dir.h"

namespace {

using namespace velkora;
using Json = nlohmann::ordered_json;
using ui::ReportRow;

// ordered_json keeps keys in written order. The row expectations depend on it: "Priz" is expected
// before "K", which a key-sorted object would reverse.
Json parse(const char* s) { return platform::json_parse(s); }

// Each row as "name|kind|count" and, with a SKU, "|sku|price|cost".
std::vector<std::string> texts(const std::vector<ReportRow>& rows) {
  std::vector<std::string> out;
  for (const ReportRow& r : rows) {
    QString t = r.name + "|" + r.kind + "|" + r.count;
    // A row without a SKU ends after the count, so a missing SKU and a missing price look
    // different: "Priz|symbol|384" against "Priz|symbol|3|PRZ|12,50|—".
    if (r.has_sku)
      t += "|" + r.sku + "|" + (r.unit_price ? ui::_fmt_tl(*r.unit_price) : "—") + "|" +
           (r.total_cost ? ui::_fmt_tl(*r.total_cost) : "—");
    out.push_back(t.toStdString());
  }
  return out;
}

// The file and group parts are present in every case; the cost and region parts depend on the
// payload. A cost of 0 is a number and is shown as 0,00 TL, while the string "x" drops the part.
TEST(ReportRows, HeadLine) {
  const char* sep = " &nbsp; · &nbsp; ";
  // The cases also fix that "?" counts as no file name, that a backslash path is cut to its last
  // component, and that < & > are escaped because the line is rich text. The region count needs
  // metraj_calculated to be true: three regions give "3", and false leaves the part out.
  const struct {
    const char* payload;
    std::string head;
  } cases[] = {
      {"{}", std::string("<b>Dosya:</b> —") + sep + "<b>Grup sayısı:</b> 0"},
      {R"({"file": "?", "groups": [{}, {}]})", std::string("<b>Dosya:</b> —") + sep + "<b>Grup sayısı:</b> 2"},
      {R"({"file": "/a/zemin.kat.dxf", "grand_total_cost": 0})",
       std::string("<b>Dosya:</b> zemin.kat.dxf") + sep + "<b>Grup sayısı:</b> 0" + sep + "<b>Toplam tutar:</b> 0,00 TL"},
      {R"({"file": "C:\\p\\<a&b>.dxf", "grand_total_cost": "x", "metraj_calculated": true, "regions": [{}, {}, {}]})",
       std::string("<b>Dosya:</b> &lt;a&amp;b&gt;.dxf") + sep + "<b>Grup sayısı:</b> 0" + sep + "<b>Hesaplı bölge:</b> 3"},
      {R"({"grand_total_cost": 1234.5, "metraj_calculated": false, "regions": []})",
       std::string("<b>Dosya:</b> —") + sep + "<b>Grup sayısı:</b> 0" + sep + "<b>Toplam tutar:</b> 1.234,50 TL"},
  };
  for (const auto& c : cases) EXPECT_EQ(ui::_compose_head_text(parse(c.payload)).toStdString(), c.head) << c.payload;
}

TEST(ReportRows, NumberTexts) {
  // Cables take two decimals even for whole numbers (12 gives "12.00"). Other kinds drop them when
  // the value is whole, so 2304.0 gives "2304" but 2.5 gives "2.50". A numeric string is accepted;
  // other text, null and a boolean give a dash.
  const struct {
    Json value;
    const char* kind;
    const char* text;
  } finals[] = {{592.32, "cable", "592.32"}, {12, "cable", "12.00"}, {2304, "symbol", "2304"}, {2304.0, "exploded", "2304"},
                {2.5, "symbol", "2.50"},     {"7", "symbol", "7"},   {"x", "symbol", "—"},     {nullptr, "cable", "—"},
                {true, "symbol", "—"}};
  for (const auto& f : finals) EXPECT_EQ(ui::_fmt_final(f.value, f.kind).toStdString(), f.text) << f.value;
  // Money uses a dot for thousands and a comma for decimals, unlike the quantities above, which
  // have a decimal point and no grouping.
  EXPECT_EQ(ui::_fmt_tl(1234.5), "1.234,50");
  EXPECT_EQ(ui::_fmt_tl(0), "0,00");
  EXPECT_EQ(ui::_fmt_tl(-1234.5), "-1.234,50");
}

TEST(ReportRows, GroupRowsBeforeAndAfterACalculation) {
  // Before a calculation each kind has its own source: a cable its drawing length, an exploded
  // group its segment_count, and a group without a kind counts as a symbol with its count. The
  // last group covers the empty values: no name gives "?", no count gives 0, and an empty SKU
  // counts as none, which hides its price too.
  const Json before = parse(R"({"groups": [
      {"kind": "cable", "name": "Kablo", "length_dxf_units": 12345.678},
      {"kind": "cable", "name": "Kablo 2"},
      {"kind": "exploded", "name": "Buat", "segment_count": 17},
      {"name": "Priz", "count": 3, "product_sku": "PRZ", "unit_price": 12.5},
      {"kind": "symbol", "name": "", "product_sku": "", "unit_price": 3}]})");
  EXPECT_EQ(texts(ui::_build_rows(before, std::nullopt)),
            (std::vector<std::string>{"Kablo|cable|12345.68", "Kablo 2|cable|—", "Buat|exploded|17",
                                      "Priz|symbol|3|PRZ|12,50|—", "?|symbol|0"}));
  Json after = before;
  // A second group named Priz, with another count and no SKU, shows that totals are looked up by
  // name: both Priz rows read 384, and the count of 5 is not used.
  after["groups"].push_back(parse(R"({"name": "Priz", "count": 5})"));
  after["totals"] = parse(R"({"Kablo": {"kind": "cable", "unit": "m", "total": 123.456},
                              "Priz": {"kind": "symbol", "unit": "adet", "total": 384}, "Buat": {"total": null}})");
  after["totals_cost"] = parse(R"({"Priz": 4800})");
  // Kablo now shows the calculated 123.456 as 123.46 instead of its drawing length. Buat has a
  // null total and falls back to its 17 segments; Kablo 2 has neither a total nor a length and
  // keeps its dash. The cost cell comes from totals_cost, here 384 * 12.5 = 4800.
  EXPECT_EQ(texts(ui::_build_rows(after, std::nullopt)),
            (std::vector<std::string>{"Kablo|cable|123.46", "Kablo 2|cable|—", "Buat|exploded|17",
                                      "Priz|symbol|384|PRZ|12,50|4.800,00", "?|symbol|0", "Priz|symbol|384"}));
}

TEST(ReportRows, RegionViewsAndFilterEntries) {
  // Covers malformed regions as well: a repeated name, a missing name, an item that is a number,
  // items given as an array, and a region that is a plain string.
  const Json p = parse(R"({"regions": [
      {"name": "Kat", "items": {"Priz": {"kind": "symbol", "final": 18}, "K": {"kind": "cable", "final": 0.66}}},
      {"name": "Kat", "items": {"Lamba": {"kind": "symbol", "final": 2}}},
      {"items": {"Anahtar": {"final": 4, "product_sku": "ANH", "unit_price": 10, "total_cost": 40}, "bozuk": 3}},
      {"name": "Boş", "items": []},
      "bölge değil"]})");
  // Every region that is an object gives one entry, duplicates included, and an unnamed one
  // appears as a dash. The string is skipped.
  EXPECT_EQ(ui::_region_filter_entries(p), (QStringList{"Kat", "Kat", "—", "Boş"}));
  // The filter works by name and takes the first match, so Lamba from the second "Kat" does not
  // appear.
  EXPECT_EQ(texts(ui::_build_rows(p, QString("Kat"))), (std::vector<std::string>{"Priz|symbol|18", "K|cable|0.66"}));
  // The dash entry selects the unnamed region. An item without a kind shows a dash here, whereas a
  // group without one counts as a symbol; the item whose value is 3 is skipped.
  EXPECT_EQ(texts(ui::_build_rows(p, QString("—"))), (std::vector<std::string>{"Anahtar|—|4|ANH|10,00|40,00"}));
  EXPECT_TRUE(ui::_build_rows(p, QString("Boş")).empty());
  EXPECT_TRUE(ui::_build_rows(p, QString("Yok")).empty());
}

TEST(ReportRows, SuggestedPaths) {
  // The time is passed in, which makes the stamp in the name predictable: 09:30:00 on 1 January
  // 2025 becomes 20250101_093000.
  const QDateTime t(QDate(2025, 1, 1), QTime(9, 30, 0));
  // Just the last extension is removed, so the dot inside "zemin.kat" stays.
  EXPECT_EQ(ui::_suggest_path("/ev/kat", parse(R"({"file": "/p/zemin.kat.dxf"})"), "xlsx", t),
            "/ev/kat/metraj_zemin.kat_20250101_093000.xlsx");
  // With no usable file name the stem falls back to "metraj", which is why the word appears twice
  // in the result.
  for (const char* p : {"{}", R"({"file": ""})", R"({"file": "?"})"})
    EXPECT_EQ(ui::_suggest_path("/ev", parse(p), "pdf", t), "/ev/metraj_metraj_20250101_093000.pdf") << p;
  // A path with backslashes is split at them on every platform, since the payload may name a file
  // from another system.
  EXPECT_EQ(ui::_suggest_path("/ev", parse(R"({"file": "D:\\iş\\plan.dxf"})"), "json", t),
            "/ev/metraj_plan_20250101_093000.json");
}

class ReportDialogTest : public ::testing::Test {
 protected:
  // Opens the dialog on the test's temporary directory with scripted prompts, so no real file
  // dialog appears. The caller owns the dialog and must let it go before the fixture, whose
  // directory it writes to.
  std::unique_ptr<ui::MetrajReportDialog> open(Json payload) {
    auto d = std::make_unique<ui::MetrajReportDialog>(std::move(payload), nullptr, QString::fromStdString(dir_.path().string()),
                                                      prompts_);
    // Pins the clock before any button is clicked; the proposed file names carry the time and
    // could not be compared otherwise.
    d->set_clock([] { return QDateTime(QDate(2025, 1, 1), QTime(9, 30, 0)); });
    return d;
  }
  // Reads the header anew on each call, because changing the filter adds and removes columns.
  QStringList headers(ui::MetrajReportDialog& d) {
    auto* t = d.findChild<QTableWidget*>("raporTable");
    QStringList out;
    for (int c = 0; c < t->columnCount(); ++c) out << t->horizontalHeaderItem(c)->text();
    return out;
  }
  test::TempDir dir_;
  std::shared_ptr<test::ScriptedPrompts> prompts_ = std::make_shared<test::ScriptedPrompts>();
};

TEST_F(ReportDialogTest, WidgetsFilterAndStockColumns) {
  Json p = test::payload_fixture();
  // Gives a SKU to one item of the second region alone, so the extra columns can be seen to come
  // and go with the filter.
  p["regions"][1]["items"]["Buat"]["product_sku"] = "BUAT-1";
  auto d = open(p);
  EXPECT_EQ(d->windowTitle(), "📋 Metraj raporu");
  EXPECT_TRUE(d->isModal());
  EXPECT_EQ(d->size(), QSize(900, 600));
  for (const char* name : {"rapor_head", "raporTable", "raporExcelBtn", "raporPdfBtn", "raporJsonBtn", "raporCloseBtn"})
    EXPECT_NE(d->findChild<QWidget*>(name), nullptr) << name;
  EXPECT_EQ(d->findChild<QLabel*>("rapor_head")->textFormat(), Qt::RichText);
  auto* filter = d->findChild<QComboBox*>();
  // Entry 0 stands for all regions, so region i of the payload is entry i + 1: regions[1],
  // "Genel", is entry 2.
  ASSERT_EQ(filter->count(), 3);
  EXPECT_EQ(filter->itemText(0), "Tüm bölgeler");
  EXPECT_EQ(filter->itemText(2), "Genel");
  auto* table = d->findChild<QTableWidget*>("raporTable");
  // The unfiltered view is built from the groups, so the SKU placed on a region item does not add
  // columns here.
  EXPECT_EQ(headers(*d), (QStringList{"Grup", "Tip", "Adet"}));
  ASSERT_EQ(table->rowCount(), 5);
  EXPECT_EQ(table->item(2, 0)->text(), "Kablo · E-KABLO · (255,0,0)");
  EXPECT_EQ(table->item(2, 2)->text(), "0.66");  // the takeoff total, in metres
  EXPECT_EQ(table->item(2, 2)->textAlignment(), int(Qt::AlignRight | Qt::AlignVCenter));
  filter->setCurrentIndex(2);  // "Genel": the only region with a SKU
  EXPECT_EQ(headers(*d), (QStringList{"Grup", "Tip", "Adet", "SKU", "Birim fiyat", "Tutar"}));
  ASSERT_EQ(table->rowCount(), 3);
  // Once one row has a SKU the columns exist for the whole table, and rows without one are filled
  // with a dash.
  EXPECT_EQ(table->item(0, 3)->text(), "—");
  EXPECT_EQ(table->item(2, 3)->text(), "BUAT-1");
  filter->setCurrentIndex(1);
  EXPECT_EQ(headers(*d), (QStringList{"Grup", "Tip", "Adet"}));
  EXPECT_EQ(table->rowCount(), 2);
}

TEST_F(ReportDialogTest, SavesAllThreeFormsAndStaysOpen) {
  const Json payload = test::payload_fixture();
  auto d = open(payload);
  const std::string dir = dir_.path().string();
  // The answers are used up in order, one per save dialog, so the clicks below must follow the
  // same order: Excel, PDF, JSON.
  prompts_->saves = {QString::fromStdString(dir + "/a.xlsx"), QString::fromStdString(dir + "/b.pdf"),
                     QString::fromStdString(dir + "/c.json")};
  d->findChild<QPushButton*>("raporExcelBtn")->click();
  d->findChild<QPushButton*>("raporPdfBtn")->click();
  d->findChild<QPushButton*>("raporJsonBtn")->click();
  // Each save leaves two records, the file dialog and then the box that confirms it: for i = 1
  // these are shown[2] and shown[3].
  ASSERT_EQ(prompts_->shown.size(), 6u);
  const struct {
    const char* title;
    const char* proposed;
    const char* filter;
  } dialogs[] = {{"Excel kaydet", "metraj_zemin.kat_20250101_093000.xlsx", "Excel (*.xlsx)"},
                 {"PDF kaydet", "metraj_zemin.kat_20250101_093000.pdf", "PDF (*.pdf)"},
                 {"JSON kaydet", "metraj_zemin.kat_20250101_093000.json", "JSON (*.json)"}};
  const char* boxes[] = {"Excel raporu", "PDF raporu", "JSON raporu"};
  const char* files[] = {"/a.xlsx", "/b.pdf", "/c.json"};
  for (int i = 0; i < 3; ++i) {
    const auto& ask = prompts_->shown[2 * i];
    EXPECT_EQ(ask.kind, "save_file");
    EXPECT_EQ(ask.title, dialogs[i].title);
    // The proposed path is compared, not the one answered; the files themselves are written to the
    // answered names checked below.
    EXPECT_EQ(ask.text.toStdString(), dir + "/" + dialogs[i].proposed);
    EXPECT_EQ(ask.informative, dialogs[i].filter);
    const auto& box = prompts_->shown[2 * i + 1];
    EXPECT_EQ(box.kind, "information");
    EXPECT_EQ(box.title, boxes[i]);
    EXPECT_EQ(box.text.toStdString(), "Yazıldı:\n" + dir + files[i]);
    // A size check is enough to show that something was written; the contents of the Excel and PDF
    // files are not examined here.
    EXPECT_GT(std::filesystem::file_size(dir + files[i]), 100u) << files[i];
  }
  // The JSON file is the payload unchanged, key order included.
  EXPECT_EQ(test::read_file(dir + "/c.json"), reports::export_payload_json_text(payload));
  EXPECT_EQ(d->result(), 0);  // still open: not accepted
}

TEST_F(ReportDialogTest, CancelWritesNothingAndFailuresAreShown) {
  auto d = open(test::payload_fixture());
  d->findChild<QPushButton*>("raporPdfBtn")->click();  // no answer scripted: cancelled
  EXPECT_EQ(prompts_->count("save_file"), 1u);
  EXPECT_EQ(prompts_->shown.size(), 1u);
  EXPECT_TRUE(std::filesystem::is_empty(dir_.path()));

  // A directory stands at the chosen path. Opening it as a file for writing fails whatever rights
  // the test runs with, which a read-only file would not ensure.
  std::filesystem::create_directories(dir_ / "engel");
  const QString blocked = QString::fromStdString((dir_ / "engel").string());
  prompts_->saves = {blocked, blocked, blocked};
  d->findChild<QPushButton*>("raporExcelBtn")->click();
  d->findChild<QPushButton*>("raporPdfBtn")->click();
  d->findChild<QPushButton*>("raporJsonBtn")->click();
  const char* expected[][2] = {{"Excel export hatası", "Excel dosyası oluşturulamadı.\n\nTeknik ayrıntı: "},
                               {"PDF export hatası", "PDF dosyası oluşturulamadı.\n\nTeknik ayrıntı: "},
                               {"JSON export hatası", "JSON dosyası oluşturulamadı.\n\nTeknik ayrıntı: "}};
  std::vector<test::ScriptedPrompts::Shown> criticals;
  // The list also holds the cancelled dialog from above and the three new save dialogs, so the
  // error boxes are picked out by kind.
  for (const auto& s : prompts_->shown)
    if (s.kind == "critical") criticals.push_back(s);
  ASSERT_EQ(criticals.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(criticals[i].title, expected[i][0]);
    // Compares the beginning alone, because the technical detail that follows depends on the
    // library and the system.
    EXPECT_TRUE(criticals[i].text.startsWith(expected[i][1])) << criticals[i].text.toStdString();
    EXPECT_GT(criticals[i].text.size(), QString(expected[i][1]).size());  // the error's own text follows
  }
}

TEST_F(ReportDialogTest, EmptyOrForeignPayload) {
  auto d = open(Json::array({1, 2}));  // not a mapping: counts as empty
  EXPECT_TRUE(d->payload().is_object());
  // The one entry left is the one for all regions.
  EXPECT_EQ(d->findChild<QComboBox*>()->count(), 1);
  EXPECT_EQ(d->findChild<QTableWidget*>("raporTable")->rowCount(), 0);
  // An empty directory argument is replaced by some default; which one depends on the machine, so
  // the test asks just that it is not empty.
  ui::MetrajReportDialog home(Json::object(), nullptr, QString(), prompts_);
  EXPECT_FALSE(home.default_dir().isEmpty());
}

}  // namespace
