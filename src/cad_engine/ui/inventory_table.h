#pragma once
// Filling the stock tab's two tables from the stock lists: the inventory table of cards (critical
// rows coloured, the lower-cased search text of each row built in the same pass) and the table of
// the newest movements.
#include <string>
#include <vector>

#include <QColor>

#include "cad_engine/stock/stock_record.h"
#include "cad_engine/ui/depo_format.h"

class QTableWidget;

namespace velkora::ui {

// Background of every cell of a critical row.
inline const QColor kCriticalRowColor{0x4c, 0x1d, 0x1d};
// The movement table shows at most this many of the newest movements.
inline constexpr int kMovementRowsShown = 400;

// What a fill of the inventory table produced, row by row in table order.
struct InventoryFill {
  std::vector<stock::Record> rows;        // the card of each row
  std::vector<std::string> search_texts;  // lower-cased "code barcode name" of each row
  StockSummary summary;                   // counts and value over the rows
};

// Replaces the inventory table's rows by the cards (only the critical ones when
// `critical_only`). Repainting is off and the table's signals are blocked while it fills, so no
// selection handler runs; both come back on also when the fill throws.
InventoryFill fill_inventory_table(QTableWidget* table, const std::vector<stock::Record>& items,
                                   bool critical_only);

// Replaces the movement table's rows by the first kMovementRowsShown movements (newest first).
void fill_movement_table(QTableWidget* table, const std::vector<stock::Record>& movements);

// The search text of one card: code, barcode and name, each lower-cased, joined by blanks.
std::string card_search_text(const stock::Record& item);

}  // namespace velkora::ui
