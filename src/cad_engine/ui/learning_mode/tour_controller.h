#pragma once
// The guided tour's controller: offers the tour once the main window is on screen and from the
// status bar, shows each step's tooltip and the ring around its target, plays the step's action
// when the user presses Next, waits for the events that end the asynchronous steps, and ends the
// tour by skipping or completing it, which undoes its changes to the stock and the scene.
//
// A plain object that lives as long as the main window; its timers and delayed callbacks are
// bound to an object of its own, so none outlives it. Every delayed callback carries the number
// of the tour it belongs to and is dropped once that tour has ended.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <QPointer>
#include <QRect>
#include <QWidget>

#include "cad_engine/ui/learning_mode/demo_session.h"

class QObject;
class QTimer;

namespace velkora::ui {
class LearningOverlay;
}

namespace velkora::learning {

class TourDriver;
class TourHost;

class LearningModeController {
 public:
  // Idle: inactive, step 0, a demo session bound to the window, no overlay, a stopped timer.
  LearningModeController(TourHost& host, TourDriver& driver);
  ~LearningModeController();
  LearningModeController(const LearningModeController&) = delete;
  LearningModeController& operator=(const LearningModeController&) = delete;

  bool is_active() const { return _active; }
  // The stock tab books no ledger row while this holds.
  bool sql_blocked() const { return _session.sql_blocked(); }

  // First turn of the event loop after the window is shown: an interrupted tour is undone, then
  // the welcome is offered 600 ms later when it is due.
  void setup_after_show();
  // The status-bar button: ignored during a tour; otherwise the "Hızlı Öğrenim" dialog, and a new
  // tour from step 1 when the user chooses to start.
  void start_manual();
  // An event of the window or the stock tab; ignored while no tour runs.
  void on_event(const std::string& name);
  // The open button always shows its own file dialog, also during a tour.
  bool should_intercept_open_dxf() const { return false; }
  // Atla: ends the tour, undoing it, and stores the skipped flag.
  void stop();
  // Next on the last step: ends the tour, undoing it, and stores the completion.
  void complete();

  // State, for the window's tests.
  int step_index() const { return _step_idx; }
  bool busy() const { return _busy; }
  bool advance_pending() const { return _advance_pending; }
  bool waiting_for_event() const { return _autoplay_done.has_value(); }
  ui::LearningOverlay* overlay() const { return _overlay.get(); }
  const QTimer& geometry_timer() const { return *_geom_timer; }
  LearningDemoSession& session() { return _session; }

  // The tooltip's Next button.
  void _on_next_clicked();

 private:
  void _offer_welcome();
  void _begin_learning();
  // `done(ok)` of the press numbered `press` in tour `generation`.
  void _on_step_done(std::uint64_t generation, std::uint64_t press, bool ok);
  void _finish_autoplay(bool ok, bool advance = true);
  void _schedule_advance();
  void _advance_after_autoplay();
  void _advance();
  void _show_step();
  void _refresh_overlay_geometry();
  // Scrolls the step's target into view and remembers it as the widget last scrolled to.
  void _bring_into_view(QWidget* target);
  void _fail_step();
  void _end_tour(bool completed);
  // The stock tab's notice that its changes are undone when the tour ends.
  void _set_stock_notice(bool shown);
  QWidget* _resolve_target(const std::string& key) const;
  QWidget* _find_first_match_combo() const;
  QRect _widget_global_rect(QWidget* widget) const;
  std::string_view current_step_id() const;

  TourHost& _host;
  TourDriver& _driver;
  bool _active = false;
  int _step_idx = 0;
  LearningDemoSession _session;
  std::unique_ptr<ui::LearningOverlay> _overlay;
  std::unique_ptr<QTimer> _geom_timer;
  QPointer<QWidget> _scrolled_to;  // the target last scrolled into view
  // The press whose step is being played or waits for its ending event; none otherwise.
  std::optional<std::uint64_t> _autoplay_done;
  bool _busy = false;
  // The 350 ms advance to the next step is pending; Next is ignored meanwhile.
  bool _advance_pending = false;
  std::uint64_t _generation = 0;  // counts tours: every begin and end moves it on
  std::uint64_t _press = 0;       // counts Next presses that started a step
  std::unique_ptr<QObject> _timer_context;
};

// Texts of the status bar.
inline constexpr const char* kStepFailedText = "Bu adım otomatik oynatılamadı — tekrar «İleri» deneyin.";
inline constexpr const char* kSkippedText = "Öğrenim modu atlandı.";
inline constexpr const char* kCompletedText = "Öğrenim tamamlandı. Artık kendi projenizle devam edebilirsiniz.";

}  // namespace velkora::learning
