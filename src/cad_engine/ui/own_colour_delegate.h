#pragma once
// Table cells that carry a text colour of their own (their foreground) keep it under a style
// sheet: a style sheet rule that colours every item, such as the main window's dark theme gives
// tables, would otherwise paint them all in its one colour.
#include <QStyledItemDelegate>

namespace velkora::ui {

class OwnColourDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  // A cell with a foreground: the cell as the style paints it without its text, then the text in
  // the cell's colour, placed and elided as the style would. Any other cell: as the base paints it.
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

}  // namespace velkora::ui
