#include "cad_engine/reports/takeoff_report_data.h"

#include <cmath>
#include <map>
#include <optional>
#include <stdexcept>

#include "cad_engine/reports/json_value_forms.h"
#include "cad_engine/reports/payload_values.h"
#include "cad_engine/takeoff/unit_factors.h"
#include "platform/text_forms.h"

namespace velkora::reports {

using Json = nlohmann::ordered_json;

namespace {

// A text field: the value as text, `fallback` when missing or null.
std::string text_or(const Json& obj, const char* key, const std::string& fallback) {
  const Json* v = member(obj, key);
  return v && !v->is_null() ? text_of(*v) : fallback;
}

// A whole number, `fallback` when missing or null; anything else must be a number.
std::int64_t whole_or(const Json& obj, const char* key, std::int64_t fallback) {
  const Json* v = member(obj, key);
  return v && !v->is_null() ? need_whole(*v, key) : fallback;
}

// A multiplier: 1 when missing, null or 0.
std::int64_t multiplier(const Json& obj, const char* key) {
  const std::int64_t m = whole_or(obj, key, 1);
  return m == 0 ? 1 : m;
}

// A header count is shown only when it is an integer of at least 0 (-1 means "not counted").
bool shown_count(const Json* v) { return v && v->is_number_integer() && v->get<std::int64_t>() >= 0; }

ReportGroup read_group(const Json& g, std::size_t index) {
  if (!g.is_object())
    throw std::invalid_argument("groups[" + std::to_string(index) + "] bir nesne değil: " + literal_form(g));
  ReportGroup r;
  r.kind = text_or(g, "kind", "symbol");
  r.name = text_or(g, "name", "?");
  r.color = text_or(g, "color", "");
  if (r.color.empty()) r.color = "#888888";
  if (const Json* v = member(g, "visible")) r.visible = is_truthy(*v);
  if (r.kind == "cable") {
    r.segment_count = whole_or(g, "segment_count", 0);
    const Json* len = member(g, "length_dxf_units");
    r.length_dxf_units = len && !len->is_null() ? need_number(*len, "length_dxf_units") : 0.0;
  } else if (has_value(g, "count") || r.kind != "exploded") {
    r.count = whole_or(g, "count", 0);
  } else {
    // A loose-line group carries no symbol count: its segments stand for it until the takeoff's
    // copy count replaces them (see copies_from_takeoff).
    r.count = whole_or(g, "segment_count", 0);
    r.counted_by_segments = true;
  }
  return r;
}

// The copies the takeoff counted for a loose-line group, summed over the regions: the number a
// user reads as "how many of this symbol", where its segment count is five or ten times that. Only
// for a name that one loose-line group has (the takeoff adds up items by name), and only when every
// region item of that name is a loose-line item with a whole raw figure.
std::optional<std::int64_t> copies_from_takeoff(const std::vector<ReportRegion>& regions, const std::string& name) {
  std::optional<std::int64_t> sum;
  for (const ReportRegion& region : regions) {
    for (const ReportEntry& item : region.items) {
      if (item.name != name) continue;
      const Json* kind = member(item.value, "kind");
      const Json* raw = member(item.value, "raw");
      if (!kind || !kind->is_string() || kind->get<std::string>() != "exploded" || !raw) return std::nullopt;
      const std::optional<double> v = read_number(*raw);
      if (!v || !std::isfinite(*v) || *v < 0 || *v > 0x1p53 || std::floor(*v) != *v) return std::nullopt;
      sum = sum.value_or(0) + static_cast<std::int64_t>(*v);
    }
  }
  return sum;
}

std::vector<ReportEntry> mapping_entries(const Json* m, bool mappings_only) {
  std::vector<ReportEntry> out;
  if (!m || !m->is_object()) return out;
  for (const auto& [name, value] : m->items()) {
    if (mappings_only && !value.is_object()) continue;
    out.push_back({name, value});
  }
  return out;
}

// 0 when missing, null or not a number kind at all; a text must hold a number.
double grand_total(const Json* v) {
  if (!v || v->is_null()) return 0.0;
  if (v->is_string() && !read_number(*v))
    throw std::invalid_argument("'grand_total_cost' sayı değil: " + literal_form(*v));
  const auto d = read_number(*v);
  return d && std::isfinite(*d) ? *d : 0.0;
}

}  // namespace

double report_meters_per_unit(std::string_view unit_label) {
  return takeoff::meters_per_unit_in_table(unit_label).value_or(0.001);
}

ReportLength _format_length_dxf(double length, std::string_view unit_label) {
  ReportLength out;
  out.metres = length * report_meters_per_unit(unit_label);
  out.text = out.metres >= 1.0 ? platform::format_fixed(out.metres, 2) + " m"
                               : platform::format_fixed(out.metres * 100.0, 1) + " cm";
  return out;
}

std::string path_file_name(std::string_view path) {
  const auto cut = path.find_last_of("/\\");
  return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

TakeoffReportData read_takeoff_report(const Json& payload, const QDateTime& now) {
  TakeoffReportData d;
  d.file = text_or(payload, "file", "—");
  d.ins_units = text_or(payload, "ins_units", "—");
  d.exported_at = text_or(payload, "exported_at",
                          now.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss")).toStdString());

  const std::string shown_file = d.file.empty() ? "—" : d.file;
  d.particulars.emplace_back("Dosya", d.file == "?" || d.file.empty() ? shown_file : path_file_name(d.file));
  d.particulars.emplace_back("Konum", shown_file);
  d.particulars.emplace_back("Çizim birimi (DXF)", d.ins_units);
  if (const Json* meta = member(payload, "dxf_meta"); meta && meta->is_object()) {
    if (const Json* v = member(*meta, "dxfversion")) d.particulars.emplace_back("DXF sürümü", text_of(*v));
    if (const Json* v = member(*meta, "acad_release")) d.particulars.emplace_back("AutoCAD sürümü", text_of(*v));
    if (const Json* v = member(*meta, "layer_count"); shown_count(v))
      d.particulars.emplace_back("Katman sayısı", text_of(*v));
    if (const Json* v = member(*meta, "block_count"); shown_count(v))
      d.particulars.emplace_back("Blok sayısı", text_of(*v));
  }

  double cable_dxf = 0;
  if (const Json* groups = member(payload, "groups"); groups && groups->is_array()) {
    for (std::size_t i = 0; i < groups->size(); ++i) {
      ReportGroup g = read_group((*groups)[i], i);
      if (g.kind == "cable") {
        cable_dxf += g.length_dxf_units;
        d.cables.push_back(std::move(g));
      } else {
        d.total_symbols += g.count;
        d.symbols.push_back(std::move(g));
      }
    }
  }
  d.total_cable = _format_length_dxf(cable_dxf, d.ins_units);

  if (const Json* regions = member(payload, "regions"); regions && regions->is_array()) {
    d.has_regions = !regions->empty();
    for (const Json& r : *regions) {
      if (!r.is_object()) continue;
      ReportRegion region;
      region.name = text_or(r, "name", "?");
      region.floor = multiplier(r, "floor_multiplier");
      region.apartment = multiplier(r, "apartment_multiplier");
      region.items = mapping_entries(member(r, "items"), true);
      d.regions.push_back(std::move(region));
    }
  }
  std::map<std::string, int> loose_names;
  for (const ReportGroup& g : d.symbols)
    if (g.counted_by_segments) ++loose_names[g.name];
  for (ReportGroup& g : d.symbols) {
    if (!g.counted_by_segments || loose_names[g.name] != 1) continue;
    if (const auto copies = copies_from_takeoff(d.regions, g.name)) {
      d.total_symbols += *copies - g.count;
      g.count = *copies;
    }
  }
  d.totals = mapping_entries(member(payload, "totals"), true);
  d.totals_cost = mapping_entries(member(payload, "totals_cost"), false);
  d.grand_total_cost = grand_total(member(payload, "grand_total_cost"));
  const Json* summary = member(payload, "stock_summary");
  if (summary && summary->is_object() && !summary->empty()) d.stock_summary = *summary;
  d.stock_on = (summary && is_truthy(*summary)) || d.grand_total_cost > 0;
  return d;
}

}  // namespace velkora::reports
