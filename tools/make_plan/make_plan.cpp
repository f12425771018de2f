// make_plan --mb N [--seed S] [--report] OUT.dxf: a synthetic electrical installation plan of
// about N MB (R2000, millimetres) for benchmarks. Rooms on a grid, each with walls, a label,
// sockets, lights, a switch and a junction box placed as blocks (rotated and mirrored, some as
// multiple inserts), cable runs from the box to the fittings on cable layers in several colours
// and linetypes, a hatched column, a dimension with its geometry block and a few symbols drawn
// as loose lines. The same arguments always give the same file.
//
// --report prints, after writing, what the plan holds for the takeoff checks, one line each:
// "refs <block> <n>" (block references per block name, a cell of a multiple insert counting
// once), "cable <layer> <length>" (the cable runs' summed length in drawing units, arcs at their
// true length) and "loose <layer> <n>" (symbols drawn as loose lines).
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <map>
#include <string>
#include <vector>

#include "dxf_writer/dxf_writer.h"

namespace {

using velkora::dxf::AttribSpec;
using velkora::dxf::DimensionData;
using velkora::dxf::DxfVersion;
using velkora::dxf::DxfWriter;
using velkora::dxf::EntityStyle;
using velkora::dxf::HatchBoundaryPath;
using velkora::dxf::HatchPolylineVertex;
using velkora::dxf::InsertOptions;
using velkora::dxf::LwVertex;
using velkora::dxf::Vec3;

// A small generator of our own, so the file does not depend on a library's distributions.
class Rng {
 public:
  explicit Rng(std::uint64_t seed) : s_(seed * 0x9E3779B97F4A7C15ull + 1) {}
  std::uint64_t next() {
    s_ ^= s_ >> 12;
    s_ ^= s_ << 25;
    s_ ^= s_ >> 27;
    return s_ * 2685821657736338717ull;
  }
  double uniform(double a, double b) { return a + (b - a) * static_cast<double>(next() >> 11) * 0x1.0p-53; }
  int pick(int n) { return static_cast<int>(next() % static_cast<std::uint64_t>(n)); }

 private:
  std::uint64_t s_;
};

std::string num(long long v) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

// Positions keep their full binary value, as drawing programs write them (coordinates that went
// through snaps, offsets and transforms are rarely round numbers).
double mm(double v) { return v; }

void define_blocks(DxfWriter& w) {
  const EntityStyle byblock = EntityStyle::on("0", 0);
  w.begin_block("PRIZ");
  w.circle({0, 0, 0}, 100, byblock);
  w.line({-100, 0, 0}, {100, 0, 0}, byblock);
  w.line({0, 100, 0}, {0, 180, 0}, byblock);
  w.arc({0, 0, 0}, 140, 0, 180, byblock);
  w.end_block();

  w.begin_block("LAMBA");
  w.circle({0, 0, 0}, 150, byblock);
  w.line({-106, -106, 0}, {106, 106, 0}, byblock);
  w.line({-106, 106, 0}, {106, -106, 0}, byblock);
  w.end_block();

  w.begin_block("ANAHTAR");
  w.circle({0, 0, 0}, 60, byblock);
  w.line({42, 42, 0}, {150, 150, 0}, byblock);
  w.line({150, 150, 0}, {190, 110, 0}, byblock);
  w.end_block();

  w.begin_block("BUAT");
  w.lwpolyline({{-120, -120}, {120, -120}, {120, 120}, {-120, 120}}, true, byblock);
  w.line({-120, -120, 0}, {120, 120, 0}, byblock);
  w.attdef({-100, 150, 0}, 80, "NO", "B1", byblock);
  w.end_block();
}

// Length of a polyline through its vertices, each bulge making an arc of the segment after it.
double polyline_length(const std::vector<LwVertex>& v) {
  double total = 0.0;
  for (std::size_t i = 0; i + 1 < v.size(); ++i) {
    const double chord = std::hypot(v[i + 1].x - v[i].x, v[i + 1].y - v[i].y);
    const double theta = 4.0 * std::atan(std::fabs(v[i].bulge));
    total += theta == 0.0 ? chord : chord * (theta / 2.0) / std::sin(theta / 2.0);
  }
  return total;
}

double distance(const Vec3& a, const Vec3& b) { return std::hypot(b.x - a.x, b.y - a.y); }

// What the plan holds, for --report.
struct Report {
  std::map<std::string, long long> refs;
  std::map<std::string, double> cable;
  std::map<std::string, long long> loose;

  void print() const {
    for (const auto& [name, n] : refs) std::printf("refs %s %lld\n", name.c_str(), n);
    for (const auto& [layer, len] : cable) std::printf("cable %s %.17g\n", layer.c_str(), len);
    for (const auto& [layer, n] : loose) std::printf("loose %s %lld\n", layer.c_str(), n);
  }
};

struct Plan {
  DxfWriter& w;
  Rng& rng;
  Report& report;
  int dim_blocks = 0;
  long long rooms = 0;

  void room(double x0, double y0, double width, double height) {
    ++rooms;
    const EntityStyle wall = EntityStyle::on("DUVAR");
    // Walls: an outer closed outline and inner lines 150 mm in.
    w.lwpolyline({{x0, y0}, {x0 + width, y0}, {x0 + width, y0 + height}, {x0, y0 + height}}, true, wall);
    const double t = 150;
    w.line({x0 + t, y0 + t, 0}, {x0 + width - t, y0 + t, 0}, wall);
    w.line({x0 + width - t, y0 + t, 0}, {x0 + width - t, y0 + height - t, 0}, wall);
    w.line({x0 + width - t, y0 + height - t, 0}, {x0 + t, y0 + height - t, 0}, wall);
    w.line({x0 + t, y0 + height - t, 0}, {x0 + t, y0 + t, 0}, wall);

    // Label and area.
    const double cx = mm(x0 + width / 2), cy = mm(y0 + height / 2);
    w.text({cx - 600, cy, 0}, 200, "ODA " + num(rooms), EntityStyle::on("ODA"));
    w.mtext({cx - 600, cy - 350, 0}, 150, "A=" + num(static_cast<long long>(width * height / 1e6)) + " m\xC2\xB2", 1200,
            EntityStyle::on("ODA"));

    // Junction box near a corner, with its number as an attribute.
    const Vec3 box{mm(x0 + 400), mm(y0 + height - 400), 0};
    w.insert("BUAT", box, {}, EntityStyle::on("BUAT"),
             {AttribSpec{"NO", "B" + num(rooms), {box.x - 100, box.y + 150, 0}, 80, EntityStyle::on("BUAT")}});
    ++report.refs["BUAT"];

    // Sockets along the walls, rotated to face the room; some mirrored.
    const int sockets = 4 + rng.pick(5);
    const char* cable_layers[] = {"KABLO_PRIZ", "KABLO_AYD", "KABLO_ZAYIF", "KABLO_ACIL"};
    for (int i = 0; i < sockets; ++i) {
      const int side = rng.pick(4);
      const double f = rng.uniform(0.15, 0.85);
      Vec3 p;
      double rot = 0;
      switch (side) {
        case 0: p = {x0 + f * width, y0 + t + 120, 0}; rot = 0; break;
        case 1: p = {x0 + width - t - 120, y0 + f * height, 0}; rot = 90; break;
        case 2: p = {x0 + f * width, y0 + height - t - 120, 0}; rot = 180; break;
        default: p = {x0 + t + 120, y0 + f * height, 0}; rot = 270; break;
      }
      p = {mm(p.x), mm(p.y), 0};
      InsertOptions o;
      o.rotation = rot;
      if (rng.pick(5) == 0) o.scale = {-1.0, 1.0, 1.0};
      w.insert("PRIZ", p, o, EntityStyle::on("PRIZ"));
      ++report.refs["PRIZ"];
      // Cable run from the box: an L-shaped polyline, sometimes with an arc, or a plain line.
      const char* layer = cable_layers[rng.pick(2) == 0 ? 0 : rng.pick(4)];
      EntityStyle cable = EntityStyle::on(layer);
      if (rng.pick(4) == 0) cable.color = 1 + rng.pick(6);
      if (rng.pick(6) == 0) cable.linetype = "HIDDEN";
      if (rng.pick(3) == 0) {
        w.line(box, p, cable);
        report.cable[layer] += distance(box, p);
      } else {
        const double bulge = rng.pick(4) == 0 ? 0.2 : 0.0;
        const std::vector<LwVertex> run = {
            {box.x, box.y}, {mm(box.x), mm(p.y + 300)}, {mm(p.x), mm(p.y + 300), 0, 0, bulge}, {p.x, p.y}};
        w.lwpolyline(run, false, cable);
        report.cable[layer] += polyline_length(run);
      }
    }

    // Lights: a single one or a 2 x 2 multiple insert.
    if (rng.pick(3) == 0) {
      InsertOptions grid;
      grid.columns = 2;
      grid.rows = 2;
      grid.column_spacing = mm(width / 3);
      grid.row_spacing = mm(height / 3);
      w.insert("LAMBA", {mm(x0 + width / 3), mm(y0 + height / 3), 0}, grid, EntityStyle::on("AYDINLATMA"));
      report.refs["LAMBA"] += 4;
    } else {
      w.insert("LAMBA", {cx, cy + 500, 0}, {}, EntityStyle::on("AYDINLATMA"));
      ++report.refs["LAMBA"];
    }
    const std::vector<LwVertex> light_run = {{box.x, box.y}, {cx, box.y}, {cx, cy + 500}};
    w.lwpolyline(light_run, false, EntityStyle::on("KABLO_AYD", 256, "DASHED"));
    report.cable["KABLO_AYD"] += polyline_length(light_run);

    // Switch by the door.
    const Vec3 sw{mm(x0 + t + 250), mm(y0 + t + 900), 0};
    InsertOptions turned;
    turned.rotation = 90;
    w.insert("ANAHTAR", sw, turned, EntityStyle::on("ANAHTAR"));
    ++report.refs["ANAHTAR"];
    w.line(sw, {sw.x, box.y, 0}, EntityStyle::on("KABLO_AYD"));
    report.cable["KABLO_AYD"] += distance(sw, {sw.x, box.y, 0});

    // Column in the far corner: outline and a solid hatch.
    const double c0 = x0 + width - 400, c1 = y0;
    w.lwpolyline({{c0, c1}, {c0 + 400, c1}, {c0 + 400, c1 + 400}, {c0, c1 + 400}}, true, EntityStyle::on("KOLON"));
    HatchBoundaryPath path;
    path.flags = 1 | 2;
    path.vertices = {HatchPolylineVertex{c0, c1, 0}, {c0 + 400, c1, 0}, {c0 + 400, c1 + 400, 0}, {c0, c1 + 400, 0}};
    w.hatch({path}, EntityStyle::on("KOLON"), rng.pick(3) == 0 ? "ANSI31" : "SOLID");

    // Loose-line symbol: a floor socket drawn as plain lines.
    const double sx = mm(x0 + width / 2), sy = mm(y0 + 600);
    w.line({sx - 80, sy - 80, 0}, {sx + 80, sy - 80, 0}, EntityStyle::on("SEMBOL"));
    w.line({sx + 80, sy - 80, 0}, {sx + 80, sy + 80, 0}, EntityStyle::on("SEMBOL"));
    w.line({sx + 80, sy + 80, 0}, {sx - 80, sy + 80, 0}, EntityStyle::on("SEMBOL"));
    w.line({sx - 80, sy + 80, 0}, {sx - 80, sy - 80, 0}, EntityStyle::on("SEMBOL"));
    w.line({sx - 80, sy - 80, 0}, {sx + 80, sy + 80, 0}, EntityStyle::on("SEMBOL"));
    ++report.loose["SEMBOL"];

    // Every fourth room gets a width dimension with its own geometry block.
    if (rooms % 4 == 1) dimension(x0, y0 - 500, x0 + width, y0 - 500);
  }

  void dimension(double xa, double y, double xb, double) {
    const std::string name = "*D" + num(++dim_blocks);
    const EntityStyle s = EntityStyle::on("OLCU");
    w.begin_block(name);
    w.line({xa, y + 500, 0}, {xa, y - 100, 0}, s);
    w.line({xb, y + 500, 0}, {xb, y - 100, 0}, s);
    w.line({xa, y, 0}, {xb, y, 0}, s);
    w.solid({{xa, y, 0}, {xa + 180, y + 30, 0}, {xa + 180, y - 30, 0}}, s);
    w.solid({{xb, y, 0}, {xb - 180, y + 30, 0}, {xb - 180, y - 30, 0}}, s);
    w.mtext({(xa + xb) / 2, y + 100, 0}, 180, num(static_cast<long long>(xb - xa)), 0, s, 8);
    w.end_block();
    DimensionData d;
    d.defpoint = {xb, y, 0};
    d.text_midpoint = {(xa + xb) / 2, y + 100, 0};
    d.dim_type = 32;
    d.defpoints[0] = {xa, y + 500, 0};
    d.defpoints[1] = {xb, y + 500, 0};
    d.defpoints_present = 3;
    w.dimension(name, d, s);
  }
};

int usage() {
  std::fputs("usage: make_plan --mb N [--seed S] [--report] OUT.dxf\n", stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  double mb = 0;
  std::uint64_t seed = 1;
  std::string out;
  bool print_report = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--report") {
      print_report = true;
    } else if (a == "--mb" && i + 1 < argc) {
      const char* s = argv[++i];
      auto r = std::from_chars(s, s + std::strlen(s), mb);
      if (r.ec != std::errc() || mb <= 0) return usage();
    } else if (a == "--seed" && i + 1 < argc) {
      const char* s = argv[++i];
      auto r = std::from_chars(s, s + std::strlen(s), seed);
      if (r.ec != std::errc()) return usage();
    } else if (!a.empty() && a[0] != '-' && out.empty()) {
      out = a;
    } else {
      return usage();
    }
  }
  if (out.empty() || mb <= 0) return usage();
  try {
    DxfWriter w(DxfVersion::R2000);
    w.set_insunits(4);
    w.add_linetype("DASHED", "Dashed __ __ __", {12.7, -6.35});
    w.add_linetype("HIDDEN", "Hidden _ _ _", {6.35, -3.175});
    w.add_linetype("CENTER", "Center ____ _ ____", {31.75, -6.35, 6.35, -6.35});
    w.add_layer("DUVAR", 8);
    w.add_layer("ODA", 3);
    w.add_layer("PRIZ", 1);
    w.add_layer("AYDINLATMA", 2);
    w.add_layer("ANAHTAR", 6);
    w.add_layer("BUAT", 4);
    w.add_layer("KABLO_PRIZ", 1, "CONTINUOUS");
    w.add_layer("KABLO_AYD", 2, "DASHED");
    w.add_layer("KABLO_ZAYIF", 5, "CENTER");
    w.add_layer("KABLO_ACIL", 30, "CONTINUOUS", 0xFF8000);
    w.add_layer("KOLON", 9);
    w.add_layer("OLCU", 7);
    w.add_layer("SEMBOL", 140);
    define_blocks(w);
    Rng rng(seed);
    Report report;
    Plan plan{w, rng, report};
    const std::size_t target = static_cast<std::size_t>(mb * 1024 * 1024);
    // Rooms fill a grid row by row; the row length grows with the target so the plan stays
    // roughly square.
    const int per_row = std::max(4, static_cast<int>(std::sqrt(mb * 60)));
    for (long long k = 0; w.content_size() < target; ++k) {
        const double wdt = 4000 + rng.uniform(0, 3000);
      const double hgt = 3500 + rng.uniform(0, 2500);
      const double x = static_cast<double>(k % per_row) * 8000.0 + rng.uniform(0, 50);
      const double y = static_cast<double>(k / per_row) * 7000.0 + rng.uniform(0, 50);
      plan.room(x, y, wdt, hgt);
    }
    w.save(out);
    if (print_report) report.print();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make_plan: %s\n", e.what());
    return 1;
  }
  return 0;
}
