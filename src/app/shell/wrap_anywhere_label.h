#pragma once
// A plain-text label that wraps between words and, where a single word is wider than the label
// (a file name such as "ELEKTRIK_ZEMIN_KAT_PLANI_REV03.dxf"), inside the word. A narrow side
// panel then shows such a name over two lines instead of cutting it or pushing the panel wider.
#include <QLabel>

class QTextLayout;

namespace velkora::app {

class WrapAnywhereLabel : public QLabel {
 public:
  explicit WrapAnywhereLabel(const QString& text, QWidget* parent = nullptr);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  int heightForWidth(int width) const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  // Space left of the text, as a plain label keeps it.
  int text_indent() const;
  // Pixels around the text across and down: frame, padding, margin and indent.
  QSize around_text() const;
  // Lays the text out in lines of at most `text_width` pixels; returns the text's height.
  int lay_out(QTextLayout& layout, int text_width) const;
};

}  // namespace velkora::app
