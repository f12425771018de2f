// The stock tab's card form (create, update, delete, barcodes) and movement form (receipts and
// issues by hand or by scanning), with the ledger rows they book.
#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTableView>

#include <algorithm>
#include <cmath>

#include "cad_engine/stock/barcode.h"
#include "cad_engine/ui/prompts.h"
#include "cad_engine/ui/stock/inventory_table.h"
#include "cad_engine/ui/stock/stock_tab.h"

namespace velkora::ui {

namespace {

QString qs(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<int>(s.size())); }
std::string trimmed(const QString& s) { return stock::trim_text(s.toStdString()); }

const QString kStockTitle = QStringLiteral("Stok");
const QString kMoveTitle = QStringLiteral("Hareket");
const QString kIn = QStringLiteral("Giriş");

// Index of the first card whose id, as text, equals `id`; -1 when there is none.
int find_card(const std::vector<stock::Record>& items, const std::string& id) {
  for (std::size_t i = 0; i < items.size(); ++i)
    if (stock::field_text(items[i], "id") == id) return static_cast<int>(i);
  return -1;
}

// A quantity as stored; texts that are not numbers count as nothing in stock.
double card_qty(const stock::Record& card) { return stock::field_number(card, "qty").value_or(0.0); }

// How the barcode warning names a card: its name, else its code, else a dash.
std::string card_label(const stock::Record& card) {
  if (card.is_object() && card.contains("name")) return stock::field_text(card, "name");
  if (card.is_object() && card.contains("code")) return stock::field_text(card, "code");
  return "—";
}

std::string row_cell(const InventoryTableView* t, int row, int col) {
  return stock::trim_text(t->inventory()->cell_text(row, col));
}

}  // namespace

void DepoTab::set_prompts(std::shared_ptr<Prompts> prompts) { prompts_ = std::move(prompts); }

Prompts& DepoTab::prompts() {
  if (!prompts_) prompts_ = std::make_shared<QtPrompts>();
  return *prompts_;
}

// Creates or updates the card shown in the form. The checks come first and return before the store
// is touched; then the card is written and saved, its quantity change is booked, and the tables
// are rebuilt from the new state.
void DepoTab::_stock_save_or_update() {
  DepoWidgets& w = w_;
  stock::StockStore& st = *store_;
  std::string code = trimmed(w.stock_code_edit->text());
  const std::string barcode = trimmed(w.stock_barcode_edit->text());
  const std::string name = trimmed(w.stock_name_edit->text());
  if (name.empty()) {
    prompts().warning(this, kStockTitle, QStringLiteral("Malzeme adı zorunludur."));
    return;
  }
  if (code.empty()) code = name;

  const std::string selected = st._stock_selected_id;
  // A blank barcode is not compared, so several cards may go without one. The selected card is
  // passed over, otherwise saving it with its own barcode would be refused.
  if (!barcode.empty()) {
    for (const stock::Record& other : st._stock_items) {
      if (!selected.empty() && stock::field_text(other, "id") == selected) continue;
      if (stock::trim_text(stock::field_text(other, "barcode")) != barcode) continue;
      prompts().warning(this, kStockTitle,
                        QStringLiteral("Bu barkod başka bir kartta kayıtlı.\nKart: ") + qs(card_label(other)));
      return;
    }
  }

  std::string unit = trimmed(w.stock_unit_combo->currentText());
  if (unit.empty()) unit = "adet";
  const double price = w.stock_price_spin->value();
  const double qty = w.stock_qty_spin->value();
  // This record replaces the stored card as a whole, so a field that a card should keep must be
  // set here too.
  stock::Record rec = stock::Record::object();
  rec["id"] = selected.empty() ? st._stock_next_id() : selected;
  rec["code"] = code;
  rec["barcode"] = barcode;
  rec["name"] = name;
  rec["unit"] = unit;
  rec["price"] = price;
  rec["min"] = w.stock_min_spin->value();
  rec["qty"] = qty;
  const std::string id = rec["id"].get<std::string>();

  // Whether the card is new depends on finding its id, not on the selection: a selected id with no
  // card behind it is added under that same id and counts as new.
  const int at = find_card(st._stock_items, id);
  const bool is_new = at < 0;
  double old_qty = 0.0;
  if (is_new) {
    st._stock_items.push_back(rec);
  } else {
    // The old quantity has to be read before the next line overwrites the card, since the
    // adjustment booked below is the difference.
    old_qty = card_qty(st._stock_items[static_cast<std::size_t>(at)]);
    st._stock_items[static_cast<std::size_t>(at)] = rec;
  }
  st._stock_selected_id = id;
  st._stock_save();

  stock::LedgerBooking b;
  b.product_id = id;
  b.product_name_snapshot = name;
  b.unit_price_snapshot = price;
  // Books only a change in quantity. A new card with 25 pieces gives IN 25, and one with 0 gives
  // no row. An update from 10 to 7 gives ADJUST with -3, so the sign carries the direction;
  // differences up to 1e-9 count as rounding noise and book nothing.
  if (is_new && qty > 0) {
    b.movement_type = "IN";
    b.quantity = qty;
    b.note = "Yeni kart (başlangıç miktarı)";
    st._sql_move_append_best_effort(b);
  } else if (!is_new && std::abs(qty - old_qty) > 1e-9) {
    b.movement_type = "ADJUST";
    b.quantity = qty - old_qty;
    b.note = "Kart güncelleme (miktar düzeltmesi)";
    st._sql_move_append_best_effort(b);
  }

  if (is_new) {
    // The new card must be in the table the user looks at.
    w.stock_search->clear();
    w.stock_low_only_cb->setChecked(false);
  }
  // Refreshing comes before selecting because the row is looked up by id in the rebuilt table. A
  // new card empties the form for the next entry, while an updated one is selected again.
  _stock_refresh_tables();
  if (is_new)
    _stock_clear_form();
  else
    _stock_select_row_by_id(id);
  _maybe_flash_stock_critical_banner();
}

void DepoTab::_stock_clear_form() {
  DepoWidgets& w = w_;
  // With no selected id, the next save creates a card instead of overwriting the last one.
  store_->_stock_selected_id.clear();
  w.stock_code_edit->clear();
  w.stock_barcode_edit->clear();
  w.stock_name_edit->clear();
  w.stock_unit_combo->setCurrentIndex(0);
  w.stock_price_spin->setValue(0.0);
  w.stock_min_spin->setValue(0);
  w.stock_qty_spin->setValue(0.0);
  // Blocked, so that the cleared selection does not fill the form again.
  const QSignalBlocker block(w.stock_table->selectionModel());
  w.stock_table->clearSelection();
  w.stock_table->setCurrentIndex(QModelIndex());
}

void DepoTab::_stock_delete_selected() {
  stock::StockStore& st = *store_;
  const std::string id = st._stock_selected_id;
  if (id.empty()) {
    prompts().information(this, kStockTitle, QStringLiteral("Silmek için bir kart seçin."));
    return;
  }
  if (!prompts().confirm(this, Prompts::Confirm::Question, QStringLiteral("Sil"),
                         QStringLiteral("Seçili stok kartı silinsin mi?"), QString(), QStringLiteral("Evet"),
                         QStringLiteral("Hayır")))
    return;
  // The card's movements go with it, matched by item_id. No ledger row is booked for the deletion
  // in this method.
  std::erase_if(st._stock_items, [&](const stock::Record& r) { return stock::field_text(r, "id") == id; });
  std::erase_if(st._stock_movements,
                [&](const stock::Record& m) { return stock::field_text(m, "item_id") == id; });
  st._stock_selected_id.clear();
  st._stock_save();
  _stock_refresh_tables();
  _stock_clear_form();
  _maybe_flash_stock_critical_banner();
}

void DepoTab::_stock_fill_form_from_selection() {
  DepoWidgets& w = w_;
  InventoryTableView* t = w.stock_table;
  const int row = t->currentRow();
  if (!t->selectionModel()->hasSelection() || row < 0 || row >= t->rowCount()) return;
  const std::string id = t->inventory()->cell_text(row, kColId);
  const int at = find_card(store_->_stock_items, id);
  if (at < 0) return;
  const stock::Record& card = store_->_stock_items[static_cast<std::size_t>(at)];
  // From here on saving, deleting and movements act on this card. The id is set only after the
  // card is found.
  store_->_stock_selected_id = id;
  w.stock_code_edit->setText(qs(stock::field_text(card, "code")));
  w.stock_barcode_edit->setText(qs(stock::field_text(card, "barcode")));
  w.stock_name_edit->setText(qs(stock::field_text(card, "name")));
  const std::string unit = card.contains("unit") ? stock::field_text(card, "unit") : std::string("adet");
  const int unit_at = w.stock_unit_combo->findText(qs(unit));
  w.stock_unit_combo->setCurrentIndex(unit_at < 0 ? 0 : unit_at);
  w.stock_price_spin->setValue(stock::field_number(card, "price").value_or(0.0));
  // The spin box holds a whole number within its range; stored minimums outside it are clamped.
  const double min = stock::field_number(card, "min").value_or(0.0);
  // The cast drops the fraction, so 2.7 shows as 2; -5 is raised to 0, and NaN or infinity becomes
  // 0. Clamping comes first because converting a double outside the int range is undefined.
  w.stock_min_spin->setValue(std::isfinite(min) ? static_cast<int>(std::clamp(min, 0.0, 2147483647.0)) : 0);
  w.stock_qty_spin->setValue(card_qty(card));
}

void DepoTab::_stock_select_row_by_id(const std::string& item_id) {
  const std::string id = stock::trim_text(item_id);
  if (id.empty()) return;
  InventoryTableView* t = w_.stock_table;
  for (int r = 0; r < t->rowCount(); ++r) {
    if (t->inventory()->cell_text(r, kColId) == id) {
      t->focus_row(r);
      return;
    }
  }
}

void DepoTab::_stock_generate_barcode() { w_.stock_barcode_edit->setText(qs(stock::generate_barcode())); }

// Selects the card with the entered barcode and, with the automatic option ticked, books a
// movement at once. The booking works on _stock_selected_id, not on the barcode, so focusing the
// row must have updated that id by then.
void DepoTab::_stock_focus_by_barcode_input() {
  const std::string barcode = trimmed(w_.stock_barcode_edit->text());
  if (barcode.empty()) return;
  if (_stock_select_row_by_barcode(barcode)) {
    if (w_.scan_auto_apply_cb->isChecked()) _stock_apply_scanned_movement(barcode);
  } else {
    prompts().information(this, QStringLiteral("Barkod"), qs(barcode) + QStringLiteral(" barkodu için kart bulunamadı."));
  }
}

// Searches the table's rows, not the store, and takes the first match.
bool DepoTab::_stock_select_row_by_barcode(const std::string& barcode) {
  InventoryTableView* t = w_.stock_table;
  for (int r = 0; r < t->rowCount(); ++r) {
    if (row_cell(t, r, kColBarcode) == barcode) {
      t->focus_row(r);
      return true;
    }
  }
  return false;
}

void DepoTab::_stock_apply_scanned_movement(const std::string& barcode) {
  DepoWidgets& w = w_;
  if (store_->_stock_selected_id.empty()) return;
  // Goes through the movement form, so a scan passes the same checks and bookings as an entry by
  // hand.
  w.mov_type->setCurrentText(w.scan_auto_type->currentText());
  w.mov_qty->setValue(w.scan_auto_qty->value());
  const QString scan = QStringLiteral("Barkod okutma: ") + qs(barcode);
  const std::string before = trimmed(w.mov_ref->text());
  // Text already in the reference is kept: "Depo A" and barcode 123 give "Depo A | Barkod okutma:
  // 123".
  w.mov_ref->setText(before.empty() ? scan : qs(before) + QStringLiteral(" | ") + scan);
  _stock_add_movement();
}

void DepoTab::_stock_add_movement() {
  DepoWidgets& w = w_;
  stock::StockStore& st = *store_;
  const std::string id = st._stock_selected_id;
  if (id.empty()) {
    prompts().information(this, kMoveTitle, QStringLiteral("Önce bir stok kartı seçin."));
    return;
  }
  const double qty = w.mov_qty->value();
  const bool is_in = w.mov_type->currentText() == kIn;
  const int at = find_card(st._stock_items, id);
  if (at < 0) {
    prompts().warning(this, kMoveTitle, QStringLiteral("Stok kartı bulunamadı."));
    return;
  }
  // The reference stays valid because this method inserts only into _stock_movements, a separate
  // vector; adding or removing a card before its last use could leave it dangling.
  stock::Record& card = st._stock_items[static_cast<std::size_t>(at)];
  // With 10 in stock, an issue of 10 leaves 0 and passes, while 12 gives -2 and is refused before
  // the card changes.
  const double new_qty = card_qty(card) + (is_in ? qty : -qty);
  if (new_qty < 0) {
    prompts().warning(this, kMoveTitle, QStringLiteral("Yetersiz stok."));
    return;
  }
  if (card.is_object()) card["qty"] = new_qty;
  const double price = w.mov_price->value();
  const std::string ref = trimmed(w.mov_ref->text());
  stock::Record m = stock::Record::object();
  m["date"] = w.mov_date->date().toString(QStringLiteral("yyyy-MM-dd")).toStdString();
  m["item_id"] = id;
  m["item_code"] = stock::field_text(card, "code");
  m["type"] = w.mov_type->currentText().toStdString();
  // Stored as entered for both directions; the type field tells a receipt from an issue.
  m["qty"] = qty;
  m["unit_price"] = price;
  m["ref"] = ref;
  const std::string name = stock::field_text(card, "name");
  // Inserted at the front, so the latest booking stands first in the list.
  st._stock_movements.insert(st._stock_movements.begin(), std::move(m));
  w.mov_ref->clear();
  // Saved before the ledger row is booked, the same order as when a card is saved.
  st._stock_save();

  stock::LedgerBooking b;
  b.product_id = id;
  b.product_name_snapshot = name;
  b.movement_type = is_in ? "IN" : "OUT";
  b.quantity = qty;
  b.unit_price_snapshot = price;
  // The reference text doubles as the ledger's project name, so what a scan appended to it appears
  // there too.
  b.project_name = ref;
  st._sql_move_append_best_effort(b);

  _stock_refresh_tables();
  _stock_select_row_by_id(id);
  _maybe_flash_stock_critical_banner();
}

}  // namespace velkora::ui
