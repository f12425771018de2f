/*
 * Paints an item with a foreground brush in two passes: the style draws everything but the text,
 * then the text is drawn by hand in the brush's colour. Other items go to the base class.
 */
#include "cad_engine/ui/own_colour_delegate.h"

#include <QApplication>
#include <QBrush>
#include <QPainter>

namespace velkora::ui {

void OwnColourDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const QVariant fg = index.data(Qt::ForegroundRole);
  if (!fg.canConvert<QBrush>()) {
    QStyledItemDelegate::paint(painter, option, index);
    return;
  }
  // A copy, since the option passed in is const and initStyleOption() fills in the item's text,
  // font and alignment.
  QStyleOptionViewItem opt(option);
  initStyleOption(&opt, index);
  const QWidget* widget = opt.widget;
  QStyle* style = widget ? widget->style() : QApplication::style();
  // The text's place is taken while the option still holds the text, so that padding and
  // alignment are the style's own.
  const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
  const QRect text_rect =
      style->subElementRect(QStyle::SE_ItemViewItemText, &opt, widget).adjusted(margin, 0, -margin, 0);
  const QString text = opt.text;
  // Keeps the style from also drawing the text in its own colour.
  opt.text.clear();
  style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);

  painter->save();
  painter->setFont(opt.font);
  painter->setPen(qvariant_cast<QBrush>(fg).color());
  painter->setClipRect(text_rect);
  painter->drawText(text_rect, static_cast<int>(opt.displayAlignment),
                    opt.fontMetrics.elidedText(text, opt.textElideMode, text_rect.width()));
  painter->restore();
}

}  // namespace velkora::ui
