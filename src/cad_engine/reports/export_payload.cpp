/*
 * Turns a snapshot of the drawing's groups and calculation results into one JSON payload and
 * writes it to disk. build_export_payload() assembles the header values, passes each group with
 * the shared line buffer through export_group(), and adds the calculation when its shape is
 * usable. Optional values that cannot be read are mostly left out instead of being written as null
 * or zero, so a reader has to test for the key. The payload is built without touching the disk;
 * only write_export_json() does that.
 */
#include "cad_engine/reports/export_payload.h"

#include <cmath>
#include <limits>
#include <stdexcept>
#include <system_error>

#include "cad_engine/drawing/shapes/line_buffer.h"
#include "cad_engine/reports/json_value_forms.h"
#include "cad_engine/reports/payload_values.h"
#include "platform/atomic_file.h"
#include "platform/json_text.h"

namespace velkora::reports {

namespace {

std::string colour_text(const QColor& c) {
  if (!c.isValid()) return "#cccccc";
  return c.name(QColor::HexRgb).toStdString();  // "#rrggbb", lower case, alpha dropped
}

// Total two-dimensional length of the listed segments in drawing units; none when an index lies
// outside the buffer, there is no buffer, or the sum is not a finite number.
std::optional<double> cable_length(const F64Array& buf, const std::vector<std::int64_t>& idx) {
  if (!buf) return std::nullopt;
  // Whole segments only: an incomplete one at the end of the buffer does not count, and an index
  // pointing at it voids the length.
  const std::size_t n = buf->size() / kSegmentStride;
  double total = 0.0;
  for (std::int64_t i : idx) {
    if (i < 0 || static_cast<std::size_t>(i) >= n) return std::nullopt;
    const double* s = buf->data() + static_cast<std::size_t>(i) * kSegmentStride;
    // Each segment adds its own straight length, so (0,0) to (3,4) adds 5; segments need not be
    // connected, and an index listed twice is added twice.
    total += std::sqrt((s[kSegX2] - s[kSegX1]) * (s[kSegX2] - s[kSegX1]) +
                       (s[kSegY2] - s[kSegY1]) * (s[kSegY2] - s[kSegY1]));
  }
  if (!std::isfinite(total)) return std::nullopt;
  return total;
}

Json positions_of(const std::vector<std::vector<std::optional<double>>>& points) {
  Json out = Json::array();
  for (const auto& p : points) {
    // Skipped points leave no gap, so "positions" can be shorter than "handles" and the two cannot
    // be paired by index. Coordinates after the second are dropped.
    if (p.size() < 2 || !p[0] || !p[1]) continue;
    // A value that is not finite could not be written as a number any JSON reader accepts.
    if (!std::isfinite(*p[0]) || !std::isfinite(*p[1])) continue;
    out.push_back(Json::array({*p[0], *p[1]}));
  }
  return out;
}

Json export_group(const ExportGroupInput& g, const F64Array& buf) {
  // An absent or empty kind becomes "symbol". A kind other than "exploded" or "cable" keeps its
  // own name but takes the symbol branch below, with count, handles and positions.
  const std::string kind = g.kind && !g.kind->empty() ? *g.kind : "symbol";
  Json out = Json::object();
  out["kind"] = kind;
  out["name"] = g.name ? *g.name : "?";
  out["color"] = colour_text(g.color);
  out["visible"] = g.visible.value_or(true);
  const auto segment_count = static_cast<std::int64_t>(g.seg_idx ? g.seg_idx->size() : 0);
  if (kind == "exploded") {
    out["segment_count"] = segment_count;
  } else if (kind == "cable") {
    out["segment_count"] = segment_count;
    if (g.seg_idx) {
      // A cable whose length cannot be computed keeps its segment count and has no length key,
      // which differs from a true length of 0.
      if (const auto len = cable_length(buf, *g.seg_idx)) out["length_dxf_units"] = *len;
    }
  } else {
    Json handles = Json::array();
    if (g.handles)
      for (const std::string& h : *g.handles) handles.push_back(h);
    // Taken before the handles are moved into the payload; afterwards the size would be lost.
    out["count"] = static_cast<std::int64_t>(handles.size());
    out["handles"] = std::move(handles);
    out["positions"] = positions_of(g.points);
  }
  if (const auto r = read_integer(g.region_idx)) out["region_idx"] = *r;
  // SKU and price depend on a product id being present, not on its being readable: an id that
  // gives no integer drops only "product_id".
  if (!g.product_id.is_null()) {
    if (const auto id = read_integer(g.product_id)) out["product_id"] = *id;
    if (!g.product_sku.is_null()) {
      std::string sku = g.product_sku.is_string() ? g.product_sku.get<std::string>() : text_form(g.product_sku);
      if (!sku.empty()) out["product_sku"] = std::move(sku);
    }
    // The finite check keeps infinity and NaN out, as JSON has no number for them.
    if (const auto price = read_number(g.unit_price); price && std::isfinite(*price))
      out["unit_price"] = *price;
  }
  return out;
}

}  // namespace

Json build_export_payload(const ExportSnapshot& snap, const ExportClock& clock) {
  // A supplied clock replaces the system time, which makes the export time repeatable; an empty
  // one falls back to the current local time.
  const QDateTime now = clock ? clock() : QDateTime::currentDateTime();
  if (!now.isValid()) throw std::invalid_argument("export clock gave an invalid time");

  Json meta = Json::object();
  if (snap.load_report.is_object()) {
    const auto it = snap.load_report.find("dxf_meta");
    // Anything but a mapping leaves the empty object in place, so "dxf_meta" is present in every
    // payload.
    if (it != snap.load_report.end() && it->is_object()) meta = *it;
  }

  Json payload = Json::object();
  payload["exported_at"] = now.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss")).toStdString();
  payload["file"] = snap.drawing_path && !snap.drawing_path->empty() ? *snap.drawing_path : "?";
  payload["ins_units"] = snap.ins_units.empty() ? "—" : snap.ins_units;
  payload["dxf_meta"] = std::move(meta);
  Json groups = Json::array();
  for (const ExportGroupInput& g : snap.groups) groups.push_back(export_group(g, snap.line_buf));
  payload["groups"] = std::move(groups);

  // A calculation whose parts are not a list and a mapping cannot be read: it adds nothing.
  const Json& calc = snap.calculated_results;
  if (calc.is_object()) {
    const auto r = calc.find("regions");
    const auto t = calc.find("totals");
    // A missing part is acceptable and becomes an empty one below, but a part of the wrong type
    // rejects both: a valid "regions" list beside a "totals" text adds neither.
    const bool regions_ok = r == calc.end() || r->is_array();
    const bool totals_ok = t == calc.end() || t->is_object();
    if (regions_ok && totals_ok) {
      Json regions = r == calc.end() ? Json::array() : *r;
      Json totals = t == calc.end() ? Json::object() : *t;
      // Two empty parts add no keys at all, so "metraj_calculated" appears only together with some
      // content. One filled part is enough, and the other is then written empty.
      if (!regions.empty() || !totals.empty()) {
        payload["metraj_calculated"] = true;
        payload["regions"] = std::move(regions);
        payload["totals"] = std::move(totals);
      }
    }
  }
  return payload;
}

std::string export_payload_json_text(const Json& payload) { return platform::json_dump(payload, 2); }

void write_export_json(const std::filesystem::path& out, const Json& payload) {
  // The text is made first, so a payload that fails to serialise creates no folder and leaves an
  // existing file alone.
  const std::string text = export_payload_json_text(payload);
  // A bare name such as "out.json" has no parent, and there is no folder to create for it.
  if (out.has_parent_path()) {
    std::error_code ec;
    std::filesystem::create_directories(out.parent_path(), ec);
    if (ec) throw std::runtime_error("Klasör oluşturulamadı: " + out.parent_path().string() + " (" + ec.message() + ")");
  }
  platform::write_file_atomic(out, text);
}

}  // namespace velkora::reports
