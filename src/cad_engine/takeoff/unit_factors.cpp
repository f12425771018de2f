/*
 * Looks unit labels up in a hash map built once from _LABEL_TO_METER, with the table's labels and
 * the caller's folded by the same function so that equal units meet on one key.
 */
#include "cad_engine/takeoff/unit_factors.h"

#include <string>
#include <unordered_map>

#include "platform/ascii_text.h"
#include "platform/unicode.h"

namespace velkora::takeoff {

namespace {

std::string fold_trimmed(std::string_view s) { return platform::casefold(platform::trim_ascii_space(s)); }

const std::unordered_map<std::string, double>& folded_table() {
  static const std::unordered_map<std::string, double> table = [] {
    std::unordered_map<std::string, double> t;
    // emplace keeps the first row if two labels fold to the same key.
    for (const auto& row : _LABEL_TO_METER) t.emplace(fold_trimmed(row.label), row.metres);
    return t;
  }();
  return table;
}

}  // namespace

std::optional<double> meters_per_unit_in_table(std::string_view label) {
  const auto& table = folded_table();
  const auto it = table.find(fold_trimmed(label));
  if (it == table.end()) return std::nullopt;
  return it->second;
}

double insunits_label_to_meter(std::string_view label) {
  return meters_per_unit_in_table(label).value_or(kDefaultMetersPerUnit);
}

}  // namespace velkora::takeoff
