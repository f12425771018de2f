// The window as a user sees it on a real X display: theme colours at sampled pixels and a canvas
// that shows the drawing's lines, not only its clear colour.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QFrame>
#include <QGroupBox>
#include <QImage>
#include <QScrollArea>
#include <QTest>

#include <memory>

#include "app/drawing/load_flow.h"
#include "app/main_window.h"
#include "app/shell/canvas_host.h"
#include "cad_engine/view/gl_view.h"
#include "home_env.h"
#include "scripted_prompts.h"
#include "support/test_paths.h"
#include "wait_for_load.h"

using namespace velkora;
using namespace velkora::app;

namespace {

auto* const g_home = static_cast<test::TempHomeEnvironment*>(
    ::testing::AddGlobalTestEnvironment(new test::TempHomeEnvironment));

bool near(QRgb px, int r, int g, int b, int tol = 3) {
  return std::abs(qRed(px) - r) <= tol && std::abs(qGreen(px) - g) <= tol && std::abs(qBlue(px) - b) <= tol;
}

::testing::AssertionResult colour_at(const QImage& img, QPoint p, int r, int g, int b) {
  const QRgb px = img.pixel(p);
  if (near(px, r, g, b)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "pixel at (" << p.x() << ", " << p.y() << ") is (" << qRed(px)
                                       << ", " << qGreen(px) << ", " << qBlue(px) << "), expected (" << r
                                       << ", " << g << ", " << b << ")";
}

}  // namespace

TEST(WindowScreenshot, ThemeColoursAndDrawnLines) {
  auto prompts = std::make_shared<test::ScriptedPrompts>();
  MainWindow win(prompts);
  win.resize(1400, 860);
  win.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&win));

  const auto dxf = test::corpus_file("custom_blocks.dxf");
  win.load_flow()._open_dxf_path(QString::fromStdString(dxf.string()));
  ASSERT_TRUE(test::wait_for_load(win));
  ASSERT_EQ(prompts->count("critical"), 0u);
  ASSERT_GT(win.scene().segment_count(), 0u);
  QTest::qWait(300);

  const QImage img = win.grab().toImage().convertToFormat(QImage::Format_RGB32);
  if (const char* out = getenv("VELKORA_SHOT")) img.save(QString::fromLocal8Bit(out));
  const qreal dpr = img.devicePixelRatio();
  auto at = [&](QWidget* w, QPoint p) {
    const QPoint q = w->mapTo(&win, p);
    return QPoint(static_cast<int>(q.x() * dpr), static_cast<int>(q.y() * dpr));
  };

  FrameWidgets& ui = win.widgets();
  // Window background in the gap between the left column and the canvas frame.
  const QPoint gap = at(ui.canvas_shell, QPoint(-3, ui.canvas_shell->height() / 2));
  EXPECT_TRUE(colour_at(img, gap, 0x0a, 0x0f, 0x18));
  // Side panels, in their margins beside a group box.
  EXPECT_TRUE(colour_at(img, at(ui.view_group, QPoint(-5, ui.view_group->height() / 2)), 0x0f, 0x16, 0x29));
  EXPECT_TRUE(colour_at(img, at(ui._cable_settings_group, QPoint(-7, ui._cable_settings_group->height() / 2)),
                        0x0f, 0x16, 0x29));
  // A group box's own fill.
  EXPECT_TRUE(colour_at(img, at(ui.view_group, QPoint(4, ui.view_group->height() - 6)), 0x12, 0x1a, 0x2e));
  // The canvas frame's border and fill.
  EXPECT_TRUE(colour_at(img, at(ui.canvas_shell, QPoint(0, ui.canvas_shell->height() / 2)), 0x38, 0xbd, 0xf8));
  EXPECT_TRUE(colour_at(img, at(ui.canvas_shell, QPoint(5, ui.canvas_shell->height() / 2)), 0x0d, 0x13, 0x20));

  // The canvas: mostly its clear colour (32, 36, 44), with the drawing's lines on it.
  BootstrapGLView* gl = win._gl();
  const QPoint origin = at(gl, QPoint(0, 0));
  const int w = static_cast<int>(gl->width() * dpr), h = static_cast<int>(gl->height() * dpr);
  long clear = 0, drawn = 0;
  for (int y = origin.y() + 2; y < origin.y() + h - 2; y += 2) {
    for (int x = origin.x() + 2; x < origin.x() + w - 2; x += 2) {
      if (near(img.pixel(x, y), 32, 36, 44, 2)) {
        ++clear;
      } else {
        ++drawn;
      }
    }
  }
  EXPECT_GT(clear, drawn) << "the canvas should still show its background";
  EXPECT_GT(drawn, 200) << "the canvas shows no lines";
}
