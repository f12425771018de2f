#pragma once
// What the window asks of the guided tour's controller. The window holds one as `_learning`
// (none when it could not be created); every call through here is skipped then.
#include <string>

namespace velkora::app {

class LearningHook {
 public:
  virtual ~LearningHook() = default;
  virtual bool is_active() const = 0;
  virtual void on_event(const std::string& event) = 0;
  // Runs once on the first turn of the event loop after the window is shown.
  virtual void setup_after_show() = 0;
  // The status-bar button: offers to (re)start the tour.
  virtual void start_manual() = 0;
  // The stock tab books no ledger row while this holds.
  virtual bool sql_blocked() const { return false; }
  // Asked by the open button while the window's `_learning_intercept_open` is set: true when the
  // tour takes the open over.
  virtual bool should_intercept_open_dxf() const { return false; }
};

}  // namespace velkora::app
