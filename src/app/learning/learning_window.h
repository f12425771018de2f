#pragma once
// The guided tour on the main window: the window's side of the tour's host and driver
// interfaces, and the hook through which the window reaches the tour's controller. The tour's
// logic lives in the learning-mode library; this only maps its needs onto the window's widgets,
// scene and concerns.
#include <memory>
#include <optional>

#include "app/learning/learning_hook.h"

namespace velkora::learning {
class LearningModeController;
}

namespace velkora::app {

class MainWindow;
class WindowTourAccess;

class WindowTour final : public LearningHook {
 public:
  explicit WindowTour(MainWindow& w);
  ~WindowTour() override;

  bool is_active() const override;
  void on_event(const std::string& event) override;
  void setup_after_show() override;
  void start_manual() override;
  bool sql_blocked() const override;
  bool should_intercept_open_dxf() const override;

  learning::LearningModeController& controller() { return *controller_; }

 private:
  std::unique_ptr<WindowTourAccess> access_;  // outlives the controller, which calls into it
  std::unique_ptr<learning::LearningModeController> controller_;
};

// The tour of `w`, or null when the window holds none (or another hook).
WindowTour* window_tour(MainWindow& w);

}  // namespace velkora::app
