// The overlay widget's paint: nothing set opens no painter; what is set shows in its colours and
// order (strokes under boxes under rings); clear() keeps the region boxes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>

#include <memory>

#include "app/highlight_overlay.h"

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

  // Strokes lie under the box, rings on top of both.
  auto segs = std::make_shared<const std::vector<double>>(std::vector<double>{0, 40, 120, 40});
  o.widget.set_cable_strokes({{segs, QColor(0, 0, 255)}});
  o.widget.set_markers({{60, 40, QColor(0, 255, 0)}});
  img = o.paint();
  const QColor under_box = QColor::fromRgba(img.pixel(30, 40));
  EXPECT_GT(under_box.blue(), 150);
  EXPECT_GT(under_box.red(), 0);  // the box's fill over the stroke
  const QColor ring = QColor::fromRgba(img.pixel(72, 40));  // on the ring's circle (radius 12)
  EXPECT_GT(ring.green(), 150);
  EXPECT_LT(ring.blue(), 100);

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
