#pragma once
// A tour that is always running and records the events the window reports to it.
#include <string>
#include <vector>

#include "app/learning/learning_hook.h"

namespace velkora::test {

struct RecordingTour : app::LearningHook {
  std::vector<std::string>* events;
  explicit RecordingTour(std::vector<std::string>* e) : events(e) {}
  bool is_active() const override { return true; }
  void on_event(const std::string& e) override { events->push_back(e); }
  void setup_after_show() override {}
  void start_manual() override {}
};

}  // namespace velkora::test
