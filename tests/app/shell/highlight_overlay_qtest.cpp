// The overlay widget's paint: nothing set opens no painter; what is set shows in its colours and
// order (boxes under rings); strokes go to the view; clear() keeps the region boxes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>

#include <memory>

#include "app/shell/highlight_overlay.h"
#include "cad_engine/view/gl_view.h"

using namespace velkora::app;

namespace {

// Without a view the overlay maps drawing coordinates one to one onto pixels.
struct Overlay {
  HighlightOverlay widget{nullptr, nullptr};
  Overlay() { widget.resize(120, 80); }
  QImage paint() {
    QImage img(widget.size(), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    widget.render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
    return img;
  }
};

}  // namespace

TEST(HighlightOverlay, PaintsOnlyWhatIsSet) {
  Overlay o;
  QImage img = o.paint();
  EXPECT_EQ(o.widget.painter_opens(), 0);
  EXPECT_EQ(qAlpha(img.pixel(60, 40)), 0);

  // A region list alone is drawn: the active box filled with its colour at alpha 48.
  o.widget.set_regions({{"Kat", {10, 10, 110, 70}, true}});
  img = o.paint();
  EXPECT_EQ(o.widget.painter_opens(), 1);
  EXPECT_EQ(qAlpha(img.pixel(60, 40)), 48);
  EXPECT_EQ(QColor::fromRgba(img.pixel(10, 40)).red(), 0xf5);  // the border

  // Rings lie on top of the box; strokes are not the overlay's to paint.
  const QRgb box_only = img.pixel(30, 40);
  auto segs = std::make_shared<const std::vector<double>>(std::vector<double>{0, 40, 120, 40});
  o.widget.set_cable_strokes({{segs, QColor(0, 0, 255)}});
  o.widget.set_markers({{60, 40, QColor(0, 255, 0)}});
  img = o.paint();
  EXPECT_EQ(img.pixel(30, 40), box_only);
  const QColor ring = QColor::fromRgba(img.pixel(72, 40));  // on the ring's circle (radius 12)
  EXPECT_GT(ring.green(), 150);
  EXPECT_GT(qAlpha(img.pixel(72, 40)), 200);

  // clear() takes strokes, rings and drafts; the boxes stay until the region feed replaces them.
  o.widget.set_box_draft(NormRect{1, 1, 5, 5});
  o.widget.clear();
  EXPECT_TRUE(o.widget.content().strokes.empty());
  EXPECT_TRUE(o.widget.content().markers.empty());
  EXPECT_FALSE(o.widget.content().box_draft);
  EXPECT_EQ(o.widget.content().regions.size(), 1u);
  o.widget.set_regions({});
  const int opens = o.widget.painter_opens();
  o.paint();
  EXPECT_EQ(o.widget.painter_opens(), opens);
}

// With a view the strokes are the view's: every set (alpha included) is handed on, and clear()
// takes them away again.
TEST(HighlightOverlay, StrokesGoToTheView) {
  velkora::BootstrapGLView view;
  HighlightOverlay overlay(&view, nullptr);
  auto two = std::make_shared<const std::vector<double>>(std::vector<double>{0, 0, 1, 1, 2, 2, 3, 3});
  auto nan_row = std::make_shared<const std::vector<double>>(std::vector<double>{0, 0, NAN, 1});
  overlay.set_cable_strokes({{two, QColor(255, 0, 0, 128)}, {nan_row, QColor(0, 0, 255)}});
  EXPECT_EQ(view.highlight_vertex_count(), 4u);  // two segments; the row with NaN is left out
  overlay.clear();
  EXPECT_EQ(view.highlight_vertex_count(), 0u);
}
