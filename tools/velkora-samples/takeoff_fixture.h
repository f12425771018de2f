#pragma once
// The one fixed takeoff behind the report samples: a synthetic plan from make_plan, loaded the way
// the program loads a drawing, with symbol, cable and loose-line groups, two regions and a
// calculation made by hand as plain data in the forms the takeoff tools produce.
#include <filesystem>

#include <nlohmann/json.hpp>

#include "cad_engine/reports/export_payload.h"

namespace velkora::samples {

// Writes the plan into `dir` (make_plan from this program's folder, fixed size and seed), loads
// it and returns the takeoff as the window hands it to the export payload. Throws on failure.
reports::ExportSnapshot takeoff_fixture(const std::filesystem::path& dir);

}  // namespace velkora::samples
