#include "app/reports/export_snapshot.h"

#include <stdexcept>

#include "cad_engine/reports/payload_values.h"

namespace velkora::app {

namespace {

using Json = nlohmann::ordered_json;

// The value a restored record kept as read for a key (typed keys land there only when their
// value had another form); null when the record has no such value.
const Json& kept_value(const SelectionGroup& g, const char* key) {
  static const Json none = nullptr;
  const Json& extra = g.extra();
  const auto it = extra.find(key);
  return it == extra.end() ? none : *it;
}

[[noreturn]] void not_a_list(const SelectionGroup& g, const char* key, const Json& value) {
  throw std::invalid_argument("'" + g.name_or("?") + "' grubunun \"" + key + "\" alanı liste değil: " +
                              reports::text_of(value));
}

std::optional<std::vector<std::string>> handles_of(const SelectionGroup& g) {
  if (g.handles) return g.handles;
  const Json& v = kept_value(g, "handles");
  if (v.is_null()) return std::nullopt;
  if (!v.is_array()) not_a_list(g, "handles", v);
  std::vector<std::string> out;
  out.reserve(v.size());
  for (const Json& h : v) out.push_back(reports::text_of(h));
  return out;
}

std::vector<std::vector<std::optional<double>>> points_of(const SelectionGroup& g) {
  std::vector<std::vector<std::optional<double>>> out;
  if (g.points) {
    out.reserve(g.points->size());
    for (const auto& p : *g.points) out.push_back({p[0], p[1]});
    return out;
  }
  const Json& v = kept_value(g, "points");
  if (v.is_null()) return out;
  if (!v.is_array()) not_a_list(g, "points", v);
  out.reserve(v.size());
  for (const Json& p : v) {
    std::vector<std::optional<double>> values;
    // A point that is no list has no values and is skipped with the short ones.
    if (p.is_array()) {
      for (const Json& x : p) values.push_back(x.is_number() ? std::optional<double>(x.get<double>()) : std::nullopt);
    }
    out.push_back(std::move(values));
  }
  return out;
}

std::optional<std::vector<std::int64_t>> seg_idx_of(const SelectionGroup& g) {
  if (g.seg_idx) return g.seg_idx;
  const Json& v = kept_value(g, "seg_idx");
  if (v.is_null()) return std::nullopt;
  if (!v.is_array()) not_a_list(g, "seg_idx", v);
  // The record kept the list as read because some entry is no integer index. The list still
  // counts its segments; -1, which lies outside every buffer, leaves its length out.
  return std::vector<std::int64_t>(v.size(), -1);
}

}  // namespace

reports::ExportGroupInput export_group_input(const SelectionGroup& g) {
  reports::ExportGroupInput in;
  if (g.kind && !g.kind->empty()) in.kind = g.kind;
  if (g.name) {
    in.name = g.name;
  } else if (const Json& v = kept_value(g, "name"); !v.is_null()) {
    in.name = reports::text_of(v);
  }
  if (g.color) in.color = QColor(g.color->r, g.color->g, g.color->b, g.color->a);
  in.visible = g.is_visible();
  in.seg_idx = seg_idx_of(g);
  in.handles = handles_of(g);
  in.points = points_of(g);
  if (g.region_idx) {
    if (*g.region_idx) in.region_idx = **g.region_idx;
  } else {
    in.region_idx = kept_value(g, "region_idx");
  }
  in.product_id = kept_value(g, "product_id");
  in.product_sku = kept_value(g, "product_sku");
  in.unit_price = kept_value(g, "unit_price");
  return in;
}

reports::ExportSnapshot export_snapshot(const SceneState& s, const std::optional<QString>& current_path) {
  reports::ExportSnapshot snap;
  if (current_path && !current_path->isEmpty()) snap.drawing_path = current_path->toStdString();
  snap.ins_units = s._last_ins_units;
  // The payload takes only the header summary of the load report.
  if (s._last_stats && s._last_stats->is_object()) {
    const auto it = s._last_stats->find("dxf_meta");
    snap.load_report = Json::object();
    if (it != s._last_stats->end()) snap.load_report["dxf_meta"] = *it;
  }
  snap.line_buf = s._norm_buf_full;
  snap.groups.reserve(s._selection_groups.size());
  for (const auto& entry : s._selection_groups) snap.groups.push_back(export_group_input(entry.group));
  if (s._calculated_results) snap.calculated_results = *s._calculated_results;
  return snap;
}

}  // namespace velkora::app
