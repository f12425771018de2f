#include "cad_engine/drawing/load/fill_path.h"

#include <array>
#include <atomic>
#include <exception>
#include <optional>

#include "cad_engine/drawing/load/fill_path_triangulate.h"
#include "cad_engine/drawing/load/geometry_path.h"  // rgb_for_entity: fills take the colours lines take
#include "cad_engine/dxf/colors.h"
#include "cad_engine/dxf/document.h"
#include "cad_engine/dxf/expand.h"
#include "cad_engine/dxf/geom_entity_path.h"
#include "cad_engine/dxf/geom_flatten.h"
#include "platform/log_ignored.h"

namespace velkora {
namespace {

// Fall-backs that run per entity of drawings of millions log only their first time.
void log_first_ignored(std::atomic<bool>& said, const char* where) {
  if (!said.exchange(true)) platform::log_ignored(where);
}
std::atomic<bool> g_expand_failed{false}, g_path_failed{false}, g_vertices_failed{false};

using fill::Outline;
using fill::Pt;
using fill::Rgb3;

// Failure texts kept per call; the load report keeps even fewer warnings.
constexpr std::size_t kMaxFailures = 48;

Rgb3 rgb3(const dxf::Rgb& c) { return {c.r, c.g, c.b}; }

// Twice the signed area; exactly zero for a triangle that covers nothing.
double twice_area(dxf::Vec2 a, dxf::Vec2 b, dxf::Vec2 c) {
  return (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y);
}

class FillWalker final : public dxf::PartSink {
 public:
  FillWalker(const dxf::Document& doc, std::vector<FillTriangle9>& out, std::vector<std::string>* failures)
      : doc_(doc), out_(out), failures_(failures) {}

  void walk(const dxf::Entity& e, const dxf::Matrix44& m, int depth, const std::optional<dxf::Rgb>& block_rgb) {
    if (depth > FILL_MAX_INSERT_DEPTH) return;
    const std::size_t start = out_.size();
    try {
      switch (e.kind) {
        case dxf::EntityKind::Insert:
          insert(e, m, depth, block_rgb);
          break;
        case dxf::EntityKind::Solid:
        case dxf::EntityKind::Trace:
          solid(e, m, block_rgb);
          break;
        case dxf::EntityKind::Hatch:
          hatch(e, m, block_rgb);
          break;
        default:
          break;
      }
    } catch (const std::exception& ex) {
      // A fill that fails is skipped whole; the entities after it are still filled.
      if (e.kind != dxf::EntityKind::Insert) out_.resize(start);
      fail(e, ex.what());
    } catch (...) {
      if (e.kind != dxf::EntityKind::Insert) out_.resize(start);
      fail(e, "unknown error");
    }
  }

  void part(const dxf::Entity& e, const dxf::Matrix44& m) override { walk(e, m, depth_, block_rgb_); }

  void finish() {
    if (budget_.exhausted()) note(budget_.warning());
  }

 private:
  void insert(const dxf::Entity& e, const dxf::Matrix44& m, int depth, const std::optional<dxf::Rgb>& block_rgb) {
    const dxf::Rgb ref_rgb = rgb_for_entity(doc_, e, block_rgb);
    // Restores the context of the enclosing expansion however this one ends.
    struct Restore {
      FillWalker& w;
      int depth;
      std::optional<dxf::Rgb> rgb;
      ~Restore() {
        w.depth_ = depth;
        w.block_rgb_ = rgb;
      }
    } restore{*this, depth_, block_rgb_};
    try {
      dxf::for_each_insert_cell(doc_, e, m, budget_, [&](const dxf::InsertCell& cell) {
        depth_ = depth + 1;
        block_rgb_ = ref_rgb;
        dxf::expand_block_cell(doc_, e, cell, m, *this, budget_);
        return true;
      });
    } catch (const dxf::ExpandError&) {
      // A reference that cannot be expanded (its block is missing) ends here with the fills
      // already made from it; the line extraction reports it in the load warnings.
      log_first_ignored(g_expand_failed, "fills: block reference not expanded, its later fills left out");
    }
  }

  void solid(const dxf::Entity& e, const dxf::Matrix44& m, const std::optional<dxf::Rgb>& block_rgb) {
    const auto* c = e.as<dxf::CornersData>();
    if (c == nullptr || c->corner_count < 3) return;
    const std::vector<dxf::Vec2> p = dxf::corner_world_points(e, m);
    if (p.size() < 4) return;
    const Rgb3 rgb = rgb3(rgb_for_entity(doc_, e, block_rgb));
    // Corners are stored 1, 2, 3, 4 with the area running 1-2-4-3.
    const std::array<std::array<int, 3>, 2> tris{{{0, 1, 3}, {0, 3, 2}}};
    for (const auto& t : tris) {
      const dxf::Vec2 a = p[t[0]], b = p[t[1]], d = p[t[2]];
      if (twice_area(a, b, d) == 0.0) continue;  // the second half of a three-corner SOLID
      out_.push_back({a.x, a.y, b.x, b.y, d.x, d.y, rgb.r, rgb.g, rgb.b});
    }
  }

  void hatch(const dxf::Entity& e, const dxf::Matrix44& m, const std::optional<dxf::Rgb>& block_rgb) {
    const auto* h = e.as<dxf::HatchData>();
    if (h == nullptr || h->paths.empty()) return;
    const Rgb3 rgb = rgb3(rgb_for_entity(doc_, e, block_rgb));
    std::vector<Outline> outlines;
    outlines.reserve(h->paths.size());
    for (const dxf::HatchBoundaryPath& loop : h->paths) outlines.push_back(loop_outline(loop, *h, e, m));
    fill::triangulate_outlines(std::move(outlines), rgb, out_);
  }

  // The flattened boundary loop; its stored polyline vertices when the curve path fails.
  Outline loop_outline(const dxf::HatchBoundaryPath& loop, const dxf::HatchData& h, const dxf::Entity& e,
                       const dxf::Matrix44& m) {
    try {
      dxf::Path path;
      dxf::hatch_loop_path(loop, h.elevation, e.extrusion, m, path);
      Outline pts;
      for (const auto& seq : dxf::flatten_path_to_lists(path, FILL_HATCH_FLATTEN))
        for (const dxf::Vec2& p : seq) pts.push_back({p.x, p.y});
      return fill::dedupe_consecutive(pts);
    } catch (...) {
      log_first_ignored(g_path_failed, "fills: boundary path not flattened, its vertices tried");
    }
    try {
      dxf::Matrix44 plane = m;
      if (!dxf::is_world_z(e.extrusion)) plane = m * dxf::ocs_matrix(e.extrusion);
      const dxf::Affine2 to_world = plane.plane_to_xy(h.elevation);
      Outline pts;
      for (const auto& v : loop.vertices) {
        const dxf::Vec2 w = to_world.apply({v.x, v.y});
        pts.push_back({w.x, w.y});
      }
      return fill::dedupe_consecutive(pts);
    } catch (...) {
      log_first_ignored(g_vertices_failed, "fills: boundary vertices unreadable, boundary left out");
      return {};
    }
  }

  void fail(const dxf::Entity& e, std::string_view what) {
    note(e.type + " " + e.handle + ": " + std::string(what));
  }

  void note(std::string text) {
    if (failures_ != nullptr && failures_->size() < kMaxFailures) failures_->push_back(std::move(text));
  }

  const dxf::Document& doc_;
  std::vector<FillTriangle9>& out_;
  std::vector<std::string>* failures_;
  dxf::ExpansionBudget budget_;
  // Context of the parts handed out by the expansion currently running.
  int depth_ = 0;
  std::optional<dxf::Rgb> block_rgb_;
};

}  // namespace

std::vector<FillTriangle9> fill_triangles_from_doc(const dxf::Document& doc, std::vector<std::string>* failures) {
  std::vector<FillTriangle9> out;
  try {
    FillWalker walker(doc, out, failures);
    const dxf::Matrix44 identity = dxf::Matrix44::identity();
    for (const dxf::Entity& e : doc.modelspace().entities) walker.walk(e, identity, 0, std::nullopt);
    walker.finish();
  } catch (const std::exception& ex) {
    if (failures != nullptr) failures->push_back(ex.what());
  } catch (...) {
    if (failures != nullptr) failures->push_back("unknown error");
  }
  return out;
}

}  // namespace velkora
