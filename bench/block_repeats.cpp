// Repeated blocks: extraction of a plan whose symbols sit inside other blocks (door leaves in door
// blocks, fixtures in room blocks), with and without the block geometry cache; the block-reference
// list and fingerprint map of a 1000 x 1000 multiple insert; and what one throw costs now that
// every throw records its stack for the crash log. Plain timings, printed one per line.
#include <chrono>
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <string>

#include "cad_engine/drawing/load/geometry_path.h"
#include "cad_engine/drawing/shapes/symbol_fingerprint.h"
#include "cad_engine/dxf/document.h"
#include "cad_engine/dxf/expand.h"
#include "platform/env.h"

using namespace velkora;
using dxf::Entity;
using dxf::EntityKind;

namespace {

double seconds(const std::function<void()>& fn) {
  const auto t0 = std::chrono::steady_clock::now();
  fn();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

Entity line(double x0, double y0, double x1, double y1) {
  Entity e;
  e.kind = EntityKind::Line;
  e.type = "LINE";
  e.data = dxf::LineData{{x0, y0, 0}, {x1, y1, 0}};
  return e;
}

Entity arc(double x, double y, double r, double a0, double a1) {
  Entity e;
  e.kind = EntityKind::Arc;
  e.type = "ARC";
  e.data = dxf::ArcData{{x, y, 0}, r, a0, a1, 0};
  return e;
}

Entity insert(const std::string& block, double x, double y, int cols = 1, int rows = 1) {
  Entity e;
  e.kind = EntityKind::Insert;
  e.type = "INSERT";
  dxf::InsertData d;
  d.block_name = block;
  d.insert = {x, y, 0};
  d.column_count = cols;
  d.row_count = rows;
  d.column_spacing = 2;
  d.row_spacing = 2;
  e.data = d;
  return e;
}

void add_block(dxf::Document& doc, const std::string& name, std::vector<Entity> es) {
  dxf::Block b;
  b.name = name;
  b.entities = std::move(es);
  doc.blocks.push_back(std::move(b));
}

// 20000 rooms, each a block with four wall lines and six fixture references (a fixture: a
// circle drawn as four arcs and two lines).
dxf::Document nested_plan() {
  dxf::Document doc;
  add_block(doc, "FIXTURE", {arc(0, 0, 0.3, 0, 90), arc(0, 0, 0.3, 90, 180), arc(0, 0, 0.3, 180, 270),
                             arc(0, 0, 0.3, 270, 360), line(-0.3, 0, 0.3, 0), line(0, -0.3, 0, 0.3)});
  std::vector<Entity> room{line(0, 0, 6, 0), line(6, 0, 6, 4), line(6, 4, 0, 4), line(0, 4, 0, 0)};
  for (int k = 0; k < 6; ++k) room.push_back(insert("FIXTURE", 1 + k % 3 * 2, 1 + k / 3 * 2));
  add_block(doc, "ROOM", room);
  auto& model = doc.layouts.front().entities;
  for (int i = 0; i < 20000; ++i) {
    Entity r = insert("ROOM", (i % 200) * 7.0, (i / 200) * 5.0);
    r.handle = "R" + std::to_string(i);
    model.push_back(r);
  }
  doc.build_indexes();
  return doc;
}

[[gnu::noinline]] void thrower(int i) {
  if (i >= 0) throw std::runtime_error("bench");
}

}  // namespace

int main() {
  {
    const dxf::Document doc = nested_plan();
    for (const bool cache : {false, true}) {
      ColoredSegmentColumns cols;
      GeometryLoadStats stats;
      ExtractOptions o;
      o.use_block_cache = cache;
      o.include_text = false;
      const double s = seconds([&] { colored_segments_from_doc(doc, cols, stats, o); });
      std::printf("nested_repeats cache=%s segments=%zu entities_visited=%lld seconds=%.3f\n",
                  cache ? "on" : "off", cols.size(), static_cast<long long>(stats.entities_visited), s);
    }
  }
  {
    dxf::Document doc;
    add_block(doc, "K", {line(0, 0, 1, 1), arc(0.5, 0.5, 0.4, 0, 360)});
    Entity grid = insert("K", 0, 0, 1000, 1000);
    grid.handle = "A0";
    doc.layouts.front().entities.push_back(grid);
    doc.build_indexes();
    std::vector<InsertRef> refs;
    nlohmann::ordered_json map;
    dxf::ExpansionBudget budget;
    const double s_list = seconds([&] { refs = collect_modelspace_inserts_wcs(doc, budget); });
    const double s_map = seconds([&] { map = build_fingerprint_map_for_inserts(doc, refs); });
    std::printf("multiple_insert_1000x1000 refs=%zu fingerprints=%zu list_seconds=%.3f map_seconds=%.3f\n",
                refs.size(), map.size(), s_list, s_map);
  }
  {
    const int n = 200000;
    int caught = 0;
    const double s = seconds([&] {
      for (int i = 0; i < n; ++i) {
        try {
          thrower(i);
        } catch (const std::exception&) {
          ++caught;
        }
      }
    });
    std::printf("throw_and_catch count=%d microseconds_each=%.2f\n", caught, s / n * 1e6);
  }
  return 0;
}
