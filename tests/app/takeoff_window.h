#pragma once
// A main window with a small installed scene, for the takeoff tools' window tests: eight
// segments on two layers (so there is a cable index), scripted dialogs, the status messages as
// they are shown, and the tour's events.
#include <QStatusBar>

#include <memory>
#include <string>
#include <vector>

#include "app/drawing/scene_install.h"
#include "app/main_window.h"
#include "recording_tour.h"
#include "scripted_prompts.h"

namespace velkora::test {

// Segment i runs from (10 i, 0) to (10 i + 5, 5 + i); layers alternate "A" and "B".
inline F64Array takeoff_lines(std::size_t n) {
  std::vector<double> v;
  for (std::size_t i = 0; i < n; ++i) {
    const double x = 10.0 * static_cast<double>(i);
    v.insert(v.end(), {x, 0.0, x + 5.0, 5.0 + static_cast<double>(i), 1.0, 0.0, 0.0});
  }
  return std::make_shared<const std::vector<double>>(std::move(v));
}

struct TakeoffWindow {
  std::shared_ptr<ScriptedPrompts> prompts = std::make_shared<ScriptedPrompts>();
  std::unique_ptr<app::MainWindow> win = std::make_unique<app::MainWindow>(prompts);
  std::vector<std::string> events;
  std::vector<QString> messages;  // every status message shown, in order

  explicit TakeoffWindow(std::size_t segments = 8) {
    win->set_learning(std::make_unique<RecordingTour>(&events));
    if (segments > 0) install(segments);
    QObject::connect(win->statusBar(), &QStatusBar::messageChanged,
                     [this](const QString& m) { if (!m.isEmpty()) messages.push_back(m); });
    win->resize(1280, 800);
  }

  void install(std::size_t segments) {
    app::SceneInput in;
    in.arr = takeoff_lines(segments);
    nlohmann::ordered_json layers = nlohmann::ordered_json::array();
    for (std::size_t i = 0; i < segments; ++i) layers.push_back(i % 2 ? "B" : "A");
    in.layers = app::string_column_from_json(layers);
    in.name = "plan.dxf";
    in.source = "disk (worker)";
    win->scene_install()._set_loaded_scene(in);
  }

  // Forgets the messages so far and clears the status bar, so that a repeated message shows again.
  void clear_messages() {
    win->statusBar()->clearMessage();
    messages.clear();
  }

  app::FrameWidgets& ui() { return win->widgets(); }
  app::SceneState& scene() { return win->scene(); }
  QString status() const { return win->statusBar()->currentMessage(); }
};

}  // namespace velkora::test
