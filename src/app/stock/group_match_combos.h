#pragma once
// The stock-link combo of each selection-group row: type part of a card's name, code or barcode,
// pick one of the ten first hits from the completion popup, and the group's name is linked to
// that card in the stock's stored links. Each combo holds at most two rows of its own ("(eşleşme
// yok)" and the linked card) and its completion list at most ten; each keystroke costs one bounded
// search, so the rows never hold a list of all cards. The link lives with the stock, not in the
// group record; a stock change reloads every combo from it.
#include <memory>
#include <optional>
#include <string>

#include <QComboBox>

#include "app/stock/stock_link_source.h"

class QCompleter;
class QModelIndex;
class QStandardItemModel;

namespace velkora::app {

class MainWindow;

// A working stock-link combo with what it keeps: its own list, the id of the stored link as it
// last knew it, and its completer with a list of its own.
class GroupMatchCombo : public QComboBox {
  Q_OBJECT  // so that findChildren tells it from the disabled "Depo boş" combo
 public:
  explicit GroupMatchCombo(QWidget* parent);
  QStandardItemModel* own_model = nullptr;
  QStandardItemModel* completer_model = nullptr;
  QCompleter* completer = nullptr;
  std::string persisted_id;
};

class GroupMatchCombos {
 public:
  static constexpr int kTopHits = 10;
  static constexpr int kMinWidth = 190;
  // Object name of the disabled "Depo boş" combo of a stock without cards.
  static constexpr const char* kEmptyStockComboName = "groupMatchEmptyStock";

  explicit GroupMatchCombos(MainWindow& w) : w_(w) {}

  // Where the links come from; none: the rows get no combo.
  void set_source(std::shared_ptr<StockLinkSource> source) { source_ = std::move(source); }
  StockLinkSource* source() const { return source_.get(); }

  // The combo of one row for a group name: null without a stock; a disabled "Depo boş" combo while
  // the stock has no card; otherwise a working combo showing the stored link.
  QComboBox* _build_group_match_combo(const std::string& group_name, QWidget* parent);
  // Reloads every working combo of the rows from the stored links (slot of the stock tab's
  // `stock_changed`), and gives the rows working combos in place of "Depo boş" once the stock
  // has a card; any failure ends the pass silently.
  void _refresh_group_match_combos();
  // Rebuilds one working combo from the stored link of `group_name`.
  void _reload_group_match_combo(GroupMatchCombo* combo, const std::string& group_name);

  // The combo's slots; each gets the group name captured when its row was built.
  void _on_group_match_text_edited_top10(GroupMatchCombo* combo, const std::string& group_name, const QString& text);
  void _on_group_match_completer_activated(GroupMatchCombo* combo, const std::string& group_name,
                                           const QModelIndex& index);
  void _on_group_match_activated(GroupMatchCombo* combo, const std::string& group_name, int row);
  void _on_group_match_text_committed_top10(GroupMatchCombo* combo, const std::string& group_name);

  // Green while the current row holds a card id, grey otherwise.
  static void _apply_match_combo_style(QComboBox* combo);

 private:
  // With signals blocked: the own list as "(eşleşme yok)" plus, for a card, its label and id
  // (selected); the line edit shows the label, or nothing without a card.
  static void reset_own_list(GroupMatchCombo* combo, const std::optional<std::pair<QString, std::string>>& card);
  static void fit_label(GroupMatchCombo* combo);
  // Stores or removes a link; false when the stock refused.
  bool store_link(const std::string& group_name, const std::string& id);
  void notify_linked(const std::string& id);

  MainWindow& w_;
  std::shared_ptr<StockLinkSource> source_;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace velkora::app
