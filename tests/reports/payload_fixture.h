/*
 * Builds the shared report data in three steps: a line buffer, a snapshot whose cable and
 * loose-line groups point into it by row number, and the payload that build_export_payload makes
 * of the snapshot. Each call returns a new value, so a test may change its copy. The names, counts
 * and lengths are repeated as literal text in the PDF tests, so a change here has to be made there
 * as well.
 */
#pragma once
// A small takeoff as the window hands it to the export payload: two symbol groups, two cable
// groups and a loose-line group over a five-segment line buffer in centimetres, and a calculation
// with one region and "Genel". Shared by the payload, workbook, PDF and report dialog tests.
#include <QColor>
#include <QDateTime>

#include "cad_engine/reports/export_payload.h"
#include "platform/json_text.h"

namespace velkora::test {

// One moment shared by all users; the reports print it as 2025-03-07T14:05:09.
inline const QDateTime kPayloadTime(QDate(2025, 3, 7), QTime(14, 5, 9));

inline reports::ExportClock fixed_clock() {
  return [] { return kPayloadTime; };
}

inline F64Array payload_fixture_buffer() {
  // Seven values make a row, and the first four are the two end points: from 0,0 to 3,4 is 5 long.
  return F64Array::from_vector({0, 0, 3, 4, 1, 0, 0,       // 5 units
                                3, 4, 3, 10, 1, 0, 0,      // 6 units
                                10, 0, 10, 2.5, 0, 0, 1,   // 2.5 units
                                20, 20, 21, 20, 0, 1, 0,   // loose lines
                                21, 20, 21, 21, 0, 1, 0});
}

inline reports::ExportSnapshot payload_fixture_snapshot() {
  using reports::ExportGroupInput;
  reports::ExportSnapshot s;
  s.drawing_path = "/projeler/zemin.kat.dxf";
  s.ins_units = "cm";
  s.load_report = platform::json_parse(R"({"status_hint": "geometri yolu temiz", "dxf_meta": {
      "dxfversion": "AC1015", "acad_release": "R2000", "layer_count": 12, "block_count": 4,
      "ins_units": "cm"}})");
  s.line_buf = payload_fixture_buffer();

  ExportGroupInput priz;
  priz.name = "Priz";
  priz.color = QColor(0x1a, 0x2b, 0x3c);
  priz.handles = std::vector<std::string>{"A1", "A2", "A3"};
  // The last point has no x. The group still counts three symbols in the reports.
  priz.points = {{0.0, 0.0}, {5.0, 0.5}, {std::nullopt, 1.0}};
  priz.region_idx = 0;
  ExportGroupInput lamba;
  lamba.name = "Lamba & <Avize>";
  lamba.color = QColor(255, 0, 0, 128);
  lamba.handles = std::vector<std::string>{"B1"};
  lamba.points = {{12.0, 1.0}};
  ExportGroupInput kablo;
  kablo.kind = "cable";
  kablo.name = "Kablo · E-KABLO · (255,0,0)";
  kablo.color = QColor(255, 0, 0);
  // Row numbers of the line buffer. Rows 0 and 1 give 5 + 6 = 11 cm, the raw 0.11 m in the results
  // below.
  kablo.seg_idx = std::vector<std::int64_t>{0, 1};
  kablo.region_idx = 0;
  ExportGroupInput kablo2;
  kablo2.kind = "cable";
  kablo2.name = "Kablo · 1 çizgi";
  kablo2.color = QColor(0, 0, 255);
  // Hidden, yet still part of the counts and lengths in the PDF.
  kablo2.visible = false;
  kablo2.seg_idx = std::vector<std::int64_t>{2};
  ExportGroupInput buat;
  buat.kind = "exploded";
  buat.name = "Buat";
  buat.color = QColor(0, 0, 0);
  buat.seg_idx = std::vector<std::int64_t>{3, 4};
  s.groups = {priz, lamba, kablo, kablo2, buat};

  // The results are written out, not calculated, so they have to be kept in step with the groups
  // by hand: 3 × 2 floors × 3 flats = 18, and 0.11 × 6 = 0.66. The J in the delimiter is needed
  // because a name ending in a bracket and a quote would close a plain raw string.
  s.calculated_results = platform::json_parse(R"J({
  "regions": [
    {"region_idx": 0, "name": "Zemin kat", "rect": [0.0, 0.0, 10.0, 10.0], "floor_multiplier": 2,
     "apartment_multiplier": 3, "items": {
       "Priz": {"kind": "symbol", "raw": 3, "unit": "adet", "floor": 2, "apt": 3, "final": 18},
       "Kablo · E-KABLO · (255,0,0)": {"kind": "cable", "raw": 0.11, "unit": "m", "floor": 2, "apt": 3,
                                      "final": 0.66}}},
    {"region_idx": -1, "name": "Genel", "rect": null, "floor_multiplier": 1, "apartment_multiplier": 1,
     "items": {
       "Lamba & <Avize>": {"kind": "symbol", "raw": 1, "unit": "adet", "floor": 1, "apt": 1, "final": 1},
       "Kablo · 1 çizgi": {"kind": "cable", "raw": 0.025, "unit": "m", "floor": 1, "apt": 1, "final": 0.025},
       "Buat": {"kind": "exploded", "raw": 2, "unit": "segment", "floor": 1, "apt": 1, "final": 2}}}
  ],
  "totals": {
    "Priz": {"kind": "symbol", "unit": "adet", "total": 18},
    "Kablo · E-KABLO · (255,0,0)": {"kind": "cable", "unit": "m", "total": 0.66},
    "Lamba & <Avize>": {"kind": "symbol", "unit": "adet", "total": 1},
    "Kablo · 1 çizgi": {"kind": "cable", "unit": "m", "total": 0.025},
    "Buat": {"kind": "exploded", "unit": "segment", "total": 2}
  }
})J");
  return s;
}

// The fixture's payload, stamped 2025-03-07T14:05:09.
inline nlohmann::ordered_json payload_fixture() {
  return reports::build_export_payload(payload_fixture_snapshot(), fixed_clock());
}

}  // namespace velkora::test
