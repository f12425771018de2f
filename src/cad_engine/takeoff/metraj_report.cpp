/*
 * Turns the stored JSON form of a takeoff result into the rows of the report panel and derives the
 * two names passed to the deduction. metraj_report_rows walks the region list and then the totals,
 * and builds each row from the same pieces twice, as plain text and as rich text. It reads keys
 * through field, which answers with a null for whatever is absent, so the text helpers can supply
 * the fallback. Quantities are formatted but not recalculated: the final figure shown is the
 * stored one.
 */
#include "cad_engine/takeoff/metraj_report.h"

#include <cmath>

#include "cad_engine/takeoff/region_def.h"
#include "platform/ascii_text.h"
#include "platform/json_text.h"
#include "platform/text_forms.h"

namespace velkora::takeoff {

using nlohmann::ordered_json;

namespace {

// Lives at namespace scope because field returns a reference to it when a key is absent.
const ordered_json kNull;

// The result refers into obj or to kNull, so obj must outlive it. A value that is not an object
// reads as one without keys, which spares the callers a type check at each level.
const ordered_json& field(const ordered_json& obj, const char* key) {
  if (!obj.is_object()) return kNull;
  const auto it = obj.find(key);
  return it == obj.end() ? kNull : *it;
}

// A stored null counts as absent and gives the fallback, while an empty text is kept as it is.
// Numbers, lists and objects appear in their JSON spelling.
std::string text_of(const ordered_json& v, const char* fallback) {
  if (v.is_null()) return fallback;
  if (v.is_string()) return v.get<std::string>();
  return platform::json_dump(v, -1);
}

// Unlike safe_multiplier this does not raise the number to 1, and a value without a whole number
// is shown as its own text instead of being replaced by 1.
std::string multiplier_text(const ordered_json& v) {
  if (v.is_null()) return "1";
  if (const auto w = whole_number_of(v)) return platform::format_int(*w);
  return text_of(v, "1");
}

std::string bold(const std::string& colour, const std::string& html) {
  return "<b style=\"color:" + colour + "\">" + html + "</b>";
}

std::string span(const std::string& colour, const std::string& html) {
  return "<span style=\"color:" + colour + "\">" + html + "</span>";
}

constexpr const char* kNameColour = "#f8fafc";

}  // namespace

// One pass over the source characters, so the ampersand of an entity just written is not escaped
// again; a second call on the result would do exactly that.
std::string html_escaped(const std::string& plain) {
  std::string out;
  out.reserve(plain.size());
  for (char c : plain) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// The kind decides the form: 1234.5 gives "1.234,50" for a cable and "1.234" for anything else.
// Null gives an empty text.
std::string metraj_quantity_text(const ordered_json& v, bool cable) {
  if (!v.is_number()) return text_of(v, "");
  if (cable) return platform::format_tr(v.get<double>(), 2);
  if (v.is_number_integer()) return platform::format_int_tr(v.get<std::int64_t>());
  if (v.is_number_unsigned()) return platform::group_thousands(platform::format_uint(v.get<std::uint64_t>()), '.');
  const double t = std::trunc(v.get<double>());
  // Converting a real outside the signed 64-bit range is undefined, so such values keep their real
  // spelling. The upper bound is excluded because 2^63 itself no longer fits, whereas -2^63 does.
  if (!std::isfinite(t) || t < -0x1p63 || t >= 0x1p63) return platform::format_shortest(v.get<double>());
  return platform::format_int_tr(static_cast<std::int64_t>(t));
}

std::vector<MetrajReportRow> metraj_report_rows(const ordered_json* results) {
  std::vector<MetrajReportRow> rows;
  if (!results || !results->is_object()) return rows;
  const ordered_json& regions = field(*results, "regions");
  const ordered_json& totals = field(*results, "totals");
  const bool any_region = regions.is_array() && !regions.empty();
  const bool any_total = totals.is_object() && !totals.empty();
  if (!any_region && !any_total) return rows;

  if (any_region) {
    // A record that is not an object still yields a header, "?  (1 kat × 1 daire)", followed by
    // the empty-region row.
    for (const ordered_json& rec : regions) {
      const std::string name = text_of(field(rec, "name"), "?");
      const std::string fl = multiplier_text(field(rec, "floor_multiplier"));
      const std::string ap = multiplier_text(field(rec, "apartment_multiplier"));
      const std::string mult = "(" + fl + " kat × " + ap + " daire)";
      // Rich text collapses repeated blanks, hence the two non-breaking spaces where the plain
      // text has two ordinary ones.
      rows.push_back({MetrajRowKind::region_header, name + "  " + mult,
                      bold(kNameColour, html_escaped(name)) + "&nbsp;&nbsp;" + span("#cbd5e1", mult)});
      const ordered_json& items = field(rec, "items");
      // Items are an object keyed by item name; a list or any other form is shown as an empty
      // region.
      if (!items.is_object() || items.empty()) {
        const std::string empty = "Bu bölgede hiç seçim yok.";
        rows.push_back({MetrajRowKind::empty_region, empty, "<i style=\"color:#94a3b8\">" + empty + "</i>"});
        continue;
      }
      // An ordered_json object iterates in insertion order, so the rows follow the stored order.
      for (const auto& [item_name, item] : items.items()) {
        const std::string kind = text_of(field(item, "kind"), "symbol");
        const std::string unit = text_of(field(item, "unit"), "adet");
        const bool cable = kind == "cable";
        const std::string raw = metraj_quantity_text(field(item, "raw"), cable);
        const std::string fin = metraj_quantity_text(field(item, "final"), cable);
        // The factors are the region's multipliers, not the item's own "floor" and "apt". With raw
        // 3, multipliers 2 and 4 and a stored final of 24 the row ends in "3 × 2 × 4 = 24 adet".
        const std::string factors = raw + " × " + fl + " × " + ap + " = ";
        const std::string result = fin + " " + unit;
        rows.push_back({MetrajRowKind::item, item_name + ": " + factors + result,
                        bold(kNameColour, html_escaped(item_name)) + ": " + span("#e2e8f0", html_escaped(factors)) +
                            bold(cable ? "#bae6fd" : "#fef9c3", html_escaped(result)),
                        cable});
      }
    }
  }
  if (any_total) {
    rows.push_back({MetrajRowKind::total_header, "TOPLAM", bold("#ccfbf1", "TOPLAM")});
    for (const auto& [item_name, rec] : totals.items()) {
      const bool cable = text_of(field(rec, "kind"), "symbol") == "cable";
      const std::string result = metraj_quantity_text(field(rec, "total"), cable) + " " +
                                 text_of(field(rec, "unit"), "adet");
      rows.push_back({MetrajRowKind::total, item_name + ": " + result,
                      bold(kNameColour, html_escaped(item_name)) + ": " + bold("#fef9c3", html_escaped(result)), cable});
    }
  }
  return rows;
}

namespace {

// Only the test trims: a name with blanks around it is returned with them.
std::optional<std::string> non_blank(std::string s) {
  if (platform::trim_ascii_space(s).empty()) return std::nullopt;
  return s;
}

}  // namespace

std::string deduction_drawing_file_name(const std::optional<std::filesystem::path>& drawing) {
  if (!drawing || drawing->empty()) return {};
  return drawing->filename().string();
}

// A package whose stem is blank falls through to the drawing just as an absent one does, so
// "plan.v2.dxf" then gives "plan.v2".
std::string deduction_project_name(const std::optional<std::filesystem::path>& project_package,
                                   const std::optional<std::filesystem::path>& drawing) {
  if (project_package && !project_package->empty())
    if (auto s = non_blank(project_package->stem().string())) return *s;
  // The drawing's own stem and the stem of its file name are one and the same here.
  if (drawing && !drawing->empty())
    if (auto s = non_blank(drawing->stem().string())) return *s;
  return {};
}

}  // namespace velkora::takeoff
