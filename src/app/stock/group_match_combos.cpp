#include "app/stock/group_match_combos.h"

#include <algorithm>

#include <QAbstractItemView>
#include <QCompleter>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include "app/main_window.h"
#include "app/shell/text_util.h"
#include "cad_engine/stock/deduction_match.h"
#include "cad_engine/ui/eliding_line_edit.h"
#include "cad_engine/ui/suggestion_popup.h"
#include "platform/log_ignored.h"

namespace velkora::app {

namespace {

const QString kNoMatch = QStringLiteral("(eşleşme yok)");
constexpr int kIdRole = Qt::UserRole;

const char* const kLinkedStyle =
    "QComboBox { background-color: #064e3b; color: #d1fae5; border: 1px solid #10b981; padding: 2px 6px; }";
const char* const kUnlinkedStyle =
    "QComboBox { background-color: #1f2937; color: #cbd5e1; border: 1px solid #475569; padding: 2px 6px; }";

std::string id_of(const QVariant& v) { return v.toString().toStdString(); }

QStandardItem* row_item(const QString& label, const std::string& id) {
  auto* it = new QStandardItem(label);
  it->setData(qs(id), kIdRole);
  return it;
}

std::string stored_link(const StockLinkSource& src, const std::string& group_name) {
  const stock::Record links = src.dxf_matches();
  return links.is_object() ? stock::field_text(links, group_name.c_str()) : std::string();
}

}  // namespace

GroupMatchCombo::GroupMatchCombo(QWidget* parent) : QComboBox(parent) {}

void GroupMatchCombos::_apply_match_combo_style(QComboBox* combo) {
  const bool linked = !id_of(combo->currentData(kIdRole)).empty();
  combo->setStyleSheet(QString::fromUtf8(linked ? kLinkedStyle : kUnlinkedStyle));
}

void GroupMatchCombos::reset_own_list(GroupMatchCombo* combo,
                                      const std::optional<std::pair<QString, std::string>>& card) {
  const QSignalBlocker block(combo);
  const QSignalBlocker block_edit(combo->lineEdit());
  combo->own_model->clear();
  combo->own_model->appendRow(row_item(kNoMatch, ""));
  if (card) combo->own_model->appendRow(row_item(card->first, card->second));
  combo->setCurrentIndex(card ? 1 : 0);
  // An editable combo shows its current row's text; without a link the field stays empty, so
  // that its hint shows.
  combo->lineEdit()->setText(card ? card->first : QString());
  fit_label(combo);
}

void GroupMatchCombos::fit_label(GroupMatchCombo* combo) {
  // At least 190 px, and across its row's line: a link must be readable whole, and a combo
  // wider than its row would push the row's buttons out of the panel. The start of the label
  // shows, not its end.
  combo->lineEdit()->setCursorPosition(0);
  combo->setMinimumWidth(kMinWidth);
  combo->setMaximumWidth(QWIDGETSIZE_MAX);
}

QComboBox* GroupMatchCombos::_build_group_match_combo(const std::string& group_name, QWidget* parent) {
  if (!source_) return nullptr;
  std::size_t cards = 0;
  try {
    cards = source_->item_count();
  } catch (const std::exception& e) {
    platform::log_ignored("stock link combo: count the stock's cards, an empty stock assumed", e);
    cards = 0;
  }
  if (cards == 0) {
    auto* empty = new QComboBox(parent);
    empty->setObjectName(QString::fromLatin1(kEmptyStockComboName));
    empty->addItem(QStringLiteral("Depo boş"), QString());
    empty->setEnabled(false);
    empty->setToolTip(plain_tooltip(
        QStringLiteral("Depo sekmesinde önce ürün kartı oluşturun, sonra burada eşleştirebilirsiniz.")));
    empty->setMinimumWidth(150);
    return empty;
  }

  auto* combo = new GroupMatchCombo(parent);
  combo->setObjectName(QStringLiteral("groupMatchCombo"));
  combo->setEditable(true);
  // A linked card's label can be longer than the row is wide: shown from its start with "…" and
  // whole in the field's tooltip, while the user is not typing in it.
  combo->setLineEdit(new ui::ElidingLineEdit(combo));
  combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  combo->setMaxVisibleItems(11);
  // The group name comes from a drawing or from the user: shown as typed, never as markup.
  combo->setToolTip(plain_tooltip(QStringLiteral("«") + qs(group_name) +
                                  QStringLiteral("» için depo ürününü yaz veya seç.\n"
                                                 "Yazmaya başla → top 10 eşleşme popup'ta anında çıkar.\n"
                                                 "Listeden bir satır seçince eşleşme kaydedilir.")));
  combo->own_model = new QStandardItemModel(combo);
  combo->setModel(combo->own_model);
  combo->setInsertPolicy(QComboBox::NoInsert);
  combo->setCompleter(nullptr);
  combo->lineEdit()->setPlaceholderText(QStringLiteral("Ürün adı / kodu yaz…"));
  combo->view()->setFocusPolicy(Qt::NoFocus);

  std::optional<std::pair<QString, std::string>> card;
  try {
    combo->persisted_id = stored_link(*source_, group_name);
    if (!combo->persisted_id.empty())
      if (const auto item = source_->find_item_by_id(combo->persisted_id))
        card.emplace(qs(stock::card_match_label(*item)), combo->persisted_id);
  } catch (const std::exception& e) {
    platform::log_ignored("stock link combo: read a group's stored link, none shown", e);
    card.reset();
  }
  reset_own_list(combo, card);
  _apply_match_combo_style(combo);

  // The completer has a list of its own and shows all of it: the stock's search has already
  // chosen the rows, so filtering them again by the typed prefix could only hide hits.
  combo->completer_model = new QStandardItemModel(combo);
  combo->completer = new QCompleter(combo->completer_model, combo);
  combo->completer->setCaseSensitivity(Qt::CaseInsensitive);
  combo->completer->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
  combo->completer->setMaxVisibleItems(kTopHits);
  combo->completer->setWidget(combo->lineEdit());

  // The combos live with their rows, which may outlast this object while the window goes (a
  // field losing its focus then still signals): each slot first checks that this object lives.
  const std::weak_ptr<int> alive = alive_;
  QObject::connect(combo->lineEdit(), &QLineEdit::textEdited, combo,
                   [this, alive, combo, group_name](const QString& t) {
                     if (!alive.expired()) _on_group_match_text_edited_top10(combo, group_name, t);
                   });
  QObject::connect(combo->completer, qOverload<const QModelIndex&>(&QCompleter::activated), combo,
                   [this, alive, combo, group_name](const QModelIndex& i) {
                     if (!alive.expired()) _on_group_match_completer_activated(combo, group_name, i);
                   });
  QObject::connect(combo, qOverload<int>(&QComboBox::activated), combo,
                   [this, alive, combo, group_name](int row) {
                     if (!alive.expired()) _on_group_match_activated(combo, group_name, row);
                   });
  QObject::connect(combo->lineEdit(), &QLineEdit::editingFinished, combo, [this, alive, combo, group_name] {
    if (!alive.expired()) _on_group_match_text_committed_top10(combo, group_name);
  });
  return combo;
}

void GroupMatchCombos::_on_group_match_text_edited_top10(GroupMatchCombo* combo, const std::string& /*group_name*/,
                                                         const QString& text) {
  try {
    combo->completer_model->clear();
    const std::string q = text.trimmed().toStdString();
    if (!q.empty() && source_)
      for (const stock::Record& hit : source_->search_top_matches(q, kTopHits))
        combo->completer_model->appendRow(row_item(qs(stock::card_match_label(hit)), stock::field_text(hit, "id")));
    if (!q.empty() && combo->completer_model->rowCount() > 0) {
      // A card's label reads whole in the list, or in its tooltip where the screen is too narrow.
      for (int i = 0; i < combo->completer_model->rowCount(); ++i) {
        QStandardItem* entry = combo->completer_model->item(i);
        entry->setToolTip(entry->text());
      }
      ui::fit_suggestion_popup(*combo->completer, *combo->lineEdit());
      combo->completer->setCompletionPrefix(QString());
      combo->completer->complete();
    } else if (combo->completer->popup()->isVisible()) {
      combo->completer->popup()->hide();
    }
  } catch (const std::exception& e) {
    platform::log_ignored("stock link combo: search the typed text, no hits shown", e);
  }
}

void GroupMatchCombos::_on_group_match_completer_activated(GroupMatchCombo* combo, const std::string& group_name,
                                                           const QModelIndex& index) {
  if (!index.isValid()) return;
  const std::string id = id_of(index.data(kIdRole));
  const QString label = index.data(Qt::DisplayRole).toString();
  if (!store_link(group_name, id)) return;
  reset_own_list(combo, id.empty() ? std::nullopt : std::make_optional(std::make_pair(label, id)));
  combo->persisted_id = id;
  _apply_match_combo_style(combo);
  notify_linked(id);
}

void GroupMatchCombos::_on_group_match_activated(GroupMatchCombo* combo, const std::string& group_name, int row) {
  if (row < 0 || row >= combo->count()) return;
  const std::string id = id_of(combo->itemData(row, kIdRole));
  if (!store_link(group_name, id)) return;
  combo->persisted_id = id;
  combo->lineEdit()->setText(combo->itemText(row));
  fit_label(combo);
  _apply_match_combo_style(combo);
  notify_linked(id);
}

void GroupMatchCombos::_on_group_match_text_committed_top10(GroupMatchCombo* combo, const std::string& group_name) {
  // The completion popup opening takes the focus from the field for a moment; the user has not
  // left it, and taking that for a commit would put the stored label back over the typed text.
  if (combo->completer->popup()->isVisible()) return;
  try {
    if (combo->lineEdit()->text().trimmed().isEmpty()) {
      store_link(group_name, "");
      combo->persisted_id.clear();
      reset_own_list(combo, std::nullopt);
      _apply_match_combo_style(combo);
      return;
    }
    if (combo->persisted_id.empty() || !source_) return;
    // Text typed without choosing a hit: the field goes back to the stored link's card.
    if (const auto item = source_->find_item_by_id(combo->persisted_id)) {
      reset_own_list(combo, std::make_pair(qs(stock::card_match_label(*item)), combo->persisted_id));
      _apply_match_combo_style(combo);
    }
  } catch (const std::exception& e) {
    platform::log_ignored("stock link combo: commit the typed text", e);
  }
}

void GroupMatchCombos::_reload_group_match_combo(GroupMatchCombo* combo, const std::string& group_name) {
  if (!combo || !combo->own_model || !source_) return;
  std::optional<std::pair<QString, std::string>> card;
  const std::string id = stored_link(*source_, group_name);
  if (!id.empty())
    if (const auto item = source_->find_item_by_id(id)) card.emplace(qs(stock::card_match_label(*item)), id);
  reset_own_list(combo, card);
  combo->persisted_id = card ? id : std::string();
  _apply_match_combo_style(combo);
}

void GroupMatchCombos::_refresh_group_match_combos() {
  try {
    // The first card of an empty stock: the rows' disabled "Depo boş" combos become working ones
    // at once, so that the new card can be linked.
    if (source_ && source_->item_count() > 0) {
      w_._renew_row_match_combos([](const QComboBox* c) {
        return c->objectName() == QLatin1String(kEmptyStockComboName);
      });
    }
    // Rows still to be built, and rows waiting for deletion, have no combo to reload.
    w_._for_each_row_match_combo([this](QComboBox* c, const std::string& name) {
      auto* combo = qobject_cast<GroupMatchCombo*>(c);
      if (combo && !name.empty()) _reload_group_match_combo(combo, name);
    });
  } catch (const std::exception& e) {
    platform::log_ignored("stock link combos: reload the rows' combos", e);
  }
}

bool GroupMatchCombos::store_link(const std::string& group_name, const std::string& id) {
  if (!source_) return false;
  try {
    source_->set_dxf_match(group_name, id.empty() ? std::nullopt : std::make_optional(id));
    return true;
  } catch (const std::exception& e) {
    platform::log_ignored("stock link combo: store a group's link, the combo keeps its link", e);
    return false;
  }
}

void GroupMatchCombos::notify_linked(const std::string& id) {
  if (id.empty()) return;
  try {
    w_._learning_notify("dxf_match");
  } catch (const std::exception& e) {
    platform::log_ignored("stock link combo: tell the tour of a link", e);
  }
}

}  // namespace velkora::app
