// Deducting a takeoff from the stock tab: the matching dialog as it is built, what a confirmed
// deduction changes (cards, movements, links, ledger rows) and what it leaves alone, the PDF
// offer, the summary, the tour, and a stock that cannot be written.
#include <gtest/gtest.h>

#include <QDate>
#include <QDir>
#include <QRegularExpression>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>

#include <filesystem>
#include <memory>

#include "app/scripted_prompts.h"
#include "cad_engine/stock/movement_ledger.h"
#include "cad_engine/ui/stock/dxf_stock_match_dialog.h"
#include "stock_fixture.h"
#include "support/small_tmpfs.h"

using namespace velkora;
using test::card;
using test::Record;
using ui::DxfStockMatchDialog;

namespace {

Record totals(const char* json) { return Record::parse(json); }

const char* const kTwoOnOneCard = R"({"A": {"kind": "symbol", "unit": "adet", "total": 6},
                                       "B": {"kind": "symbol", "unit": "adet", "total": 6}})";

class Deduction : public ::testing::Test {
 protected:
  ui::DepoTab& open(const std::vector<Record>& items, const char* links = nullptr) {
    ui::DepoTab& tab = fixture_.make(items);
    tab.set_prompts(prompts_);
    ledger_ = std::make_unique<stock::StockMovementStore>(ledger_dir_.path() / "ledger.sqlite");
    tab.store().set_ledger([this]() -> stock::StockMovementStore& { return *ledger_; });
    if (links) tab.store().settings().setValue("stock/dxf_match_v1", QString::fromUtf8(links));
    tab_ = &tab;
    return tab;
  }
  // Answers the matching dialog with "Depodan düş + PDF" (or Vazgeç), keeping what it showed.
  void answer_dialog(bool deduct) {
    prompts_->dialogs.push_back([this, deduct](QDialog& d) {
      auto& dlg = dynamic_cast<DxfStockMatchDialog&>(d);
      summary_ = dlg.summary_lbl->text().toStdString();
      for (int r = 0; r < dlg.tbl->rowCount(); ++r) {
        std::vector<std::string> row;
        for (int c = 0; c < dlg.tbl->columnCount(); ++c) row.push_back(dlg.tbl->item(r, c)->text().toStdString());
        shown_rows_.push_back(row);
      }
      if (deduct) dlg.deduct_btn->click(); else dlg.cancel_btn->click();
      return dlg.result();
    });
  }
  std::vector<Record>& items() { return tab_->store()._stock_items; }
  std::vector<Record>& movements() { return tab_->store()._stock_movements; }
  std::string links() { return platform::json_dump(tab_->store().dxf_matches(), -1); }
  const test::ScriptedPrompts::Shown& last() { return prompts_->shown.back(); }

  test::DepoFixture fixture_;
  test::TempDir ledger_dir_;
  test::TempDir out_dir_;
  std::shared_ptr<test::ScriptedPrompts> prompts_ = std::make_shared<test::ScriptedPrompts>();
  std::unique_ptr<stock::StockMovementStore> ledger_;
  ui::DepoTab* tab_ = nullptr;
  std::string summary_;
  std::vector<std::vector<std::string>> shown_rows_;
};

}  // namespace

TEST_F(Deduction, NothingToDeductOrNoStock) {
  ui::DepoTab& empty_stock = open({});
  EXPECT_EQ(empty_stock.run_dxf_deduction(totals(kTwoOnOneCard)), 0);
  EXPECT_EQ(last().kind, "warning");
  EXPECT_EQ(last().text, "Depo boş. Önce ürün kartları oluşturun, sonra DXF eşleştirmesini deneyin.");
  for (const char* t : {"{}", "[1]", "null"}) {
    EXPECT_EQ(empty_stock.run_dxf_deduction(totals(t)), 0);
    EXPECT_EQ(last().kind, "information");
    EXPECT_EQ(last().text, "DXF metrajda düşülecek kalem yok.\nÖnce 'Hesapla' butonu ile metraj hesaplayın.");
  }
  EXPECT_EQ(prompts_->count("exec_dialog"), 0u);
}

TEST(DxfStockMatchDialogRows, SortedRowsWithLinksSuggestionsAndPrices) {
  const std::vector<Record> items = {card("p", "PRIZ", "Priz beyaz", 10, 0, 1234.5), card("k", "", "Kablo NYM", 5, 0, 2.0)};
  const Record t = totals(R"({"priz 2'li": {"total": 6}, "Kablo": {"kind": "cable", "unit": "m", "total": 7.5},
                              "Anahtar": {"total": 2}, "Eski": {"total": 1}, "Sıfır": {"total": 0},
                              "B": {"total": 6}})");
  const Record stored = Record::parse(R"({"Kablo": "k", "Eski": "deleted", "B": "p"})");
  DxfStockMatchDialog d(t, items, stored);
  ASSERT_EQ(d.tbl->rowCount(), 5);  // the total of 0 gets no row
  const auto text = [&](int r, int c) { return d.tbl->item(r, c)->text().toStdString(); };
  // By lower-cased name: anahtar, b, eski, kablo, priz 2'li.
  EXPECT_EQ(text(0, 0), "Anahtar");
  EXPECT_EQ(text(0, 4), "(eşleştirilmemiş)");
  EXPECT_EQ(text(0, 5), "—");
  EXPECT_EQ(text(2, 4), "(eşleşme bulunamadı)");  // a stored link to a card that is gone
  EXPECT_EQ(text(2, 6), "0.00 ₺");
  EXPECT_EQ(text(3, 2), "7.50");
  EXPECT_EQ(text(3, 4), "Kablo NYM");
  EXPECT_EQ(text(4, 4), "[PRIZ] Priz beyaz");     // suggested: "priz" lies in "priz2li"
  EXPECT_EQ(text(4, 5), "1234.50 ₺");
  EXPECT_EQ(text(4, 6), "7,407.00 ₺");
  // 7.5 m wanted of 5: the row is red; 6 + 6 of 10 on one card are each within the card.
  EXPECT_EQ(d.tbl->item(3, 0)->background().color(), QColor(0x45, 0x0a, 0x0a));
  EXPECT_NE(d.tbl->item(1, 0)->background().color(), QColor(0x45, 0x0a, 0x0a));
  EXPECT_EQ(d.summary_lbl->text().toStdString(),
            "Eşleşen: 4 · Eşleşmeyen: 1 · Toplam tutar: 14,829.00 ₺ · <span style='color:#f87171'>Yetersiz stok: 1</span>");
  EXPECT_EQ(platform::json_dump(d.matches(), -1), R"({"B": "p", "Eski": "deleted", "Kablo": "k", "priz 2'li": "p"})");
  EXPECT_TRUE(d.deduct_btn->isDefault());
}

TEST_F(Deduction, CancellingChangesNothing) {
  ui::DepoTab& tab = open({card("c1", "PRZ", "Priz", 10, 0)}, R"({"A": "c1"})");
  const std::string before = links();
  answer_dialog(false);
  EXPECT_EQ(tab.run_dxf_deduction(totals(kTwoOnOneCard), "plan.dxf"), 0);
  EXPECT_EQ(items()[0]["qty"], 10);
  EXPECT_TRUE(movements().empty());
  EXPECT_EQ(links(), before);
  EXPECT_TRUE(ledger_->query_page().empty());
  EXPECT_EQ(last().kind, "exec_dialog");  // no summary after a cancel
}

TEST_F(Deduction, ConfirmedDeductionBooksWholeLinesInTotalsOrder) {
  ui::DepoTab& tab = open({card("c1", "PRZ", "Priz", 10, 0, 2.5), card("c2", "ANH", "Anahtar", 3, 0, 4.0)},
                          R"({"A": "c1", "B": "c1", "Other drawing": "c2", "Stale": "gone"})");
  QSignalSpy changed(&tab, &ui::DepoTab::stock_changed);
  answer_dialog(true);
  prompts_->saves.push_back(QString::fromStdString((out_dir_ / "rapor").string()));
  const Record t = totals(R"({"B": {"total": 6}, "A": {"total": 6}, "Anahtar": {"total": 3},
                              "Stale": {"total": 1}, "Nothing": {"total": 2}})");
  EXPECT_EQ(tab.run_dxf_deduction(t, "Kat 1.dxf", "  "), 2);

  // B comes first in the totals and takes 6 of 10; A finds 4 and is short. "Anahtar" had no link
  // and was suggested (its name equals a card's name), which is now stored beside the others.
  EXPECT_EQ(items()[0]["qty"], 4.0);
  EXPECT_EQ(items()[1]["qty"], 0.0);
  EXPECT_EQ(links(), R"({"A": "c1", "B": "c1", "Other drawing": "c2", "Stale": "gone", "Anahtar": "c2"})");
  ASSERT_EQ(movements().size(), 2u);
  EXPECT_EQ(platform::json_dump(movements()[1], -1),
            R"({"date": ")" + QDate::currentDate().toString("yyyy-MM-dd").toStdString() +
                R"(", "item_id": "c1", "item_code": "PRZ", "type": "Çıkış", "qty": 6.0, "unit_price": 2.5, "ref": "DXF: Kat 1.dxf", "id": ")" +
                stock::field_text(movements()[1], "id") + R"("})");
  EXPECT_NE(stock::field_text(movements()[0], "id"), stock::field_text(movements()[1], "id"));
  EXPECT_EQ(movements()[0]["item_id"], "c2");  // the newest at the front
  EXPECT_EQ(changed.count(), 1);

  const auto rows = ledger_->query_page();  // newest first
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1].product_id, "c1");
  EXPECT_EQ(rows[1].movement_type, "OUT");
  EXPECT_DOUBLE_EQ(rows[1].quantity, 6.0);
  EXPECT_DOUBLE_EQ(rows[1].total_price, 15.0);
  EXPECT_EQ(rows[1].project_name, "Kat 1");  // a blank project name: the drawing's stem
  EXPECT_EQ(rows[0].product_name_snapshot, "Anahtar");
  EXPECT_LT(rows[1].id, rows[0].id);

  // The PDF offer: default name in the report folder, ".pdf" added to the chosen name.
  const auto& offer = prompts_->shown[prompts_->shown.size() - 2];
  EXPECT_EQ(offer.kind, "save_file");
  EXPECT_EQ(offer.title, "Düşüm raporu — PDF kaydet (stok düşüldü)");
  EXPECT_TRUE(offer.text.contains(QRegularExpression("/dxf_dusum_Kat_1.dxf_\\d{8}_\\d{4}\\.pdf$"))) << offer.text.toStdString();
  const std::string pdf = (out_dir_ / "rapor.pdf").string();
  EXPECT_TRUE(std::filesystem::exists(pdf));
  EXPECT_EQ(last().title, "Depodan düş — tamamlandı");
  EXPECT_EQ(last().text.toStdString(), "✔ Düşülen kalem: 2\n• Eşleştirme yok (atlandı): 2\n"
                                       "⚠ Yetersiz stok (atlandı): 1\n\n📄 PDF rapor: " + pdf);
}

TEST_F(Deduction, WhatTheSummarySaysWithoutAPdf) {
  ui::DepoTab& tab = open({card("c1", "PRZ", "Priz", 1, 0)}, R"({"A": "c1"})");
  QSignalSpy changed(&tab, &ui::DepoTab::stock_changed);
  // Nothing can be applied: the links are stored all the same, nothing is saved, no PDF offered.
  answer_dialog(true);
  EXPECT_EQ(tab.run_dxf_deduction(totals(R"({"A": {"total": 2}, "Priz": {"total": 3}})")), 0);
  EXPECT_EQ(links(), R"({"A": "c1", "Priz": "c1"})");
  EXPECT_EQ(changed.count(), 0);
  EXPECT_EQ(prompts_->count("save_file"), 0u);
  EXPECT_EQ(last().text.toStdString(), "✔ Düşülen kalem: 0\n⚠ Yetersiz stok (atlandı): 2");
  ASSERT_EQ(items()[0]["qty"], 1);

  // The save dialog cancelled, then a PDF that cannot be written: the deduction stands.
  answer_dialog(true);
  EXPECT_EQ(tab.run_dxf_deduction(totals(R"({"Priz": {"total": 1}})")), 1);
  EXPECT_EQ(last().text.toStdString(), "✔ Düşülen kalem: 1\n\nPDF kaydedilmedi (stok düşümü uygulandı).");
  items()[0]["qty"] = 5;
  answer_dialog(true);
  test::write_file(out_dir_ / "a_file", "x");
  prompts_->saves.push_back(QString::fromStdString((out_dir_ / "a_file" / "r.PDF").string()));
  EXPECT_EQ(tab.run_dxf_deduction(totals(R"({"Priz": {"total": 1}})")), 1);
  EXPECT_TRUE(last().text.startsWith("✔ Düşülen kalem: 1\n\n⚠ PDF üretilemedi: ")) << last().text.toStdString();
  EXPECT_EQ(ledger_->query_page().size(), 2u);
}

TEST_F(Deduction, DuringATour) {
  ui::DepoTab& tab = open({card("c1", "PRZ", "Priz", 10, 0)}, R"({"A": "c1"})");
  std::vector<std::string> events;
  tab.store().set_tour_hooks({[] { return true; }, [] { return true; }});
  tab.set_tour_event([&](const std::string& e) { events.push_back(e); });
  answer_dialog(true);
  EXPECT_EQ(tab.run_dxf_deduction(totals(R"({"A": {"total": 20}})"), "", "Velkora Ogrenim"), 0);
  EXPECT_TRUE(events.empty());  // nothing was deducted
  answer_dialog(true);
  EXPECT_EQ(tab.run_dxf_deduction(totals(R"({"A": {"total": 4}})"), "", "Velkora Ogrenim"), 1);
  EXPECT_EQ(events, std::vector<std::string>{"deduction_done"});
  EXPECT_EQ(prompts_->count("save_file"), 0u);
  EXPECT_TRUE(last().text.endsWith("\n\nÖğrenim modu: PDF kaydı atlandı (stok düşümü uygulandı)."));
  EXPECT_EQ(items()[0]["qty"], 6.0);         // in memory, for the tour
  EXPECT_TRUE(ledger_->query_page().empty());  // the tour's demo blocks ledger rows
}

// The lists are saved before the ledger hears of the movements. When they cannot be written the
// deduction is taken back: the cards, the movement list and the ledger all stay as they were.
TEST_F(Deduction, AStockThatCannotBeWrittenTakesTheDeductionBack) {
  ui::DepoTab& tab = open({card("c1", "PRZ", "Priz", 10, 0)}, R"({"A": "c1"})");
  tab.store()._stock_movements.push_back(Record::parse(R"({"date": "2024-01-01", "item_id": "c1", "type": "Giriş"})"));
  const QString file = tab.store().settings().fileName();
  ASSERT_TRUE(QFile::remove(file));
  ASSERT_TRUE(QDir().mkpath(file));  // the settings file's place is taken by a folder
  answer_dialog(true);
  EXPECT_EQ(tab.run_dxf_deduction(totals(R"({"A": {"total": 4}})"), "plan.dxf"), 0);
  EXPECT_EQ(last().kind, "warning");
  EXPECT_TRUE(last().text.startsWith("Stok listesi diske yazılamadı; düşüm geri alındı.")) << last().text.toStdString();
  EXPECT_EQ(items()[0]["qty"], 10);
  ASSERT_EQ(movements().size(), 1u);
  EXPECT_EQ(movements()[0]["type"], "Giriş");
  EXPECT_TRUE(ledger_->query_page().empty());
  EXPECT_EQ(prompts_->count("save_file"), 0u);

  // The obstacle goes: the next deduction is judged by its own save, not by the failed one.
  ASSERT_TRUE(QDir(file).removeRecursively());
  answer_dialog(true);
  EXPECT_EQ(tab.run_dxf_deduction(totals(R"({"A": {"total": 4}})"), "plan.dxf"), 1);
  EXPECT_EQ(items()[0]["qty"], 6);
  EXPECT_EQ(movements().size(), 2u);
  EXPECT_EQ(ledger_->query_page().size(), 1u);
  EXPECT_TRUE(tab.store().stored_lists_match());
}

// The settings folder on a full disk: the deduction is taken back, the file on disk stays as it
// was, and the stock tab tells once that changes are kept in memory only. With room again the
// next deduction goes through.
TEST_F(Deduction, AFullDiskTakesTheDeductionBackKeepsTheFileAndWarnsOnce) {
  test::SmallTmpfs disk(128);
  if (!disk.mounted()) GTEST_SKIP() << "a small file system cannot be mounted here";
  const QString file = QString::fromStdString((disk / "Marlune.ini").string());
  {
    QSettings s(file, QSettings::IniFormat);
    s.setIniCodec("UTF-8");
    s.setValue("stock/items_v1", QString::fromStdString(platform::json_dump(Record(std::vector<Record>{card("c1", "PRZ", "Priz", 10, 0)}), -1)));
    s.setValue("stock/dxf_match_v1", QStringLiteral(R"({"A": "c1"})"));
  }
  auto settings = std::make_unique<QSettings>(file, QSettings::IniFormat);
  settings->setIniCodec("UTF-8");
  ui::DepoTab tab(nullptr, std::move(settings));
  tab.set_prompts(prompts_);
  ledger_ = std::make_unique<stock::StockMovementStore>(ledger_dir_.path() / "ledger.sqlite");
  tab.store().set_ledger([this]() -> stock::StockMovementStore& { return *ledger_; });
  tab_ = &tab;
  const std::string old = test::read_file(disk / "Marlune.ini");
  const auto warnings_titled = [&](const char* title) {
    int n = 0;
    for (const auto& s : prompts_->shown) n += s.title == QString::fromUtf8(title) ? 1 : 0;
    return n;
  };
  const auto taken_back = [&] {
    int n = 0;
    for (const auto& s : prompts_->shown) n += s.text.startsWith("Stok listesi diske yazılamadı; düşüm geri alındı.") ? 1 : 0;
    return n;
  };

  disk.fill(0);
  for (int attempt = 0; attempt < 2; ++attempt) {
    answer_dialog(true);
    EXPECT_EQ(tab.run_dxf_deduction(totals(R"({"A": {"total": 4}})"), "plan.dxf"), 0);
    QApplication::processEvents();
    EXPECT_EQ(taken_back(), attempt + 1);
    EXPECT_EQ(items()[0]["qty"], 10);
    EXPECT_TRUE(movements().empty());
  }
  EXPECT_EQ(test::read_file(disk / "Marlune.ini"), old);
  EXPECT_EQ(warnings_titled("Depo kaydedilemedi"), 1);
  EXPECT_TRUE(ledger_->query_page().empty());

  disk.drain();
  answer_dialog(true);
  EXPECT_EQ(tab.run_dxf_deduction(totals(R"({"A": {"total": 4}})"), "plan.dxf"), 1);
  EXPECT_EQ(items()[0]["qty"], 6);
  EXPECT_TRUE(tab.store().stored_lists_match());
  EXPECT_EQ(ledger_->query_page().size(), 1u);
  EXPECT_EQ(warnings_titled("Depo kaydedilemedi"), 1);
}
