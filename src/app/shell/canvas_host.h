#pragma once
// The middle column of the takeoff tab: the OpenGL view with the highlight overlay lying exactly
// on top of it, pixel for pixel.
#include <QWidget>

namespace velkora {
class BootstrapGLView;
}

namespace velkora::app {

class HighlightOverlay;

class CanvasWithOverlay : public QWidget {
  Q_OBJECT
 public:
  explicit CanvasWithOverlay(QWidget* parent = nullptr);

  BootstrapGLView* _gl = nullptr;
  HighlightOverlay* overlay = nullptr;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void fit_overlay();
};

}  // namespace velkora::app
