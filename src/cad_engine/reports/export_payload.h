#pragma once
// The export payload: the one document in which a drawing's takeoff leaves the window for the
// report writers, the report dialog and the JSON report. Built afresh from a snapshot of the
// takeoff state; it holds copies only, so later changes of the state never reach a payload that
// was handed out. No widgets, no state of its own.
#include <QColor>
#include <QDateTime>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cad_engine/drawing/load_result.h"

namespace velkora::reports {

using Json = nlohmann::ordered_json;

// One selection group, with exactly the fields the payload reads.
struct ExportGroupInput {
  std::optional<std::string> kind;  // none (or empty): a symbol group; "cable", "exploded"
  std::optional<std::string> name;  // none: "?"
  QColor color;                     // an invalid colour: none or unreadable ("#cccccc")
  std::optional<bool> visible;      // none: true
  // Cable and loose-line groups: global segment indices; none when the group has no list.
  std::optional<std::vector<std::int64_t>> seg_idx;
  // Symbol groups: the block-reference handles and one marker point per handle. A point is the
  // list of its values; a null value is none.
  std::optional<std::vector<std::string>> handles;
  std::vector<std::vector<std::optional<double>>> points;
  // Values a group record may carry as it was saved (a group restored from a project keeps every
  // field): null when absent. They are written only when they read as the payload's types.
  Json region_idx = nullptr;
  Json product_id = nullptr;
  Json product_sku = nullptr;
  Json unit_price = nullptr;
};

// What the payload is built from: the drawing on screen and the takeoff state.
struct ExportSnapshot {
  std::optional<std::string> drawing_path;  // none (or empty): "?"
  std::string ins_units = "—";              // the unit label of the installed scene
  Json load_report = nullptr;               // the scene's load report, null without a scene
  F64Array line_buf;                        // the full line buffer, null without a scene
  std::vector<ExportGroupInput> groups;
  Json calculated_results = nullptr;        // the last takeoff calculation, null for none
};

// The local time the payload is stamped with.
using ExportClock = std::function<QDateTime()>;

// The payload, keys in order: "exported_at" (local time, "yyyy-MM-ddTHH:mm:ss"), "file",
// "ins_units", "dxf_meta" (a copy of the load report's "dxf_meta", {} without one), "groups",
// and, only when the calculation holds at least one region or total, "metraj_calculated" (true),
// "regions" and "totals" copied from it. Positions, lengths and prices are reals; counts and
// indices integers. A cable group's "length_dxf_units" is left out when an index lies outside the
// line buffer or there is no buffer. Throws std::invalid_argument only for a snapshot it cannot
// describe (a clock giving an invalid time).
Json build_export_payload(const ExportSnapshot& snapshot,
                          const ExportClock& clock = [] { return QDateTime::currentDateTime(); });

// The JSON report text of a payload: two-space indent, UTF-8 as is, integers and reals kept
// apart, no final line end.
std::string export_payload_json_text(const Json& payload);

// Writes the JSON report to `out` (folder created when missing). The file is replaced only once
// complete, so a failure never leaves a cut-short report or loses the previous one. Throws
// std::runtime_error (Turkish message) on failure.
void write_export_json(const std::filesystem::path& out, const Json& payload);

}  // namespace velkora::reports
