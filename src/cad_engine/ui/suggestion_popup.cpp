#include "cad_engine/ui/suggestion_popup.h"

#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QCompleter>
#include <QScreen>
#include <QStyle>
#include <QWidget>

#include <algorithm>

namespace velkora::ui {

void fit_suggestion_popup(QCompleter& completer, const QWidget& field) {
  QAbstractItemView* popup = completer.popup();
  // Measured in the font the theme gives the list, which it gets only once polished.
  popup->ensurePolished();
  int need = 0;
  if (const QAbstractItemModel* model = completer.model()) {
    const int column = completer.completionColumn();
    for (int i = 0; i < model->rowCount(); ++i)
      need = std::max(need, popup->fontMetrics().horizontalAdvance(model->index(i, column).data().toString()));
  }
  // Item padding of the theme and the list's frame, and a scroll bar's width in reserve.
  need += 2 * popup->frameWidth() + kSuggestionPadding + popup->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  // The list opens under the field, at its left edge: no wider than the screen leaves from there.
  int room = need;
  if (const QScreen* screen = field.screen()) {
    room = screen->availableGeometry().right() - field.mapToGlobal(QPoint(0, 0)).x();
  }
  popup->setTextElideMode(Qt::ElideRight);
  popup->setMinimumWidth(std::max(0, std::min(need, room)));
}

}  // namespace velkora::ui
