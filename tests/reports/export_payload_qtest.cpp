// The export payload built from hand-made snapshots: the exact tree and text, the fallbacks of
// each group field, the calculated part, and the JSON report read back by Python's json and
// checked against the published contract with jsonschema.
#include "cad_engine/reports/export_payload.h"

#include <gtest/gtest.h>

#include <limits>

#include "cad_engine/reports/export_schema.h"
#include "platform/json_text.h"
#include "reports/payload_fixture.h"
#include "support/report_readers.h"
#include "support/temp_dir.h"

namespace {

using namespace velkora;
using reports::ExportGroupInput;
using reports::ExportSnapshot;
using reports::Json;
using platform::json_dump;
using platform::json_parse;

// The fixed clock gives exported_at the same value on every run, so tests can compare whole texts.
Json build(const ExportSnapshot& s) { return reports::build_export_payload(s, test::fixed_clock()); }
// Runs a single group through the full payload and returns a copy of its entry. Cable lengths need
// the line buffer, hence the fixture's buffer as default; nullptr stands for a drawing without
// one.
Json one_group(const ExportGroupInput& g, F64Array buf = test::payload_fixture_buffer()) {
  ExportSnapshot s;
  s.line_buf = std::move(buf);
  s.groups = {g};
  return build(s)["groups"][0];
}

// Comparing the dumped text rather than single keys also fixes their order and shows that no
// further key is present.
TEST(ExportPayload, EmptyStateHasTheFiveKeysAndNoCalculation) {
  EXPECT_EQ(json_dump(build(ExportSnapshot{}), -1),
            R"({"exported_at": "2025-03-07T14:05:09", "file": "?", "ins_units": "—", "dxf_meta": {}, "groups": []})");
  // A load report without "dxf_meta", an empty path and an empty unit label fall back alike.
  ExportSnapshot s;
  s.drawing_path = "";
  s.ins_units = "";
  s.load_report = json_parse(R"({"status_hint": "geometri yolu temiz"})");
  EXPECT_EQ(json_dump(build(s), -1),
            R"({"exported_at": "2025-03-07T14:05:09", "file": "?", "ins_units": "—", "dxf_meta": {}, "groups": []})");
}

// The expected text stops inside the first region's rect, so the beginning is compared letter by
// letter and the calculated part after parsing. The raw string needs its J delimiter because the
// cable name ends in a bracket followed by a quote, which would close a plain one.
TEST(ExportPayload, FixtureGivesTheExactJsonReport) {
  const std::string text = reports::export_payload_json_text(test::payload_fixture());
  // Integers and reals apart: positions and lengths always carry a point.
  const std::string head = R"J({
  "exported_at": "2025-03-07T14:05:09",
  "file": "/projeler/zemin.kat.dxf",
  "ins_units": "cm",
  "dxf_meta": {
    "dxfversion": "AC1015",
    "acad_release": "R2000",
    "layer_count": 12,
    "block_count": 4,
    "ins_units": "cm"
  },
  "groups": [
    {
      "kind": "symbol",
      "name": "Priz",
      "color": "#1a2b3c",
      "visible": true,
      "count": 3,
      "handles": [
        "A1",
        "A2",
        "A3"
      ],
      "positions": [
        [
          0.0,
          0.0
        ],
        [
          5.0,
          0.5
        ]
      ],
      "region_idx": 0
    },
    {
      "kind": "symbol",
      "name": "Lamba & <Avize>",
      "color": "#ff0000",
      "visible": true,
      "count": 1,
      "handles": [
        "B1"
      ],
      "positions": [
        [
          12.0,
          1.0
        ]
      ]
    },
    {
      "kind": "cable",
      "name": "Kablo · E-KABLO · (255,0,0)",
      "color": "#ff0000",
      "visible": true,
      "segment_count": 2,
      "length_dxf_units": 11.0,
      "region_idx": 0
    },
    {
      "kind": "cable",
      "name": "Kablo · 1 çizgi",
      "color": "#0000ff",
      "visible": false,
      "segment_count": 1,
      "length_dxf_units": 2.5
    },
    {
      "kind": "exploded",
      "name": "Buat",
      "color": "#000000",
      "visible": true,
      "segment_count": 2
    }
  ],
  "metraj_calculated": true,
  "regions": [
    {
      "region_idx": 0,
      "name": "Zemin kat",
      "rect": [
        0.0,)J";
  EXPECT_EQ(text.substr(0, head.size()), head);
  EXPECT_EQ(text.back(), '}');  // no line end after the closing brace
  const Json back = json_parse(text);
  EXPECT_EQ(back["regions"], test::payload_fixture_snapshot().calculated_results["regions"]);
  // Comparing the dumps also fixes the order of the keys and the way numbers are written.
  EXPECT_EQ(json_dump(back["totals"], -1), json_dump(test::payload_fixture_snapshot().calculated_results["totals"], -1));
}

TEST(ExportPayload, GroupFieldsFallBackOneByOne) {
  ExportGroupInput bare;  // nothing set: a symbol group
  EXPECT_EQ(json_dump(one_group(bare), -1),
            R"({"kind": "symbol", "name": "?", "color": "#cccccc", "visible": true, "count": 0, "handles": [], "positions": []})");
  ExportGroupInput empty_kind;
  empty_kind.kind = "";
  EXPECT_EQ(one_group(empty_kind)["kind"], "symbol");

  // One bad index drops the length altogether instead of giving a partial sum, yet segment_count
  // still counts the list: {0, 5} gives 2 and no length. An index listed twice is added twice, 2 ×
  // 2.5 = 5.0. An empty list has the length 0.0, unlike a list never set, which gives no length
  // key.
  const struct {
    const char* what;
    std::vector<std::int64_t> idx;
    bool has_length;
    double length;
  } cables[] = {
      {"beyond the buffer", {0, 5}, false, 0},
      {"negative index", {-1}, false, 0},
      {"empty list", {}, true, 0.0},
      {"listed twice", {2, 2}, true, 5.0},
  };
  for (const auto& c : cables) {
    SCOPED_TRACE(c.what);
    ExportGroupInput g;
    g.kind = "cable";
    g.seg_idx = c.idx;
    const Json out = one_group(g);
    EXPECT_EQ(out["segment_count"], static_cast<std::int64_t>(c.idx.size()));
    // ASSERT and not EXPECT, since the reads below are undefined on a const object without the
    // key.
    ASSERT_EQ(out.contains("length_dxf_units"), c.has_length);
    if (c.has_length) {
      EXPECT_TRUE(out["length_dxf_units"].is_number_float());
      EXPECT_EQ(out["length_dxf_units"].get<double>(), c.length);
    }
  }
  ExportGroupInput no_list;
  no_list.kind = "cable";
  EXPECT_EQ(json_dump(one_group(no_list), -1),
            R"({"kind": "cable", "name": "?", "color": "#cccccc", "visible": true, "segment_count": 0})");
  // The index is valid here, so the absent buffer alone removes the length.
  no_list.seg_idx = std::vector<std::int64_t>{0};
  EXPECT_FALSE(one_group(no_list, nullptr).contains("length_dxf_units"));  // no line buffer

  ExportGroupInput points{};
  points.handles = std::vector<std::string>{"1F", "20", "21"};
  // Three of the five points are dropped: one has a single coordinate, one an unset x and one an
  // infinite x, which JSON cannot express. The last loses its third coordinate. The count stays 3
  // because it follows the handles, not the positions.
  points.points = {{1.5, 2.0}, {3.0}, {std::nullopt, 4.0}, {std::numeric_limits<double>::infinity(), 1.0},
                   {7.0, 8.0, 9.0}};
  EXPECT_EQ(json_dump(one_group(points)["positions"], -1), "[[1.5, 2.0], [7.0, 8.0]]");
  EXPECT_EQ(one_group(points)["count"], 3);
}

TEST(ExportPayload, OptionalKeysOnlyWhenTheyReadAsTheirTypes) {
  // A nullptr becomes JSON null, meaning the group does not carry the field. A null product id
  // drops sku and price as well, while "abc" is left out itself but keeps them. Number texts are
  // converted, and an empty sku or the price "x" drops just that key. A region index must be
  // whole, so 1.0 gives 1 and 1.5 nothing.
  const struct {
    const char* what;
    Json region, id, sku, price;
    const char* tail;  // the keys after "positions", as compact JSON
  } cases[] = {
      {"nothing carried", nullptr, nullptr, nullptr, nullptr, ""},
      {"region index", 2, nullptr, nullptr, nullptr, R"(, "region_idx": 2)"},
      {"region index whole real and text", 1.0, nullptr, nullptr, nullptr, R"(, "region_idx": 1)"},
      {"region index with a fraction", 1.5, nullptr, nullptr, nullptr, ""},
      {"region index true is no integer", true, nullptr, nullptr, nullptr, ""},
      {"product id with sku and price", nullptr, 7, "SKU-7", 12, R"(, "product_id": 7, "product_sku": "SKU-7", "unit_price": 12.0)"},
      {"product id text that is no number", nullptr, "abc", "SKU-X", "4.5", R"(, "product_sku": "SKU-X", "unit_price": 4.5)"},
      {"product id as text digits", nullptr, "42", "", "x", R"(, "product_id": 42)"},
      {"no product id: sku and price dropped", nullptr, nullptr, "SKU-Y", 3.5, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ExportGroupInput g;
    g.name = "G";
    g.region_idx = c.region;
    g.product_id = c.id;
    g.product_sku = c.sku;
    g.unit_price = c.price;
    const std::string expected = std::string(R"({"kind": "symbol", "name": "G", "color": "#cccccc", "visible": true, )") +
                                 R"("count": 0, "handles": [], "positions": [])" + c.tail + "}";
    EXPECT_EQ(json_dump(one_group(g), -1), expected);
  }
  ExportGroupInput textual;
  textual.region_idx = "3";
  EXPECT_EQ(one_group(textual)["region_idx"], 3);
}

TEST(ExportPayload, CalculatedPartOnlyWithRegionsOrTotals) {
  // Filled regions or filled totals are enough. Regions of the wrong type switch the part off even
  // though totals has an entry, and so does a result that is no mapping.
  const struct {
    const char* what;
    const char* calc;
    bool calculated;
  } cases[] = {
      {"none", "null", false},
      {"empty regions and totals", R"({"regions": [], "totals": {}})", false},
      {"nothing inside", "{}", false},
      {"totals only", R"({"totals": {"Priz": {"kind": "symbol", "unit": "adet", "total": 2}}})", true},
      {"regions only", R"({"regions": [{"region_idx": -1, "name": "Genel"}]})", true},
      {"regions not a list", R"({"regions": {"a": 1}, "totals": {"x": {}}})", false},
      {"not a mapping", "[1, 2]", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ExportSnapshot s;
    s.calculated_results = json_parse(c.calc);
    const Json p = build(s);
    EXPECT_EQ(p.contains("metraj_calculated"), c.calculated);
    EXPECT_EQ(p.contains("regions"), c.calculated);
    EXPECT_EQ(p.contains("totals"), c.calculated);
    if (c.calculated) {
      EXPECT_EQ(p["metraj_calculated"], true);
      // With totals only, regions must still be present as a list, and with regions only, totals
      // as a mapping.
      EXPECT_TRUE(p["regions"].is_array());
      EXPECT_TRUE(p["totals"].is_object());
      std::vector<std::string> keys;
      for (const auto& [k, v] : p.items()) keys.push_back(k), (void)v;
      EXPECT_EQ(keys, (std::vector<std::string>{"exported_at", "file", "ins_units", "dxf_meta", "groups",
                                                "metraj_calculated", "regions", "totals"}));
    }
  }
}

TEST(ExportPayload, PayloadIsACopyOfTheSnapshot) {
  ExportSnapshot s = test::payload_fixture_snapshot();
  const Json p = build(s);
  // The snapshot is changed after the build. A payload that shared its calculated tree or its
  // names would show the new name and lose "Priz".
  s.groups[0].name = "Değişti";
  s.calculated_results["totals"].erase("Priz");
  EXPECT_EQ(p["groups"][0]["name"], "Priz");
  EXPECT_TRUE(p["totals"].contains("Priz"));
}

TEST(ExportPayload, JsonReportReadsBackInPythonAndMeetsTheContract) {
  if (!test::have_python()) GTEST_SKIP() << "python3 missing";
  test::TempDir dir;
  const auto schema = dir / "schema.json";
  // The schema is written from the library's own constant, so Python checks the files against the
  // contract the program carries.
  test::write_file(schema, json_dump(reports::EXPORT_SCHEMA, 2));
  std::vector<std::filesystem::path> files;
  // The folder alt is not made here, so the first write has to create it.
  const auto write = [&](const std::string& name, const Json& payload) {
    files.push_back(dir / "alt" / name);
    reports::write_export_json(files.back(), payload);
  };
  write("bos.json", build(ExportSnapshot{}));
  write("tam.json", test::payload_fixture());
  ExportSnapshot odd;
  odd.ins_units = "µm";
  ExportGroupInput g;
  // The quote, the backslash and the tab must be escaped in JSON; the other letters test text
  // outside ASCII.
  g.name = "Tırnak \" ve \\ ters bölü\tsekme";
  // Without a product id the sku and the price would not reach the payload.
  g.product_id = 3;
  g.product_sku = "Ş-1";
  g.unit_price = 1e-05;
  odd.groups = {g};
  write("tuhaf.json", build(odd));
  // The result has one line for each file, in the order written, and the odd texts must fare no
  // differently from the empty payload.
  EXPECT_EQ(test::python_json_report(schema, files),
            "bos.json nobom same []\ntam.json nobom same []\ntuhaf.json nobom same []\n");
}

TEST(ExportPayload, FailedWriteKeepsThePreviousReport) {
  test::TempDir dir;
  const auto out = dir / "rapor.json";
  test::write_file(out, "eski");
  std::filesystem::create_directories(dir / "engel");
  // A folder already stands at the target path, so no file can be put there and the failure must
  // surface as runtime_error.
  EXPECT_THROW(reports::write_export_json(dir / "engel", build(ExportSnapshot{})), std::runtime_error);
  EXPECT_EQ(test::read_file(out), "eski");
}

}  // namespace
