#pragma once
// The stock tab's search field: finds cards without filtering the inventory table. While the user
// types, up to ten suggestions drop down; after a 200 ms pause the first matching row is
// highlighted (kSearchMatchColor, over the row's own colour), made current and scrolled into
// view; Enter goes on to the next matching row.
#include <set>
#include <string>

#include <QObject>
#include <QString>

#include "cad_engine/ui/stock/inventory_table.h"

class QCompleter;
class QStandardItemModel;
class QTimer;

namespace velkora::ui {

class DepoTab;

// Pause in typing after which the search runs.
inline constexpr int kSearchPauseMs = 200;
// Most suggestions shown.
inline constexpr int kMaxSuggestions = 10;
// Data role of a suggestion that holds its table row.
inline constexpr int kSuggestionRowRole = Qt::UserRole + 1;

class StockSearch : public QObject {
  Q_OBJECT
 public:
  // Attaches the timer and the suggestion list to the tab's search field.
  explicit StockSearch(DepoTab& tab);

  // Every change of the search text: restarts the pause and refreshes the suggestions.
  void _on_stock_search_changed(const QString& text);
  // Highlights and selects the first matching row and reports the matches in the banner; an
  // empty query clears the highlight and the current cell.
  void _stock_apply_search();
  // Enter: the next matching row after the current one, wrapping round.
  void _stock_search_next_match();
  // A picked suggestion: its row is highlighted and made current.
  void _on_stock_completer_activated_text(const QString& text);
  // Gives every highlighted cell its earlier background back.
  void _stock_clear_search_highlight();

  QTimer* _stock_search_timer = nullptr;
  QCompleter* _search_completer = nullptr;
  QStandardItemModel* _search_completer_model = nullptr;
  std::set<int> _stock_search_highlighted_rows;

 private:
  std::string query() const;
  bool row_matches(int row, const std::string& q) const;
  void highlight_row(int row);
  void show_no_match(const std::string& q, int row_count);

  DepoTab& tab_;
};

}  // namespace velkora::ui
