#include "cad_engine/ui/learning_mode/tour_overlay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include "cad_engine/ui/learning_mode/tour_tooltip.h"
#include "platform/env.h"

namespace vp = velkora::platform;
using velkora::ui::LearningOverlay;
using velkora::ui::LearningTooltipWidget;
using velkora::ui::TargetRingWidget;
using velkora::ui::scroll_into_view;
using velkora::ui::widget_rect_in_window;

namespace {

constexpr int kW = 1000;
constexpr int kH = 700;

// A main window of a fixed size with a status bar and a free-placed canvas, on a plain white
// background so that the ring's pixels stand out in a grab.
class TourOverlay : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = vp::env_get("QIRANA_REDUCE_MOTION");
    vp::env_unset("QIRANA_REDUCE_MOTION");
    win_ = std::make_unique<QMainWindow>();
    canvas_ = new QWidget(win_.get());
    canvas_->setAutoFillBackground(true);
    QPalette pal = canvas_->palette();
    pal.setColor(QPalette::Window, Qt::white);
    canvas_->setPalette(pal);
    win_->setCentralWidget(canvas_);
    win_->statusBar()->showMessage(QStringLiteral("hazır"));
    win_->resize(kW, kH);
    win_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(win_.get()));
    ASSERT_EQ(win_->size(), QSize(kW, kH));
  }
  void TearDown() override {
    win_.reset();
    if (saved_) vp::env_set("QIRANA_REDUCE_MOTION", *saved_);
    else vp::env_unset("QIRANA_REDUCE_MOTION");
  }

  QRect tooltip_geom(const LearningOverlay& ov) const { return ov.tooltip()->geometry(); }
  int status_h() const { return win_->statusBar()->height(); }

  std::optional<std::string> saved_;
  std::unique_ptr<QMainWindow> win_;
  QWidget* canvas_ = nullptr;
};

TEST_F(TourOverlay, RingFollowsTargetWidgetMovedResizedHiddenAndDeleted) {
  QPointer<QPushButton> target = new QPushButton(QStringLiteral("Hedef"), canvas_);
  target->setGeometry(100, 120, 80, 30);
  target->show();
  LearningOverlay ov(win_.get());
  auto refresh = [&] { ov.set_hole(widget_rect_in_window(win_.get(), target)); };

  refresh();
  ov.set_tooltip_content(1, 14, QStringLiteral("Başlık"), QStringLiteral("Metin"), true);
  ov.show();
  const QPoint origin = canvas_->mapTo(win_.get(), QPoint(0, 0));
  EXPECT_EQ(ov.target_rect(), QRect(origin + QPoint(100, 120), QSize(80, 30)));
  EXPECT_TRUE(ov.ring()->isVisible());
  EXPECT_EQ(ov.ring()->geometry(), ov.target_rect().adjusted(-8, -8, 8, 8));

  target->move(400, 300);
  target->resize(150, 60);
  refresh();
  EXPECT_EQ(ov.ring()->geometry(), QRect(origin + QPoint(392, 292), QSize(166, 76)));
  EXPECT_TRUE(ov.ring()->isVisible());

  // Hidden target: no ring, the tooltip waits at the top-left corner of the bounds.
  target->hide();
  refresh();
  EXPECT_FALSE(ov.ring()->isVisible());
  EXPECT_TRUE(ov.target_rect().isEmpty());
  EXPECT_EQ(tooltip_geom(ov).topLeft(), QPoint(12, 12));

  target->show();
  refresh();
  EXPECT_TRUE(ov.ring()->isVisible());

  delete target.data();
  refresh();
  EXPECT_FALSE(ov.ring()->isVisible());
  EXPECT_EQ(tooltip_geom(ov).topLeft(), QPoint(12, 12));
  EXPECT_TRUE(ov.tooltip()->isVisible());
}

TEST_F(TourOverlay, TargetRectIsEmptyUnderHiddenAncestorOrOutsideTheWindow) {
  auto* tabs = new QTabWidget(canvas_);
  tabs->setGeometry(0, 0, 600, 400);
  auto* page1 = new QWidget();
  auto* page2 = new QWidget();
  auto* on_page2 = new QPushButton(QStringLiteral("x"), page2);
  tabs->addTab(page1, QStringLiteral("bir"));
  tabs->addTab(page2, QStringLiteral("iki"));
  tabs->show();
  EXPECT_TRUE(widget_rect_in_window(win_.get(), on_page2).isEmpty());
  tabs->setCurrentIndex(1);
  EXPECT_FALSE(widget_rect_in_window(win_.get(), on_page2).isEmpty());

  QWidget other;
  other.resize(50, 50);
  other.show();
  EXPECT_TRUE(widget_rect_in_window(win_.get(), &other).isEmpty());
  EXPECT_TRUE(widget_rect_in_window(win_.get(), nullptr).isEmpty());
}

TEST_F(TourOverlay, TooltipPlacementBesideTheTarget) {
  LearningOverlay ov(win_.get());
  ov.set_tooltip_content(2, 14, QStringLiteral("Adım"), QStringLiteral("Kısa metin."), true);
  ov.show();
  ov.set_hole(QRect(0, 0, 10, 10));
  const int tw = tooltip_geom(ov).width();
  const int th = tooltip_geom(ov).height();
  ASSERT_GT(th, 20);

  struct Case {
    const char* what;
    QRect target;
    QPoint expected;
  };
  const Case cases[] = {
      // Right part, taller than the tooltip: left of it, centred.
      {"right, tall", QRect(800, 100, 100, th + 40), QPoint(800 - 10 - tw, 100 + 20)},
      // Right part, shorter: left of it, level with its top.
      {"right, short", QRect(800, 100, 100, 20), QPoint(800 - 10 - tw, 100)},
      // Right part but no room on its left: above it, pulled onto the left bound.
      {"right, wide from the left edge", QRect(150, 300, 850, 40), QPoint(12, 300 - th - 10)},
      {"left", QRect(50, 200, 100, 30), QPoint(50 + 99 + 10, 200)},
      {"middle", QRect(400, 200, 100, 30), QPoint(400, 200 + 29 + 10)},
      // Centre exactly at 55 % and at 30 % of the width: both below.
      {"centre at 55 %", QRect(500, 200, 101, 30), QPoint(500, 239)},
      {"centre at 30 %", QRect(250, 200, 101, 30), QPoint(250, 239)},
      // Right part near the top: centred beside it would start above the bounds.
      {"right, top clamped", QRect(900, 0, 60, 20), QPoint(900 - 10 - tw, 12)},
  };
  for (const auto& c : cases) {
    ov.set_hole(c.target);
    EXPECT_EQ(tooltip_geom(ov).topLeft(), c.expected) << c.what;
    EXPECT_EQ(ov.ring()->geometry(), c.target.adjusted(-8, -8, 8, 8)) << c.what;
  }
}

// Where the first place would put the tooltip over the ring (the clamp pushed it there), it goes
// to the first side that leaves the ring free: right, left, below, above.
TEST_F(TourOverlay, TooltipNeverCoversTheRingWhenAnySideHasRoom) {
  LearningOverlay ov(win_.get());
  ov.set_tooltip_content(4, 14, QStringLiteral("Proje hazır"), QStringLiteral("Plan tuvalde açıldı."), true);
  ov.show();
  ov.set_hole(QRect(0, 0, 10, 10));
  const int tw = tooltip_geom(ov).width();
  const int th = tooltip_geom(ov).height();
  ASSERT_GT(780 + 10 + tw, kW - 12);  // the wide canvas leaves no room on its right
  const int bottom = kH - status_h() - 12;  // one past the last row of the bounds
  struct Case {
    const char* what;
    QRect target;
    QPoint expected;
  };
  const Case cases[] = {
      // A canvas filling the middle of the window: below it there is no room, beside it there is.
      {"canvas in the middle", QRect(300, 40, 400, bottom - 40), QPoint(300 + 399 + 10, 40)},
      // No room on the right either: left of it.
      {"wide canvas", QRect(300, 40, 481, bottom - 40), QPoint(300 - 10 - tw, 40)},
      // A short wide strip in the middle at the bottom: above it.
      {"strip at the bottom", QRect(12, bottom - 30, kW - 24, 30), QPoint(12, bottom - 30 - 10 - th)},
      // Nothing is free: the first place stands (over the target, inside the window).
      {"target as large as the window", QRect(0, 0, kW, kH), QPoint(0, 0)},
  };
  for (const auto& c : cases) {
    ov.set_hole(c.target);
    const QRect tip = tooltip_geom(ov);
    if (c.expected == QPoint(0, 0)) {
      EXPECT_EQ(tip.topLeft(), QPoint(12, bottom - th)) << c.what;
    } else {
      EXPECT_EQ(tip.topLeft(), c.expected) << c.what;
      EXPECT_FALSE(tip.intersects(ov.ring()->geometry())) << c.what;
    }
    EXPECT_TRUE(ov._client_bounds().contains(tip)) << c.what;
  }
}

// Inside scroll areas the target rectangle is the part in view: empty while the widget is
// scrolled away, the visible part while it is half in view. Bringing it into view scrolls the
// inner area, then the outer one, by the widget's whole rectangle (also for an editable combo,
// whose text cursor alone would already count as in view).
TEST_F(TourOverlay, ScrolledAwayTargetsHaveNoRingUntilBroughtIntoView) {
  auto* outer = new QScrollArea(canvas_);
  outer->setGeometry(20, 20, 300, 200);
  outer->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* page = new QWidget();
  page->resize(280, 900);
  auto* inner = new QScrollArea(page);
  inner->setGeometry(0, 600, 260, 60);
  auto* row = new QWidget();
  row->resize(700, 40);
  auto* combo = new QComboBox(row);
  combo->setEditable(true);
  combo->setEditText(QStringLiteral("(eşleşme yok)"));
  combo->setGeometry(480, 5, 200, 26);
  inner->setWidget(row);
  outer->setWidget(page);
  outer->show();
  QApplication::processEvents();
  const auto in_view = [](QScrollArea* area, QWidget* w) {
    return area->viewport()->rect().contains(QRect(w->mapTo(area->viewport(), QPoint(0, 0)), w->size()));
  };

  EXPECT_TRUE(widget_rect_in_window(win_.get(), combo).isEmpty());
  // Half in view downwards: only the part the outer area shows.
  outer->verticalScrollBar()->setValue(450);
  const QRect viewport(outer->viewport()->mapTo(win_.get(), QPoint(0, 0)), outer->viewport()->size());
  const QRect half = widget_rect_in_window(win_.get(), inner);
  EXPECT_FALSE(half.isEmpty());
  EXPECT_EQ(half, viewport & QRect(inner->mapTo(win_.get(), QPoint(0, 0)), inner->size()));
  outer->verticalScrollBar()->setValue(0);

  scroll_into_view(combo);
  EXPECT_TRUE(in_view(inner, combo));
  EXPECT_TRUE(in_view(outer, combo));
  EXPECT_EQ(widget_rect_in_window(win_.get(), combo), QRect(combo->mapTo(win_.get(), QPoint(0, 0)), combo->size()));
  // Once in view, a second call moves nothing.
  const int h = inner->horizontalScrollBar()->value(), v = outer->verticalScrollBar()->value();
  scroll_into_view(combo);
  EXPECT_EQ(inner->horizontalScrollBar()->value(), h);
  EXPECT_EQ(outer->verticalScrollBar()->value(), v);
}

TEST_F(TourOverlay, BottomClampRespectsTheStatusBar) {
  LearningOverlay ov(win_.get());
  ov.set_tooltip_content(5, 14, QStringLiteral("Adım"), QStringLiteral("Metin"), true);
  ov.show();
  // A target in the middle near the bottom: the tooltip below it is pushed up, and so goes beside
  // it (right of its ring) instead of over it.
  const QRect t(450, kH - 40, 100, 30);
  ASSERT_TRUE(win_->statusBar()->isVisible());
  ov.set_hole(t);
  EXPECT_EQ(tooltip_geom(ov).bottom(), kH - status_h() - 12 - 1);
  EXPECT_LT(tooltip_geom(ov).top(), t.bottom());
  EXPECT_EQ(tooltip_geom(ov).left(), t.right() + 10);

  win_->statusBar()->hide();
  ov.set_hole(t);
  EXPECT_EQ(tooltip_geom(ov).bottom(), kH - 12 - 1);

  // A window smaller than the tooltip keeps its top-left edge on the bound.
  win_->resize(150, 60);
  ov.set_hole(QRect(100, 30, 10, 10));
  EXPECT_EQ(tooltip_geom(ov).topLeft(), QPoint(12, 12));
}

TEST_F(TourOverlay, TooltipTextsButtonsAndWidth) {
  LearningOverlay ov(win_.get());
  int skips = 0;
  int nexts = 0;
  ov.connect_actions([&] { ++skips; }, [&] { ++nexts; });
  ov.set_tooltip_content(3, 14, QStringLiteral("DXF aç"), QStringLiteral("Çizimi <b>açın</b>."), true);
  ov.show();
  auto* tip = ov.tooltip();
  EXPECT_EQ(tip->objectName(), QStringLiteral("learningTooltip"));
  EXPECT_EQ(tip->_step_lbl->text(), QStringLiteral("3/14"));
  EXPECT_EQ(tip->_title_lbl->text(), QStringLiteral("DXF aç"));
  EXPECT_EQ(tip->_body_lbl->text(), QStringLiteral("Çizimi <b>açın</b>."));
  EXPECT_EQ(tip->_body_lbl->textFormat(), Qt::PlainText);
  EXPECT_EQ(tip->skip_btn->text(), QStringLiteral("Atla"));
  EXPECT_EQ(tip->next_btn->text(), QStringLiteral("İleri ▶"));
  EXPECT_TRUE(tip->next_btn->isVisible());

  QTest::mouseClick(tip->next_btn, Qt::LeftButton);
  QTest::mouseClick(tip->skip_btn, Qt::LeftButton);
  EXPECT_EQ(nexts, 1);
  EXPECT_EQ(skips, 1);

  // Disabled while a step runs: neither button reacts.
  ov.set_next_enabled(false);
  EXPECT_FALSE(tip->next_btn->isEnabled());
  EXPECT_FALSE(tip->skip_btn->isEnabled());
  QTest::mouseClick(tip->next_btn, Qt::LeftButton);
  QTest::mouseClick(tip->skip_btn, Qt::LeftButton);
  EXPECT_EQ(nexts + skips, 2);
  ov.set_next_enabled(true);

  // A second wiring replaces the first instead of running both.
  int other = 0;
  ov.connect_actions([&] { ++skips; }, [&] { ++other; });
  QTest::mouseClick(tip->next_btn, Qt::LeftButton);
  EXPECT_EQ(nexts, 1);
  EXPECT_EQ(other, 1);

  ov.set_tooltip_content(14, 14, QStringLiteral("Bitti"), QStringLiteral("Son."), false, QStringLiteral("Bitir ✓"));
  EXPECT_EQ(tip->_step_lbl->text(), QStringLiteral("14/14"));
  EXPECT_EQ(tip->next_btn->text(), QStringLiteral("Bitir ✓"));
  EXPECT_FALSE(tip->next_btn->isVisible());
  EXPECT_GE(tip->width(), 210);

  // A long text wraps inside 248 px and is not cut off; a short one shrinks back within the limits.
  const QString long_body = QStringLiteral("Bu adımda çizimdeki bütün prizleri tek bir grupta topluyoruz; ").repeated(6);
  ov.set_tooltip_content(4, 14, QStringLiteral("Uzun"), long_body, true);
  EXPECT_EQ(tip->width(), 248);
  EXPECT_GE(tip->_body_lbl->height(), tip->_body_lbl->heightForWidth(tip->_body_lbl->width()));
  EXPECT_GT(tip->_body_lbl->height(), 4 * tip->_body_lbl->fontMetrics().height());
  EXPECT_LE(tip->geometry().bottom(), ov._client_bounds().bottom());
  ov.set_tooltip_content(4, 14, QStringLiteral("K"), QStringLiteral("k"), true);
  EXPECT_GE(tip->width(), 210);
  EXPECT_LE(tip->width(), 248);
}

TEST_F(TourOverlay, RingAnimatesAndIsLetThroughByTheMouse) {
  auto* under = new QPushButton(QStringLiteral("altta"), canvas_);
  under->setGeometry(200, 200, 120, 40);
  under->show();
  LearningOverlay ov(win_.get());
  TargetRingWidget* ring = ov.ring();
  const QRect hole = widget_rect_in_window(win_.get(), under);
  ov.set_hole(hole.adjusted(20, 10, -20, -10));
  ov.show();
  // A point on the ring's line finds the button under it, not the ring.
  const QPoint on_line(hole.center().x(), hole.top() + 10 - 5);
  EXPECT_TRUE(ring->geometry().contains(on_line));
  EXPECT_EQ(win_->childAt(on_line), under);
  ov.hide();
  ASSERT_NE(ring->animation_timer(), nullptr);
  EXPECT_TRUE(ring->animation_timer()->isActive());
  EXPECT_EQ(ring->animation_timer()->interval(), 16);
  EXPECT_EQ(ring->dash_offset(), 0.0);

  // Twenty ticks run through two dash periods and come back without a jump.
  for (int i = 1; i <= 19; ++i) {
    ring->_tick();
    EXPECT_NEAR(ring->dash_offset(), 1.2 * i, 1e-9);
  }
  ring->_tick();
  EXPECT_NEAR(std::min(ring->dash_offset(), 24.0 - ring->dash_offset()), 0.0, 1e-9);

  // The timer keeps running while the ring is hidden, as the tour's lifetime expects.
  const double before = ring->dash_offset();
  QTest::qWait(80);
  EXPECT_NE(ring->dash_offset(), before);
  EXPECT_FALSE(ring->isVisible());
}

TEST_F(TourOverlay, ReducedMotionHasNoTimerAndStillDashes) {
  vp::env_set("QIRANA_REDUCE_MOTION", " Yes ");
  LearningOverlay ov(win_.get());
  EXPECT_EQ(ov.ring()->animation_timer(), nullptr);
  ov.set_hole(QRect(300, 200, 100, 40));
  ov.show();
  QTest::qWait(60);
  EXPECT_EQ(ov.ring()->dash_offset(), 0.0);
}

TEST_F(TourOverlay, HideLeavesNothingBehind) {
  {
    LearningOverlay ov(win_.get());
    ov.set_hole(QRect(300, 200, 100, 40));
    // Nothing shows before show().
    EXPECT_FALSE(ov.ring()->isVisible());
    EXPECT_FALSE(ov.tooltip()->isVisible());
    ov.show();
    EXPECT_TRUE(ov.ring()->isVisible());
    EXPECT_TRUE(ov.tooltip()->isVisible());
    ov.hide();
    EXPECT_FALSE(ov.ring()->isVisible());
    EXPECT_FALSE(ov.tooltip()->isVisible());
    // A late geometry refresh must not bring the ring back on its own.
    ov.set_hole(QRect(320, 220, 100, 40));
    EXPECT_FALSE(ov.ring()->isVisible());
    // The next tour shows it again around the latest target.
    ov.show();
    EXPECT_EQ(ov.ring()->geometry(), QRect(312, 212, 116, 56));
    EXPECT_TRUE(ov.ring()->isVisible());
  }
  EXPECT_TRUE(win_->findChildren<TargetRingWidget*>().isEmpty());
  EXPECT_TRUE(win_->findChildren<LearningTooltipWidget*>().isEmpty());

  // The window may go first; the overlay then has nothing left to remove.
  auto ov = std::make_unique<LearningOverlay>(win_.get());
  win_.reset();
  ov->hide();
  ov->set_hole(QRect(1, 1, 5, 5));
  ov.reset();
}

TEST_F(TourOverlay, StackingPutsTooltipAboveRingAboveTheWindowsWidgets) {
  LearningOverlay ov(win_.get());
  // A widget the window gains after the overlay would otherwise paint over ring and tooltip.
  auto* sibling = new QLabel(QStringLiteral("üstte"), win_.get());
  sibling->show();
  ov.set_hole(QRect(100, 100, 50, 50));
  ov.show();
  const auto kids = win_->children();
  EXPECT_EQ(kids.back(), ov.tooltip());
  EXPECT_EQ(kids.at(kids.size() - 2), ov.ring());
}

// The offscreen grab shows a dashed accent ring 5 px outside the target and leaves its inside alone.
TEST_F(TourOverlay, GrabShowsTheDashedRing) {
  vp::env_set("QIRANA_REDUCE_MOTION", "1");
  LearningOverlay ov(win_.get());
  const QRect t(300, 200, 200, 60);
  ov.set_hole(t);
  ov.show();
  ov.tooltip()->hide();  // keep the check on the ring alone
  const QImage img = win_->grab().toImage();
  const QColor accent(0x25, 0x63, 0xeb);
  auto near_accent = [&](QColor c) {
    return std::abs(c.red() - accent.red()) < 60 && std::abs(c.green() - accent.green()) < 60 &&
           std::abs(c.blue() - accent.blue()) < 60 && c.blue() > c.red() + 80;
  };
  const int dpr = static_cast<int>(img.devicePixelRatio());
  auto px = [&](int x, int y) { return img.pixelColor(x * dpr, y * dpr); };

  // Along the top side, between the rounded corners: dashes and gaps.
  int on = 0;
  int off = 0;
  const int y = t.top() - 5;
  for (int x = t.left() + 10; x < t.right() - 10; ++x) {
    bool hit = near_accent(px(x, y)) || near_accent(px(x, y - 1)) || near_accent(px(x, y + 1));
    (hit ? on : off)++;
  }
  EXPECT_GT(on, 60);
  EXPECT_GT(off, 40);
  // The left side too, and nothing inside the target.
  int left_on = 0;
  for (int yy = t.top() + 5; yy < t.bottom() - 5; ++yy) left_on += near_accent(px(t.left() - 5, yy)) ? 1 : 0;
  EXPECT_GT(left_on, 10);
  for (int yy = t.top() + 2; yy < t.bottom() - 2; yy += 3)
    for (int x = t.left() + 2; x < t.right() - 2; x += 3) ASSERT_FALSE(near_accent(px(x, yy))) << x << "," << yy;
}

}  // namespace
