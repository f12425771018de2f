#include "app/shell/wrap_anywhere_label.h"

#include <algorithm>
#include <cmath>

#include <QPainter>
#include <QTextLayout>
#include <QTextOption>

namespace velkora::app {

WrapAnywhereLabel::WrapAnywhereLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
  setTextFormat(Qt::PlainText);
  // Keeps the label's height-for-width size policy, which the panels' layouts ask for.
  setWordWrap(true);
}

namespace {

// The text with an invisible break chance after each character that parts the words of a file
// name, so that a long name breaks at "_" or "." before it breaks anywhere.
QString with_name_breaks(const QString& text) {
  QString out;
  out.reserve(text.size() + 8);
  for (const QChar c : text) {
    out += c;
    if (c == QLatin1Char('_') || c == QLatin1Char('.') || c == QLatin1Char('/') || c == QLatin1Char('\\')) {
      out += QChar(0x200B);  // zero-width space
    }
  }
  return out;
}

}  // namespace

int WrapAnywhereLabel::text_indent() const {
  // The text stands in as far from the frame as a plain label's does.
  if (indent() >= 0) return indent();
  return frameWidth() > 0 ? std::max(0, fontMetrics().horizontalAdvance(QLatin1Char('x')) / 2 - margin()) : 0;
}

QSize WrapAnywhereLabel::around_text() const {
  const QMargins m = contentsMargins();
  return QSize(m.left() + m.right() + 2 * margin() + text_indent(), m.top() + m.bottom() + 2 * margin());
}

int WrapAnywhereLabel::lay_out(QTextLayout& layout, int text_width) const {
  QTextOption option(alignment());
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setText(with_name_breaks(text()));
  layout.setFont(font());
  layout.setTextOption(option);
  qreal y = 0;
  layout.beginLayout();
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(std::max(1, text_width));
    line.setPosition(QPointF(0, y));
    y += line.height();
  }
  layout.endLayout();
  return static_cast<int>(std::ceil(y));
}

int WrapAnywhereLabel::heightForWidth(int width) const {
  QTextLayout layout;
  return lay_out(layout, width - around_text().width()) + around_text().height();
}

QSize WrapAnywhereLabel::sizeHint() const {
  // The whole text on one line when there is room for it.
  const int w = fontMetrics().horizontalAdvance(text()) + 1 + around_text().width();
  return QSize(w, heightForWidth(w));
}

QSize WrapAnywhereLabel::minimumSizeHint() const {
  // A few characters a line: any narrower column still shows the whole text, over more lines.
  return QSize(4 * fontMetrics().averageCharWidth() + around_text().width(),
               fontMetrics().height() + around_text().height());
}

void WrapAnywhereLabel::paintEvent(QPaintEvent* event) {
  // The frame and the style sheet's background and border, as any label draws them.
  QFrame::paintEvent(event);
  const QRect r = contentsRect().adjusted(margin() + text_indent(), margin(), -margin(), -margin());
  QTextLayout layout;
  const int h = lay_out(layout, r.width());
  int top = r.top();
  if (alignment() & Qt::AlignVCenter) top += std::max(0, (r.height() - h) / 2);
  else if (alignment() & Qt::AlignBottom) top += std::max(0, r.height() - h);
  QPainter p(this);
  p.setPen(palette().color(isEnabled() ? QPalette::Normal : QPalette::Disabled, foregroundRole()));
  layout.draw(&p, QPointF(r.left(), top));
}

}  // namespace velkora::app
