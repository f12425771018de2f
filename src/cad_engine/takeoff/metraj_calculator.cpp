/*
 * Computes a quantity takeoff: groups are assigned to regions, summed by name within each region,
 * multiplied by the region's floor and apartment multipliers and added up by name over the
 * regions. build_calculated_results runs these steps in that order, and to_json writes out what it
 * returns. A quantity is either a 64-bit whole number or a real, and the kind is carried along:
 * whole numbers are added exactly until a real joins them, and cable lengths are real from the
 * start. A whole number that would leave the 64-bit range raises MetrajOverflowError, with a text
 * saying which calculation failed, instead of wrapping.
 */
#include "cad_engine/takeoff/metraj_calculator.h"

#include <algorithm>
#include <cmath>

#include "cad_engine/drawing/shapes/line_buffer.h"
#include "platform/ascii_text.h"
#include "platform/text_forms.h"

namespace velkora::takeoff {

using nlohmann::ordered_json;

namespace {

std::string int_text(std::int64_t v) { return platform::format_int(v); }

std::string quantity_text(const Quantity& q) {
  if (const auto* i = std::get_if<std::int64_t>(&q)) return int_text(*i);
  return platform::format_shortest(std::get<double>(q));
}

[[noreturn]] void overflow(const std::string& what) {
  throw MetrajOverflowError("Metraj hesabında bir sayı 64 bitlik tamsayı sınırını aşıyor: " + what + ".");
}

std::int64_t checked_mul(std::int64_t a, std::int64_t b, const std::string& what) {
  std::int64_t r = 0;
  // Signed overflow is undefined in C++, so the builtin multiplies and tests in one step, and r is
  // used only when the product fits.
  if (__builtin_mul_overflow(a, b, &r)) overflow(what);
  return r;
}

// A real as a whole number, refused (not wrapped) outside the 64-bit range.
std::int64_t checked_whole(double v, const std::string& what) {
  // 2^63 is refused because the largest 64-bit integer is one less, while -2^63 still fits. NaN
  // would slip through both comparisons, since each is false for it, so the finite test is needed
  // too.
  if (!std::isfinite(v) || v < -0x1p63 || v >= 0x1p63) overflow(what);
  return static_cast<std::int64_t>(v);
}

// a + b with the kinds of number kept: whole + whole stays whole (checked), anything else is real.
Quantity add(const Quantity& a, const Quantity& b, const std::string& what) {
  const auto* ia = std::get_if<std::int64_t>(&a);
  const auto* ib = std::get_if<std::int64_t>(&b);
  if (ia && ib) {
    std::int64_t r = 0;
    if (__builtin_add_overflow(*ia, *ib, &r)) overflow(what);
    return r;
  }
  // One real operand makes the sum real, and it stays so for later additions: 3 + 2.5 gives 5.5,
  // and 5.5 + 1 gives 6.5.
  return quantity_value(a) + quantity_value(b);
}

bool is_cable(const MetrajItem& it) { return it.kind == "cable"; }

// Kind, unit and raw quantity that one group contributes to its item.
struct Contribution {
  std::string kind;
  std::string unit;
  Quantity raw;
};

Contribution contribution_of(const MetrajGroup& g) {
  const auto handle_count = static_cast<std::int64_t>(g.handles.size());
  // The symbol test comes before the kinds, so a group that passes it is counted by its handles
  // whatever its `kind` says.
  if (g.is_symbol()) return {"symbol", "adet", handle_count};
  // A cable group without a length adds 0 m but still creates its item.
  if (g.kind == "cable") return {"cable", "m", g.length_m.value_or(0.0)};
  if (g.kind == "exploded") {
    // With 4 components the group counts as 4 "kopya"; with none recorded, or 0, and 37 segments
    // it counts as 37 "segment".
    const bool copies = g.component_count && *g.component_count != 0;
    const std::int64_t segments = g.seg_idx ? static_cast<std::int64_t>(g.seg_idx->size()) : 0;
    const std::int64_t raw = (g.component_count && *g.component_count > 0) ? *g.component_count : segments;
    return {"exploded", copies ? "kopya" : "segment", raw};
  }
  return {g.kind, "adet", handle_count};
}

std::string item_name(const MetrajGroup& g) { return g.name ? *g.name : std::string("?"); }

std::string region_name(const RegionDef& r, std::size_t idx) {
  if (!r.name.empty()) return r.name;
  // The shown number starts at 1: an unnamed region at index 0 becomes "Region 1".
  return "Region " + int_text(static_cast<std::int64_t>(idx) + 1);
}

}  // namespace

double quantity_value(const Quantity& q) {
  if (const auto* i = std::get_if<std::int64_t>(&q)) return static_cast<double>(*i);
  return std::get<double>(q);
}

std::optional<PointXY> group_centre(const MetrajGroup& g, const F64Array& norm_buf, const InsertXyMap* inserts_xy) {
  if (g.is_symbol()) {
    // The group's own points win over the insert map: (0, 0) and (4, 2) give the centre (2, 1).
    if (!g.points.empty()) {
      double sx = 0.0, sy = 0.0;
      for (const auto& [x, y] : g.points) {
        sx += x;
        sy += y;
      }
      const double k = static_cast<double>(g.points.size());
      return PointXY{sx / k, sy / k};
    }
    if (!inserts_xy || inserts_xy->empty()) return std::nullopt;
    double sx = 0.0, sy = 0.0;
    std::size_t k = 0;
    for (const std::string& h : g.handles) {
      const auto it = inserts_xy->find(h);
      // Handles without a position are left out of the sum and of the divisor, so the mean covers
      // just those found. Keys made by inserts_xy_by_handle are trimmed, and the lookup matches
      // exactly.
      if (it == inserts_xy->end()) continue;
      sx += it->second.first;
      sy += it->second.second;
      ++k;
    }
    if (k == 0) return std::nullopt;
    return PointXY{sx / static_cast<double>(k), sy / static_cast<double>(k)};
  }
  if (!g.seg_idx || !norm_buf || norm_buf->empty()) return std::nullopt;
  const std::size_t n = norm_buf->size() / kSegmentStride;
  const double* buf = norm_buf->data();
  double sx = 0.0, sy = 0.0;
  std::size_t used = 0;
  for (std::int64_t i : *g.seg_idx) {
    if (i < 0 || static_cast<std::size_t>(i) >= n) continue;
    const double* s = buf + static_cast<std::size_t>(i) * kSegmentStride;
    sx += s[kSegX1] + s[kSegX2];
    sy += s[kSegY1] + s[kSegY2];
    ++used;
  }
  if (used == 0) return std::nullopt;
  // Each used segment added two end points. Segments (0,0)-(4,0) and (4,0)-(4,2) sum to x 12 and y
  // 2, and dividing by 4 gives (3, 0.5). Segment length carries no weight.
  const double k = 2.0 * static_cast<double>(used);
  return PointXY{sx / k, sy / k};
}

std::map<std::int64_t, std::vector<std::size_t>> assign_groups_to_regions(const std::vector<MetrajGroup>& groups,
                                                                          const std::vector<RegionDef>& regions,
                                                                          const F64Array& norm_buf,
                                                                          const InsertXyMap* inserts_xy) {
  std::vector<std::optional<RegionRect>> rects;
  rects.reserve(regions.size());
  // A region with an unusable rectangle keeps an empty slot, so that a position in `rects` is also
  // the region's index.
  for (const RegionDef& r : regions) rects.push_back(usable_rect(r.rect));
  const auto n_regions = static_cast<std::int64_t>(regions.size());
  std::map<std::int64_t, std::vector<std::size_t>> out;
  for (std::size_t gi = 0; gi < groups.size(); ++gi) {
    const MetrajGroup& g = groups[gi];
    // The region a group was made in wins over where its centre lies.
    std::int64_t target = GENERAL_REGION_IDX;
    // An index outside the region list is ignored, and the centre decides as if none were set.
    if (g.region_idx && *g.region_idx >= 0 && *g.region_idx < n_regions) {
      target = *g.region_idx;
    } else if (const auto c = group_centre(g, norm_buf, inserts_xy)) {
      for (std::size_t r = 0; r < rects.size(); ++r) {
        // Where rectangles overlap, the first region in list order takes the group, because the
        // loop stops there. A group without a centre, or with one outside all rectangles, stays in
        // the general region.
        if (rects[r] && point_in_rect(c->first, c->second, *rects[r])) {
          target = static_cast<std::int64_t>(r);
          break;
        }
      }
    }
    // Groups are visited in ascending order, so each list is ascending too, which fixes the order
    // of the items later.
    out[target].push_back(gi);
  }
  return out;
}

std::vector<MetrajItem> compute_raw_counts(const std::vector<MetrajGroup>& groups,
                                           const std::vector<std::size_t>& positions) {
  std::vector<MetrajItem> items;
  std::unordered_map<std::string, std::size_t> by_name;
  for (std::size_t p : positions) {
    if (p >= groups.size()) continue;
    const MetrajGroup& g = groups[p];
    Contribution c = contribution_of(g);
    const std::string name = item_name(g);
    // The map holds only the item's place in `items`, so the result keeps the order in which the
    // names first appear, not the hash order.
    const auto [it, fresh] = by_name.emplace(name, items.size());
    if (fresh) {
      MetrajItem item;
      item.name = name;
      item.kind = std::move(c.kind);
      item.unit = std::move(c.unit);
      // A cable item sums reals from the start, every other item whole numbers.
      item.raw = is_cable(item) ? Quantity{0.0} : Quantity{std::int64_t{0}};
      items.push_back(std::move(item));
    }
    MetrajItem& item = items[it->second];
    // Later groups of the name add to it whatever their kind; the first group's kind stays.
    item.raw = add(item.raw, c.raw, "'" + name + "' kaleminin ham miktarı");
  }
  return items;
}

std::vector<MetrajItem> compute_final_counts(std::vector<MetrajItem> items, std::int64_t floor_multiplier,
                                             std::int64_t apartment_multiplier) {
  const std::int64_t floor = safe_multiplier(std::optional<std::int64_t>(floor_multiplier));
  const std::int64_t apt = safe_multiplier(std::optional<std::int64_t>(apartment_multiplier));
  // The factor is formed once, before any item, so multipliers whose product overflows raise the
  // error even when there are no items.
  const std::int64_t factor = checked_mul(floor, apt, "kat × daire çarpanı (" + int_text(floor) + " × " + int_text(apt) + ")");
  for (MetrajItem& item : items) {
    item.floor = floor;
    item.apt = apt;
    // The text is put together before the multiplication because the raw quantity and both
    // multipliers belong in the overflow message.
    const std::string what =
        "'" + item.name + "' kalemi (" + quantity_text(item.raw) + " × " + int_text(floor) + " × " + int_text(apt) + ")";
    // A cable stays real and unrounded: 12.5 m with factor 12 gives 150.0. Other items end whole:
    // a symbol with 3 handles joined by a 2.5 m cable of the same name has raw 5.5, and factor 3
    // gives 16.5, which rounds half to even to 16.
    if (is_cable(item)) {
      item.final = quantity_value(item.raw) * static_cast<double>(factor);
    } else if (const auto* whole = std::get_if<std::int64_t>(&item.raw)) {
      item.final = checked_mul(*whole, factor, what);
    } else {
      // A real raw quantity only comes from a name that mixes kinds.
      item.final = checked_whole(platform::round_half_even(std::get<double>(item.raw) * static_cast<double>(factor)), what);
    }
  }
  return items;
}

CalculatedResults build_calculated_results(const std::vector<MetrajGroup>& groups,
                                           const std::vector<RegionDef>& regions, const F64Array& norm_buf,
                                           const InsertXyMap* inserts_xy, std::pair<std::int64_t, std::int64_t> general) {
  CalculatedResults out;
  const auto assigned = assign_groups_to_regions(groups, regions, norm_buf, inserts_xy);
  // Ascending region index, "Genel" last.
  std::vector<std::int64_t> order;
  // `assigned` has entries only for regions that received a group, so a region without groups does
  // not appear in the result.
  for (const auto& [idx, positions] : assigned)
    if (idx != GENERAL_REGION_IDX) order.push_back(idx);
  if (assigned.count(GENERAL_REGION_IDX)) order.push_back(GENERAL_REGION_IDX);

  std::unordered_map<std::string, std::size_t> total_of;
  for (std::int64_t idx : order) {
    MetrajRegion rec;
    rec.region_idx = idx;
    if (idx == GENERAL_REGION_IDX) {
      rec.name = std::string(GENERAL_REGION_NAME);
      rec.floor_multiplier = safe_multiplier(std::optional<std::int64_t>(general.first));
      rec.apartment_multiplier = safe_multiplier(std::optional<std::int64_t>(general.second));
    } else {
      // The index can be used unchecked: assign_groups_to_regions hands out only positions in this
      // list or the general index, handled above.
      const RegionDef& r = regions[static_cast<std::size_t>(idx)];
      rec.name = region_name(r, static_cast<std::size_t>(idx));
      rec.rect = usable_rect(r.rect);
      rec.floor_multiplier = safe_multiplier(r.floor_multiplier);
      rec.apartment_multiplier = safe_multiplier(r.apartment_multiplier);
    }
    // The counting functions don't know the region, so its name is added to their message here.
    // The totals are summed outside this block, as they span regions.
    try {
      rec.items = compute_final_counts(compute_raw_counts(groups, assigned.at(idx)), rec.floor_multiplier,
                                       rec.apartment_multiplier);
    } catch (const MetrajOverflowError& e) {
      throw MetrajOverflowError(std::string(e.what()) + " (bölge: '" + rec.name + "')");
    }
    for (const MetrajItem& item : rec.items) {
      // Kind and unit of a total come from the first region in `order` that has the name; later
      // regions add to it. Finals of 6 and 5 for one name give a total of 11.
      const auto [it, fresh] = total_of.emplace(item.name, out.totals.size());
      if (fresh)
        out.totals.push_back({item.name, item.kind, item.unit, is_cable(item) ? Quantity{0.0} : Quantity{std::int64_t{0}}});
      MetrajTotal& t = out.totals[it->second];
      t.total = add(t.total, item.final, "'" + item.name + "' kaleminin toplamı");
    }
    // The totals loop reads rec.items, so the record may be moved only after it.
    out.regions.push_back(std::move(rec));
  }
  return out;
}

InsertXyMap inserts_xy_by_handle(const std::vector<InsertRef>& refs) {
  InsertXyMap out;
  for (const InsertRef& r : refs) {
    const std::string_view h = platform::trim_ascii_space(r.handle);
    // References without a handle would otherwise all share the empty key.
    if (h.empty()) continue;
    // When a handle occurs twice, the later reference's position replaces the earlier one.
    out[std::string(h)] = {r.x, r.y};
  }
  return out;
}

namespace {

ordered_json quantity_json(const Quantity& q) {
  // The kind survives in the JSON: a count of 12 is written as 12, a cable of 12 m as 12.0.
  if (const auto* i = std::get_if<std::int64_t>(&q)) return *i;
  return std::get<double>(q);
}

}  // namespace

ordered_json to_json(const CalculatedResults& r) {
  // ordered_json writes keys in the order they are inserted, so items, fields and totals come out
  // in the order of the calculation.
  ordered_json regions = ordered_json::array();
  for (const MetrajRegion& rec : r.regions) {
    ordered_json items = ordered_json::object();
    for (const MetrajItem& it : rec.items) {
      ordered_json item = ordered_json::object();
      item["kind"] = it.kind;
      item["raw"] = quantity_json(it.raw);
      item["unit"] = it.unit;
      item["floor"] = it.floor;
      item["apt"] = it.apt;
      item["final"] = quantity_json(it.final);
      // compute_raw_counts makes one item per name, so no key of this object is written twice.
      items[it.name] = std::move(item);
    }
    ordered_json out = ordered_json::object();
    out["region_idx"] = rec.region_idx;
    out["name"] = rec.name;
    // A region without a usable rectangle, and the general region, get null here, so the key is
    // present either way.
    out["rect"] = rec.rect ? ordered_json::array({(*rec.rect)[0], (*rec.rect)[1], (*rec.rect)[2], (*rec.rect)[3]})
                           : ordered_json(nullptr);
    out["floor_multiplier"] = rec.floor_multiplier;
    out["apartment_multiplier"] = rec.apartment_multiplier;
    out["items"] = std::move(items);
    regions.push_back(std::move(out));
  }
  ordered_json totals = ordered_json::object();
  for (const MetrajTotal& t : r.totals) {
    ordered_json rec = ordered_json::object();
    rec["kind"] = t.kind;
    rec["unit"] = t.unit;
    rec["total"] = quantity_json(t.total);
    totals[t.name] = std::move(rec);
  }
  ordered_json out = ordered_json::object();
  out["regions"] = std::move(regions);
  out["totals"] = std::move(totals);
  return out;
}

}  // namespace velkora::takeoff
