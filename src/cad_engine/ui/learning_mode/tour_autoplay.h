#pragma once
// What each step of the guided tour plays on the main window and the stock tab when the user
// presses Next: the demo drawing opened, the view fitted, a floor region drawn and committed, the
// socket symbols picked, linked to a demo card, the cable unit set, a cable bucket and single
// lines taken, one line undone, the takeoff calculated and deducted from the demo stock. Every
// operation goes through the window's own operations (TourDriver), as the user's clicks would.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cad_engine/ui/learning_mode/tour_host.h"

class QObject;

namespace velkora::learning {

// The region used when no drawing is loaded, and the box in which the demo drawing's sockets
// are sought (normalized coordinates).
inline constexpr TourRect _DEMO_REGION{0.0, 0.0, 10600.0, 8600.0};
inline constexpr TourRect _DEMO_SYMBOL_BOX{1250.0, 1850.0, 1850.0, 2350.0};

inline constexpr std::string_view kDemoRegionName = "Zemin Kat";
inline constexpr int kRegionAnimationSteps = 10;   // 11 frames
inline constexpr int kRegionFrameMs = 45;
inline constexpr std::string_view kSymbolKey = "PRIZ";           // sought in upper-cased block names
inline constexpr std::string_view kFallbackBlock = "DEMO_PRIZ";
inline constexpr std::string_view kDemoStockCode = "DEMO-PRIZ";
inline constexpr std::string_view kDemoCableUnit = "mm";
inline constexpr std::string_view kBucketLayer = "KABLO_2.5";    // sought in upper-cased layer names
inline constexpr std::string_view kSingleLineLayer = "KABLO_1.5";
inline constexpr int kRegionFloorMult = 1, kRegionApartmentMult = 4;
inline constexpr int kGeneralFloorMult = 1, kGeneralApartmentMult = 1;
inline constexpr std::string_view kDemoProjectName = "Velkora Ogrenim";

enum class AutoplayResult {
  ok,     // the step has finished and called `done` exactly once
  async,  // still running: it calls `done` later, or an event of the window ends it
};

// What the controller hands a step: its completion callback, whether the press that started it
// is still the current one (false once the tour ended or the step was left), and the object
// whose life bounds the step's delayed work.
struct StepCall {
  std::function<void(bool ok)> done;
  std::function<bool()> still_current;
  QObject* timer_context = nullptr;
};

// Plays the action of `step_id`. "define_region" finishes through `done` when its animation has
// committed the region; "open_project" ends on the window's "dxf_loaded" of the demo drawing and
// "deduct" on the stock tab's "deduction_done". Every failure inside an action ends it with
// done(false) and the result ok.
AutoplayResult run_autoplay_step(TourHost& host, TourDriver& driver, std::string_view step_id, const StepCall& call);

// The bounds of the segments grown by the larger of 50 and 2 % of the extent on each axis;
// _DEMO_REGION for a missing or empty buffer.
TourRect _drawing_bounds(const F64Array& norm_buf);
// Each value a + (b - a) × t.
TourRect _lerp_rect(const TourRect& a, const TourRect& b, double t);

// True when the demo drawing is the drawing on screen: the current path names it and its scene
// is installed. The steps that would write anything beside the drawing (its stored regions)
// refuse on any other drawing.
bool demo_drawing_on_screen(TourHost& host, const TourDriver& driver);

// The id of the first stock card whose trimmed code is `code`; "" without a stock tab or card.
std::string _find_demo_stock_id(TourHost& host, std::string_view code);
// Global indices of the segments whose upper-cased layer name holds `layer_sub` upper-cased, in
// ascending order, at most `limit`; the first of them or -1.
std::vector<std::int64_t> _segments_on_layer(const TourDriver& driver, std::string_view layer_sub, std::size_t limit = 3);
std::int64_t _first_segment_on_layer(const TourDriver& driver, std::string_view layer_sub);

}  // namespace velkora::learning
