// The report panel's rows and number forms, and the names handed to the stock deduction.
#include <gtest/gtest.h>

#include "cad_engine/takeoff/metraj_calculator.h"
#include "cad_engine/takeoff/metraj_report.h"
#include "platform/json_text.h"

namespace velkora::takeoff {
namespace {

using nlohmann::ordered_json;

// Comparing all texts in one list checks the number and order of the rows as well as their
// wording.
std::vector<std::string> texts(const std::vector<MetrajReportRow>& rows) {
  std::vector<std::string> out;
  for (const auto& r : rows) out.push_back(r.text);
  return out;
}

TEST(MetrajReport, RowsOfACalculation) {
  MetrajGroup cable, lamp;
  cable.kind = "cable";
  cable.name = "Kablo <NYM>";
  cable.length_m = 1234.5;
  cable.region_idx = 0;
  lamp.name = "Lamba";
  // The lamp has neither region nor points, so it is listed under Genel with 1 × 1. Its 1200
  // handles show the thousands dot in a count.
  lamp.handles = std::vector<std::string>(1200, "h");
  const std::vector<RegionDef> regions = {{"Kat & Çatı", {0, 0, 1, 1}, 2, 1}};
  // The rows are built from the JSON form, not from the calculated structs, so a result restored
  // from a package takes the same path.
  const ordered_json results = to_json(build_calculated_results({cable, lamp}, regions, nullptr, nullptr));
  const auto rows = metraj_report_rows(&results);
  // Cable quantities carry two decimals and counts none: 1234.5 × 2 × 1 reads 2.469,00 m, while
  // 1200 reads 1.200 adet. The totals follow under their own header.
  EXPECT_EQ(texts(rows), (std::vector<std::string>{
                             "Kat & Çatı  (2 kat × 1 daire)",
                             "Kablo <NYM>: 1.234,50 × 2 × 1 = 2.469,00 m",
                             "Genel  (1 kat × 1 daire)",
                             "Lamba: 1.200 × 1 × 1 = 1.200 adet",
                             "TOPLAM",
                             "Kablo <NYM>: 2.469,00 m",
                             "Lamba: 1.200 adet",
                         }));
  EXPECT_EQ(rows[0].kind, MetrajRowKind::region_header);
  EXPECT_EQ(rows[1].kind, MetrajRowKind::item);
  EXPECT_TRUE(rows[1].cable);
  EXPECT_FALSE(rows[3].cable);
  EXPECT_EQ(rows[4].kind, MetrajRowKind::total_header);
  // Names from drawings and users reach rich text escaped.
  EXPECT_EQ(rows[0].html,
            "<b style=\"color:#f8fafc\">Kat &amp; Çatı</b>&nbsp;&nbsp;<span style=\"color:#cbd5e1\">(2 kat × 1 "
            "daire)</span>");
  EXPECT_EQ(rows[1].html,
            "<b style=\"color:#f8fafc\">Kablo &lt;NYM&gt;</b>: <span style=\"color:#e2e8f0\">1.234,50 × 2 × 1 = "
            "</span><b style=\"color:#bae6fd\">2.469,00 m</b>");
  // The colour of the final quantity tells the kinds apart: this one for counted items, #bae6fd
  // for cables.
  EXPECT_NE(rows[3].html.find("#fef9c3"), std::string::npos);
}

TEST(MetrajReport, MissingPartsAndNothingToShow) {
  // No result and a result without regions both give no rows at all, not even a lone TOPLAM
  // header.
  EXPECT_TRUE(metraj_report_rows(nullptr).empty());
  const ordered_json empty = platform::json_parse(R"({"regions": [], "totals": {}})");
  EXPECT_TRUE(metraj_report_rows(&empty).empty());
  // A package's result may hold a region without items and records without their keys.
  const ordered_json restored = platform::json_parse(
      R"({"regions": [{"name": "Bodrum", "items": {}}, {"items": {"X": {"raw": 3.9, "final": 1234567.8}}}]})");
  // A missing name reads "?", missing multipliers read 1 and a missing unit reads "adet". Counts
  // are cut, not rounded: 3.9 shows 3. Without a "totals" key there is no TOPLAM section.
  EXPECT_EQ(texts(metraj_report_rows(&restored)),
            (std::vector<std::string>{"Bodrum  (1 kat × 1 daire)", "Bu bölgede hiç seçim yok.", "?  (1 kat × 1 daire)",
                                      "X: 3 × 1 × 1 = 1.234.567 adet"}));
}

TEST(MetrajReport, NumberForms) {
  // 0.125 is exact in binary, so 0,12 shows a tie going to the even digit. Counts are cut towards
  // zero, -1234.9 to -1.234, and a text value passes through unchanged.
  const struct {
    const char* json;
    bool cable;
    const char* text;
  } cases[] = {
      {"0.125", true, "0,12"},   {"12.34", true, "12,34"},     {"1234.5", true, "1.234,50"},
      {"2", true, "2,00"},       {"1234567", false, "1.234.567"}, {"-1234.9", false, "-1.234"},
      {"999", false, "999"},     {"\"x\"", false, "x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    EXPECT_EQ(metraj_quantity_text(platform::json_parse(c.json), c.cable), c.text);
  }
}

TEST(MetrajReport, DeductionNames) {
  using std::filesystem::path;
  // The project's stem wins unless it is blank, as with "   .qelm"; then the drawing's stem is
  // used. Only the last extension is dropped, and ".dxf" counts as a name without one.
  const struct {
    std::optional<path> project, drawing;
    const char* name;
  } cases[] = {
      {std::nullopt, path("/p/a.b.dxf"), "a.b"},
      {path("/p/Proje 1.qelm"), path("/p/plan.dxf"), "Proje 1"},
      {path("/p/   .qelm"), path("/p/plan.dxf"), "plan"},
      {std::nullopt, path("/p/.dxf"), ".dxf"},
      {std::nullopt, std::nullopt, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(deduction_project_name(c.project, c.drawing), c.name);
  }
  EXPECT_EQ(deduction_drawing_file_name(path("/p/a.b.dxf")), "a.b.dxf");
  EXPECT_EQ(deduction_drawing_file_name(std::nullopt), "");
}

}  // namespace
}  // namespace velkora::takeoff
