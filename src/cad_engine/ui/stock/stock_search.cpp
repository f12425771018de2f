/*
 * Each text change feeds two paths: the suggestion list is rebuilt at once from the cached row
 * texts, and a single-shot timer is restarted whose end runs the full search over the table. When
 * they find a row, the timer, Enter and a picked suggestion finish alike: old highlight off, that
 * row highlighted and focused, banner rewritten. Row numbers tie this together, since the search
 * cache, the row cache and the table share one row order; DepoTab refills them in one refresh and
 * then empties the set of highlighted rows. The tab's widgets must exist before the object is
 * built.
 */
#include "cad_engine/ui/stock/stock_search.h"

#include <algorithm>

#include <QAbstractItemView>
#include <QCompleter>
#include <QLabel>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QTimer>

#include "cad_engine/stock/stock_record.h"
#include "cad_engine/ui/stock/stock_tab.h"
#include "cad_engine/ui/suggestion_popup.h"
#include "platform/text_forms.h"

namespace velkora::ui {

namespace {

std::string utf8(const QString& s) {
  const QByteArray b = s.toUtf8();
  return std::string(b.constData(), static_cast<std::size_t>(b.size()));
}

QString qs(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<int>(s.size())); }

QString num(long long v) { return qs(platform::format_int(v)); }

}  // namespace

StockSearch::StockSearch(DepoTab& tab) : QObject(&tab), tab_(tab) {
  QLineEdit* field = tab_.widgets().stock_search;
  _stock_search_timer = new QTimer(this);
  _stock_search_timer->setSingleShot(true);
  _stock_search_timer->setInterval(kSearchPauseMs);
  connect(_stock_search_timer, &QTimer::timeout, this, [this] { _stock_apply_search(); });

  _search_completer_model = new QStandardItemModel(this);
  _search_completer = new QCompleter(_search_completer_model, this);
  _search_completer->setCaseSensitivity(Qt::CaseInsensitive);
  _search_completer->setFilterMode(Qt::MatchContains);
  _search_completer->setCompletionMode(QCompleter::PopupCompletion);
  _search_completer->setMaxVisibleItems(kMaxSuggestions);
  // Connected before the field gets the completer, so the pick is handled before the field takes
  // over the picked label (which then counts as a new text of its own).
  connect(_search_completer, qOverload<const QString&>(&QCompleter::activated), this,
          [this](const QString& t) { _on_stock_completer_activated_text(t); });
  field->setCompleter(_search_completer);

  connect(field, &QLineEdit::textChanged, this, [this](const QString& t) { _on_stock_search_changed(t); });
  connect(field, &QLineEdit::returnPressed, this, [this] { _stock_search_next_match(); });
}

// Must normalise as _on_stock_search_changed does, so that suggestions and search look for the
// same text; the cached texts are lower-cased, so a query with capitals would find nothing there.
std::string StockSearch::query() const {
  return stock::lower_text(stock::trim_text(utf8(tab_.widgets().stock_search->text())));
}

void StockSearch::_on_stock_search_changed(const QString& text) {
  // Calling start() on a running timer begins the 200 ms anew: keystrokes at 0, 150 and 300 ms
  // give one search, at 500 ms. It also runs for an emptied field, whose search then removes the
  // highlight.
  _stock_search_timer->start();
  const std::string q = stock::lower_text(stock::trim_text(utf8(text)));
  if (q.empty()) {
    if (_search_completer_model->rowCount() > 0) _search_completer_model->clear();
    return;
  }
  // Each keystroke only scans the precomputed row texts, and only until ten hits.
  const auto& cache = tab_._stock_search_cache();
  const auto& rows = tab_._stock_rows_cache();
  _search_completer_model->clear();
  int hits = 0;
  for (std::size_t i = 0; i < cache.size() && hits < kMaxSuggestions; ++i) {
    if (cache[i].find(q) == std::string::npos) continue;
    ++hits;
    if (i >= rows.size()) continue;
    const std::string& code = rows[i].code;
    const std::string& name = rows[i].name;
    auto* entry = new QStandardItem(qs(code.empty() ? name : code + " | " + name));
    entry->setData(static_cast<int>(i), kSuggestionRowRole);
    // A label wider than the list reads whole in its tooltip.
    entry->setToolTip(entry->text());
    entry->setEditable(false);
    _search_completer_model->appendRow(entry);
  }
  fit_suggestion_popup(*_search_completer, *tab_.widgets().stock_search);
}

bool StockSearch::row_matches(int row, const std::string& q) const {
  const InventoryTableView* t = tab_.widgets().stock_table;
  const auto& cache = tab_._stock_search_cache();
  // The cached text is used only while there is one per table row; otherwise the cells are read.
  // The cache joins code, barcode and name, so with code "A1" and barcode "869" the query "a1 869"
  // matches there but not in the cell-by-cell path.
  if (cache.size() == static_cast<std::size_t>(t->rowCount()))
    return cache[static_cast<std::size_t>(row)].find(q) != std::string::npos;
  for (int c : {kColCode, kColBarcode, kColName})
    if (stock::lower_text(t->inventory()->cell_text(row, c)).find(q) != std::string::npos) return true;
  return false;
}

void StockSearch::highlight_row(int row) {
  tab_.widgets().stock_table->inventory()->set_highlighted(row, true);
  _stock_search_highlighted_rows.insert(row);
}

void StockSearch::_stock_clear_search_highlight() {
  InventoryModel* m = tab_.widgets().stock_table->inventory();
  // The highlight lies over the rows' own colours: taking it off shows them again.
  for (int row : _stock_search_highlighted_rows) m->set_highlighted(row, false);
  _stock_search_highlighted_rows.clear();
}

void StockSearch::show_no_match(const std::string& q, int row_count) {
  tab_.widgets().stock_summary_label->setText(QStringLiteral("Eşleşme yok (") + num(row_count) +
                                              QStringLiteral(" satır arasında '") + qs(q) +
                                              QStringLiteral("' bulunamadı)"));
}

void StockSearch::_stock_apply_search() {
  InventoryTableView* t = tab_.widgets().stock_table;
  QLabel* banner = tab_.widgets().stock_summary_label;
  const std::string q = query();
  const int row_count = t->rowCount();
  if (q.empty()) {
    _stock_clear_search_highlight();
    t->setCurrentIndex(QModelIndex());
    t->clearSelection();
    // Counts the cards in the store, not the shown rows, which can be fewer while only critical
    // cards are listed.
    banner->setText(QStringLiteral("Toplam kalem: ") +
                    num(static_cast<long long>(tab_.store()._stock_items.size())));
    return;
  }
  _stock_clear_search_highlight();
  long long matches = 0;
  int first = -1;
  // No early exit at the first hit, because the banner gives the total: matches at indexes 4 and 9
  // of 120 rows read as 2 / 120 with first row 5, counted from 1.
  for (int r = 0; r < row_count; ++r) {
    if (!row_matches(r, q)) continue;
    if (first < 0) first = r;
    ++matches;
  }
  if (first < 0) {
    show_no_match(q, row_count);
    return;
  }
  highlight_row(first);
  t->focus_row(first);
  banner->setText(QStringLiteral("Eşleşen: ") + num(matches) + QStringLiteral(" / ") + num(row_count) +
                  QStringLiteral(" satır — ilk eşleşme satır ") + num(first + 1) +
                  QStringLiteral(" (Enter ile sonraki)"));
}

void StockSearch::_stock_search_next_match() {
  // Enter within the pause: the new text has not been searched yet, so it runs now and stops at
  // its first match instead of stepping on from a row found for the old text.
  if (_stock_search_timer->isActive()) {
    _stock_search_timer->stop();
    _stock_apply_search();
    return;
  }
  const std::string q = query();
  if (q.empty()) {
    _stock_apply_search();
    return;
  }
  _stock_clear_search_highlight();
  InventoryTableView* t = tab_.widgets().stock_table;
  const int row_count = t->rowCount();
  const int current = t->currentRow();  // -1: before the first row
  int found = -1;
  // Visits the rows after the current one, wraps and ends on the current row itself, so a sole
  // match is found again. With 5 rows and current 3 the order is 4, 0, 1, 2, 3; with current -1 it
  // is 0 to 4. An empty table skips the loop, and with it a remainder by zero.
  for (int k = 1; k <= row_count && found < 0; ++k) {
    const int r = (current + k) % row_count;
    if (r >= 0 && row_matches(r, q)) found = r;
  }
  if (found < 0) {
    show_no_match(q, row_count);
    return;
  }
  highlight_row(found);
  t->focus_row(found);
  tab_.widgets().stock_summary_label->setText(QStringLiteral("Eşleşme satır ") + num(found + 1) +
                                              QStringLiteral(" (Enter ile sonraki)"));
}

void StockSearch::_on_stock_completer_activated_text(const QString& text) {
  if (text.isEmpty()) return;
  int row = -1;
  for (int i = 0; i < _search_completer_model->rowCount(); ++i) {
    const QStandardItem* entry = _search_completer_model->item(i);
    if (entry && entry->text() == text) {
      row = entry->data(kSuggestionRowRole).toInt();
      break;
    }
  }
  InventoryTableView* t = tab_.widgets().stock_table;
  // The row is still -1 when no entry has this label; the upper bound covers a table that shrank
  // since the suggestions were built.
  if (row < 0 || row >= t->rowCount()) return;
  _stock_clear_search_highlight();
  highlight_row(row);
  t->focus_row(row);
  tab_.widgets().stock_summary_label->setText(QStringLiteral("Seçildi: satır ") + num(row + 1) +
                                              QStringLiteral(" — ") + text);
}

}  // namespace velkora::ui
