// The stock tab's card form, barcode search and movement form as a user drives them: checks and
// their messages, the card and movement lists, what is stored and the ledger rows booked.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTableWidget>
#include <QCalendarWidget>
#include <QLocale>
#include <QTest>

#include <memory>

#include <QMessageBox>

#include "app/scripted_prompts.h"
#include "cad_engine/stock/movement_ledger.h"
#include "stock_fixture.h"

using namespace velkora;
using test::card;
using test::Record;

namespace {

// Each test calls open() first, which builds a stock tab with scripted prompts and a ledger
// database of its own. The helpers then set widgets and click buttons, and a test reads the
// outcome in four places: the cards and movements in the store, the text kept in the settings, the
// ledger rows and the boxes recorded by the prompts. Before open() tab_ and ledger_ are null, so
// no other helper may be used earlier.
class CardForm : public ::testing::Test {
 protected:
  // Prompts and ledger are in place before the tab is shown. The ledger callback looks at ledger_
  // when it runs, so it follows the member and not a copy. The tab belongs to the fixture; tab_
  // only points at it.
  ui::DepoTab& open(const std::vector<Record>& items, const std::vector<Record>& movements = {}) {
    ui::DepoTab& tab = fixture_.make(items, movements);
    tab.set_prompts(prompts_);
    ledger_ = std::make_unique<stock::StockMovementStore>(ledger_dir_.path() / "ledger.sqlite");
    tab.store().set_ledger([this]() -> stock::StockMovementStore& { return *ledger_; });
    test::DepoFixture::show_and_fill(tab);
    tab_ = &tab;
    return tab;
  }
  ui::DepoWidgets& w() { return tab_->widgets(); }
  // The live list, not a copy: tests erase cards through it to change the stock behind the form.
  // References into it do not survive a save that adds a card.
  std::vector<Record>& items() { return tab_->store()._stock_items; }
  // Newest first, so index 0 is the row booked last.
  std::vector<stock::StockMovementRow> rows() { return ledger_->query_page(); }
  // Reads the settings, not the lists in memory, so it tells what was really written. A missing
  // key gives an empty string.
  std::string stored(const char* key) { return tab_->store().settings().value(key).toString().toStdString(); }
  // The last box shown, as "kind|title|text".
  std::string last_box() {
    // The guard gives a readable mismatch where back() on an empty list would be undefined. Boxes
    // pile up over a test, so clear shown first when the same text could be left from an earlier
    // step.
    if (prompts_->shown.empty()) return "<none>";
    const auto& s = prompts_->shown.back();
    return s.kind + "|" + s.title.toStdString() + "|" + s.text.toStdString();
  }
  // Writes every field listed and saves nothing. Arguments left out reset price and minimum to 0
  // and the unit to "adet"; they do not keep what the form held.
  void fill(const QString& code, const QString& barcode, const QString& name, double qty, double price = 0,
            int min = 0, const QString& unit = "adet") {
    w().stock_code_edit->setText(code);
    w().stock_barcode_edit->setText(barcode);
    w().stock_name_edit->setText(name);
    w().stock_unit_combo->setCurrentText(unit);
    w().stock_qty_spin->setValue(qty);
    w().stock_price_spin->setValue(price);
    w().stock_min_spin->setValue(min);
  }
  void save() { w().btn_stock_save->click(); }
  void select(const std::string& id) { tab_->_stock_select_row_by_id(id); }
  // Leaves the date as it is. An omitted ref empties the field, which matters after a refused
  // movement, since that leaves its text behind.
  void move(const QString& type, double qty, double price = 0, const QString& ref = {}) {
    w().mov_type->setCurrentText(type);
    w().mov_qty->setValue(qty);
    w().mov_price->setValue(price);
    w().mov_ref->setText(ref);
    w().btn_mov_add->click();
  }
  // setText does not emit returnPressed, so the search has to be started by the button.
  void scan(const QString& barcode) {
    w().stock_barcode_edit->setText(barcode);
    w().btn_barcode_find->click();
  }

  test::DepoFixture fixture_;
  test::TempDir ledger_dir_;
  std::shared_ptr<test::ScriptedPrompts> prompts_ = std::make_shared<test::ScriptedPrompts>();
  // Declared after ledger_dir_ so that it is destroyed first, while the folder holding its
  // database still exists.
  std::unique_ptr<stock::StockMovementStore> ledger_;
  ui::DepoTab* tab_ = nullptr;
};

}  // namespace

TEST_F(CardForm, NewCardsAndTheNameRule) {
  open({card("I1", "A", "Lamba", 2, 0)});
  QSignalSpy changed(tab_, &ui::DepoTab::stock_changed);

  // A name of blanks counts as empty. The refusal must come before any change: no card, no signal.
  fill("K", "", "   ", 4);
  save();
  EXPECT_EQ(last_box(), "warning|Stok|Malzeme adı zorunludur.");
  EXPECT_EQ(items().size(), 1u);
  EXPECT_EQ(changed.count(), 0);

  // A name alone: everything else takes its default, no ledger row, the form is empty again.
  fill("", "", "  Kablo ", 0);
  save();
  ASSERT_EQ(items().size(), 2u);
  // A reference into the card vector, good only until the next card is added; the id is copied out
  // below for that reason.
  const Record& c = items()[1];
  // With no code typed, the trimmed name serves as the code.
  EXPECT_EQ(c["code"], "Kablo");
  EXPECT_EQ(c["name"], "Kablo");
  EXPECT_EQ(c["barcode"], "");
  EXPECT_EQ(c["unit"], "adet");
  EXPECT_EQ(c["price"], 0.0);
  EXPECT_EQ(c["min"], 0);
  EXPECT_EQ(c["qty"], 0.0);
  std::vector<std::string> keys;
  for (const auto& [k, v] : c.items()) keys.push_back(k);
  // The order counts too: records keep their keys as inserted, and this is the order the form
  // writes them in.
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "code", "barcode", "name", "unit", "price", "min", "qty"}));
  const std::string id = c["id"];
  EXPECT_EQ(id.size(), 21u);
  EXPECT_EQ(id[0], 'I');
  EXPECT_TRUE(rows().empty());
  EXPECT_EQ(changed.count(), 1);
  EXPECT_NE(stored("stock/items_v1").find("Kablo"), std::string::npos);
  // After a new card nothing is selected, so the next save creates another card and does not
  // overwrite this one.
  EXPECT_EQ(tab_->store()._stock_selected_id, "");
  EXPECT_EQ(w().stock_name_edit->text(), "");
  EXPECT_EQ(w().stock_table->rowCount(), 2);

  // A starting quantity books one receipt; the filters give way so the card is in the table.
  w().stock_low_only_cb->setChecked(true);
  // Either filter would hide the new card: "xyz" matches nothing in it, and 5 in stock is above
  // its minimum of 1.
  w().stock_search->setText("xyz");
  fill("M1", " 869 ", "Kutu", 5, 2.5, 1, "kutu");
  save();
  ASSERT_EQ(items().size(), 3u);
  EXPECT_EQ(items()[2]["barcode"], "869");
  EXPECT_EQ(items()[2]["unit"], "kutu");
  EXPECT_FALSE(w().stock_low_only_cb->isChecked());
  EXPECT_EQ(w().stock_search->text(), "");
  EXPECT_EQ(w().stock_table->rowCount(), 3);
  const auto r = rows();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].product_id, items()[2]["id"].get<std::string>());
  EXPECT_EQ(r[0].product_name_snapshot, "Kutu");
  EXPECT_EQ(r[0].movement_type, "IN");
  EXPECT_EQ(r[0].quantity, 5.0);
  EXPECT_EQ(r[0].unit_price_snapshot, 2.5);
  EXPECT_EQ(r[0].project_name, "");
  EXPECT_EQ(r[0].note, "Yeni kart (başlangıç miktarı)");
}

TEST_F(CardForm, UpdatesBookOnlyQuantityChanges) {
  Record extra = card("I1", "A", "Lamba", 5, 2, 10.0, "111");
  // A key the form has no field for, to show that saving rebuilds the record and does not merge
  // into it.
  extra["note"] = "eski";
  Record cable = card("I2", "C", "Kablo", 12.3456, 0, 1.0);
  cable["unit"] = "m";
  open({extra, cable});

  select("I1");
  EXPECT_EQ(tab_->store()._stock_selected_id, "I1");
  EXPECT_EQ(w().stock_name_edit->text(), "Lamba");
  EXPECT_EQ(w().stock_qty_spin->value(), 5.0);
  EXPECT_EQ(w().stock_min_spin->value(), 2);

  // Name and price only: no row; keys the form does not write are gone.
  w().stock_name_edit->setText("Lamba LED");
  w().stock_price_spin->setValue(12.0);
  save();
  EXPECT_TRUE(rows().empty());
  EXPECT_EQ(items()[0]["name"], "Lamba LED");
  EXPECT_FALSE(items()[0].contains("note"));
  // Unlike a new card, an updated one stays selected, so the next save edits it again.
  EXPECT_EQ(tab_->store()._stock_selected_id, "I1");
  EXPECT_EQ(w().stock_table->currentRow(), 0);

  // From 5 to 3 books 3 - 5 = -2. ADJUST rows carry a signed difference, while IN and OUT rows
  // hold a positive quantity. The price is the one saved just before, 12.
  w().stock_qty_spin->setValue(3);
  save();
  auto r = rows();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].movement_type, "ADJUST");
  EXPECT_EQ(r[0].quantity, -2.0);
  EXPECT_EQ(r[0].unit_price_snapshot, 12.0);
  EXPECT_EQ(r[0].note, "Kart güncelleme (miktar düzeltmesi)");
  EXPECT_EQ(items().size(), 2u);

  // A quantity with more decimals than the form shows is stored rounded, the rounding booked.
  select("I2");
  EXPECT_EQ(w().stock_qty_spin->value(), 12.35);
  EXPECT_EQ(w().stock_unit_combo->currentText(), "m");
  // Saved without an edit: the field holds 12.35 for a stored 12.3456, so 12.35 - 12.3456 = 0.0044
  // is booked. Without that row the ledger and the card would drift apart.
  save();
  r = rows();
  ASSERT_EQ(r.size(), 2u);
  EXPECT_NEAR(r[0].quantity, 0.0044, 1e-9);
  EXPECT_EQ(items()[1]["qty"], 12.35);

  // A selected card that disappeared comes back under its id.
  items().erase(items().begin() + 1);
  save();
  ASSERT_EQ(items().size(), 2u);
  EXPECT_EQ(items()[1]["id"], "I2");
  EXPECT_EQ(tab_->store()._stock_selected_id, "");
}

TEST_F(CardForm, BarcodeHeldByAnotherCard) {
  Record code_only = Record::object();
  code_only["id"] = "I3";
  code_only["code"] = "KOD3";
  code_only["barcode"] = "333";
  Record bare = Record::object();
  bare["id"] = "I4";
  bare["barcode"] = "444";
  // Two cards sharing a barcode (as an import may leave them) pass until one is saved with it.
  open({card("I1", "A", "Lamba", 1, 0, 0, " 111 "), card("I2", "B", "Priz", 1, 0, 0, "111"), code_only, bare});

  // I1 holds " 111 " and I2 "111"; they clash because barcodes are compared trimmed. The box names
  // Priz, the other card, as a card never clashes with itself.
  select("I1");
  save();
  EXPECT_EQ(last_box(), "warning|Stok|Bu barkod başka bir kartta kayıtlı.\nKart: Priz");

  // The box names the holder by its name, else its code, else a dash: I3 has only a code, I4 has
  // neither.
  struct Case {
    const char* barcode;
    const char* box;
  } cases[] = {{" 333", "warning|Stok|Bu barkod başka bir kartta kayıtlı.\nKart: KOD3"},
               {"444 ", "warning|Stok|Bu barkod başka bir kartta kayıtlı.\nKart: —"}};
  for (const Case& c : cases) {
    // Drops the selection, so the save is judged as a new card and not as an edit of I1.
    tab_->_stock_clear_form();
    fill("", c.barcode, "Yeni", 0);
    save();
    EXPECT_EQ(last_box(), c.box);
  }
  EXPECT_EQ(items().size(), 4u);

  // Its own barcode, trimmed, passes.
  prompts_->shown.clear();
  select("I3");
  w().stock_barcode_edit->setText("  333  ");
  w().stock_name_edit->setText("Üç");
  save();
  EXPECT_TRUE(prompts_->shown.empty());
  EXPECT_EQ(items()[2]["name"], "Üç");
  EXPECT_EQ(items()[2]["barcode"], "333");
}

TEST_F(CardForm, DeleteAsksAndKeepsTheLedger) {
  Record m1 = Record::object();
  m1["item_id"] = "I1";
  Record m2 = Record::object();
  m2["item_id"] = "I2";
  open({card("I1", "A", "Lamba", 5, 0), card("I2", "B", "Priz", 1, 0)}, {m1, m2});
  // Booked straight into the ledger, because the cards given to open() book nothing themselves.
  ledger_->append("I1", "Lamba", "IN", 5, 1);

  w().btn_stock_delete->click();
  EXPECT_EQ(last_box(), "information|Stok|Silmek için bir kart seçin.");

  select("I1");
  w().btn_stock_delete->click();  // answered No
  EXPECT_EQ(last_box(), "question|Sil|Seçili stok kartı silinsin mi?");
  EXPECT_EQ(items().size(), 2u);

  // One queued answer serves one question; with none queued the prompt answers No, as in the step
  // above.
  prompts_->answers.push_back(true);
  w().btn_stock_delete->click();
  ASSERT_EQ(items().size(), 1u);
  EXPECT_EQ(items()[0]["id"], "I2");
  // The deleted card's movements leave the tab's own list with it, while the ledger row checked at
  // the end stays as history.
  ASSERT_EQ(tab_->store()._stock_movements.size(), 1u);
  EXPECT_EQ(tab_->store()._stock_movements[0]["item_id"], "I2");
  EXPECT_EQ(tab_->store()._stock_selected_id, "");
  EXPECT_EQ(w().stock_name_edit->text(), "");
  EXPECT_EQ(w().stock_table->rowCount(), 1);
  EXPECT_EQ(stored("stock/items_v1").find("Lamba"), std::string::npos);
  EXPECT_EQ(rows().size(), 1u);
}

TEST_F(CardForm, ReceiptsAndIssues) {
  open({card("I1", "A", "Lamba", 2, 0)});
  // A fixed date, so that the whole movement record can be compared as text below.
  w().mov_date->setDate(QDate(2026, 3, 4));

  move("Giriş", 1);
  EXPECT_EQ(last_box(), "information|Hareket|Önce bir stok kartı seçin.");

  select("I1");
  move("Giriş", 3, 1.5, "  Okul  ");
  EXPECT_EQ(items()[0]["qty"], 5.0);
  ASSERT_EQ(tab_->store()._stock_movements.size(), 1u);
  // Compares key order and number form as well: qty is 3.0, not 3. The id is generated, so it is
  // taken from the record itself.
  EXPECT_EQ(tab_->store()._stock_movements[0].dump(),
            R"({"date":"2026-03-04","item_id":"I1","item_code":"A","type":"Giriş","qty":3.0,"unit_price":1.5,"ref":"Okul","id":")" +
                stock::field_text(tab_->store()._stock_movements[0], "id") + R"("})");
  EXPECT_EQ(w().mov_ref->text(), "");
  EXPECT_EQ(w().stock_qty_spin->value(), 5.0);  // the card stays selected and shown
  auto r = rows();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].movement_type, "IN");
  EXPECT_EQ(r[0].quantity, 3.0);
  EXPECT_EQ(r[0].unit_price_snapshot, 1.5);
  EXPECT_EQ(r[0].project_name, "Okul");
  EXPECT_EQ(r[0].note, "");
  EXPECT_NE(stored("stock/movements_v1").find("Okul"), std::string::npos);

  // All of the stock may go; one unit more is refused and changes nothing.
  move("Çıkış", 5);
  EXPECT_EQ(items()[0]["qty"], 0.0);
  EXPECT_EQ(rows()[0].movement_type, "OUT");
  EXPECT_EQ(rows()[0].quantity, 5.0);
  prompts_->shown.clear();
  // Stock is 0, so even 0.01 is too much. The check comes before any change, and the description
  // stays for another try, whereas an accepted movement clears it.
  move("Çıkış", 0.01, 0, "Fazla");
  EXPECT_EQ(last_box(), "warning|Hareket|Yetersiz stok.");
  EXPECT_EQ(items()[0]["qty"], 0.0);
  EXPECT_EQ(w().mov_ref->text(), "Fazla");
  EXPECT_EQ(tab_->store()._stock_movements.size(), 2u);
  EXPECT_EQ(rows().size(), 2u);

  // The card went away behind the form's back.
  items().clear();
  move("Giriş", 1);
  EXPECT_EQ(last_box(), "warning|Hareket|Stok kartı bulunamadı.");
  EXPECT_EQ(rows().size(), 2u);
}

TEST_F(CardForm, ScanningFindsAndBooks) {
  open({card("I1", "A", "Lamba", 1, 0, 2.0, "111"), card("I2", "B", "Priz", 9, 5, 0, "222")});

  scan(" 999 ");
  EXPECT_EQ(last_box(), "information|Barkod|999 barkodu için kart bulunamadı.");

  // Without booking on scan, a hit only selects the card and fills the form.
  scan("222");
  EXPECT_EQ(tab_->store()._stock_selected_id, "I2");
  EXPECT_EQ(w().stock_name_edit->text(), "Priz");
  EXPECT_TRUE(rows().empty());

  // Hidden by the critical-only filter: not found.
  w().stock_low_only_cb->setChecked(true);
  scan("111");
  EXPECT_EQ(last_box(), "information|Barkod|111 barkodu için kart bulunamadı.");
  w().stock_low_only_cb->setChecked(false);

  // Booking on scan: the scan's type and quantity, the barcode in the description.
  w().scan_auto_apply_cb->setChecked(true);
  // The scan type is left at its default, an issue: 1 - 1 = 0. The scan's type is also copied into
  // the movement form.
  w().scan_auto_qty->setValue(1);
  scan("111");
  EXPECT_EQ(items()[0]["qty"], 0.0);
  auto r = rows();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].movement_type, "OUT");
  EXPECT_EQ(r[0].project_name, "Barkod okutma: 111");
  EXPECT_EQ(tab_->store()._stock_movements[0]["ref"], "Barkod okutma: 111");
  EXPECT_EQ(w().mov_type->currentText(), "Çıkış");

  // A refused scan keeps its text; the next one joins after it.
  scan("111");
  EXPECT_EQ(last_box(), "warning|Hareket|Yetersiz stok.");
  EXPECT_EQ(w().mov_ref->text(), "Barkod okutma: 111");
  w().scan_auto_type->setCurrentText("Giriş");
  scan("111");
  EXPECT_EQ(items()[0]["qty"], 1.0);
  EXPECT_EQ(rows()[0].project_name, "Barkod okutma: 111 | Barkod okutma: 111");
  EXPECT_EQ(rows().size(), 2u);

  // Enter in the barcode field scans too.
  w().stock_barcode_edit->setText("222");
  // Booking on scan is still on with type "Giriş" and quantity 1, so 9 becomes 10.
  emit w().stock_barcode_edit->returnPressed();
  EXPECT_EQ(items()[1]["qty"], 10.0);
}

TEST_F(CardForm, GeneratedBarcodeGoesIntoTheFieldOnly) {
  open({});
  w().btn_barcode_generate->click();
  const QString b = w().stock_barcode_edit->text();
  EXPECT_EQ(b.size(), 17);
  EXPECT_TRUE(items().empty());
}

TEST_F(CardForm, NothingWrittenWhileATourRuns) {
  open({card("I1", "A", "Lamba", 2, 0)});
  // With both hooks answering true, changes reach the lists in memory but neither the settings nor
  // the ledger.
  tab_->store().set_tour_hooks({[] { return true; }, [] { return true; }});
  const std::string before_items = stored("stock/items_v1");
  const std::string before_moves = stored("stock/movements_v1");
  QSignalSpy changed(tab_, &ui::DepoTab::stock_changed);

  // A starting quantity of 4 would book a receipt outside a tour, so the empty ledger at the end
  // covers the card form as well as the movement.
  fill("D", "", "Demo", 4);
  save();
  select("I1");
  move("Giriş", 1);
  EXPECT_EQ(items().size(), 2u);
  EXPECT_EQ(items()[0]["qty"], 3.0);
  // One signal for the saved card and one for the movement: views still refresh during a tour.
  EXPECT_EQ(changed.count(), 2);
  EXPECT_EQ(stored("stock/items_v1"), before_items);
  EXPECT_EQ(stored("stock/movements_v1"), before_moves);
  EXPECT_TRUE(rows().empty());
}

TEST_F(CardForm, DeletingACardIsAskedAsAQuestion) {
  open({card("I1", "A", "Lamba", 5, 0)});
  // Replaces the scripted prompts with real message boxes, since the icon can only be seen on a
  // real one.
  tab_->set_prompts(std::make_shared<ui::QtPrompts>());
  select("I1");
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QString text;
  // Must be set up before the click, which does not return until the box is closed. Rejecting the
  // box counts as No, so the card stays.
  test::on_next_box([&](QMessageBox& box) {
    icon = box.icon();
    text = box.text();
    box.reject();
  });
  w().btn_stock_delete->click();
  EXPECT_EQ(icon, QMessageBox::Question);
  EXPECT_EQ(text, "Seçili stok kartı silinsin mi?");
  EXPECT_EQ(items().size(), 1u);
}

// Prices and quantities typed key by key, as a Turkish user writes them: comma or point before
// the decimals, never a comma between thousands; what the field shows back reads the same way.
TEST_F(CardForm, TypedNumbersTakeCommaOrPointAsTheDecimalMark) {
  open({});
  // A comma makes the points before it thousands: "1.234,5" is 1234.5. A point alone is the
  // decimal mark even with three digits after it: "1.000" is 1, not 1000.
  const struct {
    const char* price;
    const char* qty;
    double want_price, want_qty;
  } cases[] = {{"12,5", "3,75", 12.5, 3.75},
               {"12.5", "1250.25", 12.5, 1250.25},
               {"1.234,5", "1.000", 1234.5, 1.0},
               {"1.234.567,89", "0,5", 1234567.89, 0.5}};
  for (const auto& c : cases) {
    fill("", "", QStringLiteral("Kablo %1").arg(c.price), 0);
    for (auto [spin, text] : {std::pair{w().stock_price_spin, c.price}, std::pair{w().stock_qty_spin, c.qty}}) {
      spin->setFocus();
      // Typing then replaces the whole text; otherwise the digits would mix with the value already
      // shown. Keys are sent because setValue would bypass the parsing under test.
      spin->selectAll();
      QTest::keyClicks(spin, QString::fromUtf8(text));
    }
    save();
    ASSERT_FALSE(items().empty()) << c.price;
    EXPECT_EQ(items().back()["price"], c.want_price) << c.price;
    EXPECT_EQ(items().back()["qty"], c.want_qty) << c.qty;
  }
  // Saving a new card empties the form, so the last one is loaded again to see how its numbers are
  // shown.
  select(items().back()["id"]);
  EXPECT_EQ(w().stock_price_spin->text(), QStringLiteral("1.234.567,89 ₺"));
  EXPECT_EQ(w().stock_qty_spin->text(), QStringLiteral("0,50"));
  // Saved again unchanged, the shown texts give back the same card.
  save();
  EXPECT_EQ(items().back()["price"], 1234567.89);
  EXPECT_EQ(items().back()["qty"], 0.5);

  // Whole numbers show Turkish thousands and read them back.
  w().stock_min_spin->setFocus();
  w().stock_min_spin->selectAll();
  // In a whole-number field the point can only separate thousands, so "12.500" is 12500, where a
  // decimal field would read 12.5.
  QTest::keyClicks(w().stock_min_spin, QStringLiteral("12.500"));
  // Turns the typed text into the value now, without waiting for the field to lose focus.
  w().stock_min_spin->interpretText();
  EXPECT_EQ(w().stock_min_spin->value(), 12500);
  EXPECT_EQ(w().stock_min_spin->text(), QStringLiteral("12.500"));
}

// The movement form's date reads dd.MM.yyyy and its calendar speaks Turkish; the stored date
// stays yyyy-MM-dd.
TEST_F(CardForm, MovementDatesReadTheTurkishWay) {
  open({card("I1", "A", "Lamba", 2, 0)});
  w().mov_date->setDate(QDate(2027, 1, 5));
  EXPECT_EQ(w().mov_date->text(), QStringLiteral("05.01.2027"));
  // The calendar exists only while the date field has its popup enabled; otherwise this pointer is
  // null.
  const QLocale cal = w().mov_date->calendarWidget()->locale();
  EXPECT_EQ(cal.monthName(1), QStringLiteral("Ocak"));
  EXPECT_EQ(cal.dayName(1), QStringLiteral("Pazartesi"));
  select("I1");
  move("Giriş", 1);
  ASSERT_FALSE(tab_->store()._stock_movements.empty());
  EXPECT_EQ(tab_->store()._stock_movements.front()["date"], "2027-01-05");
  // The table turns the stored 2027-01-05 back into the form's day-first order.
  EXPECT_EQ(w().mov_table->item(0, 0)->text(), QStringLiteral("05.01.2027"));
}
