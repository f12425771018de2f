// "Depodan düş + PDF rapor" on the takeoff panel: what it refuses, the project name it books, and
// a calculated takeoff deducted from the window's stock tab with the dialogs answered: the
// quantities fall, the ledger holds the "OUT" rows, the PDF is written; the dialog's summary line
// reads on its dark background.
#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>

#include "app/drawing/load_flow.h"
#include "app/home_env.h"
#include "app/stock/deduction_handoff.h"
#include "app/takeoff_window.h"
#include "cad_engine/stock/movement_ledger.h"
#include "cad_engine/ui/stock/dxf_stock_match_dialog.h"
#include "cad_engine/ui/stock/stock_tab.h"
#include "support/temp_dir.h"

using namespace velkora;
using namespace velkora::app;
using nlohmann::ordered_json;
using test::TakeoffWindow;

namespace {

// Drives the stock deduction from the takeoff panel to the books, with the dialogs answered by the
// test. The fixture gives the window's stock tab three cards, a ledger in a temporary directory
// and links from takeoff names to card ids. A test then plants a calculation result, queues its
// dialog answers and clicks the button or calls its handler; quantities, ledger rows, messages and
// the PDF are checked once that returns. The last test uses its queued answer to take a picture of
// the dialog and measures the contrast of its pixels afterwards.
auto* const g_home = static_cast<test::TempHomeEnvironment*>(
    ::testing::AddGlobalTestEnvironment(new test::TempHomeEnvironment));

// The takeoff of a small plan: two symbol items and a cable, over two regions.
const char* const kResults = R"json({
  "regions": [
    {"region_idx": 0, "name": "Kat 1", "rect": [0, 0, 10, 10], "floor_multiplier": 2, "apartment_multiplier": 1,
     "items": {"Priz": {"kind": "symbol", "raw": 6, "unit": "adet", "floor": 2, "apt": 1, "final": 12}}},
    {"region_idx": -1, "name": "Genel", "rect": null, "floor_multiplier": 1, "apartment_multiplier": 1,
     "items": {"Kablo · ELEKTRIK · (255,0,0)": {"kind": "cable", "raw": 24.5, "unit": "m", "floor": 1, "apt": 1, "final": 24.5},
               "Anahtar": {"kind": "symbol", "raw": 3, "unit": "adet", "floor": 1, "apt": 1, "final": 3}}}],
  "totals": {"Priz": {"kind": "symbol", "unit": "adet", "total": 12},
             "Kablo · ELEKTRIK · (255,0,0)": {"kind": "cable", "unit": "m", "total": 24.5},
             "Anahtar": {"kind": "symbol", "unit": "adet", "total": 3}}
})json";

// Builds a card with every field set. The unit is "adet" for the cable too, although the takeoff
// counts it in "m"; the deduction below goes through all the same.
stock::Record card(const std::string& id, const std::string& code, const std::string& name, double qty,
                   double price) {
  stock::Record r = stock::Record::object();
  r["id"] = id;
  r["code"] = code;
  r["barcode"] = "";
  r["name"] = name;
  r["unit"] = "adet";
  r["price"] = price;
  r["min"] = 0;
  r["qty"] = qty;
  return r;
}

// Members are destroyed in reverse order, so the ledger closes its database before `dir` goes;
// keep `dir` declared first.
struct DeductionWindow : TakeoffWindow {
  test::TempDir dir;
  std::unique_ptr<stock::StockMovementStore> ledger =
      std::make_unique<stock::StockMovementStore>(dir / "ledger.sqlite");

  DeductionWindow() {
    win->set_learning(nullptr);
    stock::StockStore& st = ui()._depo_tab->store();
    // The store gets a function rather than the ledger itself, and the fixture stays the owner.
    st.set_ledger([this]() -> stock::StockMovementStore& { return *ledger; });
    st._stock_items = {card("p", "PRZ", "Priz beyaz", 20, 12.5), card("k", "NYM", "Kablo NYM 3x2.5", 100, 8.0),
                       card("a", "ANH", "Anahtar", 1, 30.0)};
    st._stock_save();
    // The link keys must equal the names under "totals" in kResults character for character, the
    // cable's layer and colour included.
    st.set_dxf_match("Priz", "p");
    st.set_dxf_match("Kablo · ELEKTRIK · (255,0,0)", "k");
    st.set_dxf_match("Anahtar", "a");
  }
  void calculated(const char* json) {
    scene()._calculated_results = std::make_shared<const ordered_json>(ordered_json::parse(json));
    // A disabled button ignores click(), so planting results without this line would make the
    // clicking tests do nothing.
    ui()._btn_metraj_depodan_dus->setEnabled(true);
  }
  stock::Record qty_of(std::size_t i) { return ui()._depo_tab->store()._stock_items[i]["qty"]; }
};

}  // namespace

TEST(DeductionHandoff, RefusesWithoutTotalsOrStockTab) {
  DeductionWindow f;
  struct Case {
    const char* results;  // nullptr: no calculation
    const char* text;
  };
  // Two different refusals: no result or an empty object counts as not calculated, while an object
  // whose totals are empty or absent counts as calculated with nothing to deduct.
  const Case cases[] = {{nullptr, "Önce 'Hesapla' butonu ile metraj hesabı yapın."},
                        {"{}", "Önce 'Hesapla' butonu ile metraj hesabı yapın."},
                        {R"({"regions": [], "totals": {}})", "Hesap sonucu boş; düşülecek kalem yok."},
                        {R"({"regions": []})", "Hesap sonucu boş; düşülecek kalem yok."}};
  for (const Case& c : cases) {
    if (c.results) f.calculated(c.results); else f.scene()._calculated_results = nullptr;
    f.win->deduction_handoff()._on_metraj_depodan_dus_clicked();
    ASSERT_FALSE(f.prompts->shown.empty());
    EXPECT_EQ(f.prompts->shown.back().kind, "information");
    EXPECT_EQ(f.prompts->shown.back().title, "Depodan düş");
    EXPECT_EQ(f.prompts->shown.back().text.toStdString(), c.text);
  }
  f.calculated(kResults);
  // Comes last in the test because the fixture's own helpers reach the store through this pointer.
  // The results are valid by now, so the missing tab is the only reason left to refuse.
  f.ui()._depo_tab = nullptr;
  f.win->deduction_handoff()._on_metraj_depodan_dus_clicked();
  EXPECT_EQ(f.prompts->shown.back().kind, "warning");
  EXPECT_EQ(f.prompts->shown.back().text, "Depo sekmesi yüklenemedi.");
  // Counts over the whole test: none of the refusals got as far as opening the match dialog.
  EXPECT_EQ(f.prompts->count("exec_dialog"), 0u);
}

TEST(DeductionHandoff, ProjectNameRule) {
  struct Case {
    std::optional<QString> project, drawing;
    const char* file;
    const char* name;
  };
  // The project file's name wins over the drawing's. Only the last extension is cut, so "Kat
  // planı.v2.dxf" gives "Kat planı.v2". A project name of blanks falls back to the drawing, and
  // with neither path the name is empty.
  const Case cases[] = {
      {QString("/p/Konut A.qelm"), QString("/d/plan.dxf"), "plan.dxf", "Konut A"},
      {std::nullopt, QString("/d/Kat planı.v2.dxf"), "Kat planı.v2.dxf", "Kat planı.v2"},
      {QString("/p/   .qelm"), QString("/d/plan.dxf"), "plan.dxf", "plan"},
      {std::nullopt, std::nullopt, "", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DeductionHandoff::deduction_project_name(c.project, c.drawing, c.file), c.name) << c.name;
}

TEST(DeductionHandoff, ACalculatedTakeoffIsDeductedFromTheStock) {
  DeductionWindow f;
  f.win->load_flow()._current_path = QString::fromStdString((f.dir / "Kat planı (rev 2).dxf").string());
  f.calculated(kResults);
  // The answer must be queued before the button is clicked, since the click runs the whole flow.
  // It presses the dialog's real deduct button and hands back the result code that press left.
  f.prompts->dialogs.push_back([](QDialog& d) {
    auto& dlg = dynamic_cast<ui::DxfStockMatchDialog&>(d);
    EXPECT_EQ(dlg.tbl->rowCount(), 3);
    dlg.deduct_btn->click();
    return dlg.result();
  });
  const std::filesystem::path pdf = f.dir / "dusum.pdf";
  f.prompts->saves.push_back(QString::fromStdString(pdf.string()));
  f.ui()._btn_metraj_depodan_dus->click();

  // Priz and the cable are covered; the switch wants 3 of 1 and stays.
  EXPECT_EQ(f.qty_of(0), 8.0);
  // 100 - 24.5 = 75.5, as 20 - 12 = 8 for the first card. A short item is skipped whole: the
  // single switch in stock is not taken towards the 3 wanted.
  EXPECT_EQ(f.qty_of(1), 75.5);
  EXPECT_EQ(f.qty_of(2), 1.0);
  const auto rows = f.ledger->query_page();
  ASSERT_EQ(rows.size(), 2u);
  for (const auto& r : rows) {
    EXPECT_EQ(r.movement_type, "OUT");
    EXPECT_EQ(r.project_name, "Kat planı (rev 2)");
  }
  // The page lists the rows in the reverse of the totals' order: the cable is row 0 and Priz row
  // 1.
  EXPECT_EQ(rows[1].product_id, "p");
  EXPECT_DOUBLE_EQ(rows[0].quantity, 24.5);
  // Quantity times the card's price: 24.5 * 8.0 = 196. Priz adds 12 * 12.5 = 150, which makes the
  // 346.00 expected in the PDF.
  EXPECT_DOUBLE_EQ(rows[0].total_price, 196.0);
  EXPECT_EQ(f.prompts->shown.back().title, "Depodan düş — tamamlandı");
  EXPECT_TRUE(f.prompts->shown.back().text.startsWith("✔ Düşülen kalem: 2\n⚠ Yetersiz stok (atlandı): 1\n\n📄 PDF rapor: "));

  ASSERT_TRUE(std::filesystem::exists(pdf));
  const QString pdftotext = QStandardPaths::findExecutable("pdftotext");
  // Placed after the stock, ledger and file checks, so a machine without the tool skips only the
  // reading of the PDF's text.
  if (pdftotext.isEmpty()) GTEST_SKIP() << "pdftotext is not installed";
  QProcess p;
  p.start(pdftotext, {"-layout", QString::fromStdString(pdf.string()), "-"});
  ASSERT_TRUE(p.waitForFinished(30000));
  const QString text = QString::fromUtf8(p.readAllStandardOutput());
  for (const char* expected : {"DXF Stok Düşüm Raporu", "DXF: Kat planı (rev 2).dxf", "Düşülen kalem: 2",
                               "Toplam tutar: 346.00 ₺", "Priz beyaz", "24.50", "Yetersiz Stok (Düşülmedi)", "Anahtar"})
    EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << "\n" << text.toStdString();
}

TEST(DeductionHandoff, TheProjectPackageNamesTheProject) {
  DeductionWindow f;
  f.win->load_flow()._current_path = QStringLiteral("/d/plan.dxf");
  // With both a package and a drawing known, the ledger's project name comes from the package,
  // while the movement's "ref" still names the drawing file.
  f.win->deduction_handoff().set_current_project_path([] { return std::optional<QString>("/p/Site B.qelm"); });
  f.calculated(R"({"totals": {"Priz": {"kind": "symbol", "unit": "adet", "total": 2}}})");
  // Returns the deduct-only code without pressing a button, and no save path is queued because
  // this answer asks for no PDF.
  f.prompts->dialogs.push_back([](QDialog& d) { return dynamic_cast<ui::DxfStockMatchDialog&>(d).RESULT_DEDUCT_ONLY; });
  f.ui()._btn_metraj_depodan_dus->click();
  ASSERT_EQ(f.ledger->query_page().size(), 1u);
  EXPECT_EQ(f.ledger->query_page()[0].project_name, "Site B");
  EXPECT_EQ(f.ui()._depo_tab->store()._stock_movements.front()["ref"], "DXF: plan.dxf");
}

namespace {

// WCAG contrast ratio of two opaque colours.
double contrast(QRgb a, QRgb b) {
  auto lum = [](QRgb c) {
    // Turns an 8-bit channel into linear light, which the weighted sum for luminance needs.
    auto lin = [](int v) {
      const double s = v / 255.0;
      return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * lin(qRed(c)) + 0.7152 * lin(qGreen(c)) + 0.0722 * lin(qBlue(c));
  };
  const double la = lum(a), lb = lum(b);
  // The lighter colour goes on top, so the argument order does not matter. The ratio runs from 1
  // for equal luminance to 21 for black and white: 1.05 / 0.05.
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The strongest contrast that pixels of `area` accepted by `take` reach against `background`.
double best_contrast(const QImage& area, QRgb background, const std::function<bool(QRgb)>& take) {
  // 1.0 is the lowest possible ratio, so it is also the answer when `take` accepts no pixel; the
  // check on the covered rows relies on that. The maximum is used because smoothed glyph edges
  // blend into the background and would pull an average down.
  double best = 1.0;
  for (int y = 0; y < area.height(); ++y)
    for (int x = 0; x < area.width(); ++x)
      if (const QRgb c = area.pixel(x, y); take(c)) best = std::max(best, contrast(c, background));
  return best;
}

}  // namespace

// The summary under the table is read on the dialog's dark background, and so are its red
// shortage warning and the short row in the table: the switch wants 3 of the 1 in stock.
TEST(DeductionHandoff, TheSummaryLineReadsOnTheDarkDialog) {
  DeductionWindow f;
  f.calculated(kResults);
  f.win->show();
  QImage shot;
  QRect line;
  QString text;
  std::vector<std::pair<QString, QRect>> rows;  // name, place in the dialog
  f.prompts->dialogs.push_back([&](QDialog& d) {
    auto& dlg = dynamic_cast<ui::DxfStockMatchDialog&>(d);
    dlg.show();
    // The picture and the positions are only meaningful once the dialog is laid out and on screen.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    text = dlg.summary_lbl->text();
    // RGB32 has no transparency, so equal colours compare equal when the pixels are counted below.
    shot = dlg.grab().toImage().convertToFormat(QImage::Format_RGB32);
    line = QRect(dlg.summary_lbl->mapTo(&dlg, QPoint(0, 0)), dlg.summary_lbl->size());
    QWidget* cells = dlg.tbl->viewport();
    for (int r = 0; r < dlg.tbl->rowCount(); ++r) {
      // Row positions are relative to the table's viewport, so they are mapped from the viewport
      // and not from the table, whose header would shift them.
      const QRect row(0, dlg.tbl->rowViewportPosition(r), cells->width(), dlg.tbl->rowHeight(r));
      rows.push_back({dlg.tbl->item(r, 0)->text(), QRect(cells->mapTo(&dlg, row.topLeft()), row.size())});
    }
    return int(QDialog::Rejected);
  });
  f.ui()._btn_metraj_depodan_dus->click();
  ASSERT_FALSE(shot.isNull());
  EXPECT_TRUE(text.contains("Yetersiz stok: 1")) << text.toStdString();

  const QImage area = shot.copy(line);
  // The background is what fills most of the line.
  std::map<QRgb, int> counts;
  for (int y = 0; y < area.height(); ++y)
    for (int x = 0; x < area.width(); ++x) ++counts[area.pixel(x, y)];
  const QRgb background =
      std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) { return a.second < b.second; })->first;
  EXPECT_LT(qGray(background), 60) << "the dialog is dark";
  const auto any = [](QRgb) { return true; };
  // Red must lead both other channels by more than 60: (200, 100, 100) passes, while white and
  // greys, with equal channels, never do.
  const auto reddish = [](QRgb c) { return qRed(c) > qGreen(c) + 60 && qRed(c) > qBlue(c) + 60; };
  EXPECT_GE(best_contrast(area, background, any), 4.5) << "the summary text";
  // Checked separately, because the light part of the summary alone could satisfy the check above
  // while the red stayed unreadable.
  EXPECT_GE(best_contrast(area, background, reddish), 4.5) << "the shortage warning";

  // In the table the short row is marked in a red that reads; the covered rows are not.
  ASSERT_EQ(rows.size(), 3u);
  for (const auto& [name, place] : rows) {
    SCOPED_TRACE(name.toStdString());
    const QImage cells = shot.copy(place);
    // Each row is measured against its own ground, sampled just inside its top left corner, as a
    // row need not share the summary's background.
    const QRgb ground = cells.pixel(1, 1);
    if (name == "Anahtar") EXPECT_GE(best_contrast(cells, ground, reddish), 4.5);
    else EXPECT_EQ(best_contrast(cells, ground, reddish), 1.0);
  }
}
