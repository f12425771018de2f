// What both takeoff report writers read from a payload: the metre conversion by unit label, the
// particulars rows, the group split and the stock switch.
#include "cad_engine/reports/takeoff_report_data.h"

#include <gtest/gtest.h>

#include "platform/json_text.h"

namespace {

using namespace velkora::reports;
using velkora::platform::json_parse;

// Labels are trimmed and compared without case, so " CM " works like "cm": 1250 / 100 = 12.5 m.
// The text form depends on the size, not on the label: 0.5 m prints as "50.0 cm" with one decimal,
// 2.5 m as "2.50 m" with two.
TEST(TakeoffReportData, MetresByUnitLabelAlone) {
  const struct {
    double length;
    const char* label;
    double metres;
    const char* text;
  } cases[] = {
      {12.5, "m", 12.5, "12.50 m"},
      {1250, "cm", 12.5, "12.50 m"},
      {1250, " CM ", 12.5, "12.50 m"},
      {12500, "mm", 12.5, "12.50 m"},
      // Labels without a factor of their own count as millimetres here, unlike the takeoff tools.
      {12500, "birimsiz", 12.5, "12.50 m"},
      {12500, "—", 12.5, "12.50 m"},
      {12500, "kod 99", 12.5, "12.50 m"},
      {12500, "parsek", 12.5, "12.50 m"},
      {12500, "", 12.5, "12.50 m"},
      {100, "inch", 2.54, "2.54 m"},
      {45, "cm", 0.45, "45.0 cm"},
      {250, "cm", 2.5, "2.50 m"},
      {250, "m", 250, "250.00 m"},
      {0, "m", 0, "0.0 cm"},
      {12.345, "m", 12.345, "12.35 m"},
      {0.5, "m", 0.5, "50.0 cm"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.label) + " " + std::to_string(c.length));
    const ReportLength l = _format_length_dxf(c.length, c.label);
    // The comparison allows a few units in the last place, because a product such as 100 * 0.0254
    // need not give exactly the double 2.54.
    EXPECT_DOUBLE_EQ(l.metres, c.metres);
    EXPECT_EQ(l.text, c.text);
  }
}

TEST(TakeoffReportData, ParticularsRowsFollowTheHeader) {
  using Rows = std::vector<std::pair<std::string, std::string>>;
  // The first three rows are there for every payload, with "—" for a missing or empty value, while
  // "?" passes through. Rows from dxf_meta appear only for usable values: an integer 0 gets a row,
  // but -1 and 3.0 do not, and a dxf_meta that is no object adds nothing. The file name is the
  // part after the last separator, and a backslash counts as one on every system.
  const struct {
    const char* payload;
    Rows rows;
  } cases[] = {
      {R"({})", {{"Dosya", "—"}, {"Konum", "—"}, {"Çizim birimi (DXF)", "—"}}},
      {R"({"file": "?", "ins_units": "m"})", {{"Dosya", "?"}, {"Konum", "?"}, {"Çizim birimi (DXF)", "m"}}},
      {R"({"file": "", "dxf_meta": {"dxfversion": "AC1015", "layer_count": -1, "block_count": 3.0}})",
       {{"Dosya", "—"}, {"Konum", "—"}, {"Çizim birimi (DXF)", "—"}, {"DXF sürümü", "AC1015"}}},
      {R"({"file": "D:\\iş\\kat.dxf", "dxf_meta": {"acad_release": "R2018", "layer_count": 0, "block_count": 7}})",
       {{"Dosya", "kat.dxf"}, {"Konum", "D:\\iş\\kat.dxf"}, {"Çizim birimi (DXF)", "—"}, {"AutoCAD sürümü", "R2018"},
        {"Katman sayısı", "0"}, {"Blok sayısı", "7"}}},
      {R"({"file": "/a/b.dxf", "dxf_meta": "bozuk"})", {{"Dosya", "b.dxf"}, {"Konum", "/a/b.dxf"}, {"Çizim birimi (DXF)", "—"}}},
  };
  for (const auto& c : cases) EXPECT_EQ(read_takeoff_report(json_parse(c.payload)).particulars, c.rows) << c.payload;
  // The time is passed in, so the export stamp is a fixed text: ISO form without fractions or
  // zone.
  const QDateTime now(QDate(2024, 1, 2), QTime(3, 4, 5));
  EXPECT_EQ(read_takeoff_report(json_parse("{}"), now).exported_at, "2024-01-02T03:04:05");
}

TEST(TakeoffReportData, GroupsSplitAndSum) {
  // Every group that is not a cable lands in symbols, in payload order. The total is 3 + 17 + 2 +
  // 0 = 22, where T has no count and adds 0.
  const TakeoffReportData d = read_takeoff_report(json_parse(R"({"ins_units": "cm", "groups": [
      {"kind": "symbol", "name": "P", "count": 3},
      {"kind": "exploded", "name": "E", "segment_count": 17},
      {"name": "kindless", "count": 2, "color": ""},
      {"kind": "text", "name": "T"},
      {"kind": "cable", "name": "K1", "segment_count": 2, "length_dxf_units": 30},
      {"kind": "cable", "name": "K2", "length_dxf_units": 20.0, "visible": false}]})"));
  ASSERT_EQ(d.symbols.size(), 4u);
  ASSERT_EQ(d.cables.size(), 2u);
  EXPECT_EQ(d.symbols[1].count, 17);  // a loose-line group counts its segments
  // A group without a kind becomes a symbol, and an empty colour is replaced by the default grey.
  EXPECT_EQ(d.symbols[2].kind, "symbol");
  EXPECT_EQ(d.symbols[2].color, "#888888");
  EXPECT_EQ(d.total_symbols, 22);
  EXPECT_FALSE(d.cables[1].visible);
  // The hidden cable K2 still counts: 30 + 20 = 50 cm. Visibility is passed on to the writers but
  // does not change the sum.
  EXPECT_EQ(d.total_cable.text, "50.0 cm");
  EXPECT_FALSE(d.has_regions);
  EXPECT_FALSE(d.stock_on);
}

// After a calculation a loose-line group counts the copies the takeoff found in every region, not
// its segments; a name two loose-line groups share, or an item of that name that is no loose-line
// figure, keeps the segments.
TEST(TakeoffReportData, LooseLineGroupCountsTheTakeoffsCopies) {
  // In the first row E gets 12 + 4 = 16 from the raw figures; the final figures 24 and 4 are not
  // used, and P's own 3 makes the total 19. A raw figure that is no whole number, such as 2.5, is
  // ignored and the 80 segments stay. A count given in the group itself, 7 in the last row, wins
  // over both segments and copies.
  const struct {
    const char* groups;
    const char* regions;
    std::vector<std::int64_t> counts;
    std::int64_t total;
  } cases[] = {
      {R"([{"kind": "exploded", "name": "E", "segment_count": 80}, {"kind": "symbol", "name": "P", "count": 3}])",
       R"([{"name": "A", "items": {"E": {"kind": "exploded", "raw": 12, "final": 24}}},
           {"name": "B", "items": {"E": {"kind": "exploded", "raw": 4, "final": 4}, "P": {"kind": "symbol", "raw": 3}}}])",
       {16, 3}, 19},
      {R"([{"kind": "exploded", "name": "E", "segment_count": 80}])", R"([])", {80}, 80},
      {R"([{"kind": "exploded", "name": "E", "segment_count": 80}, {"kind": "exploded", "name": "E", "segment_count": 10}])",
       R"([{"name": "A", "items": {"E": {"kind": "exploded", "raw": 18}}}])", {80, 10}, 90},
      {R"([{"kind": "exploded", "name": "E", "segment_count": 80}])",
       R"([{"name": "A", "items": {"E": {"kind": "symbol", "raw": 5}}}])", {80}, 80},
      {R"([{"kind": "exploded", "name": "E", "segment_count": 80}])",
       R"([{"name": "A", "items": {"E": {"kind": "exploded", "raw": 2.5}}}])", {80}, 80},
      {R"([{"kind": "exploded", "name": "E", "count": 7, "segment_count": 80}])",
       R"([{"name": "A", "items": {"E": {"kind": "exploded", "raw": 16}}}])", {7}, 7},
  };
  for (const auto& c : cases) {
    // Groups and regions are joined as text, so a failing row prints the complete payload that was
    // parsed.
    const std::string payload = std::string(R"({"groups": )") + c.groups + R"(, "regions": )" + c.regions + "}";
    const TakeoffReportData d = read_takeoff_report(json_parse(payload));
    std::vector<std::int64_t> counts;
    for (const ReportGroup& g : d.symbols) counts.push_back(g.count);
    EXPECT_EQ(counts, c.counts) << payload;
    EXPECT_EQ(d.total_symbols, c.total) << payload;
  }
}

TEST(TakeoffReportData, StockSwitch) {
  // Either of two things turns the stock part on: a grand total that is not zero, also when
  // written as text like "250", or a summary with at least one key. The summary's figures do not
  // matter, so {"matched": 0} is on while {} is off. totals_cost has no effect.
  const struct {
    const char* payload;
    bool on;
  } cases[] = {
      {R"({})", false},
      {R"({"grand_total_cost": 0, "totals_cost": {"a": 4}})", false},
      {R"({"grand_total_cost": null})", false},
      {R"({"grand_total_cost": 0.01})", true},
      {R"({"grand_total_cost": "250"})", true},
      {R"({"stock_summary": {}})", false},
      {R"({"stock_summary": {"matched": 0}})", true},
  };
  for (const auto& c : cases) EXPECT_EQ(read_takeoff_report(json_parse(c.payload)).stock_on, c.on) << c.payload;
  // A total that is text but no number stops the reading with an exception instead of counting as
  // 0.
  EXPECT_THROW(read_takeoff_report(json_parse(R"({"grand_total_cost": "çok"})")), std::invalid_argument);
}

}  // namespace
