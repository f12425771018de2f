/*
 * Reduces a block definition, together with the blocks it references, to raw counts, an extent and
 * lists of radii, piece lengths, text heights and directions. BlockWalker::summary answers from
 * its memo or walks the entities through add_entity, which for a reference calls summary again one
 * level deeper and merges the result. Lists grow freely during the walk and are cut just before
 * the summary is stored; a stored summary is not changed afterwards.
 */
#include "cad_engine/drawing/shapes/symbol_fingerprint_walk.h"

#include <algorithm>
#include <cmath>

#include "cad_engine/drawing/shapes/symbol_fingerprint_curves.h"
#include "cad_engine/dxf/document.h"
#include "cad_engine/dxf/entities.h"
#include "cad_engine/dxf/transform.h"
#include "platform/log_ignored.h"

namespace velkora::fp_detail {
namespace {

// Keeps the `keep` smallest values (in no particular order).
void keep_smallest(std::vector<double>& v, std::size_t keep) {
  // Past this check position keep - 1 exists; keep must be at least 1, or the subtraction would
  // wrap.
  if (v.size() <= keep) return;
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(keep - 1), v.end());
  v.resize(keep);
}

// Direction of (dx, dy) in degrees folded into [0, 180).
double folded_direction(double dx, double dy) {
  // atan2 depends on which end comes first, the folded angle does not: (-1, -1) gives -135, then
  // 45, the same as (1, 1). The second loop turns 180 into 0, also when adding 180 to a tiny
  // negative angle rounds to 180.
  double ang = std::atan2(dy, dx) * 180.0 / 3.141592653589793;
  while (ang < 0.0) ang += 180.0;
  while (ang >= 180.0) ang -= 180.0;
  return ang;
}

void add_piece(BlockSummary& s, double x0, double y0, double x1, double y1) {
  const double dx = x1 - x0, dy = y1 - y0;
  s.lengths.push_back(std::hypot(dx, dy));
  // A piece without extent has a length but no direction; atan2(0, 0) would pass for a horizontal
  // one. So lengths and angles may differ in size and are not paired by index.
  if (std::abs(dx) > 1e-12 || std::abs(dy) > 1e-12) s.angles.push_back(folded_direction(dx, dy));
}

std::size_t code_points(const std::string& s) {
  std::size_t n = 0;
  // Counts UTF-8 lead bytes and skips continuation bytes (10xxxxxx), so a two-byte letter is one
  // character.
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

void add_text(BlockSummary& s, const dxf::Vec3& insert, double height, const std::string& text) {
  s.counts[FP_TEXTS] += 1;
  s.add_point(insert.x, insert.y);
  if (height > 0.0) {
    // Estimated width without a font: half the height per character, at least two heights. Height
    // 10 gives 20 for three characters and 40 for eight.
    const double w = height * std::max(2.0, 0.5 * static_cast<double>(code_points(text)));
    s.add_point(insert.x + w, insert.y + height);
    s.text_heights.push_back(height);
  }
}

// Vertices of a polyline as stored (x, y); closing piece when closed.
void add_polyline(BlockSummary& s, const std::vector<std::pair<double, double>>& pts, bool closed) {
  s.counts[FP_POLYLINES] += 1;
  if (pts.size() < 2) return;
  for (const auto& [x, y] : pts) s.add_point(x, y);
  for (std::size_t i = 0; i + 1 < pts.size(); ++i)
    add_piece(s, pts[i].first, pts[i].second, pts[i + 1].first, pts[i + 1].second);
  if (closed) add_piece(s, pts.back().first, pts.back().second, pts.front().first, pts.front().second);
}

}  // namespace

void BlockSummary::add_point(double x, double y) {
  if (!has_extent) {
    min_x = max_x = x;
    min_y = max_y = y;
    has_extent = true;
    return;
  }
  min_x = std::min(min_x, x);
  max_x = std::max(max_x, x);
  min_y = std::min(min_y, y);
  max_y = std::max(max_y, y);
}

void BlockSummary::merge(const BlockSummary& o) {
  for (std::size_t i = 0; i < counts.size(); ++i) counts[i] += o.counts[i];
  // Without this check the zero bounds of an empty summary would pull the origin into the extent.
  if (o.has_extent) {
    add_point(o.min_x, o.min_y);
    add_point(o.max_x, o.max_y);
  }
  radii.insert(radii.end(), o.radii.begin(), o.radii.end());
  lengths.insert(lengths.end(), o.lengths.begin(), o.lengths.end());
  text_heights.insert(text_heights.end(), o.text_heights.begin(), o.text_heights.end());
  angles.insert(angles.end(), o.angles.begin(), o.angles.end());
}

void BlockSummary::trim_lists() {
  keep_smallest(radii, FP_MAX_RADII);
  keep_smallest(lengths, FP_MAX_LENGTHS);
  keep_smallest(text_heights, FP_MAX_TEXT_HEIGHTS);
  keep_smallest(angles, FP_MAX_ANGLES);
}

const BlockSummary& BlockWalker::summary(std::string_view block_name, int depth) {
  // Also ends the recursion of blocks that reference themselves, directly or in a ring.
  if (depth > FP_MAX_DEPTH) return empty_;
  // Depth belongs to the key because the limit cuts nested content: at depth 6 a block's
  // references add nothing but their own count, at depth 0 six more levels are walked.
  auto key = std::make_pair(std::string(block_name), depth);
  if (auto it = memo_.find(key); it != memo_.end()) return it->second;
  BlockSummary s;
  if (const dxf::Block* block = doc_.block(block_name)) {
    bool skipped = false;
    for (const dxf::Entity& e : block->entities) {
      try {
        // Adds straight into s, so whatever an entity contributed before it threw stays.
        add_entity(e, depth, s);
      } catch (...) {
        // An unreadable entity ends its own contribution only. A block may hold many such
        // entities: the first one of the block leaves the trace.
        if (!skipped) platform::log_ignored("symbol fingerprint: leave out an unreadable entity of a block");
        skipped = true;
      }
    }
  }
  // A block's lists are cut only once it is complete, so a nested block referenced many times
  // keeps every value its parent may still need.
  s.trim_lists();
  // References to std::map elements survive later insertions, so summaries already handed out stay
  // valid while the memo grows.
  return memo_.emplace(std::move(key), std::move(s)).first->second;
}

void BlockWalker::add_entity(const dxf::Entity& e, int depth, BlockSummary& s) {
  using K = dxf::EntityKind;
  switch (e.kind) {
    case K::Attdef:
      return;
    case K::Insert: {
      s.counts[FP_INSERTS] += 1;
      const auto* ins = e.as<dxf::InsertData>();
      if (ins == nullptr) return;
      // The nested block in its own coordinates: the reference's placement is not applied.
      const BlockSummary& nested = summary(ins->block_name, depth + 1);
      // Nested counts add up per reference: a block of three lines referenced twice gives six
      // lines and two inserts.
      s.merge(nested);
      return;
    }
    case K::Line: {
      s.counts[FP_LINES] += 1;
      const auto* l = e.as<dxf::LineData>();
      if (l == nullptr) return;
      s.add_point(l->start.x, l->start.y);
      s.add_point(l->end.x, l->end.y);
      add_piece(s, l->start.x, l->start.y, l->end.x, l->end.y);
      return;
    }
    case K::Circle: {
      s.counts[FP_CIRCLES] += 1;
      const auto* c = e.as<dxf::CircleData>();
      if (c == nullptr) return;
      s.add_point(c->center.x - c->radius, c->center.y - c->radius);
      s.add_point(c->center.x + c->radius, c->center.y + c->radius);
      s.radii.push_back(c->radius);
      return;
    }
    case K::Arc: {
      s.counts[FP_ARCS] += 1;
      const auto* a = e.as<dxf::ArcData>();
      if (a == nullptr) return;
      // Start and end point in world coordinates of the block.
      const double deg = 3.141592653589793 / 180.0;
      for (double ang : {a->start_angle, a->end_angle}) {
        const dxf::Vec3 ocs{a->center.x + a->radius * std::cos(ang * deg),
                            a->center.y + a->radius * std::sin(ang * deg), a->center.z};
        // Centre and angles lie in the arc's own plane, so another extrusion needs mapping before
        // x and y are block coordinates.
        const dxf::Vec3 w = dxf::is_world_z(e.extrusion) ? ocs : dxf::ocs_to_wcs(ocs, e.extrusion);
        s.add_point(w.x, w.y);
      }
      s.radii.push_back(a->radius);
      return;
    }
    case K::LwPolyline: {
      const auto* p = e.as<dxf::LwPolylineData>();
      std::vector<std::pair<double, double>> pts;
      if (p != nullptr)
        for (const auto& v : p->vertices) pts.emplace_back(v.x, v.y);
      // Missing data arrives as an empty list: the polyline is counted and adds no geometry.
      add_polyline(s, pts, p != nullptr && p->closed());
      return;
    }
    case K::Polyline: {
      const auto* p = e.as<dxf::PolylineData>();
      std::vector<std::pair<double, double>> pts;
      if (p != nullptr)
        for (const auto& v : p->vertices) {
          // Face records of a polyface mesh carry vertex indices, not a location.
          if ((v.flags & 128) != 0 && (v.flags & 64) == 0) continue;
          pts.emplace_back(v.location.x, v.location.y);
        }
      add_polyline(s, pts, p != nullptr && p->closed());
      return;
    }
    case K::Text: {
      const auto* t = e.as<dxf::TextData>();
      if (t == nullptr) {
        s.counts[FP_TEXTS] += 1;
        return;
      }
      add_text(s, t->insert, t->height, t->text);
      return;
    }
    case K::MText: {
      const auto* t = e.as<dxf::MTextData>();
      if (t == nullptr) {
        s.counts[FP_TEXTS] += 1;
        return;
      }
      add_text(s, t->insert, t->char_height, t->text);
      return;
    }
    case K::Point: {
      // A point widens the extent but raises no count.
      if (const auto* p = e.as<dxf::PointData>()) s.add_point(p->location.x, p->location.y);
      return;
    }
    case K::Spline:
    case K::Ellipse: {
      // Counted before flattening, so a curve that yields no points still shows in the counts.
      s.counts[FP_OTHER] += 1;
      for (const auto& [x, y] : fingerprint_curve_points(e)) s.add_point(x, y);
      return;
    }
    default:
      // HATCH, MPOLYGON and everything else: counted, no extent.
      s.counts[FP_OTHER] += 1;
      return;
  }
}

}  // namespace velkora::fp_detail
