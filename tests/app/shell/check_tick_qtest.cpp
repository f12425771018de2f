// Ticked check boxes of the dark theme show a tick mark: the box as painted on screen, ticked and
// unticked, on the main window with a drawing open and in the terms dialog with its own theme.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QImage>
#include <QScrollArea>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>

#include <functional>

#include "app/home_env.h"
#include "app/shell/terms_dialogs.h"
#include "app/takeoff_window.h"

using namespace velkora;

namespace {

auto* const g_home = static_cast<test::TempHomeEnvironment*>(
    ::testing::AddGlobalTestEnvironment(new test::TempHomeEnvironment));

// The inside of the box's indicator (its 2-pixel border left out) as painted in its window.
QImage indicator_inside(QCheckBox* box) {
  QStyleOptionButton opt;
  opt.initFrom(box);
  opt.state |= box->isChecked() ? QStyle::State_On : QStyle::State_Off;
  const QRect ind = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &opt, box);
  QWidget* top = box->window();
  const QRect on_top(box->mapTo(top, ind.topLeft()), ind.size());
  return top->grab(on_top.adjusted(3, 3, -3, -3)).toImage().convertToFormat(QImage::Format_RGB32);
}

// Light pixels (the tick is drawn near white) in a part of the image given as fractions.
int light_in(const QImage& img, double x0, double y0, double x1, double y1) {
  int n = 0;
  for (int y = int(y0 * img.height()); y < int(y1 * img.height()); ++y)
    for (int x = int(x0 * img.width()); x < int(x1 * img.width()); ++x) n += qGray(img.pixel(x, y)) > 190 ? 1 : 0;
  return n;
}

void expect_tick_only_when_ticked(QCheckBox* box) {
  // Scrolled into sight as a user scrolls a long panel to reach it.
  for (QWidget* w = box->parentWidget(); w; w = w->parentWidget())
    if (auto* scroll = qobject_cast<QScrollArea*>(w)) scroll->ensureWidgetVisible(box);
  box->setChecked(false);
  QTest::qWait(20);
  const QImage off = indicator_inside(box);
  box->setChecked(true);
  QTest::qWait(20);
  const QImage on = indicator_inside(box);
  ASSERT_FALSE(off.isNull());
  ASSERT_FALSE(on.isNull());
  // Unticked: the hollow dark box, nothing light in it.
  EXPECT_EQ(light_in(off, 0, 0, 1, 1), 0);
  // Ticked: the cyan fill, with the tick over it: its short stroke down to the lower middle and its
  // long stroke up to the upper right, and nothing in the upper left corner.
  EXPECT_TRUE(on.pixelColor(1, 1).blue() > on.pixelColor(1, 1).red() + 60) << "the ticked fill stays";
  EXPECT_GE(light_in(on, 0, 0, 1, 1), 10);
  EXPECT_GT(light_in(on, 0.3, 0.55, 0.6, 1.0), 0) << "the tick's foot";
  EXPECT_GT(light_in(on, 0.6, 0.0, 1.0, 0.45), 0) << "the tick's long stroke";
  EXPECT_EQ(light_in(on, 0.0, 0.0, 0.3, 0.3), 0) << "the upper left stays filled";
}

}  // namespace

TEST(CheckTick, WindowCheckBoxShowsATickWhenTicked) {
  test::TakeoffWindow f;
  f.win->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(f.win.get()));
  expect_tick_only_when_ticked(f.ui().cb_detailed_text);
}

TEST(CheckTick, TermsDialogCheckBoxShowsATickWhenTicked) {
  app::EulaAcceptDialog dialog;
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  expect_tick_only_when_ticked(dialog._chk);
}
