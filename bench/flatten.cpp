// Flattening throughput: every model-space entity of a plan (block references expanded through
// their parts) turned into a path and flattened at the default chord distance 0.28, counted in
// segments per second. Reads PLAN_SMALL / PLAN_LARGE when they exist; otherwise builds a
// synthetic drawing of arcs, circles, bulged polylines, splines and block references in memory.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "cad_engine/dxf/expand.h"
#include "cad_engine/dxf/geom_entity_path.h"
#include "cad_engine/dxf/geom_flatten.h"
#include "cad_engine/dxf/reader.h"

using namespace velkora::dxf;

namespace {

// Only gaps between neighbouring points count: a run of 5 points adds 4 segments. The flag
// argument is ignored, so no closing segment is added for it.
struct Counter : PolylineSink {
  std::size_t segments = 0;
  void polyline(std::span<const Vec2> pts, bool) override { segments += pts.size() - 1; }
};

// Recursion runs through the expander: visit passes the walker itself as the sink, and the pieces
// come back through part into visit. Budget, depth and totals belong to the whole walk, so one
// Walker stands for one pass over a plan.
struct Walker : PartSink {
  const Document& doc;
  ExpansionBudget budget;
  Counter counter;
  Path path;
  std::size_t entities = 0;
  int depth = 0;
  explicit Walker(const Document& d) : doc(d) {}

  void part(const Entity& e, const Matrix44& m) override { visit(e, m); }

  void visit(const Entity& e, const Matrix44& m) {
    // References and annotations are counted too, and before the depth test. A LAMBA reference
    // whose three entities come back as parts therefore adds 4.
    ++entities;
    if (e.kind == EntityKind::Insert) {
      if (depth >= 64) return;
      ++depth;
      for_each_insert_cell(doc, e, m, budget, [&](const InsertCell& cell) {
        // An ExpandError ends this cell only. Segments counted before it stay in the total, and
        // the callback still returns true.
        try {
          expand_block_cell(doc, e, cell, m, *this, budget);
        } catch (const ExpandError&) {
        }
        return true;
      });
      --depth;
      return;
    }
    if (is_expandable_annotation(e.kind)) {
      if (depth >= 64) return;
      ++depth;
      try {
        expand_annotation(doc, e, m, *this, budget);
      } catch (const ExpandError&) {
      }
      --depth;
      return;
    }
    // The shared path is flattened at once, before another visit can refill it. When entity_path
    // returns false the entity has been counted but adds no segments.
    if (entity_path(e, m, path)) flatten_path(path, 0.28, counter);
  }
};

Entity make(EntityKind k, const char* type, EntityData d) {
  Entity e;
  e.kind = k;
  e.type = type;
  e.data = std::move(d);
  return e;
}

Document synthetic_plan() {
  Document doc;
  Block sym;
  sym.name = "LAMBA";
  sym.entities.push_back(make(EntityKind::Circle, "CIRCLE", CircleData{{0, 0, 0}, 0.4, 0}));
  sym.entities.push_back(make(EntityKind::Arc, "ARC", ArcData{{0, 0, 0}, 0.6, 0, 180, 0}));
  sym.entities.push_back(make(EntityKind::Line, "LINE", LineData{{-0.3, -0.3, 0}, {0.3, 0.3, 0}, 0}));
  doc.blocks.push_back(sym);
  auto& ms = doc.layouts.front();  // a new document starts with model space
  // The grid has 200 columns and 100 rows, 7 units apart: i = 201 lands at (7, 7). As 200 is a
  // multiple of 5, each column holds a single kind, 4,000 entities of each in all.
  for (int i = 0; i < 20000; ++i) {
    double x = (i % 200) * 7.0, y = (i / 200) * 7.0;
    switch (i % 5) {
      case 0:
        ms.entities.push_back(make(EntityKind::Circle, "CIRCLE", CircleData{{x, y, 0}, 1.0 + (i % 7), 0}));
        break;
      case 1:
        ms.entities.push_back(make(EntityKind::Arc, "ARC", ArcData{{x, y, 0}, 25.0, 10, 250, 0}));
        break;
      case 2: {
        LwPolylineData lw;
        // The last number of a vertex is its bulge, the tangent of a quarter of the arc's angle.
        // Flag 1 closes the outline, so the fourth vertex's bulge of 1 makes the closing side a
        // half circle.
        lw.vertices = {{x, y, 0, 0, 0.4}, {x + 5, y, 0, 0, -0.7}, {x + 5, y + 5, 0, 0, 0}, {x, y + 5, 0, 0, 1}};
        lw.flags = 1;
        ms.entities.push_back(make(EntityKind::LwPolyline, "LWPOLYLINE", lw));
        break;
      }
      case 3: {
        SplineData s;
        s.degree = 3;
        s.control_points = {{x, y, 0}, {x + 2, y + 6, 0}, {x + 4, y - 6, 0}, {x + 6, y + 3, 0}, {x + 9, y, 0}};
        // A spline needs control points + degree + 1 knots, here 5 + 3 + 1 = 9. The fourfold end
        // knots pin the curve to its outer control points.
        s.knots = {0, 0, 0, 0, 0.5, 1, 1, 1, 1};
        ms.entities.push_back(make(EntityKind::Spline, "SPLINE", s));
        break;
      }
      default: {
        Entity ins = make(EntityKind::Insert, "INSERT", InsertData{});
        auto& d = (*ins.as<InsertData>());
        d.block_name = "LAMBA";
        d.insert = {x, y, 0};
        // Unequal factors turn the block's circle of radius 0.4 into an ellipse with half-axes 0.8
        // and 0.6.
        d.scale = {2, 1.5, 1};
        d.rotation = 30;
        ms.entities.push_back(ins);
      }
    }
  }
  doc.build_indexes();
  return doc;
}

void run(const char* label, const Document& doc) {
  // Three rounds; the best one is reported (first-touch effects aside).
  double best = 1e300;
  std::size_t segs = 0, ents = 0;
  for (int round = 0; round < 3; ++round) {
    // A new walker per round restarts the totals and the expansion budget, so the printed counts
    // are those of one pass.
    Walker w(doc);
    auto t0 = std::chrono::steady_clock::now();
    for (const auto& e : doc.modelspace().entities) w.visit(e, Matrix44{});
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    best = std::min(best, s);
    segs = w.counter.segments;
    ents = w.entities;
  }
  std::printf("%-28s entities %9zu  segments %10zu  %8.3f s  %12.0f segments/s\n", label, ents, segs, best,
              segs / std::max(best, 1e-9));
}

}  // namespace

int main() {
  bool any = false;
  for (const char* var : {"PLAN_SMALL", "PLAN_LARGE"}) {
    const char* path = std::getenv(var);
    if (!path || !std::filesystem::exists(path)) continue;
    try {
      Document doc = read_file(path);
      run(var, doc);
      // Set only after a completed run, so a plan that fails to load still leaves the synthetic
      // drawing to be measured.
      any = true;
    } catch (const std::exception& ex) {
      std::fprintf(stderr, "%s: %s\n", var, ex.what());
    }
  }
  if (!any) run("synthetic plan (20000)", synthetic_plan());
  return 0;
}
