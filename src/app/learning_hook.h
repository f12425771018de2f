#pragma once
// What the window asks of the guided tour's controller. The tour itself comes with a later
// release; until then the window holds no controller and every call through here is skipped.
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
};

}  // namespace velkora::app
