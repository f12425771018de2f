#pragma once
// Small drawings for the takeoff checks, written with the DXF writer, shared by the tests (which
// work out what each must give) and bench_takeoff_analyses (which prints what the analyses find
// in them). Header only, so that the benchmarks can use it without the test libraries.
#include <filesystem>
#include <string>
#include <vector>

#include "dxf_writer/dxf_writer.h"

namespace velkora::test {

// A plan of width x height metres in millimetres: its outline on "DUVAR" (a closed polyline),
// 12 lamps on "AYDINLATMA" in a 4 x 3 grid at ((i + 0.5) width / 4, (j + 0.5) height / 3), each a
// circle of radius 250 with a cross of two 400 mm lines inside it (not touching it), drawn as
// loose geometry, and one cable on "KABLO" from the junction point (0, 0) to every lamp: an L of
// two pieces, up the wall x = 0 to the lamp's row, then across to the left of its circle.
// The cables measure 6 (width + height) - 3 metres: the 12 rises add 4 x (0.5 + 1.5 + 2.5) / 3
// heights, the 12 runs 3 x (0.5 + 1.5 + 2.5 + 3.5) / 4 widths less 12 x 0.25 m. `labelled` adds
// a 120 mm name ("A-8BD" to "A-19BD") beside each lamp on its layer.
inline void write_lamp_plan(const std::filesystem::path& path, double width_m, double height_m,
                            bool labelled = false) {
  dxf::DxfWriter w(dxf::DxfVersion::R2000);
  w.set_insunits(4);
  w.add_layer("DUVAR", 8);
  w.add_layer("AYDINLATMA", 2);
  w.add_layer("KABLO", 1);
  const double W = width_m * 1000.0, H = height_m * 1000.0;
  w.lwpolyline({{0, 0}, {W, 0}, {W, H}, {0, H}}, true, dxf::EntityStyle::on("DUVAR"));
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 4; ++i) {
      const double x = (i + 0.5) * W / 4.0, y = (j + 0.5) * H / 3.0;
      const auto lamp = dxf::EntityStyle::on("AYDINLATMA");
      w.circle({x, y, 0}, 250, lamp);
      w.line({x - 200, y, 0}, {x + 200, y, 0}, lamp);
      w.line({x, y - 200, 0}, {x, y + 200, 0}, lamp);
      w.lwpolyline({{0, 0}, {0, y}, {x - 250, y}}, false, dxf::EntityStyle::on("KABLO"));
      // The lamp's name beside it, on the lamp's own layer: letters with closed counters.
      if (labelled) w.text({x + 300, y + 300, 0}, 120, "A-" + std::to_string(8 + i + 4 * j) + "BD", lamp);
    }
  w.save(path);
}

// A hall of 130 x 40 m in millimetres: its walls on "DUVAR" (four lines, 340 m), a cable along
// its middle on "KABLO" in 13 lines of 10 m (130 m), and a 400 mm column at its left end on
// "KOLON" drawn as a SOLID (four outline edges, two fill triangles). About its centre the hall
// reaches +-65000 units in x. 21 segments.
inline void write_wide_hall(const std::filesystem::path& path) {
  dxf::DxfWriter w(dxf::DxfVersion::R2000);
  w.set_insunits(4);
  w.add_layer("DUVAR", 8);
  w.add_layer("KABLO", 1);
  w.add_layer("KOLON", 9);
  const auto wall = dxf::EntityStyle::on("DUVAR");
  w.line({0, 0, 0}, {130000, 0, 0}, wall);
  w.line({130000, 0, 0}, {130000, 40000, 0}, wall);
  w.line({130000, 40000, 0}, {0, 40000, 0}, wall);
  w.line({0, 40000, 0}, {0, 0, 0}, wall);
  for (int k = 0; k < 13; ++k)
    w.line({10000.0 * k, 20000, 0}, {10000.0 * (k + 1), 20000, 0}, dxf::EntityStyle::on("KABLO"));
  w.solid({{0, 0, 0}, {400, 0, 0}, {0, 400, 0}, {400, 400, 0}}, dxf::EntityStyle::on("KOLON"));
  w.save(path);
}

// A plan at survey coordinates (about 3,500 km east, 4,400 km north, in millimetres) with one
// stray line near (0, 0): 99 cable lines of 10 m on "KABLO" (11 rows of 9, 1 m apart) and a
// 1 m line on "KABLO" at the origin. 100 segments, the stray 1 % of them.
inline void write_survey_plan_with_stray(const std::filesystem::path& path) {
  dxf::DxfWriter w(dxf::DxfVersion::R2000);
  w.set_insunits(4);
  w.add_layer("KABLO", 1);
  const double x0 = 3500000000.0, y0 = 4400000000.0;
  for (int r = 0; r < 11; ++r)
    for (int c = 0; c < 9; ++c)
      w.line({x0 + 10000.0 * c, y0 + 1000.0 * r, 0}, {x0 + 10000.0 * (c + 1), y0 + 1000.0 * r, 0},
             dxf::EntityStyle::on("KABLO"));
  w.line({0, 0, 0}, {1000, 0, 0}, dxf::EntityStyle::on("KABLO"));
  w.save(path);
}

// A drawing in metres: on "KABLO" a quarter circle of radius 2 m (an ARC, pi m) joined to a 5 m
// LINE; 8.1416 m of cable.
inline void write_metric_arc_cable(const std::filesystem::path& path) {
  dxf::DxfWriter w(dxf::DxfVersion::R2000);
  w.set_insunits(6);
  w.add_layer("KABLO", 1);
  w.arc({0, 0, 0}, 2.0, 0.0, 90.0, dxf::EntityStyle::on("KABLO"));
  w.line({2, 0, 0}, {2, -5, 0}, dxf::EntityStyle::on("KABLO"));
  w.save(path);
}

// A damaged drawing whose eight references of block "PRIZ" (a circle of radius 100 with a line
// across it, in millimetres) share five handles: F00 twice, F01 three times, F02, F03, F04.
// They stand 1 m apart on a row.
inline const std::vector<std::string> kRepeatedHandles = {"F00", "F00", "F01", "F01", "F01", "F02", "F03", "F04"};
inline void write_repeated_handles(const std::filesystem::path& path) {
  dxf::DxfWriter w(dxf::DxfVersion::R2000);
  w.set_insunits(4);
  w.add_layer("PRIZ", 1);
  w.begin_block("PRIZ");
  w.circle({0, 0, 0}, 100, dxf::EntityStyle::on("0"));
  w.line({-100, 0, 0}, {100, 0, 0}, dxf::EntityStyle::on("0"));
  w.end_block();
  for (std::size_t k = 0; k < kRepeatedHandles.size(); ++k) {
    dxf::EntityStyle s = dxf::EntityStyle::on("PRIZ");
    s.handle = kRepeatedHandles[k];
    w.insert("PRIZ", {1000.0 * static_cast<double>(k), 0, 0}, {}, s);
  }
  w.save(path);
}

// Ten cables of 5 m (500 units; the drawing is in centimetres) on layer KABLO, each with what a
// plan puts beside a cable on the cable's own layer and colour: a "NYM 3x2.5" label above it, a
// POINT at its end and a filled dot (a solid HATCH circle of radius 10) at its start; an MTEXT
// note and a SOLID arrow besides. Only the ten lines are cable: 10 x 500 cm = 50.00 m.
inline void write_labelled_cable(const std::filesystem::path& path) {
  dxf::DxfWriter w(dxf::DxfVersion::R2000);
  w.set_insunits(5);  // centimetres
  w.add_layer("KABLO", 1);
  const dxf::EntityStyle on = dxf::EntityStyle::on("KABLO");
  for (int i = 0; i < 10; ++i) {
    const double y = 200.0 * i;
    w.line({0, y, 0}, {500, y, 0}, on);
    w.text({100, y + 20, 0}, 25, "NYM 3x2.5", on);
    w.point({500, y, 0}, on);
    dxf::HatchBoundaryPath dot;
    dot.flags = 1 | 2;  // external polyline loop: two half circles
    dot.has_bulge = true;
    dot.vertices = {{-10, y, 1.0}, {10, y, 1.0}};
    w.hatch({dot}, on);
  }
  w.mtext({600, 0, 0}, 25, "Kablo\\PNYM 3x2.5", 0.0, on);
  w.solid({{600, 100, 0}, {640, 100, 0}, {600, 140, 0}}, on);
  w.save(path);
}

}  // namespace velkora::test
