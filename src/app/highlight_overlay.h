#pragma once
// The transparent layer over the canvas on which the takeoff tools draw their marks. It maps
// through the view's coordinates and lets every mouse event through to the view. The marks
// themselves come with the takeoff tools; until then it paints nothing.
#include <QPointer>
#include <QWidget>

#include "cad_engine/view/gl_view.h"

namespace velkora::app {

class HighlightOverlay : public QWidget {
  Q_OBJECT
 public:
  HighlightOverlay(BootstrapGLView* view, QWidget* parent);

  // Forgets every mark and repaints.
  void clear();
  BootstrapGLView* view() const { return view_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QPointer<BootstrapGLView> view_;
};

}  // namespace velkora::app
