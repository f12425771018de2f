#pragma once
// The one fixed takeoff behind the report samples, made in the program's own main window as a
// user makes it: a synthetic plan from make_plan opened through the load flow, two regions drawn
// and named, symbol groups matched region by region through the symbol tools (named and coloured
// by a remembered symbol palette), cable buckets through the cable tools (one of them hidden), a
// loose-line symbol through its magic click, and "Hesapla" with the multipliers entered in its
// dialog.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/main_window.h"
#include "sample_prompts.h"

namespace velkora::samples {

// Environment variables set for the life of the object and put back afterwards.
class ScopedEnv {
 public:
  ScopedEnv() = default;
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;
  ~ScopedEnv();
  void set(const char* name, const std::string& value);

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

struct TakeoffSample {
  ScopedEnv env;  // the window's caches, settings and ledger in a folder of the fixture
  std::shared_ptr<SamplePrompts> prompts = std::make_shared<SamplePrompts>();
  std::unique_ptr<app::MainWindow> window;
};

// Writes the plan into `dir` (make_plan from this program's folder, fixed size and seed), opens it
// in a main window and makes the takeoff there. Throws on failure.
std::unique_ptr<TakeoffSample> takeoff_fixture(const std::filesystem::path& dir);

}  // namespace velkora::samples
