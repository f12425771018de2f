// The tour controller over a stand-in window: steps shown with their counter and ring, Next
// playing each step once, the advance after it, the events that end the waiting steps, failing
// steps, the end of a tour, the welcome at start-up and the targets it rings.
#include <gtest/gtest.h>

#include <QDialog>
#include <QLabel>
#include <QPushButton>

#include "cad_engine/services/tour_flags.h"
#include "fake_tour.h"

using namespace velkora;
using learning::STEPS;
using test::FakeTour;
using test::wait_until;

namespace {

std::size_t count_calls(const test::FakeDriver& d, const std::string& prefix) {
  std::size_t n = 0;
  for (const auto& c : d.calls) n += c.rfind(prefix, 0) == 0 ? 1 : 0;
  return n;
}

std::string current(FakeTour& t) { return std::string(STEPS[static_cast<std::size_t>(t.ctl->step_index())].step_id); }

TEST(TourController, StepsShowCounterTextsAndRingThenAdvanceAfterTheirAction) {
  FakeTour t;
  t.host.win.show();
  t.start();
  ASSERT_TRUE(t.ctl->is_active());
  ASSERT_NE(t.ctl->overlay(), nullptr);
  EXPECT_TRUE(t.ctl->overlay()->is_shown());
  EXPECT_EQ(t.tooltip()._step_lbl->text(), "1/14");
  EXPECT_EQ(t.tooltip()._title_lbl->text(), "Başlayalım");
  EXPECT_EQ(t.tooltip().next_btn->text(), "Başla ▶");
  EXPECT_EQ(t.ctl->overlay()->target_rect(),
            ui::widget_rect_in_window(&t.host.win, t.host.widget(learning::TourWidget::canvas_host)));
  EXPECT_TRUE(t.ctl->geometry_timer().isActive());
  EXPECT_EQ(t.host.intercept, false);
  EXPECT_EQ(learning_flag_text_is_set(test::TourSettings::value(kLearningInProgressKey)), true);

  t.ctl->_on_next_clicked();
  // Between the action and the advance nothing can be pressed.
  EXPECT_TRUE(t.ctl->busy());
  EXPECT_FALSE(t.tooltip().next_btn->isEnabled());
  EXPECT_FALSE(t.tooltip().skip_btn->isEnabled());
  ASSERT_TRUE(wait_until([&] { return t.ctl->step_index() == 1; }));
  EXPECT_FALSE(t.ctl->busy());
  EXPECT_TRUE(t.tooltip().next_btn->isEnabled());
  EXPECT_EQ(t.tooltip()._step_lbl->text(), "2/14");
  EXPECT_EQ(t.tooltip().next_btn->text(), "İleri ▶");
  EXPECT_EQ(t.ctl->overlay()->target_rect(),
            ui::widget_rect_in_window(&t.host.win, t.host.widget(learning::TourWidget::btn_open)));
}

TEST(TourController, NextPressedWhileAStepPlaysOrItsAdvanceIsPendingIsIgnored) {
  FakeTour t;
  t.start();
  ASSERT_TRUE(t.go_to("open_project"));
  // The open step ends on the drawing's load, which re-enables Next before the advance is due.
  t.ctl->_on_next_clicked();
  EXPECT_TRUE(t.ctl->advance_pending());
  EXPECT_TRUE(t.tooltip().next_btn->isEnabled());
  t.ctl->_on_next_clicked();
  t.ctl->_on_next_clicked();
  ASSERT_TRUE(wait_until([&] { return !t.ctl->advance_pending(); }));
  test::pump_for(450);
  EXPECT_EQ(current(t), "project_ready");
  EXPECT_EQ(count_calls(t.driver, "open "), 1u);

  // A press while a synchronous step's advance is pending.
  t.ctl->_on_next_clicked();
  t.ctl->_on_next_clicked();
  ASSERT_TRUE(wait_until([&] { return current(t) == "define_region"; }));
  test::pump_for(450);
  EXPECT_EQ(current(t), "define_region");
  EXPECT_EQ(count_calls(t.driver, "zoom"), 1u);
}

TEST(TourController, DelayedWorkOfAnEndedTourNeverReachesTheNextOne) {
  FakeTour t;
  t.start();
  t.ctl->_on_next_clicked();  // the advance to step 2 is pending
  t.ctl->stop();
  t.start();
  ASSERT_TRUE(t.ctl->is_active());
  test::pump_for(500);
  EXPECT_EQ(t.ctl->step_index(), 0);

  // The region animation of a tour that ends stops and commits nothing.
  ASSERT_TRUE(t.go_to("define_region"));
  t.ctl->_on_next_clicked();
  test::pump_for(100);
  t.ctl->stop();
  test::pump_for(600);
  EXPECT_TRUE(t.driver.regions.empty());
  ASSERT_FALSE(t.driver.drafts.empty());
  EXPECT_EQ(t.driver.drafts.back(), std::nullopt);
}

TEST(TourController, WaitingStepsEndOnlyOnTheirOwnEvent) {
  FakeTour t;
  t.start();
  ASSERT_TRUE(t.go_to("open_project"));
  t.driver.on_open = nullptr;  // a worker load: the event comes later
  t.ctl->_on_next_clicked();
  EXPECT_TRUE(t.ctl->waiting_for_event());
  t.ctl->on_event("deduction_done");
  t.ctl->on_event("metraj_calculated");
  // A drawing of the user's own loaded meanwhile seeds nothing here and ends nothing.
  const auto demo = t.host.current;
  t.host.current = t.settings.dir() / "own.dxf";
  t.ctl->on_event("dxf_loaded");
  test::pump_for(400);
  EXPECT_TRUE(t.ctl->waiting_for_event());
  EXPECT_EQ(current(t), "open_project");
  t.host.current = demo;
  t.ctl->on_event("dxf_loaded");
  ASSERT_TRUE(wait_until([&] { return current(t) == "project_ready"; }));

  ASSERT_TRUE(t.go_to("deduct"));
  t.driver.on_deduction = nullptr;
  t.driver.deduction = std::nullopt;  // the deduction could not run
  t.ctl->on_event("deduction_done");  // not waiting yet: changes nothing
  test::pump_for(400);
  EXPECT_EQ(current(t), "deduct");
}

TEST(TourController, StepsThatCannotEndFailAndPlayAgainOnNext) {
  struct Case {
    const char* name;
    const char* step;
    std::function<void(FakeTour&)> arrange;
    std::function<void(FakeTour&)> after_next;
  };
  const Case cases[] = {
      {"load failed", "open_project", [](FakeTour& t) { t.driver.on_open = nullptr; },
       [](FakeTour& t) { t.ctl->on_event("dxf_load_failed"); }},
      {"another load running", "open_project", [](FakeTour& t) { t.driver.loading = true; }, nullptr},
      {"deduction booked nothing", "deduct",
       [](FakeTour& t) {
         t.driver.on_deduction = nullptr;
         t.driver.deduction = 0;
       },
       nullptr},
      {"deduction cancelled", "deduct",
       [](FakeTour& t) {
         t.driver.on_deduction = nullptr;
         t.driver.deduction = std::nullopt;
       },
       nullptr},
      {"no symbol matched", "magic_pick", [](FakeTour& t) { t.driver.template_commit = false; }, nullptr},
      {"action throws", "magic_pick", [](FakeTour& t) { t.driver.throw_collect = true; }, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeTour t;
    t.start();
    ASSERT_TRUE(t.go_to(c.step));
    c.arrange(t);
    const int at = t.ctl->step_index();
    t.ctl->_on_next_clicked();
    if (c.after_next) c.after_next(t);
    test::pump_for(420);
    EXPECT_EQ(t.ctl->step_index(), at);
    EXPECT_FALSE(t.ctl->busy());
    EXPECT_FALSE(t.ctl->waiting_for_event());
    EXPECT_TRUE(t.tooltip().next_btn->isEnabled());
    EXPECT_TRUE(t.tooltip().skip_btn->isEnabled());
    ASSERT_FALSE(t.host.statuses.empty());
    EXPECT_EQ(t.host.statuses.back(), std::make_pair(QString::fromUtf8(learning::kStepFailedText), 5000));
  }
}

TEST(TourController, AFailedStepPlaysAgainAndThenGoesOn) {
  FakeTour t;
  t.start();
  ASSERT_TRUE(t.go_to("magic_pick"));
  t.driver.template_commit = false;
  t.ctl->_on_next_clicked();
  test::pump_for(400);
  EXPECT_EQ(current(t), "magic_pick");
  EXPECT_EQ(t.tooltip()._step_lbl->text(), "6/14");
  t.driver.template_commit = true;
  ASSERT_TRUE(t.next_and_advance());
  EXPECT_EQ(current(t), "depo_match");
  EXPECT_EQ(count_calls(t.driver, "template "), 2u);
}

TEST(TourController, SkippingAndCompletingEndTheTour) {
  {
    FakeTour t;
    t.start();
    ASSERT_TRUE(t.go_to("project_ready"));
    t.tooltip().skip_btn->click();
    EXPECT_FALSE(t.ctl->is_active());
    EXPECT_FALSE(t.ctl->overlay()->is_shown());
    EXPECT_FALSE(t.ctl->geometry_timer().isActive());
    EXPECT_TRUE(is_learning_skipped());
    EXPECT_FALSE(is_learning_in_progress());
    EXPECT_EQ(t.host.statuses.back(), std::make_pair(QString::fromUtf8(learning::kSkippedText), 5000));
    // The demo drawing on screen goes with the tour.
    EXPECT_EQ(t.host.cleared, 1);

    // The status-bar button after a tour: a new tour from step 1 on the same overlay.
    ui::LearningOverlay* overlay = t.ctl->overlay();
    t.start();
    EXPECT_TRUE(t.ctl->is_active());
    EXPECT_EQ(t.ctl->step_index(), 0);
    EXPECT_EQ(t.ctl->overlay(), overlay);
    // ... and during one it does nothing.
    int dialogs = 0;
    ui::set_welcome_dialog_runner([&](QDialog&) { return ++dialogs, int(QDialog::Accepted); });
    t.ctl->start_manual();
    EXPECT_EQ(dialogs, 0);
  }
  {
    FakeTour t;
    t.start();
    ASSERT_TRUE(t.go_to("done"));
    EXPECT_EQ(t.tooltip()._step_lbl->text(), "14/14");
    EXPECT_EQ(t.tooltip().next_btn->text(), "Bitir ✓");
    const std::size_t calls = t.driver.calls.size();
    t.ctl->_on_next_clicked();
    EXPECT_FALSE(t.ctl->is_active());
    EXPECT_EQ(t.driver.calls.size(), calls);  // no action played
    EXPECT_TRUE(is_learning_completed());
    EXPECT_FALSE(is_learning_skipped());
    EXPECT_EQ(t.host.statuses.back(), std::make_pair(QString::fromUtf8(learning::kCompletedText), 8000));
  }
  {
    // Atla before any tour ever ran declines it.
    FakeTour t;
    t.ctl->stop();
    EXPECT_TRUE(is_learning_skipped());
    EXPECT_EQ(t.ctl->overlay(), nullptr);
  }
}

TEST(TourController, ATourThatCouldNotBeUndoneAfterACrashDoesNotStart) {
  FakeTour t;
  // The tour's store cannot be written: its file is a folder.
  std::filesystem::create_directories(t.settings.dir() / "Qirana" / "Dorvantix.ini");
  t.start();
  EXPECT_FALSE(t.ctl->is_active());
  EXPECT_FALSE(t.ctl->sql_blocked());
  ASSERT_EQ(t.host.prompt_script.count("warning"), 1u);
  EXPECT_TRUE(t.host.prompt_script.shown.back().text.contains(QStringLiteral("Stok verileriniz değiştirilmedi")));
}

TEST(TourController, WelcomeAtStartUpWaitsForTheWindowAndIsDecidedByTheFlags) {
  {
    FakeTour t;
    int offered = 0;
    ui::set_welcome_dialog_runner([&](QDialog& d) {
      ++offered;
      EXPECT_EQ(d.windowTitle(), "Velkora'e hoş geldiniz");
      static_cast<ui::LearningWelcomeDialog&>(d)._on_start();
      return d.result();
    });
    t.ctl->setup_after_show();
    test::pump_for(1100);  // 600 ms and more than one retry of 400 ms
    EXPECT_EQ(offered, 0);  // the window is not visible yet
    t.host.win.show();
    ASSERT_TRUE(wait_until([&] { return offered == 1; }));
    EXPECT_TRUE(t.ctl->is_active());
  }
  {
    FakeTour t;
    t.host.win.show();
    ui::set_welcome_dialog_runner([](QDialog& d) { return d.close(), int(QDialog::Rejected); });
    t.ctl->setup_after_show();
    ASSERT_TRUE(wait_until([&] { return is_learning_skipped(); }));
    EXPECT_FALSE(t.ctl->is_active());
  }
  {
    FakeTour t;
    t.host.win.show();
    record_learning_completed();
    int offered = 0;
    ui::set_welcome_dialog_runner([&](QDialog&) { return ++offered, int(QDialog::Rejected); });
    t.ctl->setup_after_show();
    test::pump_for(800);
    EXPECT_EQ(offered, 0);
  }
}

TEST(TourController, TargetsFollowTheirWidgets) {
  FakeTour t;
  t.host.win.show();
  t.start();
  ASSERT_TRUE(t.go_to("depo_match"));
  // Without a selection row the rows' host is the target; the first stock-link combo once there.
  QWidget* rows = t.host.rows_host;
  EXPECT_EQ(t.ctl->overlay()->target_rect(), ui::widget_rect_in_window(&t.host.win, rows));
  auto* combo = new QComboBox(rows);
  rows->layout()->addWidget(combo);
  combo->show();
  ASSERT_TRUE(wait_until([&] {
    return t.ctl->overlay()->target_rect() == ui::widget_rect_in_window(&t.host.win, combo);
  }));
  // A hidden target gets no ring and the tooltip goes to the top-left corner.
  rows->hide();
  ASSERT_TRUE(wait_until([&] { return t.ctl->overlay()->target_rect().isEmpty(); }));
  EXPECT_FALSE(t.ctl->overlay()->ring()->isVisible());
  EXPECT_EQ(t.tooltip().pos(), QPoint(12, 12));
  // A missing widget too.
  rows->show();
  t.host.widgets.erase(learning::TourWidget::cable_unit_combo);
  ASSERT_TRUE(t.next_and_advance());
  EXPECT_EQ(current(t), "cable_unit");
  EXPECT_TRUE(t.ctl->overlay()->target_rect().isEmpty());
}

}  // namespace
