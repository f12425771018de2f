#pragma once
// A region drawn on the canvas as a user draws it: region mode on, a left-button drag across the
// view (400 × 300 pixels), and `name` typed into the name dialog that follows.
#include <QPushButton>
#include <QTest>

#include "cad_engine/view/gl_view.h"
#include "takeoff_window.h"

namespace velkora::test {

inline void draw_region(TakeoffWindow& f, QPoint from, QPoint to, const QString& name) {
  BootstrapGLView* gl = f.win->_gl();
  gl->resize(400, 300);
  if (!f.ui()._btn_define_region->isChecked()) f.ui()._btn_define_region->setChecked(true);
  f.prompts->texts.push_back(name);
  QTest::mousePress(gl, Qt::LeftButton, {}, from);
  QTest::mouseMove(gl, to);
  QTest::mouseRelease(gl, Qt::LeftButton, {}, to);
}

}  // namespace velkora::test
