#pragma once
// The stock tab's two tables. The inventory table is a view over a model of the shown cards: a
// rebuild hands the model the rows in one reset and the view asks only for the cells it paints,
// so a store of 100 000 cards rebuilds in well under the time a table of items would take to make
// its 800 000 cells. Critical rows are coloured, the lower-cased search text of each row is built
// in the same pass, and the search highlight lies over the rows without replacing their colour.
// The movement table (at most 400 rows) stays a plain table of items.
#include <cstdint>
#include <string>
#include <vector>

#include <QAbstractTableModel>
#include <QColor>
#include <QTableView>

#include "cad_engine/stock/stock_record.h"
#include "cad_engine/ui/stock/stock_format.h"

class QTableWidget;

namespace velkora::ui {

// Background of every cell of a critical row.
inline const QColor kCriticalRowColor{0x4c, 0x1d, 0x1d};
// Background of the cells of a row that the search matched; drawn over the critical colour.
inline const QColor kSearchMatchColor{0x85, 0x4d, 0x0e};
// The movement table shows at most this many of the newest movements.
inline constexpr int kMovementRowsShown = 400;

// One row of the inventory table: what it shows of its card, taken when the table was rebuilt.
// The view keeps these texts and numbers, not the card records: copying every record on each
// rebuild is what made a large store slow, and the stock lists may change freely between rebuilds.
struct InventoryRow {
  std::string id, code, barcode, name, unit;
  CardNumbers numbers;
  bool critical = false;
};

// The row of one card.
InventoryRow inventory_row(const stock::Record& item);

// The rows of the inventory table: the shown cards in table order, with the eight columns
// "ID", "Kod", "Barkod", "Ad", "Miktar", "Birim", "Min", "Birim ₺" (depo_layout.h numbers them).
// Cell texts are made when asked for; nothing can be edited.
class InventoryModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  explicit InventoryModel(QObject* parent = nullptr);

  // Replaces every row in one model reset. Highlights go.
  void set_rows(std::vector<InventoryRow> rows);
  // The rows, in row order.
  const std::vector<InventoryRow>& rows() const { return rows_; }
  bool is_critical(int row) const;

  // The search highlight of one row; clearing it shows the row's own colour again. Rows outside
  // the table are ignored.
  void set_highlighted(int row, bool on);
  bool is_highlighted(int row) const;

  // The text a cell shows; empty outside the table.
  std::string cell_text(int row, int column) const;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 private:
  bool in_range(int row) const { return row >= 0 && static_cast<std::size_t>(row) < rows_.size(); }

  std::vector<InventoryRow> rows_;
  std::vector<std::uint8_t> highlighted_;
};

// The inventory table (object name `depoInventoryTable`): whole rows selected, nothing editable,
// over its own InventoryModel, with the few questions its callers ask of a table.
class InventoryTableView : public QTableView {
  Q_OBJECT
 public:
  explicit InventoryTableView(QWidget* parent = nullptr);

  InventoryModel* inventory() const { return model_; }
  int rowCount() const { return model_->rowCount(); }
  int columnCount() const { return model_->columnCount(); }
  // The row of the current cell; -1 for none.
  int currentRow() const { return currentIndex().isValid() ? currentIndex().row() : -1; }
  QString cell_text(int row, int column) const;
  // Selects the row, makes its first shown cell current and scrolls it into view.
  void focus_row(int row);

 private:
  InventoryModel* model_;
};

// What a fill of the inventory table produced, row by row in table order.
struct InventoryFill {
  std::vector<std::string> search_texts;  // lower-cased "code barcode name" of each row
  StockSummary summary;                   // counts and value over the rows
};

// Replaces the inventory table's rows by the cards (only the critical ones when
// `critical_only`). The rows are worked out before the table is touched, so a failure leaves the
// table as it was; the selection model's signals are blocked during the reset, so no selection
// handler runs.
InventoryFill fill_inventory_table(InventoryTableView* table, const std::vector<stock::Record>& items,
                                   bool critical_only);

// Replaces the movement table's rows by the first kMovementRowsShown movements (newest first).
void fill_movement_table(QTableWidget* table, const std::vector<stock::Record>& movements);

// The search text of one row: code, barcode and name, each lower-cased, joined by blanks.
std::string row_search_text(const InventoryRow& row);

}  // namespace velkora::ui
