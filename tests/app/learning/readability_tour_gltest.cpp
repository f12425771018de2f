// The guided tour read as a new user meets it, at each of its steps and in the window sizes
// users meet most: the window with the ring and the step's tooltip over it reads as the window
// itself must (nothing cut, nothing hidden sideways), and the stock tab's deduction dialog that
// the tour opens reads whole too. Each step leaves a screenshot in readability/ under the build
// folder.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLayout>
#include <QTest>

#include <string>
#include <vector>

#include "app/home_env.h"
#include "app/readability_cases.h"
#include "app/tour_window.h"
#include "cad_engine/ui/learning_mode/tour_overlay.h"
#include "cad_engine/ui/learning_mode/tour_tooltip.h"
#include "cad_engine/ui/stock/dxf_stock_match_dialog.h"
#include "support/widget_readability.h"

using namespace velkora;
using test::card;

void PrintTo(const QSize& s, std::ostream* os) { *os << s.width() << "x" << s.height(); }

namespace {

auto* const g_home = static_cast<test::TempHomeEnvironment*>(
    ::testing::AddGlobalTestEnvironment(new test::TempHomeEnvironment));

std::string size_name(QSize s) { return std::to_string(s.width()) + "x" + std::to_string(s.height()); }

// One state of the tour: its faults, and its screenshot.
void read_state(const std::string& state, QWidget* top) {
  test::settle(top);
  test::ReadabilityOptions options;
  // The step's card stands over the window by design, beside the ringed widget.
  options.floating.insert(QStringLiteral("learningTooltip"));
  test::expect_readable(state, test::readability_faults(top, options));
  test::save_screenshot("readability/" + state + ".png", top);
}

class TourReadability : public test::TourWindowTest, public ::testing::WithParamInterface<QSize> {};

}  // namespace

TEST_P(TourReadability, EveryStepReadsWhole) {
  const QSize size = GetParam();
  store_stock({card("I1", "KBL-25", "NYM 3x2,5 mm² kablo, 100 m makara, gri (TSE belgeli)", 300, 20, 14.0),
               card("I2", "PRZ-16", "Topraklı priz 2×16 A, ankastre, antrasit çerçeveli (Viko Karre)", 40, 5, 32.5)},
              {}, stock::Record::object());
  Window w(settings_.dir(), size);
  app::MainWindow& win = *w.win;
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&win));

  // The deduction the tour opens is read while it is on screen, then confirmed as proposed.
  bool dialog_read = false;
  w.prompts->dialogs.push_back([&](QDialog& d) {
    d.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&d));
    read_state("tour_deduction_dialog_" + size_name(size), &d);
    dialog_read = true;
    return ui::DxfStockMatchDialog::RESULT_DEDUCT_ONLY;
  });

  w.start();
  ASSERT_TRUE(w.ctl().is_active());
  int shown = 0;
  while (w.ctl().is_active()) {
    const std::string step = w.step();
    SCOPED_TRACE(step);
    ++shown;
    read_state("tour_" + std::to_string(shown) + "_" + step + "_" + size_name(size), &win);
    if (step == "done") break;
    ASSERT_TRUE(w.next()) << "the step failed: " << (w.messages.empty() ? "" : w.messages.back().toStdString());
  }
  EXPECT_EQ(w.step(), "done");
  EXPECT_TRUE(dialog_read);
  w.ctl().overlay()->tooltip()->next_btn->click();
}

INSTANTIATE_TEST_SUITE_P(Sizes, TourReadability,
                         ::testing::Values(QSize(1280, 800), QSize(1600, 1000), QSize(1920, 1080)),
                         [](const ::testing::TestParamInfo<QSize>& info) { return size_name(info.param); });
