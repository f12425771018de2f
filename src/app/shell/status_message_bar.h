#pragma once
// The window's status bar. Its left message ends in "…" where the permanent widgets on the
// right leave too little room for it (QStatusBar itself cuts it off mid-letter), and the whole
// message shows as a tooltip over it. Every caller keeps using QStatusBar::showMessage.
#include <QStatusBar>

namespace velkora::app {

class StatusMessageBar : public QStatusBar {
 public:
  explicit StatusMessageBar(QWidget* parent = nullptr);

  // Where the message is drawn: from the left edge to the first visible permanent widget.
  QRect message_rect() const;
  // Whether the current message is wider than message_rect().
  bool message_cut() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool event(QEvent* event) override;
};

}  // namespace velkora::app
