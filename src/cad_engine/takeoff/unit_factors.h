#pragma once
// Metres per drawing unit, by unit label: the one table that the cable tools and the report
// writers read. The takeoff counts a label without a row of its own in centimetres; the report
// writers choose their own factor for such labels, so they look the table up themselves.
#include <optional>
#include <string_view>

namespace velkora::takeoff {

struct UnitFactorRow {
  std::string_view label;
  double metres;
};

// Unit label -> metres per drawing unit, 21 rows. Labels are matched trimmed and case-folded on
// both sides (see meters_per_unit_in_table). The survey units carry exactly these decimals, as
// the unit table of the drawing program does.
inline constexpr UnitFactorRow _LABEL_TO_METER[] = {
    {"mm", 0.001},
    {"cm", 0.01},
    {"dm", 0.1},
    {"m", 1.0},
    {"dam", 10.0},
    {"hm", 100.0},
    {"km", 1000.0},
    {"inch", 0.0254},
    {"feet", 0.3048},
    {"yard", 0.9144},
    {"mile", 1609.344},
    {"US survey feet", 0.30480061},
    {"US survey inch", 0.0254000508},
    {"US survey yard", 0.9144018288},
    {"US survey mile", 1609.347219},
    {"microinch", 2.54e-08},
    {"mil", 2.54e-05},
    {"\xC2\xB5m", 1e-06},  // micro sign; the Greek small mu folds alike
    {"nm", 1e-09},
    {"\xC3\x85", 1e-10},  // Å
    {"AU", 149597870700.0},
};

// The factor the table holds for `label` (trimmed, case-folded: "MM" is "mm", " µm " is "µm");
// none for a label without a row ("birimsiz", "—", "", "kod 99", "Gm", ...).
std::optional<double> meters_per_unit_in_table(std::string_view label);

// The factor used when a label has no row of its own.
inline constexpr double kDefaultMetersPerUnit = 0.01;

// Metres per drawing unit for the takeoff tools: the table's factor, else 0.01 (centimetres) for
// an empty label, "birimsiz", "—" and every label not in the table.
double insunits_label_to_meter(std::string_view label);

}  // namespace velkora::takeoff
