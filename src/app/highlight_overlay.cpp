#include "app/highlight_overlay.h"

#include "cad_engine/view/gl_view.h"

namespace velkora::app {

HighlightOverlay::HighlightOverlay(BootstrapGLView* view, QWidget* parent)
    : QWidget(parent), view_(view) {
  // Clicks, drags and the wheel belong to the view underneath.
  setAttribute(Qt::WA_TransparentForMouseEvents, true);
  setAttribute(Qt::WA_NoSystemBackground, true);
  setAttribute(Qt::WA_TranslucentBackground, true);
  setAutoFillBackground(false);
  setFocusPolicy(Qt::NoFocus);
}

void HighlightOverlay::clear() { update(); }

void HighlightOverlay::paintEvent(QPaintEvent*) {}

}  // namespace velkora::app
