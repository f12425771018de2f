// The layout list and the list of top-level model-space block references.
#include <algorithm>
#include <atomic>
#include <new>
#include <string>

#include "cad_engine/drawing/load/geometry_path.h"
#include "cad_engine/dxf/expand.h"
#include "cad_engine/dxf/transform.h"
#include "platform/log_ignored.h"

namespace velkora {

namespace {

// Fall-backs that run per reference log only their first time.
std::atomic<bool> g_cells_unreadable{false};

bool is_model_name(std::string_view name) {
  std::string lower(name);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower == "model" || lower == "modelspace";
}

std::string block_label(std::string_view stored) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!stored.empty() && blank(stored.front())) stored.remove_prefix(1);
  while (!stored.empty() && blank(stored.back())) stored.remove_suffix(1);
  return stored.empty() ? std::string("?") : std::string(stored);
}

}  // namespace

std::vector<std::pair<std::string, std::int64_t>> list_layout_names(const dxf::Document& doc) {
  std::vector<std::pair<std::string, std::int64_t>> out;
  try {
    for (const auto& layout : doc.layouts)
      out.emplace_back(layout.name, static_cast<std::int64_t>(layout.entities.size()));
  } catch (...) {
    platform::log_ignored("layout list: cut short, none listed");
    return {};
  }
  std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
    const bool am = is_model_name(a.first), bm = is_model_name(b.first);
    if (am != bm) return am;
    return a.second > b.second;
  });
  return out;
}

std::vector<InsertRef> collect_modelspace_inserts_wcs(const dxf::Document& doc, dxf::ExpansionBudget& budget) {
  std::vector<InsertRef> out;
  try {
    // One unit per cell of a multiple insert, as the extraction spends one per cell it places
    // (and more on their parts): every cell whose segments were drawn is listed, while an
    // enormous multiple insert cannot make the list, and the fingerprint map built from it, grow
    // without bound. A single reference is one entity of the file and costs nothing, as it costs
    // the extraction nothing when the block geometry cache places it.
    for (const auto& e : doc.modelspace().entities) {
      if (e.kind != dxf::EntityKind::Insert) continue;
      const auto* ins = e.as<dxf::InsertData>();
      if (!ins) continue;
      const std::string block = block_label(ins->block_name);
      const std::int64_t cells = dxf::insert_cell_count(e);
      if (cells > 1) {
        std::vector<InsertRef> cell_refs;
        bool read = false;
        try {
          const dxf::BlockPlacement p = dxf::block_placement(doc, e);
          const dxf::Matrix44 identity = dxf::Matrix44::identity();
          dxf::for_each_insert_cell(doc, e, identity, budget, [&](const dxf::InsertCell& cell) {
            const dxf::Vec3 w = cell.matrix.apply(p.base_point);
            cell_refs.push_back({cell.handle, block, w.x, w.y});
            return true;
          });
          read = true;
        } catch (const std::bad_alloc&) {
          throw;
        } catch (...) {
          // The cells cannot be read: the reference stands for itself below.
          if (!g_cells_unreadable.exchange(true)) platform::log_ignored("block references: cells unreadable, reference listed whole");
        }
        if (read) {
          out.insert(out.end(), cell_refs.begin(), cell_refs.end());
          continue;
        }
      }
      const dxf::Vec3 w = dxf::ocs_to_wcs(ins->insert, e.extrusion);
      out.push_back({e.handle, block, w.x, w.y});
    }
  } catch (const std::bad_alloc&) {
    // A list cut short by memory would leave drawn cells that never pick: the load fails instead.
    throw;
  } catch (...) {
    // A failure while walking model space ends the list with what was collected.
    platform::log_ignored("block references: model space walk cut short");
  }
  return out;
}

std::vector<InsertRef> collect_modelspace_inserts_wcs(const dxf::Document& doc) {
  dxf::ExpansionBudget budget;
  return collect_modelspace_inserts_wcs(doc, budget);
}

}  // namespace velkora
