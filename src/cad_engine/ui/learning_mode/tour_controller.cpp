#include "cad_engine/ui/learning_mode/tour_controller.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>
#include <QWidget>

#include "cad_engine/services/tour_flags.h"
#include "cad_engine/ui/learning_mode/tour_autoplay.h"
#include "cad_engine/ui/learning_mode/tour_host.h"
#include "cad_engine/ui/learning_mode/tour_overlay.h"
#include "cad_engine/ui/learning_mode/tour_steps.h"
#include "cad_engine/ui/learning_mode/welcome_dialogs.h"
#include "cad_engine/ui/prompts.h"
#include "cad_engine/ui/stock/stock_tab.h"
#include "platform/log_ignored.h"

namespace velkora::learning {

namespace {

constexpr int kWelcomeDelayMs = 600;
constexpr int kWelcomeRetryMs = 400;
constexpr int kGeometryRefreshMs = 200;
constexpr int kAdvanceMs = 350;

QString q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<int>(s.size())); }

// Timer callbacks and button slots: nothing may leave them.
template <class F>
void guarded(F&& f) {
  try {
    f();
  } catch (...) {
    platform::log_ignored("tour: a timer callback or button slot");
  }
}

}  // namespace

LearningModeController::LearningModeController(TourHost& host, TourDriver& driver)
    : _host(host),
      _driver(driver),
      _session(host),
      _geom_timer(std::make_unique<QTimer>()),
      _timer_context(std::make_unique<QObject>()) {
  _geom_timer->setInterval(kGeometryRefreshMs);
  QObject::connect(_geom_timer.get(), &QTimer::timeout, _timer_context.get(),
                   [this] { guarded([this] { _refresh_overlay_geometry(); }); });
}

// A tour still running when the window goes stays recorded as in progress: the next start undoes
// it. The timer context goes first, so that no delayed callback reaches a half-destroyed object.
LearningModeController::~LearningModeController() {
  _timer_context.reset();
  _geom_timer.reset();
}

std::string_view LearningModeController::current_step_id() const {
  if (_step_idx < 0 || static_cast<std::size_t>(_step_idx) >= STEPS.size()) return {};
  return STEPS[static_cast<std::size_t>(_step_idx)].step_id;
}

void LearningModeController::setup_after_show() {
  try {
    recover_interrupted_learning(_host);
  } catch (...) {
    platform::log_ignored("tour: undo a tour a crash interrupted");
  }
  bool offer = false;
  try {
    offer = should_show_welcome_on_startup();
  } catch (...) {
    platform::log_ignored("tour: ask whether to offer the tour");
  }
  if (offer)
    QTimer::singleShot(kWelcomeDelayMs, _timer_context.get(), [this] { guarded([this] { _offer_welcome(); }); });
}

void LearningModeController::_offer_welcome() {
  // A tour started from the status bar meanwhile needs no welcome.
  if (_active) return;
  QWidget* window = _host.window();
  if (!window) return;
  if (!window->isVisible()) {
    QTimer::singleShot(kWelcomeRetryMs, _timer_context.get(), [this] { guarded([this] { _offer_welcome(); }); });
    return;
  }
  // Declining is stored as the tour being skipped.
  if (ui::offer_startup_welcome(window)) _begin_learning();
}

void LearningModeController::start_manual() {
  if (_active) return;
  if (ui::offer_manual_restart(_host.window())) _begin_learning();
}

void LearningModeController::_begin_learning() {
  if (_active) return;
  if (!_overlay) {
    _overlay = std::make_unique<ui::LearningOverlay>(_host.window());
    _overlay->connect_actions([this] { guarded([this] { stop(); }); },
                              [this] { guarded([this] { _on_next_clicked(); }); });
  }
  // The session begins before the tour counts as active: its snapshot is of the stock as the
  // user left it, and a tour that could not be undone after a crash does not start.
  if (!_session.begin()) {
    _host.prompts().warning(_host.window(), QStringLiteral("Hızlı Öğrenim"),
                            QStringLiteral("Öğrenim başlatılamadı: deponun o anki durumu ayarlara kaydedilemedi. "
                                           "Ayarlar klasörünün yazılabilir olduğunu denetleyin.\n\n"
                                           "Stok verileriniz değiştirilmedi."));
    return;
  }
  ++_generation;
  _active = true;
  _step_idx = 0;
  _busy = false;
  _autoplay_done.reset();
  _advance_pending = false;
  _host.set_learning_intercept_open(false);
  _set_stock_notice(true);
  _show_step();
}

void LearningModeController::_set_stock_notice(bool shown) {
  guarded([&] {
    if (ui::DepoTab* depo = _host.depo_tab()) depo->set_tour_notice_shown(shown);
  });
}

void LearningModeController::_show_step() {
  if (!_overlay) return;
  const LearningStep& step = STEPS[static_cast<std::size_t>(_step_idx)];
  // Every step plays on the takeoff tab, and its target is shown there: a tour started or
  // continued from another tab would otherwise ring nothing.
  guarded([this] { _driver.show_takeoff_tab(); });
  QWidget* target = _resolve_target(std::string(step.target));
  _bring_into_view(target);
  _overlay->set_hole(_widget_global_rect(target));
  _overlay->set_tooltip_content(_step_idx + 1, static_cast<int>(step_count()), q(step.title), q(step.body), true,
                                q(step.next_label));
  _overlay->set_next_enabled(!_busy);
  _overlay->show();
  if (!_geom_timer->isActive()) _geom_timer->start();
}

void LearningModeController::_refresh_overlay_geometry() {
  if (!_active || !_overlay) return;
  const LearningStep& step = STEPS[static_cast<std::size_t>(_step_idx)];
  QWidget* target = _resolve_target(std::string(step.target));
  // A target that came anew (the rows rebuilt their combos) is scrolled to once; the same widget
  // is left where the user scrolled it.
  if (target != _scrolled_to) _bring_into_view(target);
  _overlay->set_hole(_widget_global_rect(target));
}

void LearningModeController::_bring_into_view(QWidget* target) {
  _scrolled_to = target;
  if (!target) return;
  // Pending layouts first: a row built a moment ago has no place yet to scroll to.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  ui::scroll_into_view(target);
}

void LearningModeController::_on_next_clicked() {
  // A press while a step plays, or while the advance to the next step is pending, would play a
  // step a second time.
  if (!_active || _busy || _advance_pending) return;
  if (current_step_id() == "done") {
    complete();
    return;
  }
  _busy = true;
  if (_overlay) _overlay->set_next_enabled(false);
  const std::uint64_t generation = _generation;
  const std::uint64_t press = ++_press;
  // Stored before the action starts: a drawing served from a cache reports its load, and the
  // deduction its end, before the action returns.
  _autoplay_done = press;
  StepCall call;
  call.done = [this, generation, press](bool ok) { _on_step_done(generation, press, ok); };
  call.still_current = [this, generation, press] {
    return _active && _generation == generation && _autoplay_done == press;
  };
  call.timer_context = _timer_context.get();
  const AutoplayResult result = run_autoplay_step(_host, _driver, current_step_id(), call);
  // A step that says it is over but left its press open failed without saying so.
  if (result == AutoplayResult::ok && _autoplay_done == press) _on_step_done(generation, press, false);
}

void LearningModeController::_on_step_done(std::uint64_t generation, std::uint64_t press, bool ok) {
  // Only the open press of the running tour ends its step, and only once.
  if (!_active || generation != _generation || _autoplay_done != press) return;
  if (ok) {
    _autoplay_done.reset();
    // Next and Atla stay disabled until the advance.
    _schedule_advance();
  } else {
    _fail_step();
  }
}

void LearningModeController::_fail_step() {
  _finish_autoplay(false, false);
  try {
    _host.show_status(QString::fromUtf8(kStepFailedText), 5000);
  } catch (...) {
    platform::log_ignored("tour: say that a step failed");
  }
}

void LearningModeController::_finish_autoplay(bool ok, bool advance) {
  _autoplay_done.reset();
  _busy = false;
  if (_overlay) _overlay->set_next_enabled(true);
  if (ok && advance) _schedule_advance();
}

void LearningModeController::_schedule_advance() {
  _advance_pending = true;
  const std::uint64_t generation = _generation;
  QTimer::singleShot(kAdvanceMs, _timer_context.get(), [this, generation] {
    if (generation != _generation) return;
    _advance_pending = false;
    guarded([this] { _advance_after_autoplay(); });
  });
}

void LearningModeController::_advance_after_autoplay() {
  if (!_active) return;
  _busy = false;
  if (_overlay) _overlay->set_next_enabled(true);
  _advance();
}

void LearningModeController::_advance() {
  if (static_cast<std::size_t>(_step_idx) + 1 >= step_count()) {
    complete();
    return;
  }
  ++_step_idx;
  _show_step();
}

void LearningModeController::on_event(const std::string& name) {
  if (!_active) return;
  const std::string_view step = current_step_id();
  if (name == "dxf_loaded") {
    // Cards the tour could not add fail the steps that need them, never the drawing's load.
    guarded([this] { _session.seed_demo_products(); });
    // Only the demo drawing's own load ends the open step: a load of another drawing leaves it
    // waiting, and the tour never plays on the user's drawing.
    if (step == "open_project" && _autoplay_done && demo_drawing_on_screen(_host, _driver)) _finish_autoplay(true);
  } else if (name == "dxf_load_failed") {
    // The drawing the step waits for will not come.
    if (step == "open_project" && _autoplay_done) _fail_step();
  } else if (name == "deduction_done") {
    if (step == "deduct" && _autoplay_done) _finish_autoplay(true);
  }
}

void LearningModeController::stop() {
  if (!_active) {
    // Atla before any tour has run counts as declining it.
    if (!_overlay) record_learning_skipped();
    return;
  }
  _end_tour(false);
}

void LearningModeController::complete() {
  if (!_active) return;
  _end_tour(true);
}

void LearningModeController::_end_tour(bool completed) {
  ++_generation;
  _busy = false;
  _autoplay_done.reset();
  _advance_pending = false;
  _host.set_learning_intercept_open(false);
  if (_overlay) _overlay->hide();
  _geom_timer->stop();
  // The stock lists are back in memory before the tour stops counting as active, and written
  // only after: nothing of the tour reaches the store in between.
  _session.finish([this] { _active = false; });
  _active = false;
  _set_stock_notice(false);
  try {
    if (completed)
      record_learning_completed();
    else
      record_learning_skipped();
  } catch (...) {
    platform::log_ignored("tour: record the tour's end");
  }
  try {
    _host.show_status(QString::fromUtf8(completed ? kCompletedText : kSkippedText), completed ? 8000 : 5000);
  } catch (...) {
    platform::log_ignored("tour: say that the tour ended");
  }
}

QWidget* LearningModeController::_find_first_match_combo() const {
  QWidget* rows = _host.widget(TourWidget::selection_rows_host);
  if (!rows) return nullptr;
  if (auto* combo = rows->findChild<QComboBox*>()) return combo;
  return rows;
}

QWidget* LearningModeController::_resolve_target(const std::string& key) const {
  const auto either = [this](TourWidget a, TourWidget b) {
    QWidget* w = _host.widget(a);
    return w ? w : _host.widget(b);
  };
  if (key == "welcome" || key == "canvas") return either(TourWidget::canvas_host, TourWidget::gl_view);
  if (key == "btn_open") return _host.widget(TourWidget::btn_open);
  if (key == "btn_define_region") return _host.widget(TourWidget::btn_define_region);
  if (key == "magic_btn") return _host.widget(TourWidget::magic_btn);
  if (key == "group_match_combo") return _find_first_match_combo();
  if (key == "cable_unit_combo") return _host.widget(TourWidget::cable_unit_combo);
  if (key == "cable_btn") return _host.widget(TourWidget::cable_btn);
  if (key == "cable_line_btn") return _host.widget(TourWidget::cable_line_btn);
  if (key == "btn_metraj_hesapla") return _host.widget(TourWidget::btn_metraj_hesapla);
  if (key == "btn_metraj_depodan_dus") return _host.widget(TourWidget::btn_metraj_depodan_dus);
  return nullptr;
}

QRect LearningModeController::_widget_global_rect(QWidget* widget) const {
  return ui::widget_rect_in_window(_host.window(), widget);
}

}  // namespace velkora::learning
