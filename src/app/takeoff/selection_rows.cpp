#include "app/takeoff/selection_rows.h"

#include <algorithm>
#include <unordered_map>

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>

#include "app/main_window.h"
#include "app/shell/text_util.h"
#include "app/takeoff/group_summary.h"
#include "app/takeoff/selection_groups.h"
#include "app/takeoff/tool_modes.h"
#include "cad_engine/ui/wheel_guard.h"
#include "platform/log_ignored.h"

namespace velkora::app {

namespace {

constexpr const char* kDefaultName = "Sembol";

QString empty_hint_text() {
  return QStringLiteral(
      "Henüz seçim yok.\n\n"
      "• Sihirli seçim → sembole tek tıkla\n"
      "• Kutu eşleşme → sembolün etrafını çevirin\n"
      "• Kat tanımla → bir alanı sınırla, sonra seç");
}

qint64 count_of(const auto& list) { return list ? static_cast<qint64>(list->size()) : 0; }

}  // namespace

QString row_label_text(const SelectionGroup& g) {
  const QString nm = qs(g.name_or(kDefaultName));
  if (g.is_cable()) return nm + QStringLiteral(": ") + cable_length_text(g.length_m.value_or(0.0));
  if (g.is_exploded()) return nm;
  return nm + QStringLiteral(": ") + qint(count_of(g.points));
}

QString row_tooltip_text(const SelectionGroup& g) {
  const QString nm = qs(g.name_or(kDefaultName));
  if (g.is_cable()) {
    return nm + QStringLiteral("\n") + qint(count_of(g.seg_idx)) + QStringLiteral(" segment · raw: ") +
           qfixed(g.length_raw.value_or(0.0), 3) + QStringLiteral(" DXF birim");
  }
  if (g.is_exploded()) {
    return QStringLiteral("Patlatılmış (INSERT olmayan) ham çizgi grubu · ") + qint(count_of(g.seg_idx)) +
           QStringLiteral(" segment");
  }
  return nm + QStringLiteral(" · ") + qint(count_of(g.points)) + QStringLiteral(" adet");
}

RowLabel::RowLabel(QWidget* parent) : QLabel(parent) {
  setTextFormat(Qt::PlainText);
  setWordWrap(false);
  setTextInteractionFlags(Qt::TextSelectableByMouse);
}

void RowLabel::set_full_text(const QString& text, const QString& tip) {
  full_ = text;
  tip_ = tip;
  // Before the row is laid out its width means nothing: the whole text stands until then.
  if (testAttribute(Qt::WA_WState_Visible) && !testAttribute(Qt::WA_PendingResizeEvent)) {
    fit();
  } else {
    setText(full_);
    setToolTip(plain_tooltip(tip_));
  }
}

QSize RowLabel::minimumSizeHint() const {
  QSize s = QLabel::minimumSizeHint();
  const QMargins m = contentsMargins();
  s.setWidth(fontMetrics().horizontalAdvance(QStringLiteral("Abc…")) + m.left() + m.right() + 2 * margin());
  return s;
}

void RowLabel::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  fit();
}

void RowLabel::fit() {
  const QFontMetrics fm = fontMetrics();
  const int room = contentsRect().width() - 2 * margin();
  // The label's own measure of a text (its bounding box) may pass its advance by a pixel: the
  // shown text must fit by that measure, or it would be cut after all.
  const auto fits = [&](const QString& t) { return fm.boundingRect(t).width() <= room && fm.horizontalAdvance(t) <= room; };
  QString shown = full_;
  if (!fits(shown)) {
    int width = room;
    do {
      shown = fm.elidedText(full_, Qt::ElideRight, std::max(width, 0));
      width -= 2;
    } while (!fits(shown) && width > 0);
  }
  if (shown != text()) setText(shown);
  // An elided label's tool tip holds the whole text, also where its tip would not name it.
  QString tip = tip_;
  if (shown != full_ && !tip_.contains(full_)) tip = full_ + QStringLiteral("\n") + tip_;
  const QString rich = plain_tooltip(tip);
  if (toolTip() != rich) setToolTip(rich);
}

SelectionRows::Row SelectionRows::make_row(const SelectionGroupList::Entry& e, QWidget* host) {
  Row r;
  r.id = e.id;
  const GroupId id = e.id;
  const SelectionGroup& g = e.group;
  r.frame = new QFrame(host);
  r.frame->setObjectName(QStringLiteral("metrajSelectionRow"));
  r.lines = new QVBoxLayout(r.frame);
  r.lines->setContentsMargins(6, 4, 6, 4);
  r.lines->setSpacing(4);
  auto* top = new QHBoxLayout;
  top->setContentsMargins(0, 0, 0, 0);
  r.lines->addLayout(top);

  r.visible = new QCheckBox(r.frame);
  r.visible->setChecked(g.is_visible());
  QObject::connect(r.visible, &QCheckBox::toggled, r.frame,
                   [this, id](bool on) { w_.selection_groups()._toggle_group_visible(id, on); });
  top->addWidget(r.visible);

  r.label = new RowLabel(r.frame);
  r.label_text = row_label_text(g);
  r.tip_text = row_tooltip_text(g);
  r.label->set_full_text(r.label_text, r.tip_text);
  top->addWidget(r.label, 1);

  auto* colour = new QPushButton(QStringLiteral("Renk"), r.frame);
  QObject::connect(colour, &QPushButton::clicked, r.frame,
                   [this, id] { w_.selection_groups()._change_group_color(id); });
  top->addWidget(colour);

  auto* remove = new QPushButton(QStringLiteral("Sil"), r.frame);
  QObject::connect(remove, &QPushButton::clicked, r.frame, [this, id] { w_.selection_groups()._remove_group(id); });
  top->addWidget(remove);

  set_combo(r, g.name_or(""));
  return r;
}

void SelectionRows::set_combo(Row& row, const std::string& name) {
  if (row.combo) {
    row.lines->removeWidget(row.combo);
    row.combo->hide();
    row.combo->setParent(nullptr);
    row.combo->deleteLater();
    row.combo = nullptr;
  }
  row.combo_name = name;
  if (!match_combo_factory_) return;
  row.combo = match_combo_factory_(name, row.frame);
  if (!row.combo) return;
  // Under the buttons, across the row: a card's label gets the row's whole width.
  row.lines->addWidget(row.combo);
  ui::guard_wheel(row.combo);
  // Ctrl+Z in the combo's text field still reaches the single-line undo.
  for (QLineEdit* edit : row.combo->findChildren<QLineEdit*>()) w_.tool_modes().watch_line_edit(edit);
  if (row.frame->isVisible()) row.combo->show();
}

void SelectionRows::refresh_row(Row& row, const SelectionGroup& g) {
  if (row.visible->isChecked() != g.is_visible()) {
    const QSignalBlocker block(row.visible);
    row.visible->setChecked(g.is_visible());
  }
  QString label = row_label_text(g);
  QString tip = row_tooltip_text(g);
  if (label != row.label_text || tip != row.tip_text) {
    row.label_text = std::move(label);
    row.tip_text = std::move(tip);
    row.label->set_full_text(row.label_text, row.tip_text);
  }
  const std::string name = g.name_or("");
  if (name != row.combo_name) set_combo(row, name);
}

void SelectionRows::clear_layout() {
  QVBoxLayout* lay = w_.widgets()._selection_rows_layout;
  // A few rows leave the host and go on the next turn. Many are hidden where they stand and
  // deleted a slice per turn: a thousand rows deleted at once, or each taken out of the host's
  // styles, would hold the window still.
  const bool many = lay->count() > 2 * kRowsPerTurn;
  // From the end: each item taken is then the layout's last.
  for (int i = lay->count() - 1; i >= 0; --i) {
    QLayoutItem* item = lay->takeAt(i);
    if (QWidget* old = item->widget()) {
      old->hide();
      if (many) {
        doomed_.emplace_back(old);
      } else {
        old->setParent(nullptr);
        old->deleteLater();
      }
    }
    delete item;
  }
  rows_.clear();
  hint_ = nullptr;
  schedule_deletions();
}

void SelectionRows::post_once(bool& pending, void (SelectionRows::*step)()) {
  if (pending) return;
  pending = true;
  // Tied to the rows' host: a window that goes takes the queued step with it.
  QTimer::singleShot(0, w_.widgets()._selection_rows_host, [this, &pending, step] {
    pending = false;
    (this->*step)();
  });
}

void SelectionRows::schedule_deletions() {
  if (!doomed_.empty()) post_once(deletions_pending_, &SelectionRows::delete_some_rows);
}

void SelectionRows::delete_some_rows() {
  // Deferred, not at once: a row's own button may still be on the stack under a nested loop.
  const std::size_t n = std::min(doomed_.size(), static_cast<std::size_t>(2 * kRowsPerTurn));
  for (std::size_t i = 0; i < n; ++i)
    if (QWidget* old = doomed_[doomed_.size() - 1 - i]) old->deleteLater();
  doomed_.resize(doomed_.size() - n);
  schedule_deletions();
}

void SelectionRows::show_empty_hint() {
  FrameWidgets& ui = w_.widgets();
  QVBoxLayout* lay = ui._selection_rows_layout;
  hint_ = new QLabel(empty_hint_text(), ui._selection_rows_host);
  hint_->setObjectName(QStringLiteral("metrajEmptyHint"));
  hint_->setWordWrap(true);
  hint_->setStyleSheet(QStringLiteral("color: #94a3b8; font-size: 12px; padding: 8px 4px; line-height: 18px;"));
  lay->addWidget(hint_);
  lay->addStretch(1);
  // What the rows widened or scrolled goes with them: the hint wraps in the area as it stands.
  ui._selection_rows_host->setMinimumWidth(0);
  if (QScrollArea* area = ui._selection_scroll) {
    area->horizontalScrollBar()->setValue(0);
    area->verticalScrollBar()->setValue(0);
  }
  schedule_adjust();
}

void SelectionRows::_rebuild_selection_rows() {
  clear_layout();
  building_ = false;
  FrameWidgets& ui = w_.widgets();
  const SelectionGroupList& groups = w_.scene()._selection_groups;
  if (groups.empty()) {
    show_empty_hint();
    return;
  }
  rows_.reserve(groups.size());
  ui._selection_rows_layout->addStretch(1);
  building_ = true;
  build_more_rows();
  schedule_adjust();
}

void SelectionRows::build_more_rows() {
  if (!building_) return;
  FrameWidgets& ui = w_.widgets();
  const auto& entries = w_.scene()._selection_groups.entries();
  QVBoxLayout* lay = ui._selection_rows_layout;
  const std::size_t end = std::min(entries.size(), rows_.size() + static_cast<std::size_t>(kRowsPerTurn));
  // Rows stand for the first groups of the list: the next row goes before the stretch.
  for (std::size_t i = rows_.size(); i < end; ++i) {
    rows_.push_back(make_row(entries[i], ui._selection_rows_host));
    lay->insertWidget(static_cast<int>(i), rows_.back().frame);
  }
  if (rows_.size() >= entries.size()) {
    building_ = false;
    schedule_adjust();
    return;
  }
  schedule_more_rows();
}

void SelectionRows::schedule_more_rows() { post_once(more_pending_, &SelectionRows::build_more_rows); }

void SelectionRows::_update_selection_rows() {
  FrameWidgets& ui = w_.widgets();
  const SelectionGroupList& groups = w_.scene()._selection_groups;
  if (groups.empty()) {
    building_ = false;
    if (hint_ && rows_.empty()) return;
    clear_layout();
    show_empty_hint();
    return;
  }
  if (hint_ || rows_.empty()) {
    _rebuild_selection_rows();
    return;
  }
  QVBoxLayout* lay = ui._selection_rows_layout;
  const auto& entries = groups.entries();
  std::unordered_map<GroupId, Row> kept;
  kept.reserve(rows_.size());
  for (Row& r : rows_) kept.emplace(r.id, std::move(r));
  // While a rebuild is under way only the groups up to the last one with a row get rows now
  // (a group put among them included); the ones after it wait for their slice. Many groups
  // after it (a batch of a box pick) are built the same way, a slice per turn.
  std::size_t last_kept = 0;
  for (std::size_t i = 0; i < entries.size(); ++i)
    if (kept.count(entries[i].id)) last_kept = i + 1;
  std::size_t limit = building_ ? last_kept : entries.size();
  if (!building_ && entries.size() - last_kept > static_cast<std::size_t>(kRowsPerTurn)) {
    limit = last_kept + static_cast<std::size_t>(kRowsPerTurn);
    building_ = true;
  }
  rows_.clear();
  rows_.reserve(entries.size());
  bool changed = false;
  for (std::size_t i = 0; i < limit; ++i) {
    const auto& e = entries[i];
    const auto it = kept.find(e.id);
    if (it == kept.end()) {
      rows_.push_back(make_row(e, ui._selection_rows_host));
      changed = true;
    } else {
      refresh_row(it->second, e.group);
      rows_.push_back(std::move(it->second));
      kept.erase(it);
    }
  }
  // Rows of groups that left the list.
  for (auto& [id, r] : kept) {
    lay->removeWidget(r.frame);
    r.frame->hide();
    r.frame->setParent(nullptr);
    r.frame->deleteLater();
    changed = true;
  }
  // Each row at its group's place; the stretch stays last. Only rows out of place move.
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    QFrame* frame = rows_[i].frame;
    QLayoutItem* at = lay->itemAt(static_cast<int>(i));
    if (at && at->widget() == frame) continue;
    if (lay->indexOf(frame) >= 0) lay->removeWidget(frame);
    lay->insertWidget(static_cast<int>(i), frame);
    if (ui._selection_rows_host->isVisible()) frame->show();
    changed = true;
  }
  // The next slice goes on from the rows that stand (from the list's start when every row built
  // so far went); none is needed when the rows are complete.
  if (building_) {
    if (rows_.size() >= entries.size()) {
      building_ = false;
    } else {
      schedule_more_rows();
    }
  }
  if (changed) schedule_adjust();
}

void SelectionRows::renew_match_combos(const std::function<bool(const QComboBox*)>& stale) {
  for (Row& r : rows_)
    if (r.combo && stale(r.combo)) set_combo(r, r.combo_name);
}

void SelectionRows::for_each_match_combo(const std::function<void(QComboBox*, const std::string&)>& fn) const {
  for (const Row& r : rows_)
    if (r.combo) fn(r.combo, r.combo_name);
}

void SelectionRows::schedule_adjust() {
  // One adjustment for the changes of one turn of the event loop, after the layout has taken
  // the new rows.
  post_once(adjust_pending_, &SelectionRows::_adjust_selection_host_width);
}

void SelectionRows::_adjust_selection_host_width() {
  try {
    FrameWidgets& ui = w_.widgets();
    QWidget* host = ui._selection_rows_host;
    // The narrowest the rows can be (labels elide, the combo takes what its line has): the
    // host follows the area's width down to that, never wider than the area needs.
    const int narrowest = host->minimumSizeHint().width();
    host->setMinimumWidth(std::max(narrowest, 0));
    if (QScrollArea* area = ui._selection_scroll) {
      int want = 120;
      if (!rows_.empty()) {
        const int shown = std::min<int>(static_cast<int>(rows_.size()), kRowsShownAtLeast);
        const int row_h = rows_.front().frame->sizeHint().height();
        want = std::max(want, shown * row_h + (shown - 1) * ui._selection_rows_layout->spacing() +
                                  area->horizontalScrollBar()->sizeHint().height());
      }
      area->setMinimumHeight(want);
    }
  } catch (const std::exception& e) {
    platform::log_ignored("selection rows: adjust the rows' host size", e);
  }
}

}  // namespace velkora::app
