#pragma once
// The fourteen steps of the guided tour: texts, the widget each one rings and its Next label.
#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace velkora::learning {

struct LearningStep {
  std::string_view step_id;     // the step's key; the controller and the autoplay branch on it
  std::string_view title;       // tooltip title
  std::string_view body;        // tooltip text
  std::string_view target;      // key of the widget to ring
  std::string_view next_label = "İleri ▶";
};

extern const std::array<LearningStep, 14> STEPS;

// Position of a step id in STEPS; none for an unknown id.
std::optional<std::size_t> STEP_INDEX(std::string_view step_id);

// The number of steps, 14.
constexpr std::size_t step_count() { return 14; }

}  // namespace velkora::learning
