#pragma once
// The read-only dialog "DXF — Depo Eşleştir + Düş": one row per takeoff total above 0, beside the
// stock card its name is linked to (the stored link, else a suggested card), with prices, the
// rows the stock cannot cover in the dark theme's warning red, and a summary line. "Depodan düş
// + PDF" ends it with RESULT_DEDUCT_ONLY; the links are changed in the selection-group rows.
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <QDialog>

#include "cad_engine/stock/deduction_match.h"
#include "cad_engine/stock/stock_record.h"

class QLabel;
class QPushButton;
class QTableWidget;

namespace velkora::ui {

class DxfStockMatchDialog : public QDialog {
  Q_OBJECT
 public:
  // The dialog's result for "deduct".
  static constexpr int RESULT_DEDUCT_ONLY = 100;

  // `totals`: item name -> {"kind", "unit", "total"}; `stock_items`: the stock cards (read while
  // the dialog is built, never changed); `prev_match`: the stored links, name -> card id.
  DxfStockMatchDialog(const stock::Record& totals, const std::vector<stock::Record>& stock_items,
                      const stock::Record& prev_match = stock::Record::object(), QWidget* parent = nullptr);

  // Item name -> card id for each row that has an id (also one no card has), in row order.
  stock::Record matches() const;

  // The rows: (item name, total record), sorted by the lower-cased name.
  std::vector<std::pair<std::string, stock::Record>> _totals;
  // The card id of each row; "" for none.
  std::vector<std::string> _row_sids;
  // Card id -> position in the card list; when ids repeat the last card wins.
  std::unordered_map<std::string, std::size_t> _items_by_id;
  stock::Record _prev_match;

  QTableWidget* tbl = nullptr;
  QLabel* summary_lbl = nullptr;
  QPushButton* deduct_btn = nullptr;
  QPushButton* cancel_btn = nullptr;

  static std::string _norm_key(std::string_view text) { return stock::MatchSuggester::_norm_key(text); }
  std::string _auto_suggest(std::string_view name) { return suggester_._auto_suggest(name); }
  std::string _search_top_match(std::string_view query) { return suggester_._search_top_match(query); }
  // The price cells and the shortage colour of one row; rows outside the table are ignored.
  void _refresh_row_price(int row);
  // The line under the table: matched and unmatched rows, the value, the short rows.
  void _refresh_summary();

 private:
  // The card of a row's id, or null when no card has it.
  const stock::Record* card_of(const std::string& sid) const;
  double row_total(std::size_t row) const;

  const std::vector<stock::Record>& items_;
  stock::MatchSuggester suggester_;
};

}  // namespace velkora::ui
