#include "cad_engine/ui/learning_mode/tour_autoplay.h"

#include <algorithm>
#include <limits>
#include <memory>

#include <QAbstractButton>
#include <QComboBox>
#include <QTimer>

#include "cad_engine/drawing/shapes/line_buffer.h"
#include "cad_engine/stock/stock_record.h"
#include "cad_engine/stock/stock_store.h"
#include "cad_engine/ui/learning_mode/demo_assets.h"
#include "cad_engine/ui/learning_mode/tour_steps.h"
#include "cad_engine/ui/stock/stock_tab.h"
#include "platform/log_ignored.h"

namespace velkora::learning {

namespace {

std::string upper(std::string_view s) { return stock::upper_text(s); }

bool contains_upper(std::string_view hay, std::string_view needle) {
  return upper(hay).find(upper(needle)) != std::string::npos;
}

bool alive(const StepCall& call) { return !call.still_current || call.still_current(); }

void clear_draft(TourDriver& d) {
  try {
    d.set_region_draft(std::nullopt);
  } catch (...) {
    // The draft is only a drawing aid; the overlay's next refresh drops it anyway.
    platform::log_ignored("tour autoplay: clear the region draft");
  }
}

// The region commit: the region first, then its store entry, combo, caches, view and overlays.
void _commit_region(TourDriver& d, const std::string& name, const TourRect& rect) {
  d.append_active_region(name, rect);
  try {
    d._save_regions_for_current();
  } catch (...) {
    // A store that cannot be written (a read-only program folder) keeps the region for this
    // session, as the user's own region commit does.
    platform::log_ignored("tour autoplay: save the demo region");
  }
  d._rebuild_region_combo();
  d._ensure_region_caches();
  d._apply_layer_filter();
  d._refresh_overlay_groups();
  clear_draft(d);
  d._refresh_region_overlay();
}

// The region drawn open from the target's centre in 11 frames 45 ms apart; `on_end` runs after
// the last (the full rectangle). A press that is no longer current stops the chain and clears
// the draft.
class RegionAnimation : public std::enable_shared_from_this<RegionAnimation> {
 public:
  RegionAnimation(TourDriver& d, const TourRect& target, StepCall call, std::function<void()> on_end)
      : d_(d), target_(target), call_(std::move(call)), on_end_(std::move(on_end)) {
    const double cx = (target[0] + target[2]) / 2.0, cy = (target[1] + target[3]) / 2.0;
    start_ = {cx, cy, cx, cy};
  }

  void frame(int i) {
    if (!alive(call_)) {
      clear_draft(d_);
      return;
    }
    const double t = std::min(1.0, static_cast<double>(i) / kRegionAnimationSteps);
    try {
      d_.set_region_draft(_lerp_rect(start_, target_, t));
    } catch (...) {
      platform::log_ignored("tour autoplay: draw a frame of the region draft");
    }
    if (i < kRegionAnimationSteps) {
      QTimer::singleShot(kRegionFrameMs, call_.timer_context, [self = shared_from_this(), i] {
        // A timer callback: a failure ends the step as failed instead of leaving it.
        try {
          self->frame(i + 1);
        } catch (...) {
          self->call_.done(false);
        }
      });
    } else {
      on_end_();
    }
  }

 private:
  TourDriver& d_;
  TourRect target_;
  TourRect start_{};
  StepCall call_;
  std::function<void()> on_end_;
};

AutoplayResult define_region(TourHost& host, TourDriver& d, const StepCall& call) {
  if (!demo_drawing_on_screen(host, d)) {
    call.done(false);
    return AutoplayResult::ok;
  }
  const TourRect rect = _drawing_bounds(d.norm_buf_full());
  auto on_end = [&host, &d, rect, call] {
    if (!alive(call)) return;
    bool ok = false;
    try {
      // The user may have opened a drawing of their own while the box was being drawn.
      if (demo_drawing_on_screen(host, d)) {
        _commit_region(d, std::string(kDemoRegionName), rect);
        ok = true;
      }
    } catch (...) {
      ok = false;
    }
    if (!ok) clear_draft(d);
    call.done(ok);
  };
  std::make_shared<RegionAnimation>(d, rect, call, std::move(on_end))->frame(0);
  return AutoplayResult::async;
}

bool _magic_pick_priz_group(TourDriver& d) {
  std::vector<InsertRef> refs = d._collect_inserts_in_rect(_DEMO_SYMBOL_BOX);
  if (refs.empty()) {
    if (const InsertRefList all = d.insert_refs()) {
      for (const InsertRef& r : *all) {
        if (contains_upper(r.block, kSymbolKey)) {
          refs.push_back(r);
          break;
        }
      }
    }
  }
  if (refs.empty()) return false;
  std::vector<InsertRef> priz;
  for (const InsertRef& r : refs)
    if (contains_upper(r.block, kSymbolKey)) priz.push_back(r);
  if (priz.empty()) priz.push_back(refs.front());
  std::string block = stock::trim_text(priz.front().block);
  if (block.empty()) block = kFallbackBlock;
  return d._commit_for_template_group(block, priz);
}

bool _apply_depo_match(TourHost& host, TourDriver& d, const std::string& group_name, std::string_view code) {
  ui::DepoTab* depo = host.depo_tab();
  if (!depo) return false;
  const std::string id = _find_demo_stock_id(host, code);
  if (id.empty()) return false;
  // While the tour runs the link lives in the stock store's memory only: the deduction of the
  // last step sees it, and the end of the tour drops it.
  depo->store().set_dxf_match(group_name, id);
  d._rebuild_selection_rows();
  return true;
}

bool _set_cable_unit(TourHost& host, std::string_view mode) {
  auto* combo = qobject_cast<QComboBox*>(host.widget(TourWidget::cable_unit_combo));
  if (!combo) return false;
  const QString wanted = QString::fromUtf8(mode.data(), static_cast<int>(mode.size()));
  for (int i = 0; i < combo->count(); ++i) {
    if (combo->itemData(i).toString() == wanted) {
      // The combo's own handler recomputes the cable groups' metres.
      combo->setCurrentIndex(i);
      return true;
    }
  }
  return false;
}

bool _commit_cable_bucket(TourDriver& d, std::string_view layer_sub) {
  const std::int64_t gi = _first_segment_on_layer(d, layer_sub);
  if (gi < 0) return false;
  const auto index = d.cable_index();
  const F64Array buf = d.norm_buf_full();
  const StringColumnPtr layers = d.layer_per_segment();
  if (!index || !buf || !layers) return false;
  const std::optional<takeoff::CableKey> key = takeoff::segment_signature(buf, layers, gi);
  if (!key) return false;
  const auto bucket = index->find(*key);
  if (bucket == index->end() || bucket->second.empty()) return false;
  // A group keeps its segment list as 64-bit indices, as projects write it.
  return d._commit_cable_group(*key, std::vector<std::int64_t>(bucket->second.begin(), bucket->second.end()));
}

void _enable_cable_line_mode(TourHost& host) {
  auto* btn = qobject_cast<QAbstractButton*>(host.widget(TourWidget::cable_line_btn));
  // Its toggle handler switches the single-line mode on and clears that mode's undo list.
  if (btn && !btn->isChecked()) btn->setChecked(true);
}

int _pick_cable_lines(TourHost& host, TourDriver& d, std::string_view layer_sub, int count = 2) {
  _enable_cable_line_mode(host);
  int picked = 0;
  for (std::int64_t gi : _segments_on_layer(d, layer_sub, static_cast<std::size_t>(count) + 2)) {
    if (d._commit_single_cable_segment(gi)) ++picked;
    if (picked >= count) break;
  }
  return picked;
}

bool _run_metraj_demo(TourHost& host, TourDriver& d) {
  // The calculation saves the regions with their multipliers: never into the entry of a drawing
  // of the user's own.
  if (!demo_drawing_on_screen(host, d)) return false;
  if (!d.set_first_region_multipliers(kRegionFloorMult, kRegionApartmentMult)) return false;
  d.set_general_multipliers(kGeneralFloorMult, kGeneralApartmentMult);
  try {
    d._save_regions_for_current();
  } catch (...) {
    platform::log_ignored("tour autoplay: save the regions' multipliers");
  }
  if (!d._run_metraj_calculation()) return false;
  return d.has_calculated_results();
}

std::optional<int> _run_deduction(TourHost& host, TourDriver& d) {
  if (!d.has_calculated_totals() || !host.depo_tab()) return std::nullopt;
  std::string file_name;
  if (const auto current = host.current_path()) file_name = current->filename().string();
  return d.run_dxf_deduction(file_name, std::string(kDemoProjectName));
}

AutoplayResult play(TourHost& host, TourDriver& d, std::string_view id, const StepCall& call) {
  const auto finish = [&](bool ok) {
    call.done(ok);
    return AutoplayResult::ok;
  };
  if (id == "hosgeldin" || id == "intro" || id == "done" || !STEP_INDEX(id)) return finish(true);
  // Every other step plays on the takeoff tab.
  d.show_takeoff_tab();
  if (id == "open_project") {
    const std::optional<std::filesystem::path> path = tutorial_dxf_path();
    // With another load running the open would be refused, and the step could never end.
    if (!path || d.load_running()) return finish(false);
    d._open_dxf_path(*path);
    return AutoplayResult::async;
  }
  if (id == "project_ready") {
    try {
      d._zoom_extents();
    } catch (...) {
      platform::log_ignored("tour autoplay: zoom to the drawing");
    }
    return finish(true);
  }
  if (id == "define_region") return define_region(host, d, call);
  if (id == "magic_pick") return finish(_magic_pick_priz_group(d));
  if (id == "depo_match") {
    const std::optional<std::string> name = d.first_group_name();
    const std::string trimmed = name ? stock::trim_text(*name) : std::string();
    if (trimmed.empty()) return finish(false);
    return finish(_apply_depo_match(host, d, trimmed, kDemoStockCode));
  }
  if (id == "cable_unit") return finish(_set_cable_unit(host, kDemoCableUnit));
  if (id == "cable_bucket") return finish(_commit_cable_bucket(d, kBucketLayer));
  if (id == "cable_line") return finish(_pick_cable_lines(host, d, kSingleLineLayer, 2) >= 1);
  if (id == "cable_undo") return finish(d._undo_last_cable_line_pick());
  if (id == "calculate") return finish(_run_metraj_demo(host, d));
  if (id == "deduct") {
    const std::optional<int> booked = _run_deduction(host, d);
    // A cancelled dialog or a deduction that booked nothing sends no event: the step fails.
    if (!booked || *booked <= 0) return finish(false);
    // The stock tab's "deduction_done" has normally ended the step already, inside its dialog;
    // should it not have come, the booked lines end it all the same.
    call.done(true);
    return AutoplayResult::async;
  }
  return finish(true);  // a step of the table without an action of its own
}

}  // namespace

AutoplayResult run_autoplay_step(TourHost& host, TourDriver& driver, std::string_view step_id, const StepCall& call) {
  try {
    return play(host, driver, step_id, call);
  } catch (...) {
    call.done(false);
    return AutoplayResult::ok;
  }
}

TourRect _drawing_bounds(const F64Array& buf) {
  if (!buf || buf->size() < kSegmentStride) return _DEMO_REGION;
  double x0 = std::numeric_limits<double>::infinity(), y0 = x0;
  double x1 = -x0, y1 = -x0;
  const std::size_t n = buf->size() / kSegmentStride;
  const double* v = buf->data();
  for (std::size_t i = 0; i < n; ++i) {
    const double* s = v + i * kSegmentStride;
    x0 = std::min({x0, s[kSegX1], s[kSegX2]});
    x1 = std::max({x1, s[kSegX1], s[kSegX2]});
    y0 = std::min({y0, s[kSegY1], s[kSegY2]});
    y1 = std::max({y1, s[kSegY1], s[kSegY2]});
  }
  const double px = std::max(50.0, 0.02 * (x1 - x0));
  const double py = std::max(50.0, 0.02 * (y1 - y0));
  return {x0 - px, y0 - py, x1 + px, y1 + py};
}

TourRect _lerp_rect(const TourRect& a, const TourRect& b, double t) {
  TourRect r{};
  for (std::size_t i = 0; i < 4; ++i) r[i] = a[i] + (b[i] - a[i]) * t;
  return r;
}

bool demo_drawing_on_screen(TourHost& host, const TourDriver& driver) {
  const std::optional<std::filesystem::path> demo = tutorial_dxf_path();
  const std::optional<std::filesystem::path> current = host.current_path();
  if (!demo || !current) return false;
  const F64Array buf = driver.norm_buf_full();
  if (!buf || buf->empty()) return false;
  return same_file(*demo, *current);
}

std::string _find_demo_stock_id(TourHost& host, std::string_view code) {
  ui::DepoTab* depo = host.depo_tab();
  if (!depo) return {};
  for (const stock::Record& card : depo->store()._stock_items)
    if (stock::trim_text(stock::field_text(card, "code")) == code) return stock::field_text(card, "id");
  return {};
}

std::vector<std::int64_t> _segments_on_layer(const TourDriver& d, std::string_view layer_sub, std::size_t limit) {
  std::vector<std::int64_t> out;
  const StringColumnPtr layers = d.layer_per_segment();
  if (!layers || limit == 0) return out;
  const std::string needle = upper(layer_sub);
  // Each distinct layer name is upper-cased once.
  std::vector<signed char> matches(layers->table.size(), -1);
  for (std::size_t i = 0; i < layers->size() && out.size() < limit; ++i) {
    const std::uint32_t id = layers->ids[i];
    if (id >= matches.size()) continue;
    if (matches[id] < 0) matches[id] = upper(layers->table[id]).find(needle) != std::string::npos ? 1 : 0;
    if (matches[id]) out.push_back(static_cast<std::int64_t>(i));
  }
  return out;
}

std::int64_t _first_segment_on_layer(const TourDriver& d, std::string_view layer_sub) {
  const std::vector<std::int64_t> first = _segments_on_layer(d, layer_sub, 1);
  return first.empty() ? -1 : first.front();
}

}  // namespace velkora::learning
