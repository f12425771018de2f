#include "app/shell/canvas_host.h"

#include <QVBoxLayout>

#include "app/shell/highlight_overlay.h"
#include "cad_engine/view/gl_view.h"

namespace velkora::app {

CanvasWithOverlay::CanvasWithOverlay(QWidget* parent) : QWidget(parent) {
  _gl = new BootstrapGLView(this);
  // A click on the drawing takes the keyboard focus from the panel fields, so that the keys
  // that follow (Ctrl+Z after a single-line click, Escape) act on the takeoff, not on the field
  // last typed in.
  _gl->setFocusPolicy(Qt::ClickFocus);
  // Made after the view, so among the host's children it lies above it.
  overlay = new HighlightOverlay(_gl, this);
  _gl->set_buddy_overlay(overlay);
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->addWidget(_gl, 1);
}

void CanvasWithOverlay::fit_overlay() {
  // The view fills the host through the layout; the overlay is outside it and follows by hand.
  overlay->setGeometry(0, 0, width(), height());
  overlay->raise();
}

void CanvasWithOverlay::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  fit_overlay();
}

void CanvasWithOverlay::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  fit_overlay();
}

}  // namespace velkora::app
