/*
 * Keeps long names legible in a narrow combo box. An event filter takes over painting the closed
 * field, while fit_combo_popup sizes the list from the present items and keeps no link to them, so
 * it has to run again after they change. Each elide_combo_text call installs another filter.
 */
#include "app/shell/elided_combo.h"

#include <algorithm>

#include <QAbstractItemView>
#include <QComboBox>
#include <QEvent>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStylePainter>

namespace velkora::app {

namespace {

// Paints the combo as QComboBox does, with the current text elided to the edit field; the style
// would otherwise clip it mid-letter.
class ElidedComboPainter : public QObject {
 public:
  using QObject::QObject;

  // Returning true for a paint keeps it from the combo's own paintEvent, which would draw the
  // unelided text. Other events, and editable combos, take their normal course.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Paint) return false;
    auto* combo = qobject_cast<QComboBox*>(watched);
    if (!combo || combo->isEditable()) return false;
    QStyleOptionComboBox opt;
    opt.initFrom(combo);
    opt.editable = false;
    opt.frame = combo->hasFrame();
    opt.subControls = QStyle::SC_All;
    opt.iconSize = combo->iconSize();
    opt.currentIcon = combo->itemIcon(combo->currentIndex());
    if (combo->view()->isVisible()) opt.state |= QStyle::State_On;
    const QRect field =
        combo->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, combo);
    int width = field.width() - 2;
    // The icon shares the field with the text: a 120 px field with a 16 px icon leaves 120 - 2 -
    // 20 = 98 px.
    if (!opt.currentIcon.isNull()) width -= opt.iconSize.width() + 4;
    opt.currentText = combo->fontMetrics().elidedText(combo->currentText(), Qt::ElideRight, std::max(width, 0));
    QStylePainter painter(combo);
    painter.drawComplexControl(QStyle::CC_ComboBox, opt);
    painter.drawControl(QStyle::CE_ComboBoxLabel, opt);
    return true;
  }
};

}  // namespace

void elide_combo_text(QComboBox* combo) {
  combo->setProperty(kElidesTextProperty, true);
  // The combo is the filter's parent and deletes it along with itself.
  combo->installEventFilter(new ElidedComboPainter(combo));
}

void fit_combo_popup(QComboBox* combo) {
  QAbstractItemView* view = combo->view();
  int widest = 0;
  for (int i = 0; i < combo->count(); ++i) {
    const QString text = combo->itemText(i);
    combo->setItemData(i, text, Qt::ToolTipRole);
    int need = view->fontMetrics().horizontalAdvance(text);
    if (!combo->itemIcon(i).isNull()) need += combo->iconSize().width() + 4;
    widest = std::max(widest, need);
  }
  // Room for the item's own margins and a vertical scroll bar when the list scrolls.
  const int scroll_bar = combo->count() > combo->maxVisibleItems()
                             ? view->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, view)
                             : 0;
  // A widest item of 200 px, a 1 px frame and no scroll bar give 200 + 2 + 16 = 218 px. It is a
  // minimum, so a wider popup is not shrunk.
  view->setMinimumWidth(widest + 2 * view->frameWidth() + 16 + scroll_bar);
}

}  // namespace velkora::app
