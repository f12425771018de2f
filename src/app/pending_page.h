#pragma once
// A page of the main tab widget whose subsystem comes with a later release: it carries its
// title, its object name for the style sheets and, for the stock page, the change signal the
// window already listens to. It shows nothing and pretends nothing.
#include <QWidget>

namespace velkora::app {

class PendingPage : public QWidget {
  Q_OBJECT
 public:
  PendingPage(const QString& object_name, QWidget* parent);

 signals:
  // Emitted after every save of the stock lists (none yet).
  void stock_changed();
};

}  // namespace velkora::app
