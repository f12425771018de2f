#pragma once
// A small R12 drawing written by the tests: six lines on two layers (four on WALLS, two on CABLE),
// enough for the disk cache, which keeps scenes of five segments or more.
#include <filesystem>
#include <string>

#include "cad_engine/dxf/dxf_writer.h"
#include "support/temp_dir.h"

namespace velkora::test {

inline std::string line_entity(const char* layer, int colour, double x1, double y1, double x2, double y2) {
  auto num = [](double v) { return std::to_string(v); };
  return "0\nLINE\n8\n" + std::string(layer) + "\n62\n" + std::to_string(colour) + "\n10\n" + num(x1) +
         "\n20\n" + num(y1) + "\n30\n0.0\n11\n" + num(x2) + "\n21\n" + num(y2) + "\n31\n0.0\n";
}

inline std::string six_line_dxf() {
  std::string s = "0\nSECTION\n2\nENTITIES\n";
  s += line_entity("WALLS", 7, 0, 0, 100, 0);
  s += line_entity("WALLS", 7, 100, 0, 100, 50);
  s += line_entity("WALLS", 7, 100, 50, 0, 50);
  s += line_entity("WALLS", 7, 0, 50, 0, 0);
  s += line_entity("CABLE", 1, 10, 10, 90, 10);
  s += line_entity("CABLE", 1, 10, 40, 90, 40);
  s += "0\nENDSEC\n0\nEOF\n";
  return s;
}

inline std::filesystem::path write_six_line_dxf(const std::filesystem::path& dir, const std::string& name) {
  auto p = dir / name;
  write_file(p, six_line_dxf());
  return p;
}

// Ten cables of 5 m (500 units; the drawing is in centimetres) on layer KABLO, each with what a
// plan puts beside a cable on the cable's own layer and colour: a "NYM 3x2.5" label above it, a
// POINT at its end and a filled dot (a solid HATCH circle of radius 10) at its start; an MTEXT
// note and a SOLID arrow besides. Only the ten lines are cable: 10 x 500 cm = 50.00 m.
inline std::string labelled_cable_dxf() {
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
  return w.text();
}

inline std::filesystem::path write_labelled_cable_dxf(const std::filesystem::path& dir) {
  auto p = dir / "etiketli_kablo.dxf";
  write_file(p, labelled_cable_dxf());
  return p;
}

}  // namespace velkora::test
