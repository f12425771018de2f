/*
 * Turns the scene's selection groups into the rows of the panel. The label and tool tip texts are
 * derived from the form of the group, and each group then becomes a framed row whose signals call
 * back into the selection-group operations. Rebuilding empties the layout first and fills it again
 * from the group list, or with a hint when the list is empty. Row handlers carry the group's id,
 * not a pointer or a position, so they do not depend on where the group sits in the list. After a
 * rebuild with rows, the host's width is adjusted from the event loop.
 */
#include "app/selection_rows.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "app/group_summary.h"
#include "app/main_window.h"
#include "app/selection_groups.h"
#include "app/text_util.h"
#include "app/tool_modes.h"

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

QWidget* SelectionRows::make_row(const SelectionGroupList::Entry& e, QWidget* host) {
  const GroupId id = e.id;
  const SelectionGroup& g = e.group;
  auto* row = new QFrame(host);
  auto* lay = new QHBoxLayout(row);
  lay->setContentsMargins(6, 4, 6, 4);

  auto* visible = new QCheckBox(row);
  // Set before the signal is connected, so building a row does not itself call the toggle handler.
  visible->setChecked(g.is_visible());
  // The row is the connection's context, so the handler goes away with the row.
  QObject::connect(visible, &QCheckBox::toggled, row,
                   [this, id](bool on) { w_.selection_groups()._toggle_group_visible(id, on); });
  lay->addWidget(visible);

  auto* label = new QLabel(row);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(false);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  label->setText(row_label_text(g));
  label->setToolTip(plain_tooltip(row_tooltip_text(g)));
  // The text's width in the label's font plus 12 pixels becomes a floor, which feeds the row's
  // size hint and through it the host's width.
  label->setMinimumWidth(label->fontMetrics().horizontalAdvance(label->text()) + 12);
  lay->addWidget(label, 1);

  auto* colour = new QPushButton(QStringLiteral("Renk"), row);
  QObject::connect(colour, &QPushButton::clicked, row, [this, id] { w_.selection_groups()._change_group_color(id); });
  lay->addWidget(colour);

  // A row has no combo when no factory is set or when the factory returns null. An unnamed group
  // is passed as an empty name, not as the default label.
  if (match_combo_factory_) {
    if (QComboBox* combo = match_combo_factory_(g.name_or(""), row)) lay->addWidget(combo);
  }

  auto* remove = new QPushButton(QStringLiteral("Sil"), row);
  QObject::connect(remove, &QPushButton::clicked, row, [this, id] { w_.selection_groups()._remove_group(id); });
  lay->addWidget(remove);

  // Ctrl+Z in a row's text field still reaches the single-line undo.
  for (QLineEdit* edit : row->findChildren<QLineEdit*>()) w_.tool_modes().watch_line_edit(edit);
  return row;
}

void SelectionRows::_rebuild_selection_rows() {
  FrameWidgets& ui = w_.widgets();
  QVBoxLayout* lay = ui._selection_rows_layout;
  // Removing index 0 until null empties the layout. The item and its widget are freed separately:
  // the item at once, the widget later, but hidden and detached now so that it no longer shows in
  // the host.
  while (QLayoutItem* item = lay->takeAt(0)) {
    if (QWidget* old = item->widget()) {
      old->hide();
      old->setParent(nullptr);
      old->deleteLater();
    }
    delete item;
  }
  const SelectionGroupList& groups = w_.scene()._selection_groups;
  if (groups.empty()) {
    auto* hint = new QLabel(empty_hint_text(), ui._selection_rows_host);
    hint->setObjectName(QStringLiteral("metrajEmptyHint"));
    hint->setWordWrap(true);
    hint->setStyleSheet(QStringLiteral("color: #94a3b8; font-size: 12px; padding: 8px 4px; line-height: 18px;"));
    lay->addWidget(hint);
    lay->addStretch(1);
    return;
  }
  for (const auto& e : groups) lay->addWidget(make_row(e, ui._selection_rows_host));
  lay->addStretch(1);
  // After the layout has taken the new rows.
  QTimer::singleShot(0, ui._selection_rows_host, [this] { _adjust_selection_host_width(); });
}

void SelectionRows::_adjust_selection_host_width() {
  try {
    QWidget* host = w_.widgets()._selection_rows_host;
    host->adjustSize();
    const int hinted = host->sizeHint().width();
    // A host without a usable hint reports a width that is not positive; the earlier minimum is
    // kept then.
    if (hinted > 0) host->setMinimumWidth(hinted);
  } catch (const std::exception&) {
  }
}

}  // namespace velkora::app
