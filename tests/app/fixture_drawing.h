#pragma once
// A small R12 drawing written by the tests: six lines on two layers (four on WALLS, two on CABLE),
// enough for the disk cache, which keeps scenes of five segments or more.
#include <filesystem>
#include <string>

#include "dxf_writer/dxf_writer.h"
#include "support/takeoff_fixtures.h"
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

inline std::filesystem::path write_labelled_cable_dxf(const std::filesystem::path& dir) {
  auto p = dir / "etiketli_kablo.dxf";
  write_labelled_cable(p);
  return p;
}

}  // namespace velkora::test
