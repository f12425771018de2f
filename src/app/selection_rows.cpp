#include "app/selection_rows.h"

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

#include "app/group_summary.h"
#include "app/main_window.h"
#include "app/selection_groups.h"
#include "app/text_util.h"
#include "app/tool_modes.h"
#include "cad_engine/ui/wheel_guard.h"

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

// An absent list counts as zero, so callers need no separate case for a group without points or
// segment indices.
qint64 count_of(const auto& list) { return list ? static_cast<qint64>(list->size()) : 0; }

}  // namespace

QString row_label_text(const SelectionGroup& g) {
  const QString nm = qs(g.name_or(kDefaultName));
  // The cable form is tested first and a missing length reads as 0.0. A symbol group named "A"
  // with 3 points falls through to the last line and gives "A: 3".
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

QString plain_tooltip(const QString& text) {
  // A tool tip that looks like markup is shown as markup; escaped inside a paragraph of its own
  // it always reads as typed.
  QString escaped = text.toHtmlEscaped();
  // Escaping has to come before this step: the break tags put in here must stay markup, while
  // those typed in the text are already escaped.
  escaped.replace(QLatin1Char('\n'), QStringLiteral("<br/>"));
  return QStringLiteral("<p style='white-space:pre'>") + escaped + QStringLiteral("</p>");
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
  while (QLayoutItem* item = lay->takeAt(0)) {
    if (QWidget* old = item->widget()) {
      old->hide();
      old->setParent(nullptr);
      old->deleteLater();
    }
    delete item;
  }
  rows_.clear();
  hint_ = nullptr;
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
  FrameWidgets& ui = w_.widgets();
  const SelectionGroupList& groups = w_.scene()._selection_groups;
  if (groups.empty()) {
    show_empty_hint();
    return;
  }
  rows_.reserve(groups.size());
  for (const auto& e : groups) {
    rows_.push_back(make_row(e, ui._selection_rows_host));
    ui._selection_rows_layout->addWidget(rows_.back().frame);
  }
  ui._selection_rows_layout->addStretch(1);
  schedule_adjust();
}

void SelectionRows::_update_selection_rows() {
  FrameWidgets& ui = w_.widgets();
  const SelectionGroupList& groups = w_.scene()._selection_groups;
  if (groups.empty()) {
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
  std::unordered_map<GroupId, Row> kept;
  kept.reserve(rows_.size());
  for (Row& r : rows_) kept.emplace(r.id, std::move(r));
  rows_.clear();
  rows_.reserve(groups.size());
  bool changed = false;
  for (const auto& e : groups) {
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
  if (changed) schedule_adjust();
}

void SelectionRows::renew_match_combos(const std::function<bool(const QComboBox*)>& stale) {
  for (Row& r : rows_)
    if (r.combo && stale(r.combo)) set_combo(r, r.combo_name);
}

void SelectionRows::schedule_adjust() {
  // One adjustment for the changes of one turn of the event loop, after the layout has taken
  // the new rows.
  if (adjust_pending_) return;
  adjust_pending_ = true;
  QTimer::singleShot(0, w_.widgets()._selection_rows_host, [this] {
    adjust_pending_ = false;
    _adjust_selection_host_width();
  });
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
  } catch (const std::exception&) {
  }
}

}  // namespace velkora::app
