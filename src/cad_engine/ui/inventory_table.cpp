/*
 * Fills the inventory and movement tables from stock records, rebuilding the rows from scratch
 * each time. The inventory fill first picks the records to show, then builds one row for each and
 * returns their records, search texts and totals in row order. The movement fill shows only the
 * front of its list and returns nothing. Both hold a guard that stops repainting until the fill
 * ends.
 */
#include "cad_engine/ui/inventory_table.h"

#include <cmath>

#include <QSignalBlocker>
#include <QTableWidget>

#include "cad_engine/stock/project_names.h"
#include "cad_engine/ui/depo_layout.h"
#include "platform/text_forms.h"

namespace velkora::ui {

using stock::Record;

namespace {

QString qs(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<int>(s.size())); }

// The item has no owner until setItem hands it to a table, which then deletes it when its row
// goes.
QTableWidgetItem* cell(const std::string& text, bool numeric) {
  auto* it = new QTableWidgetItem(qs(text));
  if (numeric) it->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
  return it;
}

// Switches repainting off and blocks signals for one fill, and back on however the fill ends.
class FillGuard {
 public:
  // A null blocker blocks nothing, so with block_signals false only repainting stops.
  explicit FillGuard(QTableWidget* t, bool block_signals) : t_(t), blocker_(block_signals ? t : nullptr) {
    t_->setUpdatesEnabled(false);
  }
  // The body runs before blocker_ is destroyed, so updates come back on while signals are still
  // blocked.
  ~FillGuard() { t_->setUpdatesEnabled(true); }
  FillGuard(const FillGuard&) = delete;
  FillGuard& operator=(const FillGuard&) = delete;

 private:
  QTableWidget* t_;
  QSignalBlocker blocker_;
};

}  // namespace

// An empty field keeps its separating space: code "AB1", no barcode and name "Boru" give "ab1
// boru".
std::string card_search_text(const Record& item) {
  return stock::lower_text(stock::field_text(item, "code")) + " " +
         stock::lower_text(stock::field_text(item, "barcode")) + " " +
         stock::lower_text(stock::field_text(item, "name"));
}

InventoryFill fill_inventory_table(QTableWidget* table, const std::vector<Record>& items,
                                   bool critical_only) {
  InventoryFill out;
  std::vector<std::size_t> shown;
  shown.reserve(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) {
    const bool crit = is_table_critical(card_numbers(items[i]));
    if (!critical_only || crit) shown.push_back(i);
  }

  // Emptying the table drops its selection, and with signals blocked the table does not report
  // that.
  FillGuard guard(table, true);
  // Old cells go first, so that the new count does not keep any of their colours or highlights.
  table->setRowCount(0);
  table->setRowCount(static_cast<int>(shown.size()));
  // Entry r of rows and of search_texts belongs to table row r, so the three must grow together.
  out.rows.reserve(shown.size());
  out.search_texts.reserve(shown.size());
  int row = 0;
  for (std::size_t idx : shown) {
    const Record& it = items[idx];
    const CardNumbers n = card_numbers(it);
    const bool crit = is_table_critical(n);
    QTableWidgetItem* cells[] = {
        cell(stock::field_text(it, "id"), false),
        cell(stock::field_text(it, "code"), false),
        cell(stock::field_text(it, "barcode"), false),
        cell(stock::field_text(it, "name"), false),
        cell(_fmt_qty_user(n.qty), true),
        cell(stock::field_text(it, "unit"), false),
        cell(_fmt_qty_user(n.min), true),  // a whole number: shown without decimals
        cell(platform::format_fixed(n.price, 2), true),
    };
    for (int c = 0; c < 8; ++c) {
      if (crit) cells[c]->setBackground(kCriticalRowColor);
      table->setItem(row, c, cells[c]);
    }
    out.search_texts.push_back(card_search_text(it));
    out.rows.push_back(it);
    ++out.summary.rows;
    out.summary.critical += crit ? 1 : 0;
    // Sums shown rows only: 3 at 2.5 and 4 at 10 give 47.5.
    out.summary.value += n.qty * n.price;
    ++row;
  }
  return out;
}

void fill_movement_table(QTableWidget* table, const std::vector<Record>& movements) {
  // Rows beyond the limit are cut from the end, so the caller's order decides which movements
  // appear.
  const std::size_t n = movements.size() < static_cast<std::size_t>(kMovementRowsShown)
                            ? movements.size()
                            : static_cast<std::size_t>(kMovementRowsShown);
  FillGuard guard(table, false);
  table->setRowCount(0);
  table->setRowCount(static_cast<int>(n));
  for (std::size_t i = 0; i < n; ++i) {
    const Record& m = movements[i];
    const int row = static_cast<int>(i);
    const std::optional<double> price = stock::field_number(m, "unit_price");
    table->setItem(row, 0, cell(stock::field_text(m, "date"), false));
    table->setItem(row, 1, cell(stock::field_text(m, "item_code"), false));
    table->setItem(row, 2, cell(stock::field_text(m, "type"), false));
    // at() throws on a missing key, hence the test first; such a movement shows "0".
    const bool has_qty = m.is_object() && m.contains("qty");
    table->setItem(row, 3, cell(has_qty ? _fmt_qty_user(m.at("qty")) : std::string("0"), true));
    // A missing, infinite or NaN price is shown as zero.
    table->setItem(row, 4, cell(platform::format_fixed(price && std::isfinite(*price) ? *price : 0.0, 2), true));
    table->setItem(row, 5, cell(stock::movement_display_project("", stock::field_text(m, "ref")), false));
  }
}

}  // namespace velkora::ui
